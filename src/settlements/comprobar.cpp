/*
 * Checks each vehicle against each month: LeerMes gives the kept figures, CalcularMes recomputes
 * them, and any difference becomes a line of text. Vehicles come from CAMIONES and LIQUID. Months
 * come from LIQUID's MES and from the dates of sheets and expense lines, each line's DEFECHA to
 * AFECHA range included. Every vehicle meets every month, so the work grows with their product.
 */
#include "settlements/comprobar.h"

#include <set>
#include <utility>

#include "settlements/liquidac.h"

namespace korvex::settlements {

namespace {

// From 15 January to 10 March adds January, February and March; an empty to adds only from's
// month, and an empty from adds nothing.
void addMonths(std::set<std::string>& months, const Date& from, const Date& to) {
  if (from.isEmpty()) return;
  for (Date d = from.firstDayOfMonth(); !d.isEmpty() && d <= (to.isEmpty() ? from : to); d = d.addMonths(1))
    months.insert(MesDe(d));
}

// Each differing figure adds " name kept / computed"; expense groups 1 to 20 are compared in cash
// and in credit separately.
std::string describe(const LiqCifras& a, const LiqCifras& b) {
  std::string s;
  if (a.kms != b.kms) s += " kms " + a.kms.toString() + " / " + b.kms.toString();
  if (a.ingresos != b.ingresos) s += " ingresos " + a.ingresos.toString(2) + " / " + b.ingresos.toString(2);
  for (int g = 1; g <= 20; ++g) {
    if (a.contado[g] != b.contado[g])
      s += " " + CampoGasto(g, true) + " " + a.contado[g].toString(2) + " / " + b.contado[g].toString(2);
    if (a.credito[g] != b.credito[g])
      s += " " + CampoGasto(g, false) + " " + a.credito[g].toString(2) + " / " + b.credito[g].toString(2);
  }
  return s;
}

}  // namespace

std::vector<std::string> ComprobarLiquidacion(data::TEmpresa& e) {
  std::set<std::pair<std::string, std::string>> vehicles;
  std::set<std::string> months;
  auto c = e.GetCamiones();
  for (c->GoTop(); !c->Eof(); c->Skip()) vehicles.insert({c->GetText("TIPO"), c->GetText("CODIGO")});
  auto l = e.GetLiquid();
  for (l->GoTop(); !l->Eof(); l->Skip()) {
    vehicles.insert({l->GetText("C_R"), l->GetText("CODIGO")});
    months.insert(l->GetText("MES"));
  }
  auto p = e.GetPartes();
  for (p->GoTop(); !p->Eof(); p->Skip()) addMonths(months, p->GetDate("FECHA"), Date());
  auto li = e.GetLineas();
  for (li->GoTop(); !li->Eof(); li->Skip()) {
    addMonths(months, li->GetDate("FECHA"), Date());
    // The range is added only when DEFECHA is not after AFECHA.
    if (li->GetDate("DEFECHA") <= li->GetDate("AFECHA")) addMonths(months, li->GetDate("DEFECHA"), li->GetDate("AFECHA"));
  }
  const std::set<MesVehiculo> pending = PendientesRecalcular(e);
  std::vector<std::string> out;
  for (const auto& [tipo, codigo] : vehicles) {
    for (const std::string& mes : months) {
      bool marked = false;
      const LiqCifras kept = LeerMes(e, tipo, codigo, mes, &marked);
      // Marked months and months pending recomputation are not compared.
      if (marked || pending.count({tipo, codigo, mes})) continue;
      const LiqCifras computed = CalcularMes(e, tipo, codigo, mes);
      if (!(kept == computed)) out.push_back(tipo + " " + codigo + " " + mes + ":" + describe(kept, computed));
    }
  }
  return out;
}

}  // namespace korvex::settlements
