/*
 * Applies the listing format editor's derived defaults to a TFrnColumn or heading, and picks free
 * file names. Column rules read the four-slot heading through lineasDe and write it back through
 * guardar. ContenidoCambiado ends in AnchuraCambiada, and both width rules and FormatoCambiado end
 * in subrayar, so the underline always follows the latest width.
 */
#include "reports/frn_reglas.h"

#include <algorithm>

#include "engine/file.h"
#include "reports/ficheros.h"

namespace korvex::reports {

namespace {

Lineas lineasDe(const std::array<std::string, 4>& a) {
  // Only trailing blank lines are dropped, so the new underline lands right after the last real
  // line.
  Lineas l(a.begin(), a.end());
  while (!l.empty() && l.back().empty()) l.pop_back();
  return l;
}

void guardar(std::array<std::string, 4>& a, const Lineas& l) {
  for (size_t k = 0; k < 4; ++k) a[k] = k < l.size() ? l[k] : std::string();
}

// The heading's lines before its underline (the last line starting with "-", looked
// for at line 4, then 3, else taken as line 2), then a new underline.
void subrayar(TFrnColumn& c) {
  Lineas l = lineasDe(c.aHeader);
  size_t under = 1;
  for (size_t k : {size_t(3), size_t(2)})
    if (k < l.size() && !l[k].empty() && l[k][0] == '-') {
      under = k;
      break;
    }
  // Example: {"Importe", "-------"} has no "-" line at index 3 or 2, so under stays 1 and only
  // "Importe" is kept before the new underline.
  l.resize(std::min(l.size(), under));
  if (l.empty()) l.push_back(std::string());
  l.push_back(std::string(static_cast<size_t>(std::clamp(c.nWidth, 0, 255)), '-'));
  guardar(c.aHeader, l);
}

}  // namespace

Lineas CabeceraDeDescripcion(const Lineas& cabecera, const std::string& tituloGuardado, const std::string& descripcion) {
  // An empty vector also counts as empty, so cabecera[0] is read only when some line has text;
  // "Ventas" then gives {"Ventas", "======"}.
  const bool empty = std::all_of(cabecera.begin(), cabecera.end(), [](const std::string& s) { return s.empty(); });
  if (!empty && cabecera[0] != tituloGuardado) return cabecera;
  return {descripcion, std::string(descripcion.size(), '=')};
}

void AnchuraPorTipo(TFrnColumn& c, char tipo, size_t largoValor) {
  // Decimals are reset for every type; any letter other than N, D, L or M takes the value's
  // length, capped at 255.
  c.nDecimals = 0;
  switch (tipo) {
    case 'N': c.nWidth = 10; break;
    case 'D': c.nWidth = 10; break;
    case 'L': c.nWidth = 1; break;
    case 'M': c.nWidth = 50; break;
    default: c.nWidth = static_cast<int>(std::min<size_t>(largoValor, 255)); break;
  }
}

void ContenidoCambiado(TFrnColumn& c, const std::string& anterior, char tipo) {
  Lineas l = lineasDe(c.aHeader);
  // The heading is rewritten only while it still shows the previous expression, so a hand-written
  // heading survives.
  if (l.empty() || l[0] == anterior) {
    Lineas nueva{c.cText};
    // A second line is kept only when it has text and is not an underline; subrayar adds the
    // underline back.
    if (l.size() > 1 && !(l[1].empty() || l[1][0] == '-')) nueva.push_back(l[1]);
    guardar(c.aHeader, nueva);
  }
  AnchuraCambiada(c, tipo);
}

void AnchuraCambiada(TFrnColumn& c, char tipo) {
  if (c.cPicture.empty() || c.cPicture[0] != '=') {
    const size_t w = static_cast<size_t>(std::clamp(c.nWidth, 0, 255));
    switch (tipo) {
      case 'N': {
        std::string prefix = "@E ";
        if (!c.cText.empty() && c.cText[0] >= 'a' && c.cText[0] <= 'z') prefix.clear();
        // A lowercase first letter drops "@E"; a leading space or an existing "@EZ" picture gives
        // "@EZ", which overrides both.
        if ((!c.cText.empty() && c.cText[0] == ' ') || c.cPicture.rfind("@EZ", 0) == 0) prefix = "@EZ ";
        const std::string nines = "999,999,999,999,999";
        // The template is the last w characters of the nines, so at most 19. Example: width 10
        // with 2 decimals gives "@E 99,999,999.99".
        std::string p = prefix + nines.substr(nines.size() - std::min(w, nines.size()));
        if (c.nDecimals > 0) p += "." + std::string(static_cast<size_t>(std::min(c.nDecimals, 18)), '9');
        c.cPicture = p;
        break;
      }
      case 'D': c.cPicture = w < 10 ? "99/99/99" : "99/99/9999"; break;
      case 'L': c.cPicture = "X"; break;
      default: c.cPicture = std::string(w, 'X'); break;
    }
  }
  subrayar(c);
}

void FormatoCambiado(TFrnColumn& c, char tipo) {
  std::string p = c.cPicture;
  if (!p.empty() && p[0] == '@') {
    const size_t blank = p.find(' ');
    // Only the template after the first blank counts; an "@" picture with no blank leaves width 0.
    // Example: "@E 99,999.99" gives width 9 and 2 decimals.
    p = blank == std::string::npos ? std::string() : p.substr(blank + 1);
  }
  c.nWidth = static_cast<int>(std::min<size_t>(p.size(), 255));
  const size_t dot = p.rfind('.');
  c.nDecimals = tipo == 'N' && dot != std::string::npos ? static_cast<int>(p.size() - dot - 1) : 0;
  subrayar(c);
}

void EncabezadoCambiado(TFrnColumn& c) {
  for (const std::string& l : c.aHeader) c.nWidth = std::max(c.nWidth, static_cast<int>(std::min<size_t>(l.size(), 255)));
}

int LargoSufijo(const std::string& prefijo) { return prefijo.size() >= 6 ? 2 : 4; }

std::string PrimerSufijoLibre(const std::string& carpeta, const std::string& prefijo, bool avanzado) {
  auto& fs = engine::FileSystem::get();
  const int len = LargoSufijo(prefijo);
  const int max = len == 2 ? 99 : 9999;
  for (int n = 1; n <= max; ++n) {
    const std::string num = std::to_string(n);
    // n never exceeds max, so the number fits the suffix: prefix "LIST" gives "0001", or "___1" in
    // advanced mode; all taken returns empty.
    const std::string s = std::string(static_cast<size_t>(len) - num.size(), avanzado ? '_' : '0') + num;
    if (!fs.exists(engine::findFileAnyCase(fs, EnCarpeta(carpeta, prefijo + s + ".FRN")))) return s;
  }
  return {};
}

}  // namespace korvex::reports
