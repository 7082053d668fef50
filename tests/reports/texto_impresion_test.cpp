/*
 * Tests SinControles, which removes control bytes (escape, form feed, 0x7f, NUL) from text to be
 * printed, keeping bytes 0x80 and above. When its second argument is true, line breaks survive: CR
 * LF becomes LF, LF stays and a lone CR is dropped. When it is false, breaks are removed too.
 */
#include "reports/texto_impresion.h"

#include <gtest/gtest.h>

namespace korvex::reports {
namespace {

using namespace std::string_literals;

TEST(SinControles, DropsControlBytesAndKeepsMemoLinesOnlyWhenAsked) {
  struct Case {
    std::string in;
    bool keep;
    std::string out;
  } cases[] = {
      {"TRANSPORTES \x1b" "E" "GARCIA", false, "TRANSPORTES EGARCIA"},
      {"A\x0c" "B\x7f" "C\x00" "D"s, false, "ABCD"},
      {"Linea 1\r\nLinea 2\nLinea 3", true, "Linea 1\nLinea 2\nLinea 3"},
      {"Linea 1\r\nLinea 2", false, "Linea 1Linea 2"},
      {"suelto\rCR", true, "sueltoCR"},
      {"\xd1" "and\xfa", false, "\xd1" "and\xfa"},  // Windows-1252 letters stay
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SinControles(c.in, c.keep), c.out) << c.in;
  }
}

}  // namespace
}  // namespace korvex::reports
