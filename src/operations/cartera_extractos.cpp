#include "operations/cartera_extractos.h"

#include "core/codepage.h"
#include "operations/rules_util.h"

namespace korvex::operations {

using engine::TDbf;

namespace {

// The byte that sorts after every other in index keys: a soft seek on a prefix
// followed by it lands past everything that begins with the prefix.
char UltimoByte() {
  for (int b = 0; b < 256; ++b)
    if (cp1252::kSpanishWeight[b] == 255) return static_cast<char>(b);
  return '\xFF';
}

bool EsBanco(const std::string& grupo) { return grupo.empty(); }

std::string CodigoDe(TDbf& t, const std::string& grupo) {
  return Trim(t.GetText(EsBanco(grupo) ? "BANCO" : "SUJETO"));
}

}  // namespace

bool PasaFiltro(const FiltroEfectos& f, TDbf& t) {
  const Date vto = t.GetDate("VTO");
  if (!f.dDesde.isEmpty() && vto < f.dDesde) return false;
  if (!f.dHasta.isEmpty() && vto > f.dHasta) return false;
  const std::string tipo = t.GetText("TIPO");
  if (tipo.empty() || f.cTipos.find(tipo[0]) == std::string::npos) return false;
  if (f.cEstados.find('*') != std::string::npos) return true;
  const std::string estado = t.GetText("ESTADO");
  return !estado.empty() && f.cEstados.find(estado[0]) != std::string::npos;
}

void AcotarEfectos(TDbf& t, const std::string& grupo, const std::string& codigo, const FiltroEfectos& f) {
  if (Blank(codigo)) {
    t.ClearFilter();
    t.SetScope(".");
    return;
  }
  const std::string base = grupo + Pad(codigo, 6);
  // An empty "up to" date is no limit: the bound is then the code itself, which every
  // key of the code begins with.
  t.SetScope(base + f.dDesde.dtos(), f.dHasta.isEmpty() ? base : base + f.dHasta.dtos());
  t.SetFilter([f](TDbf& r) { return PasaFiltro(f, r); });
}

TotalesEfectos GetTotales(TDbf& t) {
  TotalesEfectos s;
  for (t.GoTop(); !t.Eof(); t.Skip()) {
    const Decimal importe = t.GetNumber("IMPORTE");
    s.nTotal += importe;
    if (t.GetText("TIPOSUJETO") == "CL") s.nCobrar += importe;
    else s.nPagar += importe;
  }
  t.GoTop();
  return s;
}

std::string NavegarSujeto(TDbf& t, const std::string& grupo, const std::string& actual, PasoSujeto paso,
                          const FiltroEfectos& f) {
  if (EsBanco(grupo)) {
    t.ClearScope();
    t.SetFilter([f](TDbf& r) { return !Blank(r.GetText("BANCO")) && PasaFiltro(f, r); });
  } else {
    t.SetScope(grupo);
    t.SetFilter([f](TDbf& r) { return PasaFiltro(f, r); });
  }
  const std::string codigo = grupo + Pad(actual, 6);
  switch (paso) {
    case PasoSujeto::kPrimero:
      t.GoTop();
      break;
    case PasoSujeto::kUltimo:
      t.GoBottom();
      break;
    case PasoSujeto::kSiguiente:
      t.Seek(codigo + UltimoByte(), true);
      if (t.Eof()) t.GoBottom();
      break;
    case PasoSujeto::kAnterior:
      t.Seek(codigo, true);
      if (t.Eof()) {
        t.GoBottom();
      } else {
        t.Skip(-1);
        if (t.Bof()) t.GoTop();
      }
      break;
  }
  return t.Eof() ? std::string() : CodigoDe(t, grupo);
}

}  // namespace korvex::operations
