/*
 * Reads the print-format catalogue text into formats, sections, fields and conditions, and
 * rewrites condition texts into the expression language. LeerCatalogo walks the text line by line,
 * keeping pointers to the current format and section. Lines before the first FORMATO are dropped,
 * and so are section lines before a SECCION. A flag set by the "Campos:" and "Condiciones:" lines
 * decides whether a section's data lines are fields or conditions. CargarCatalogo finds the file
 * whatever its letter case and hands its text to LeerCatalogo. TraducirCondicion scans a condition
 * once, left to right, copying quoted text untouched.
 */
#include "reports/impresos_cnf.h"

#include <cctype>

#include "engine/file.h"
#include "reports/ficheros.h"

namespace korvex::reports {

namespace {

// Strips blanks and tabs at both ends and a carriage return at the end, so CRLF lines read like LF
// ones.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Only ASCII letters change case; every other byte passes unchanged.
char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Equal length and equal bytes after ASCII upper-casing: "Si" matches "SI", but bytes outside
// ASCII must match exactly.
bool sameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  return true;
}

// The keyword at the start of `line` ("SECCION:"...), accents of the Windows and DOS
// code pages read as the plain vowel; the rest of the line in *rest.
std::string keyword(std::string_view line, std::string_view* rest) {
  // A colon after position 12, or no colon, gives an empty keyword. A field line with an early
  // colon still yields some keyword, which only matters when it equals one the parser checks.
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon > 12) return {};
  std::string k;
  for (char c : line.substr(0, colon)) {
    const auto u = static_cast<unsigned char>(c);
    if (u == 0xF3 || u == 0xD3 || u == 0xA2 || u == 0xE0) c = 'O';  // ó Ó (1252 and 850)
    k += upperAscii(c);
  }
  *rest = trim(line.substr(colon + 1));
  return k;
}

// Reads leading digits only, stopping at the first other character. The value is capped at 100000
// at each step so it cannot overflow: "12x" gives 12, while "" and "-3" give 0.
int number(std::string_view s) {
  s = trim(s);
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    v = std::min(v * 10 + (c - '0'), 100000);
  }
  return v;
}

bool isWordChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || u >= 0xC0;
}

}  // namespace

// Exact, case-sensitive match; when names repeat, the first one wins.
const CnfCampo* CnfSeccion::Campo(std::string_view nombre) const {
  for (const CnfCampo& c : aCampos)
    if (c.cNombre == nombre) return &c;
  return nullptr;
}

const CnfSeccion* CnfFormato::Seccion(std::string_view nombre) const {
  for (const CnfSeccion& s : aSecciones)
    if (s.cNombre == nombre) return &s;
  return nullptr;
}

// The first format whose name matches in ASCII letter case wins.
const CnfFormato* CatalogoImpresos::Formato(std::string_view kind) const {
  for (const CnfFormato& f : aFormatos)
    if (sameText(f.cNombre, kind)) return &f;
  return nullptr;
}

CatalogoImpresos LeerCatalogo(std::string_view text) {
  CatalogoImpresos cat;
  CnfFormato* formato = nullptr;
  CnfSeccion* seccion = nullptr;
  // The mode persists from line to line; each new SECCION falls back to reading fields.
  bool condiciones = false;
  size_t pos = 0;
  // The "<=" lets a last line without a newline be read. When the text ends in '\n', the extra
  // pass sees an empty line and stops.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty()) continue;
    std::string_view rest;
    const std::string k = keyword(line, &rest);
    if (k == "FORMATO") {
      cat.aFormatos.push_back(CnfFormato{std::string(rest), false, {}});
      // Both pointers are taken again after each push_back, since growing a vector may move its
      // elements; a new format has no section yet.
      formato = &cat.aFormatos.back();
      seccion = nullptr;
      continue;
    }
    if (!formato) continue;
    if (k == "ESQUEMA") {
      // Anything but "SI", in any case, leaves the flag false.
      formato->lEsquema = sameText(rest, "SI");
      continue;
    }
    if (k == "SECCION") {
      formato->aSecciones.push_back(CnfSeccion{std::string(rest), {}, {}});
      seccion = &formato->aSecciones.back();
      condiciones = false;
      continue;
    }
    if (!seccion) continue;
    // "Campos:" with text after the colon is not a mode switch and is read as an ordinary data
    // line.
    if (k == "CAMPOS" && rest.empty()) {
      condiciones = false;
      continue;
    }
    if (k == "CONDICIONES" && rest.empty()) {
      condiciones = true;
      continue;
    }
    if (condiciones) {
      // The expression is everything after the first comma, so it may hold commas; lines without a
      // comma are skipped.
      const size_t comma = line.find(',');
      if (comma == std::string_view::npos) continue;
      seccion->aCondiciones.push_back(
          CnfCondicion{std::string(trim(line.substr(0, comma))), std::string(trim(line.substr(comma + 1)))});
      continue;
    }
    size_t commas[4];
    size_t found = 0;
    for (size_t i = 0; i < line.size() && found < 4; ++i)
      if (line[i] == ',') commas[found++] = i;
    if (found < 4) continue;
    // E.g. "Importe,N,12,2,nPre*nCan" gives name "Importe", type 'N', width 12, 2 decimals and
    // expression "nPre*nCan".
    CnfCampo c;
    c.cNombre = std::string(trim(line.substr(0, commas[0])));
    const std::string_view tipo = trim(line.substr(commas[0] + 1, commas[1] - commas[0] - 1));
    // An empty type means 'C'; only the first letter counts, upper-cased.
    c.cTipo = tipo.empty() ? 'C' : upperAscii(tipo[0]);
    c.nAnchura = number(line.substr(commas[1] + 1, commas[2] - commas[1] - 1));
    c.nDecimales = number(line.substr(commas[2] + 1, commas[3] - commas[2] - 1));
    c.cExpresion = std::string(trim(line.substr(commas[3] + 1)));
    if (c.cExpresion.empty()) c.cExpresion = c.cNombre;
    seccion->aCampos.push_back(std::move(c));
  }
  return cat;
}

Result<CatalogoImpresos> CargarCatalogo(const std::string& folder) {
  auto& fs = engine::FileSystem::get();
  // A slash is added only when the folder is not empty and lacks one; an empty folder gives the
  // bare file names.
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  std::string path = engine::findFileAnyCase(fs, base + "Impresos.cnf");
  // The .cfg name is tried only when the .cnf path found does not exist. A read failure on
  // whichever path is chosen comes back as the error status.
  if (!fs.exists(path)) path = engine::findFileAnyCase(fs, base + "Impresos.cfg");
  auto text = LeerEntero(path);
  if (!text) return text.status();
  return LeerCatalogo(*text);
}

std::string TraducirCondicion(std::string_view c, const std::vector<CnfCondicion>& nombres) {
  std::string out;
  size_t i = 0;
  while (i < c.size()) {
    const char ch = c[i];
    if (ch == '\'' || ch == '"') {
      // Copies verbatim up to the next quote of the same kind; an unclosed quote copies the rest
      // of the condition.
      const size_t close = c.find(ch, i + 1);
      const size_t end = close == std::string_view::npos ? c.size() : close + 1;
      out += c.substr(i, end - i);
      i = end;
      continue;
    }
    if (ch == '&') {
      out += " .AND. ";
      ++i;
      continue;
    }
    if (ch == '|') {
      out += " .OR. ";
      ++i;
      continue;
    }
    // Names are tried only at the start of a word, so a name inside a longer word is never
    // replaced.
    const bool wordStart = i == 0 || !isWordChar(c[i - 1]);
    if (wordStart && isWordChar(ch)) {
      // The longest catalogued name standing here as whole words wins.
      const CnfCondicion* best = nullptr;
      for (const CnfCondicion& n : nombres) {
        if (n.cNombre.empty() || n.cNombre.size() > c.size() - i) continue;
        if (c.substr(i, n.cNombre.size()) != n.cNombre) continue;
        const size_t after = i + n.cNombre.size();
        // A match ending in a word character must not run into another one. A name ending in
        // punctuation may touch the next word.
        if (after < c.size() && isWordChar(c[after]) && isWordChar(n.cNombre.back())) continue;
        if (!best || n.cNombre.size() > best->cNombre.size()) best = &n;
      }
      if (best) {
        out += "(" + best->cExpresion + ")";
        i += best->cNombre.size();
        continue;
      }
      // The colon must follow directly, and the letters must be "No", "no" or "NO"; "nO:" is
      // copied as a plain word.
      if (c.size() - i >= 3 && sameText(c.substr(i, 2), "NO") && c[i + 2] == ':' &&
          (c.substr(i, 2) == "No" || c.substr(i, 2) == "no" || c.substr(i, 2) == "NO")) {
        out += " .NOT. ";
        i += 3;
        continue;
      }
      // An unmatched word is copied whole, so no name is tried starting in its middle.
      size_t e = i;
      while (e < c.size() && isWordChar(c[e])) ++e;
      out += c.substr(i, e - i);
      i = e;
      continue;
    }
    out += ch;
    ++i;
  }
  return out;
}

}  // namespace korvex::reports
