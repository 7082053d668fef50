// The trip settlement: the economic result of one trip sheet. Its freight notes, the
// expenses charged to it, the drivers' kilometre pay, the cash handed to or spent by
// its drivers, and the totals (income, expenses, profit, cash balance, fuel). Nothing is
// stored; the window prints what this builds, in three formats.
//
// The figures are the monthly settlement's: each expense line counts its euro amount
// rounded to cents as AportacionGasto posts it, the kilometre pay is what
// AportacionParte posts to group 11, and cash lines count ImporteCaja. Litres per
// 100 km are the fuel litres of the sheet's trucks over the kilometres of both (km1 +
// km2), none without kilometres.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/date.h"
#include "core/decimal.h"
#include "core/status.h"
#include "data/empresa.h"

namespace korvex::settlements {

struct PorteLiqViaje {
  std::string nalbaran, palbaran;
  Date falbaran;
  std::string origen, destino;  // names
  Decimal base, iva, irpf, total;
};

struct GastoLiqViaje {
  std::string pais, nombrePais;
  bool euro = true;  // the country's currency is "EUR": no rate shown
  Date fecha;
  std::string descri, concepto, cr;
  Decimal cantidad, precio, importe, cambio;
  Decimal euros;  // ImporteEuros rounded to cents, as posted
};

struct ConceptoLiqViaje {  // a line of the concept summary
  std::string concepto, nombre, cuenta;
  Decimal contado, credito;
  Decimal Total() const { return contado + credito; }
};

struct PagoLiqViaje {  // a driver's kilometre pay
  std::string conductor, nombre;
  Decimal kmSal, kmLleg, kms, eurKm, importe;
};

struct CajaLiqViaje {
  std::string conductor, nombre;
  Date fecha;
  std::string recibo;
  bool entrega = false;  // "GC"
  std::string texto;     // DESCRI of an advance, concept name of a cash expense
  Decimal importe;       // ImporteCaja
  Decimal saldo;         // running balance after the line
};

struct LiqViaje {
  std::string periodo, numero;
  Date fecha;
  std::string conductor, nombreConductor;
  std::string camion, matricula, camion2, matricula2, remolque, matriculaRemolque;
  Decimal kmSal, kmLleg, kmSal2, kmLleg2, km1, km2;

  std::vector<PorteLiqViaje> portes;
  Decimal base, iva, irpf, total;

  std::vector<GastoLiqViaje> gastos;  // lines of a concept with a profitability group
  Decimal totalGastos, gastosContado, litros;
  std::vector<ConceptoLiqViaje> conceptos;  // in order of first appearance

  std::vector<PagoLiqViaje> pagos;
  Decimal pagoKm;  // what the sheet posts to group 11

  std::vector<CajaLiqViaje> caja;
  Decimal entregas, gastosCaja, saldo;

  Decimal Kms() const { return km1 + km2; }
  Decimal Beneficio() const { return base - totalGastos - pagoKm; }
  std::optional<Decimal> LitrosCien() const;
};

// The settlement of sheet period + number; nullopt when the sheet does not exist.
std::optional<LiqViaje> LiquidacionViaje(data::TEmpresa& e, const std::string& periodo, const std::string& numero);

struct RangoPartes {
  std::string desdePeriodo, desdeNumero, hastaPeriodo, hastaNumero = "999999";
  Date dDesde, dHasta;  // an empty date sets no bound
};
// The sheets (period, number) of the range, in period + number order. An error with a
// Spanish message when "Desde fecha" is after "Hasta  fecha".
Result<std::vector<std::pair<std::string, std::string>>> PartesRango(data::TEmpresa& e, const RangoPartes& r);

}  // namespace korvex::settlements
