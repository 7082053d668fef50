/*
 * Keeps the running line count of a page and the current section, calling the page and section
 * callbacks to print headings before lines are counted; also fixed-width text helpers.
 */
#include "analisis/paginador.h"

#include "core/codepage.h"
#include "core/picture.h"
#include "reports/printer.h"

namespace korvex::analisis {

// Example with 60 print lines: at L_ = 58, Lineas(3, s) in the same section closes the grid, ends
// the page, prints the page heading and then the section headings again before adding the 3 lines.
void Paginador::Lineas(int n, int s) {
  if (n == 0 && s == 0) {
    L_ = 0;
    S_ = 0;
    return;
  }
  if (n == -1) {
    if (L_ > 0) p_.EndPage();
    L_ = 0;
    return;
  }
  const int lineas = p_.nPrintLines();
  // A full page, an empty count, n = 0 or a change of section all go through the heading logic.
  if (L_ + n >= lineas || L_ == 0 || n == 0 || s != S_) {
    if (L_ > 0 && n > 0 && s == S_) {  // full inside a section: close its grid
      p_.PrintCloseHeader(true);
      p_.EndPage();
      L_ = 0;
    }
    if (L_ == 0 && onPagina) L_ = onPagina();
    S_ = s;
    const int alto = altoSeccion ? altoSeccion(s) : 0;
    if (alto > 0 && L_ > nTope && L_ + alto + n >= lineas) {
      p_.EndPage();
      L_ = onPagina ? onPagina() : 0;
    }
    if (alto > 0 && onSeccion) L_ += onSeccion(s);
  }
  L_ += n;
}

std::string Izq(std::string_view s, size_t width) {
  std::string out(s.substr(0, std::min(s.size(), width)));
  out.resize(width, ' ');
  return out;
}

std::string Der(std::string_view s, size_t width) {
  // When the text is too long, the rightmost characters are kept: "1234567" at width 5 gives
  // "34567".
  if (s.size() >= width) return std::string(s.substr(s.size() - width));
  return std::string(width - s.size(), ' ') + std::string(s);
}

std::string Centro(std::string_view s, size_t width) {
  if (s.size() >= width) return std::string(s.substr(0, width));
  // An odd leftover space goes to the right: "abc" at width 10 gets 3 blanks before and 4 after.
  const size_t left = (width - s.size()) / 2;
  return Izq(std::string(left, ' ') + std::string(s), width);
}

std::string Blancos(size_t n) { return std::string(n, ' '); }

std::string Num(const Decimal& v, std::string_view picture) { return transform(v, picture); }

std::string Fecha(const Date& d) { return d.isEmpty() ? std::string(10, ' ') : d.toText(); }

std::string NombreMes(int mes) { return cp1252::fromUtf8(Date::monthName(mes)); }

}  // namespace korvex::analisis
