// The figures of the profitability analyses: what one truck or trailer earned and
// cost over a range of months, one row per trip sheet and one closing row per month.
//
// The rows are made only of the settlement's contributions (AportacionParte,
// AportacionPorte, AportacionGasto, AportacionConductor), so a month's rows add up to
// exactly what the monthly settlement keeps for that vehicle and month: CalcularMes
// is the sum of one month of them.
//
// What goes where:
//   - a trip sheet's row: the vehicle's kilometres of the sheet, its share of the
//     sheet's freight notes, the drivers' kilometre pay it carries (group 11) and the
//     expense lines attached to the sheet that count in the sheet's month;
//   - the month's closing row: the drivers' payroll and allowances shared to the
//     vehicle, expense lines without a sheet (or whose sheet is not one of the
//     vehicle's), and every month's share of a spread expense.
// Fuel (group 01) lines carry their litres with them, shared by days like the amount.
//
// Reads: the period's sheets through PARTES CAMION, CAMION2 or REMOLQUE within the
// period's keys, their notes by sheet, the vehicle's expense lines once, and each
// driver's month once per Explotacion object (shared by every vehicle it is asked for).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settlements/liquidac.h"

namespace korvex::settlements {

struct FilaExplotacion {
  std::string tipo, codigo;  // vehicle: "C"/"R", 4 characters
  std::string mes;           // "YYYYMM"
  std::string periodo, numero;  // the trip sheet; both empty on the closing row
  Date fecha;
  std::string remolque, camion, camion2, conductor, conducto2;  // of the sheet
  Decimal kms, litros, ingresos;
  Decimal contado[21], credito[21];  // index 1..20

  bool Cierre() const { return numero.empty(); }
  // "NUMERO/PERIODO", or "[ Final ]" for the closing row.
  std::string Parte() const;
  Decimal Gasto(int grupo) const { return contado[grupo] + credito[grupo]; }
  Decimal Gastos() const;
  Decimal Beneficio() const { return ingresos - Gastos(); }
  // Adds a posting (whatever its vehicle or month: the caller picks).
  void Sumar(const Apunte& a);
  // Adds another row's figures.
  void Sumar(const FilaExplotacion& f);
};

class Explotacion {
 public:
  explicit Explotacion(TEmpresa& e);
  // The vehicle's rows for months desde..hasta ("YYYYMM", both included), in month
  // order: the month's trip sheets by date, then its closing row. A month without any
  // figure has no rows. Nothing for a blank vehicle or desde > hasta.
  std::vector<FilaExplotacion> Filas(std::string_view tipo, std::string_view codigo, const std::string& desde,
                                     const std::string& hasta);
  // Records read so far (sheets, notes, lines, drivers' sheets and lines).
  uint64_t Visitados() const { return visitados_; }
  TEmpresa& empresa() { return L_.empresa(); }

 private:
  const Apuntes& ConductorMes(const std::string& conductor, const std::string& mes);
  const ConceptoLiq& Concepto(const std::string& codigo);

  Liquidador L_;
  CamposParte cp_;       // of L_.partes()
  CamposLineaGasto cl_;  // of L_.lineas()
  int base_;             // BASE in L_.portes()
  std::map<std::pair<std::string, std::string>, Apuntes> conductores_;
  std::map<std::string, ConceptoLiq> conceptos_;
  uint64_t visitados_ = 0;
};

// The figures of one month of rows, as the monthly settlement keeps them.
LiqCifras CifrasMes(const std::vector<FilaExplotacion>& filas, const std::string& mes);

}  // namespace korvex::settlements
