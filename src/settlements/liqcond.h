// The driver settlement: what one driver earned in a month and what he still has to
// receive. Kilometre pay from his trip sheets, payroll, allowances and bonuses from his
// driver lines, the cash he was handed and the expenses he paid in cash, with the
// running balance of that cash. Nothing is stored; the window prints what this builds.
//
// Figures come from the same pieces as the monthly settlement, so what a driver is paid
// here is what his month costs the trucks there: a trip's kilometre pay is the sheet's
// KMCOND x EURKM rounded to cents (AportacionParte posts exactly that to group 11), the
// allowance of a driver line DIAS x EURDIA rounded to cents (LeerDatoConductor), and
// every cash line counts ImporteCaja (IMPORTE x CAMBIO to cents, a CAMBIO of 0 read as
// 1), so the totals always equal the lines printed above them.
//
// Cash lines (LINEAS whose TIPO begins with "G" and CONTADO "S") are read in date order
// through the tag ENTREGAS. Those before the month make the previous balance, the
// regularizations among them included: a regularization closes the accounts up to its
// date, so its effect belongs to the balance brought forward. Inside the month a
// regularization line is neither listed nor counted (it is brought forward next month).
#pragma once

#include <string>
#include <vector>

#include "core/date.h"
#include "core/decimal.h"
#include "data/empresa.h"
#include "data/progress.h"

namespace korvex::settlements {

struct PorteLiqCond {
  std::string nalbaran, palbaran;
  Date falbaran;
  std::string origen, destino;  // names (TABLAS "RU"), Windows-1252
};

struct ViajeLiqCond {
  std::string periodo, numero;
  Date fecha;
  std::string camion, matricula;  // the sheet's first truck
  bool segundo = false;           // the driver is the sheet's second driver
  Decimal kmSal, kmLleg, kms, eurKm;
  Decimal importe;  // kms x rate, rounded to cents
  std::vector<PorteLiqCond> portes;
};

struct CajaLiqCond {
  Date fecha;
  std::string recibo;
  bool entrega = false;  // "GC": money handed to the driver ("Debe")
  std::string texto;     // the advance's DESCRI, or the expense concept's name
  Decimal importe;       // ImporteCaja
  Decimal saldo;         // running balance after the line
};

struct DatoLiqCond {  // a driver line ("DC") of the month
  Date fecha;
  Decimal nomina, ssocial, irpf, primas, dias, eurDia, dietas, anticipo;
};

struct LiqConductor {
  std::string codigo, nombre, nif, domicilio, poblacion, cpostal, provincia;  // Windows-1252
  std::string mes;  // "YYYYMM"
  Date d1, d2;      // first and last day of the month

  std::vector<ViajeLiqCond> viajes;  // as first driver by date, then as second by date
  Decimal kms, pago;                 // K and P

  std::vector<CajaLiqCond> caja;  // cash lines of the month, in date order
  Decimal saldoAnterior;          // B0
  Decimal entregas, gastos;       // A and G of the month
  Decimal saldo;                  // B = B0 + A - G

  std::vector<DatoLiqCond> datos;
  Decimal nomina, ssocial, irpf, primas, dietas, anticipos;  // N, social security, IRPF, R, D, X

  Decimal Bruto() const { return pago + nomina + dietas + primas; }
  Decimal ACobrar() const { return Bruto() - anticipos - saldo; }
  // "Detallada": he has trips, driver lines or any cash line in the month.
  bool Imprimir() const { return !viajes.empty() || !datos.empty() || !caja.empty(); }
  // "Resumida": payroll, bonuses and allowances not all 0.
  bool ImprimirResumida() const { return !(nomina + primas + dietas).isZero(); }
  // "Dietas": allowances in the month.
  bool ImprimirDietas() const { return !dietas.isZero(); }
  // What the monthly settlement charges the trucks for him: payroll (group 10) and
  // kilometre pay plus allowances (group 11).
  Decimal CosteNomina() const { return nomina + ssocial + irpf + primas; }
  Decimal CosteDietas() const { return pago + dietas; }
};

// The settlement of one driver (6-character code) for a month "YYYYMM". A driver that
// does not exist gives an empty settlement with his code.
LiqConductor LiquidacionConductor(data::TEmpresa& e, const std::string& conductor, const std::string& mes);

// The drivers of CONDUC within desde..hasta (codes; an empty "hasta" is no bound), in
// code order.
std::vector<std::string> ConductoresRango(data::TEmpresa& e, const std::string& desde, const std::string& hasta);

// The company's name, tax number and town (CONFIG), for the headings.
struct EmpresaLiq {
  std::string nombre, nif, poblacion;
};
EmpresaLiq DatosEmpresaLiq(data::TEmpresa& e);

// "MM/YYYY" to "YYYYMM"; "" when it is not a month.
std::string MesDeTexto(const std::string& mmYyyy);

}  // namespace korvex::settlements
