// The paginator of the settlements printed on the line-printer emulation (the driver
// and the trip settlements): counts the lines of the page, starts a page with its
// heading when the next block does not fit, and prints a section's column headings
// when the section changes or a page breaks inside it, so that every page reads alone.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "core/decimal.h"

namespace korvex::reports {
class TPrinter;
}

namespace korvex::analisis {

class Paginador {
 public:
  explicit Paginador(reports::TPrinter& p) : p_(p) {}

  // Prints the page heading; returns the lines it used.
  std::function<int()> onPagina;
  // Height of section s's headings (0: none) and their printing; returns the lines used.
  std::function<int(int s)> altoSeccion;
  std::function<int(int s)> onSeccion;
  // A heading that no longer fits below this line moves to the next page.
  int nTope = 16;

  // Reserves n lines of section s, starting a page or printing headings first when
  // needed. n = 0 with s = 0 resets the counters (a new driver or sheet); n = -1 ends
  // the page.
  void Lineas(int n, int s);
  int L() const { return L_; }
  int S() const { return S_; }

 private:
  reports::TPrinter& p_;
  int L_ = 0, S_ = 0;
};

// Text helpers of these printouts (Windows-1252).
std::string Izq(std::string_view s, size_t width);  // left-aligned, cut or padded
std::string Der(std::string_view s, size_t width);  // right-aligned
std::string Centro(std::string_view s, size_t width);
std::string Blancos(size_t n);
std::string Num(const Decimal& v, std::string_view picture);  // transform()
std::string Fecha(const Date& d);                             // "dd/mm/yyyy" or blanks
std::string NombreMes(int mes);                               // "marzo", Windows-1252

}  // namespace korvex::analisis
