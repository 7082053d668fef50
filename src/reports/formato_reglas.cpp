/*
 * Rules behind the print format editor that need no window. Field defaults come from the section
 * catalogue or, failing that, from evaluating the expression through TFormato. Pictures follow the
 * type letter, free format names are probed on disk, and line and field moves rearrange a
 * section's vectors in place.
 */
#include "reports/formato_reglas.h"

#include <algorithm>

#include "engine/file.h"
#include "reports/ficheros.h"

namespace korvex::reports {

std::string PictureDeCampo(char tipo, int anchura, int decimales) {
  switch (tipo) {
    // A memo picture is its width in X's, with the width clamped to 0..255.
    case 'M': return std::string(static_cast<size_t>(std::clamp(anchura, 0, 255)), 'X');
    case 'N': {
      const std::string nines = "999,999,999,999,999";
      // The width counts digits and commas and is capped at the 19-character mask: width 7 with 2
      // decimals gives "@E 999,999.99".
      const size_t w = static_cast<size_t>(std::clamp(anchura, 0, static_cast<int>(nines.size())));
      std::string p = "@E " + nines.substr(nines.size() - w);
      if (decimales > 0) p += "." + std::string(static_cast<size_t>(std::min(decimales, 18)), '9');
      return p;
    }
    case 'D': return "99/99/9999";
    case 'L': return "@Y";
    default: return "@K";
  }
}

std::optional<DefectosCampo> DefectosDeExpresion(TFormato& f, std::string_view seccion, const std::string& expr) {
  // A catalogued field wins over evaluation, so its declared width and decimals are kept.
  if (const CnfSeccion* s = f.SeccionCatalogo(seccion)) {
    if (const CnfCampo* c = s->Campo(expr)) {
      DefectosCampo d{c->cTipo, c->nAnchura, c->nDecimales, PictureDeCampo(c->cTipo, c->nAnchura, c->nDecimales)};
      return d;
    }
  }
  engine::ValueType type;
  bool memo = false;
  auto v = f.Valor(expr, &type, &memo);
  if (!v) return std::nullopt;
  DefectosCampo d;
  switch (type) {
    case engine::ValueType::Numeric: d = {'N', 10, 0, "@E 99,999,999"}; break;
    case engine::ValueType::Date: d = {'D', 10, 0, "99/99/9999"}; break;
    case engine::ValueType::Logical: d = {'L', 1, 0, "!"}; break;
    // A text value's width is its length in this one evaluation, capped at 255.
    default:
      if (memo) d = {'M', 50, 0, std::string(50, 'X')};
      else d = {'C', static_cast<int>(std::min<size_t>(v->asText().size(), 255)), 0, "@K"};
      break;
  }
  return d;
}

std::string PrimerNombreLibre(const std::string& carpeta, const std::string& prefijo, bool avanzado) {
  auto& fs = engine::FileSystem::get();
  for (int n = 1; n <= 9999; ++n) {
    std::string num = std::to_string(n);
    // n has at most four digits, so the padding is never negative: 12 gives "0012", or "__12" in
    // advanced mode. An empty name comes back when all 9999 are taken.
    const std::string name = std::string(4 - num.size(), avanzado ? '_' : '0') + num;
    if (!fs.exists(engine::findFileAnyCase(fs, EnCarpeta(carpeta, prefijo + name + ".FTO")))) return name;
  }
  return {};
}

void MoverLinea(TFmtSeccion& s, int from, int after) {
  const int n = static_cast<int>(s.aLineas.size());
  if (from < 0 || from >= n || after < -1 || after >= n || after == from) return;
  TFmtLinea moved = std::move(s.aLineas[static_cast<size_t>(from)]);
  s.aLineas.erase(s.aLineas.begin() + from);
  if (after > from) --after;
  s.aLineas.insert(s.aLineas.begin() + (after + 1), std::move(moved));
}

void MoverCampo(TFmtSeccion& s, int linea, int campo, int destino, int after) {
  const int nl = static_cast<int>(s.aLineas.size());
  if (linea < 0 || linea >= nl || destino < 0 || destino >= nl) return;
  auto& from = s.aLineas[static_cast<size_t>(linea)].aCampos;
  auto& to = s.aLineas[static_cast<size_t>(destino)].aCampos;
  if (campo < 0 || campo >= static_cast<int>(from.size())) return;
  if (after < -1 || after >= static_cast<int>(to.size())) return;
  if (linea == destino && after == campo) return;
  TFmtCampo moved = std::move(from[static_cast<size_t>(campo)]);
  from.erase(from.begin() + campo);
  // The erase shifts the target index only when both indices are in the same line.
  if (linea == destino && after > campo) --after;
  to.insert(to.begin() + (after + 1), std::move(moved));
}

void QuitarCamposVacios(TFormato& f) {
  for (TFmtSeccion& s : f.aSecciones)
    for (TFmtLinea& l : s.aLineas)
      l.aCampos.erase(std::remove_if(l.aCampos.begin(), l.aCampos.end(),
                                     [](const TFmtCampo& c) {
                                       return c.cExpresion.find_first_not_of(' ') == std::string::npos;
                                     }),
                      l.aCampos.end());
}

}  // namespace korvex::reports
