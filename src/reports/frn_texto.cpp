/*
 * Converts a listing format between FrnFichero and a text form of one keyword and value per line.
 * FrnDesdeTexto converts each value from UTF-8 to cp1252 and sends column keywords to the column
 * opened by the latest "columna". FrnATexto writes the same keywords back in UTF-8, in a layout
 * the reader accepts.
 */
#include "reports/frn_texto.h"

#include "core/codepage.h"

namespace korvex::reports {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

Result<int> entero(std::string_view v, int line) {
  v = trim(v);
  int n = 0;
  // Only 1 to 6 plain digits are accepted, with no sign, so the value stays below 1,000,000 and
  // cannot overflow int.
  if (v.empty() || v.size() > 6) return Status::error("línea " + std::to_string(line) + ": se esperaba un número");
  for (char c : v) {
    if (c < '0' || c > '9') return Status::error("línea " + std::to_string(line) + ": se esperaba un número");
    n = n * 10 + (c - '0');
  }
  return n;
}

Status siguiente(std::array<std::string, 4>& a, const std::string& v, int line, const char* what) {
  // The value takes the first empty slot; an empty value leaves that slot free for the next line.
  for (std::string& s : a)
    if (s.empty()) {
      s = v;
      return Status::ok();
    }
  return Status::error("línea " + std::to_string(line) + ": más de cuatro líneas de " + what);
}

}  // namespace

Result<FrnFichero> FrnDesdeTexto(std::string_view text) {
  FrnFichero f;
  TFrnColumn* col = nullptr;
  int n = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    // Line numbers in messages count every line, including blank and "#" comment lines.
    const std::string_view raw = trim(text.substr(pos, end - pos));
    pos = end + 1;
    ++n;
    if (raw.empty() || raw[0] == '#') continue;
    const size_t sp = raw.find(' ');
    const std::string_view key = raw.substr(0, sp);
    // A keyword with no value gets an empty string.
    const std::string v = cp1252::fromUtf8(sp == std::string_view::npos ? std::string_view() : trim(raw.substr(sp + 1)));
    auto fail = [&](const std::string& what) { return Status::error("línea " + std::to_string(n) + ": " + what); };
    auto num = [&](int* out) -> Status {
      auto r = entero(v, n);
      if (!r) return r.status();
      *out = *r;
      return Status::ok();
    };
    Status s;
    // Format keywords are tested before column ones, so they are still accepted after a column has
    // started.
    if (key == "titulo") f.cTitle = v;
    else if (key == "cabecera") s = siguiente(f.aHeader, v, n, "cabecera");
    else if (key == "ancho") s = num(&f.nWidth);
    else if (key == "lineas") s = num(&f.nLines);
    else if (key == "margenes") {
      const size_t b = v.find(' ');
      // The margins are split at the first blank; entero trims each half, so extra spaces between
      // them are fine.
      if (b == std::string::npos) return fail("se esperaban dos márgenes");
      auto l = entero(v.substr(0, b), n);
      auto r = entero(v.substr(b + 1), n);
      if (!l || !r) return fail("se esperaban dos márgenes");
      f.nLMargin = *l;
      f.nRMargin = *r;
    } else if (key == "grupo") s = siguiente(f.oGroup.aText, v, n, "grupo");
    else if (key == "cabecera_grupo") f.oGroup.cHeader = v;
    else if (key == "salto_grupo") f.oGroup.lEject = true;
    else if (key == "subgrupo") s = siguiente(f.oSubGroup.aText, v, n, "subgrupo");
    else if (key == "cabecera_subgrupo") f.oSubGroup.cHeader = v;
    else if (key == "columna") {
      f.aColumns.push_back(TFrnColumn{});
      // col is re-taken after each push_back, since growing the vector can move the earlier
      // columns.
      col = &f.aColumns.back();
      col->cText = v;
    } else if (!col) {
      return fail("palabra desconocida '" + std::string(key) + "'");
    } else if (key == "anchura") s = num(&col->nWidth);
    else if (key == "decimales") s = num(&col->nDecimals);
    else if (key == "totalizar") col->lTotal = true;
    else if (key == "suma") col->cSuma = v;
    else if (key == "total") col->cTotal = v;
    else if (key == "formato") col->cPicture = v;
    else if (key == "encabezado") s = siguiente(col->aHeader, v, n, "encabezado");
    else return fail("palabra desconocida '" + std::string(key) + "'");
    // Parsing stops at the first error and no partial format is returned.
    if (!s) return s;
  }
  return f;
}

std::string FrnATexto(const FrnFichero& f) {
  auto u = [](const std::string& s) { return cp1252::toUtf8(s); };
  std::string o = "titulo " + u(f.cTitle) + "\n";
  // Empty heading slots are skipped, so a gap between lines closes when the text is read back.
  for (const std::string& h : f.aHeader)
    if (!h.empty()) o += "cabecera " + u(h) + "\n";
  // Width, margins and lines are always written, even when zero.
  o += "ancho " + std::to_string(f.nWidth) + "\nmargenes " + std::to_string(f.nLMargin) + " " +
       std::to_string(f.nRMargin) + "\nlineas " + std::to_string(f.nLines) + "\n";
  for (const std::string& g : f.oGroup.aText)
    if (!g.empty()) o += "grupo " + u(g) + "\n";
  if (!f.oGroup.cHeader.empty()) o += "cabecera_grupo " + u(f.oGroup.cHeader) + "\n";
  if (f.oGroup.lEject) o += "salto_grupo\n";
  for (const std::string& g : f.oSubGroup.aText)
    if (!g.empty()) o += "subgrupo " + u(g) + "\n";
  if (!f.oSubGroup.cHeader.empty()) o += "cabecera_subgrupo " + u(f.oSubGroup.cHeader) + "\n";
  for (const TFrnColumn& c : f.aColumns) {
    // Each column follows a blank line with indented keywords; the reader skips blank lines and
    // trims the indentation.
    o += "\ncolumna " + u(c.cText) + "\n";
    o += "  anchura " + std::to_string(c.nWidth) + "\n";
    // Decimals, flags and empty strings are omitted, so reading back leaves those fields as a
    // fresh TFrnColumn has them.
    if (c.nDecimals) o += "  decimales " + std::to_string(c.nDecimals) + "\n";
    if (c.lTotal) o += "  totalizar\n";
    if (!c.cSuma.empty()) o += "  suma " + u(c.cSuma) + "\n";
    if (!c.cTotal.empty()) o += "  total " + u(c.cTotal) + "\n";
    if (!c.cPicture.empty()) o += "  formato " + u(c.cPicture) + "\n";
    for (const std::string& h : c.aHeader)
      if (!h.empty()) o += "  encabezado " + u(h) + "\n";
  }
  return o;
}

}  // namespace korvex::reports
