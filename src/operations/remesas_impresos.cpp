/*
 * Selects the portfolio records that a cheque or receipt run prints, and supplies the run's
 * accounting exporter. Both selections walk one CP scope of the portfolio cursor through a shared
 * filter for effect range, client, issue date and type. Each run then adds its own predicate. The
 * exporter comes from a function-local factory that callers may replace.
 */
#include "operations/remesas_impresos.h"

#include <functional>

#include "core/ui.h"

namespace korvex::operations {

namespace {

// `value` against a bound: only as many leading characters as the bound has.
int comparar(const std::string& value, const std::string& bound) {
  // Only the bound's length is compared: value "250012" against bound "25" gives 0, so it passes
  // as either bound, and an empty bound always gives 0.
  return value.compare(0, bound.size(), bound);
}
bool entre(const std::string& value, const std::string& de, const std::string& a) {
  return comparar(value, de) >= 0 && comparar(value, a) <= 0;
}
bool entreFechas(const Date& d, const Date& de, const Date& a) {
  return (de.isEmpty() || d.dtos() >= de.dtos()) && (a.isEmpty() || d.dtos() <= a.dtos());
}
bool tipoAdmitido(const std::string& tipo, const std::string& tipos) {
  // The full default letter set admits every type, blank ones included; any narrower set needs a
  // non-blank TIPO that is found in it.
  if (tipos == kTiposImpresos) return true;
  return !tipo.empty() && tipo != " " && tipos.find(tipo) != std::string::npos;
}

template <typename F>
std::vector<uint32_t> seleccion(data::TEmpresa& e, const char* cp, const RangoImpresos& r, F extra) {
  std::vector<uint32_t> out;
  auto c = e.GetCartera();
  if (!c) return out;
  c->SetScope(cp);
  for (c->GoTop(); !c->Eof(); c->Skip()) {
    if (!entre(c->GetText("PERIODO") + c->GetText("NUMERO"), r.cDePeriodo + r.cDeEfecto, r.cAPeriodo + r.cAEfecto))
      continue;
    if (!entre(c->GetText("SUJETO"), r.cDeCliente, r.cACliente)) continue;
    if (!entreFechas(c->GetDate("FECHA"), r.dDeEmision, r.dAEmision)) continue;
    if (!tipoAdmitido(c->GetText("TIPO"), r.cTipos)) continue;
    if (!extra(*c)) continue;
    out.push_back(c->Recno());
  }
  return out;
}

}  // namespace

std::vector<uint32_t> SeleccionCheques(data::TEmpresa& e, const RangoImpresos& r) {
  return seleccion(e, "P", r, [](engine::TDbf& c) {
    const std::string t = c.GetText("TIPOSUJETO");
    // Whole-string comparison: "CO", "PA" and "PR" pass, while "CL" and "PRX" do not.
    return t >= "CO" && t <= "PR";
  });
}

std::vector<uint32_t> SeleccionRecibos(data::TEmpresa& e, const RangoImpresos& r) {
  return seleccion(e, "C", r, [&r](engine::TDbf& c) {
    // Here too the comparison is on whole strings, so "CL" and anything sorting after it pass.
    return c.GetText("TIPOSUJETO") >= "CL" &&
           entre(c.GetText("PFACTURA") + c.GetText("NFACTURA"), r.cDePFactura + r.cDeFactura,
                 r.cAPFactura + r.cAFactura) &&
           entreFechas(c.GetDate("VTO"), r.dDeVto, r.dAVto);
  });
}

bool TNoConta::ContaCheque(engine::TDbf&, const Date&) {
  ui().stop("Sin Implementar.");
  return false;
}
bool TNoConta::ContaCheques(const Date&, const Decimal&) {
  ui().stop("Sin Implementar.");
  return false;
}

std::function<std::unique_ptr<TConta>(data::TEmpresa&)>& TContaFactory() {
  // Created once on the first call. Callers get a reference and may assign another factory, which
  // TCONTA then uses on every later call.
  static std::function<std::unique_ptr<TConta>(data::TEmpresa&)> f = [](data::TEmpresa&) {
    return std::unique_ptr<TConta>(std::make_unique<TNoConta>());
  };
  return f;
}

std::unique_ptr<TConta> TCONTA(data::TEmpresa& e) { return TContaFactory()(e); }

}  // namespace korvex::operations
