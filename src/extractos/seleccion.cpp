/*
 * Turns a statement dialog's ranges into a scope and a record filter, and runs a listing over them
 * on the company's table. SeleccionDe builds both from the typed text and dates. ListarExtracto
 * sets the tag, scope, filter and relations, stands on the first record and runs the listing hook,
 * and every change is undone on the way out.
 */
#include "extractos/seleccion.h"

#include "data/empresa.h"
#include "extractos/parcial.h"

namespace korvex::extractos {

const char* const kDesdeTrasHasta = "La fecha \"Desde\" es posterior a la fecha \"Hasta\".";

namespace {

// Only blanks are stripped, from both ends.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

// A code as its field keeps it: digits zero-filled to the width, padded with blanks.
std::string code(const std::string& typed, int len) {
  // Example: "12" with width 6 becomes "000012" and "AB" with width 4 becomes "AB  "; text already
  // at or past the width is left as it is.
  std::string c = trimmed(typed);
  const bool digits = !c.empty() && c.find_first_not_of("0123456789") == std::string::npos;
  if (digits && c.size() < static_cast<size_t>(len)) c = std::string(static_cast<size_t>(len) - c.size(), '0') + c;
  if (c.size() < static_cast<size_t>(len)) c.resize(static_cast<size_t>(len), ' ');
  return c;
}

}  // namespace

Seleccion SeleccionDe(const RangosExtracto& r) {
  Seleccion s;
  const std::string desde = trimmed(r.cSujetoDesde);
  // A blank Desde starts the scope at "!", the first printable character after the blank, so
  // subjects with blank codes fall outside it. A typed subject carries the Desde date, if any, so
  // the first subject starts at that date.
  s.cDesde = r.cClave + (desde.empty() ? std::string("!") : code(desde, r.nLen) + (r.dDesde.isEmpty() ? "" : r.dDesde.dtos()));
  s.cHasta = r.cClave + code(r.cSujetoHasta, r.nLen) + (r.dHasta.isEmpty() ? "" : r.dHasta.dtos());
  const std::string fd = r.dDesde.isEmpty() ? std::string() : r.dDesde.dtos();
  const std::string fh = r.dHasta.isEmpty() ? std::string() : r.dHasta.dtos();
  const std::string campoFecha = r.cCampoFecha, campo = r.cCampoExtra;
  const std::string ed = trimmed(r.cExtraDesde).empty() ? std::string() : code(r.cExtraDesde, r.nLenExtra);
  const std::string eh = trimmed(r.cExtraHasta).empty() ? std::string() : code(r.cExtraHasta, r.nLenExtra);
  // The bounds are captured by value, so the filter outlives the ranges. Dates are compared as
  // their dtos text, which sorts in calendar order. A record with an empty date gives "", which
  // fails any Desde date but passes a range that has only a Hasta.
  s.bFiltro = [campoFecha, fd, fh, campo, ed, eh](engine::TDbf& t) {
    if (!fd.empty() || !fh.empty()) {
      const Date d = t.GetDate(campoFecha);
      const std::string f = d.isEmpty() ? std::string() : d.dtos();
      if (!fd.empty() && f < fd) return false;
      if (!fh.empty() && f > fh) return false;
    }
    if (!campo.empty()) {
      const std::string v = t.GetText(campo);
      if (!ed.empty() && v < ed) return false;
      if (!eh.empty() && v > eh) return false;
    }
    return true;
  };
  return s;
}

void ListarExtracto(data::TEmpresa& empresa, engine::TDbf& t, const std::string& tag, const Seleccion& s,
                    const std::vector<Relacion>& relaciones, const std::string& mask, bool parcial) {
  empresa.SetAliases();
  // The table goes back as it was, whatever the run did (a cancel, an error).
  struct Back {
    engine::TDbf& t;
    bool wasEof;
    uint32_t recno;
    std::vector<std::pair<engine::TDbf*, std::string>> orders;
    // Back is built before the table is touched, so its destructor runs both on return and on an
    // exception. The child tables go back to the orders they had, and the record is restored only
    // when the table was not at end.
    ~Back() {
      t.ClearFilter();
      t.ClearRelation();
      t.ClearScope();
      t.OrdSetFocus("NUMERO");
      for (auto& [child, order] : orders) child->OrdSetFocus(order);
      if (!wasEof) t.Goto(recno);
    }
  } back{t, t.Eof(), t.Recno(), {}};
  t.OrdSetFocus(tag);
  t.SetScope(s.cDesde, s.cHasta);
  t.SetFilter(s.bFiltro);
  for (const Relacion& r : relaciones) {
    if (r.oHija == nullptr) continue;
    // The child's previous order is saved before the relation is set, so the clean-up covers it
    // even if a later step fails.
    back.orders.emplace_back(r.oHija, r.oHija->OrdSetFocus(r.cTag));
    t.SetRelation(*r.oHija, r.bClave);
  }
  // The listing starts on the first selected record, and PARCIAL is defined in the scope only when
  // asked for.
  t.GoTop();
  engine::ExprScope scope;
  if (parcial) DefinirParcial(scope, t);
  EjecutorListadoHook()(empresa, t, mask, scope);
}

}  // namespace korvex::extractos
