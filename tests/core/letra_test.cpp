// Amounts in words: the printed forms' style, the limits, the sign, the two print lines,
// and whole numbers cross-checked against an independent implementation.
#include "core/letra.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>

#include "core/codepage.h"

namespace korvex {
namespace {

std::string utf8(const std::string& cp) { return cp1252::toUtf8(cp); }

TEST(Letra, NumerosEnLetra) {
  struct Caso {
    long long v;
    const char* words;
  };
  const Caso casos[] = {
      {0, "Cero"},
      {1, "Uno"},
      {15, "Quince"},
      {16, "Dieciseis"},
      {20, "Veinte"},
      {21, "Veintiuno"},
      {22, "Veintidos"},
      {30, "Treinta"},
      {31, "Treinta y uno"},
      {100, "Cien"},
      {101, "Ciento uno"},
      {110, "Ciento diez"},
      {200, "Doscientos"},
      {500, "Quinientos"},
      {999, "Novecientos noventa y nueve"},
      {1000, "Mil"},
      {1001, "Mil uno"},
      {2000, "Dos mil"},
      {16500, "Dieciseis mil quinientos"},
      {21000, "Veintiuno mil"},
      {100000, "Cien mil"},
      {101000, "Ciento uno mil"},
      {1000000, "Un millón"},
      {1001000, "Un millón mil"},
      {1500000, "Un millón quinientos mil"},
      {2000000, "Dos millones"},
      {2500000, "Dos millones quinientos mil"},
      {21000000, "Veintiún millones"},
      {31000000, "Treinta y un millones"},
      {101000000, "Ciento un millones"},
      {1000000000, "Mil millones"},
      {1001000000, "Mil un millones"},
      {1021000000, "Mil veintiún millones"},
      {2000000000, "Dos mil millones"},
      {2000000001, "Dos mil millones uno"},
      {21000000000, "Veintiuno mil millones"},
      {999999999999, "Novecientos noventa y nueve mil novecientos noventa y nueve millones novecientos noventa y "
                     "nueve mil novecientos noventa y nueve"},
      {-5, "Menos cinco"},
  };
  for (const Caso& c : casos) {
    Result<std::string> w = NROLETRA(c.v);
    ASSERT_TRUE(w) << c.v;
    EXPECT_EQ(utf8(*w), c.words) << c.v;
  }
  for (long long v : {1000000000000LL, -1000000000000LL, 9223372036854775807LL}) {
    Result<std::string> w = NROLETRA(v);
    ASSERT_FALSE(w) << v;
    EXPECT_EQ(w.message(), "Importe demasiado grande para escribirlo con letra.");
  }
}

TEST(Letra, ImportesConEurosYCentimosEnDosLineas) {
  struct Caso {
    const char* importe;
    const char* linea1;
    const char* linea2;
  };
  const Caso casos[] = {
      {"1", "UNO EUROS.", ""},
      {"0.05", "CERO EUROS Y CINCO CÉNTIMOS.", ""},
      {"10.29", "DIEZ EUROS Y VEINTINUEVE CÉNTIMOS.", ""},
      {"1234.5", "MIL DOSCIENTOS TREINTA Y CUATRO EUROS Y", "CINCUENTA CÉNTIMOS."},
      {"-5.25", "MENOS CINCO EUROS Y VEINTICINCO CÉNTIMOS.", ""},
      {"21000000", "VEINTIÚN MILLONES EUROS.", ""},
      // Cents are rounded, never truncated: 0.999 is a whole euro, not "cien céntimos".
      {"0.999", "UNO EUROS.", ""},
      {"10.285", "DIEZ EUROS Y VEINTINUEVE CÉNTIMOS.", ""},
      {"999999999999.99",
       "NOVECIENTOS NOVENTA Y NUEVE MIL NOVECIENTOS",
       "NOVENTA Y NUEVE MILLONES NOVECIENTOS NOVENTA Y NUEVE MIL NOVECIENTOS NOVENTA Y NUEVE EUROS Y NOVENTA Y "
       "NUEVE CÉNTIMOS."},
  };
  for (const Caso& c : casos) {
    Result<LetraPartida> l = XLETRAS(*Decimal::parse(c.importe));
    ASSERT_TRUE(l) << c.importe;
    EXPECT_EQ(utf8(l->cLetra1), c.linea1) << c.importe;
    EXPECT_EQ(utf8(l->cLetra2), c.linea2) << c.importe;
    EXPECT_LE(l->cLetra1.size(), 45u) << c.importe;
  }
  for (const char* demasiado : {"1000000000000", "-1000000000000", "999999999999.995"}) {
    Result<LetraPartida> l = XLETRAS(*Decimal::parse(demasiado));
    ASSERT_FALSE(l) << demasiado;
    EXPECT_EQ(l.message(), kLetraDemasiadoGrande);
  }
}

TEST(Letra, PartirEnCuarentaYCinco) {
  const std::string a45(45, 'A');
  struct Caso {
    std::string texto, l1, l2;
  };
  const Caso casos[] = {
      {"", "", ""},
      {a45, a45, ""},                                   // exactly 45: whole
      {a45 + " B", a45, "B"},                           // the blank after column 45 breaks
      {"X " + a45, "X", a45},                           // a word that would cross 45 goes down
      {a45 + "BC DE", a45, "BC DE"},                    // one word longer than 45: cut at 45
      {"  UNO   DOS  ", "UNO   DOS", ""},               // surrounding blanks go
      {std::string(44, 'A') + " B", std::string(44, 'A'), "B"},
  };
  for (const Caso& c : casos) {
    LetraPartida p = PartirLetra(c.texto);
    EXPECT_EQ(p.cLetra1, c.l1) << c.texto;
    EXPECT_EQ(p.cLetra2, c.l2) << c.texto;
  }
}

// Whole numbers against python3-num2words (Debian's system python3), with its known
// style differences put aside: accents, capitals, and "uno millones" where the forms
// say "un millones".
std::string normalizar(std::string s) {
  s = cp1252::lower(cp1252::fromUtf8(s));
  const std::pair<const char*, const char*> acentos[] = {{"\xe1", "a"}, {"\xe9", "e"}, {"\xed", "i"},
                                                         {"\xf3", "o"}, {"\xfa", "u"}};
  for (auto [from, to] : acentos)
    for (size_t i = s.find(from); i != std::string::npos; i = s.find(from, i)) s.replace(i, 1, to);
  for (size_t i = s.find("uno millones"); i != std::string::npos; i = s.find("uno millones", i))
    s.replace(i, 3, "un");
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

TEST(Letra, CoincideConOtraImplementacion) {
  if (std::system("/usr/bin/python3 -c 'import num2words' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "/usr/bin/python3 has no num2words (Debian package python3-num2words)";
  std::vector<long long> numeros;
  for (long long v = 0; v <= 1100; ++v) numeros.push_back(v);
  for (long long v : {21000LL, 21001LL, 31000LL, 100000LL, 101001LL, 999999LL, 1000000LL, 1001000LL, 1000001LL,
                      2000000LL, 21000000LL, 31021031LL, 100000000LL, 101000000LL, 1000000000LL, 1001000000LL,
                      2000000000LL, 21021021021LL, 999999999999LL})
    numeros.push_back(v);
  std::mt19937_64 rng(20261214);
  for (int i = 0; i < 400; ++i) {
    const long long escala[] = {1000LL, 1000000LL, 1000000000LL, 1000000000000LL};
    numeros.push_back(static_cast<long long>(rng() % static_cast<unsigned long long>(escala[i % 4])));
  }
  std::ostringstream script;
  script << "/usr/bin/python3 -c \"from num2words import num2words\nfor n in [";
  for (size_t i = 0; i < numeros.size(); ++i) script << (i ? "," : "") << numeros[i];
  script << "]: print(num2words(n, lang='es'))\"";
  FILE* p = popen(script.str().c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ASSERT_EQ(pclose(p), 0);
  std::istringstream lines(out);
  std::string line;
  size_t i = 0;
  int fallos = 0;
  for (; std::getline(lines, line) && i < numeros.size(); ++i) {
    const std::string nuestro = normalizar(cp1252::toUtf8(*NROLETRA(numeros[i])));
    if (nuestro != normalizar(line) && ++fallos <= 10)
      ADD_FAILURE() << numeros[i] << ": \"" << nuestro << "\" / \"" << normalizar(line) << "\"";
  }
  EXPECT_EQ(i, numeros.size());
}

}  // namespace
}  // namespace korvex
