#include "core/checkdigits.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace korvex {
namespace {

TEST(CheckDigits, CccControlDigit) {
  struct Case {
    const char* c10;
    const char* dc;
  };
  const std::vector<Case> cases = {
      {"0021000418", "4"}, {"0200051332", "5"}, {"0000000000", "0"},  // 11 -> 0
      {"0000000001", "5"},                                            // 11 - 6
      {"0000000006", "8"},                                            // 36 % 11 = 3
      {"0000000009", "1"},                                            // 54 % 11 = 10 -> 1
  };
  for (const Case& c : cases) {
    Result<std::string> r = CALCULARDC(c.c10);
    ASSERT_TRUE(r.isOk()) << c.c10;
    EXPECT_EQ(r.value(), c.dc) << c.c10;
  }
}

TEST(CheckDigits, RefusesWhatIsNotTheRightNumberOfDigits) {
  for (const char* bad : {"", "002100041", "00210004181", "002100041A", "0021 00418", "-021000418"}) {
    Result<std::string> r = CALCULARDC(bad);
    EXPECT_FALSE(r.isOk()) << "'" << bad << "'";
    EXPECT_FALSE(r.message().empty());
  }
  for (const char* bad : {"", "2100041845020005133", "210004184502000513321",
                          "2100041845020005133X", "2100 0418 4502 0005 13"}) {
    EXPECT_FALSE(CALCULARIBANDC(bad).isOk()) << "'" << bad << "'";
    EXPECT_FALSE(ibanFromAccount(bad).isOk()) << "'" << bad << "'";
    EXPECT_FALSE(isValidCcc(bad)) << "'" << bad << "'";
  }
}

TEST(CheckDigits, SpanishIban) {
  EXPECT_EQ(CALCULARIBANDC("21000418450200051332").value(), "91");
  EXPECT_EQ(ibanFromAccount("21000418450200051332").value(), "ES9121000418450200051332");
  EXPECT_TRUE(isValidCcc("21000418450200051332"));
  EXPECT_FALSE(isValidCcc("21000418540200051332"));  // control digits swapped
  // Both ways of computing the IBAN digits agree, whatever the account.
  const std::vector<std::string> accounts = {"21000418450200051332", "00000000000000000000",
                                             "99999999999999999999", "00491500051234567892",
                                             "01826023410201542189"};
  for (const std::string& a : accounts) {
    EXPECT_EQ(CALCULARIBANDC(a).value(), MOD9710(a + "ES00")) << a;
    EXPECT_TRUE(isValidIban(ibanFromAccount(a).value())) << a;
  }
}

TEST(CheckDigits, Mod9710) {
  EXPECT_EQ(MOD9710("21000418450200051332ES00"), "91");
  // Separators are dropped, case does not matter.
  EXPECT_EQ(MOD9710("2100-0418 45 0200051332 es00"), MOD9710("21000418450200051332ES00"));
  EXPECT_EQ(MOD9710(""), "98");
  // With its check digits in place of "00" a text leaves remainder 1, which the
  // function shows as 98 - 1.
  for (const char* text : {"B12345678", "21000418450200051332", "X1234567Z"}) {
    const std::string digits = MOD9710(std::string(text) + "ES00");
    EXPECT_EQ(MOD9710(std::string(text) + "ES" + digits), "97") << text;
  }
}

TEST(CheckDigits, IbanValidation) {
  struct Case {
    const char* iban;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"ES9121000418450200051332", true},
      {"es91 2100 0418 4502 0005 1332", true},
      {"GB82WEST12345698765432", true},
      {"DE89370400440532013000", true},
      {"ES9121000418450200051333", false},  // one digit changed
      {"ES1921000418450200051332", false},  // check digits swapped
      {"ES91-2100-0418-4502-0005-1332", false},
      {"9121000418450200051332ES", false},
      {"ES91", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isValidIban(c.iban), c.valid) << c.iban;
}

// The account checks of the bank files, with the reason each refusal gives.
TEST(CheckDigits, CheckCccReasons) {
  const struct {
    const char* ccc;
    const char* reason;
  } cases[] = {
      {"21000418450200051332", ""},
      {"  21000418450200051332 ", ""},  // blanks around do not count
      {"21000418*50200051332", ""},     // an unknown control digit passes unchecked
      {"21000418.*0200051332", ""},
      {"2100041845020005133", "El C.C.C. está incompleto."},
      {"", "El C.C.C. está incompleto."},
      {"21000418550200051332", "Hay un error en los dígitos de ENTIDAD/OFICINA."},
      {"21000419450200051332", "Hay un error en los dígitos de ENTIDAD/OFICINA."},
      {"21000418460200051332", "Hay un error en el número de cuenta."},
      {"21000418450200051333", "Hay un error en el número de cuenta."},
      // Only the control digits may be unknown: a letter elsewhere is an error even then.
      {"2100041A*50200051332", "Hay un error en los dígitos de ENTIDAD/OFICINA."},
      {"21000418*50200O51332", "Hay un error en el número de cuenta."},
  };
  for (const auto& c : cases) EXPECT_EQ(CHECKCCC(c.ccc), c.reason) << "'" << c.ccc << "'";
}

TEST(CheckDigits, CheckIbanReasons) {
  const struct {
    const char* iban;
    const char* reason;
  } cases[] = {
      {"ES9121000418450200051332", ""},
      {"ES912100041845020005133", "El IBAN está incompleto."},
      {"ES91", "El IBAN está incompleto."},
      {"ES9121000418550200051332", "Hay un error en los dígitos de ENTIDAD/OFICINA."},  // the CCC's reason first
      {"ES9221000418450200051332", "Hay un error en los dígitos de control del IBAN."},
      {"FR9121000418450200051332", "Hay un error en los dígitos de control del IBAN."},
      {"es9121000418450200051332", "Hay un error en los dígitos de control del IBAN."},
  };
  for (const auto& c : cases) EXPECT_EQ(CHECKIBAN(c.iban), c.reason) << "'" << c.iban << "'";
}

TEST(CheckDigits, CreditorIdentifier) {
  // B12345678: B is 11, "ES00" is 142800; 98 - 111234567814 2800 mod 97 = 97.
  EXPECT_EQ(IdentificadorAcreedor("B12345678", "000"), "ES97000B12345678");
  // The business code is not part of the check digits.
  EXPECT_EQ(IdentificadorAcreedor("B12345678", "001"), "ES97001B12345678");
}

// An independent implementation of the same checks (Debian's python3-stdnum) agrees
// on generated accounts, valid and spoilt, and on creditor identifiers.
TEST(CheckDigits, AgreesWithStdnum) {
  if (std::system("/usr/bin/python3 -c 'import stdnum.es.ccc, stdnum.iban, stdnum.eu.at_02' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "/usr/bin/python3 has no stdnum module (Debian package python3-stdnum)";
  std::mt19937 rng(20241214);
  auto digits = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + rng() % 10);
    return s;
  };
  struct Sample {
    std::string ccc, iban, acreedor;
  };
  std::vector<Sample> samples;
  for (int i = 0; i < 400; ++i) {
    const std::string eo = digits(8), cuenta = digits(10);
    std::string ccc = eo + CALCULARDC("00" + eo).value() + CALCULARDC(cuenta).value() + cuenta;
    std::string iban = ibanFromAccount(ccc).value();
    std::string nif = (i % 2 ? std::string(1, static_cast<char>('A' + rng() % 26)) + digits(8)
                             : digits(8) + static_cast<char>('A' + rng() % 26));
    std::string acreedor = IdentificadorAcreedor(nif, digits(3));
    // Spoil a quarter of each: one digit moved by one somewhere in the number.
    auto spoil = [&](std::string& s, size_t from) {
      const size_t p = from + rng() % (s.size() - from);
      if (s[p] >= '0' && s[p] <= '9') s[p] = static_cast<char>('0' + (s[p] - '0' + 1) % 10);
    };
    if (i % 4 == 1) spoil(ccc, 0);
    if (i % 4 == 2) spoil(iban, 2);
    if (i % 4 == 3) {
      const size_t d = 2 + rng() % 2;
      acreedor[d] = static_cast<char>('0' + (acreedor[d] - '0' + 1) % 10);
    }
    samples.push_back({ccc, iban, acreedor});
  }
  const std::string dir = testing::TempDir();
  const std::string in = dir + "/korvex_checkdigits_" + std::to_string(getpid()) + ".txt";
  {
    std::ofstream f(in);
    for (const Sample& s : samples) f << s.ccc << ' ' << s.iban << ' ' << s.acreedor << '\n';
  }
  const std::string cmd =
      "/usr/bin/python3 -c 'import sys\n"
      "from stdnum.es import ccc\nfrom stdnum import iban\nfrom stdnum.eu import at_02\n"
      "for line in open(sys.argv[1]):\n"
      "    a, b, c = line.split()\n"
      "    print(int(ccc.is_valid(a)), int(iban.is_valid(b)), int(at_02.is_valid(c)))\n' " +
      in;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[64];
  size_t i = 0;
  int spoilt = 0;
  for (; fgets(line, sizeof line, p) && i < samples.size(); ++i) {
    const Sample& s = samples[i];
    const std::string ours = std::string(CHECKCCC(s.ccc).empty() ? "1" : "0") + " " +
                             (CHECKIBAN(s.iban).empty() ? "1" : "0") + " " +
                             (s.acreedor.substr(2, 2) == MOD9710(s.acreedor.substr(7) + "ES00") ? "1" : "0");
    EXPECT_EQ(ours + "\n", std::string(line)) << s.ccc << " " << s.iban << " " << s.acreedor;
    spoilt += ours != "1 1 1";
  }
  EXPECT_EQ(pclose(p), 0);
  std::remove(in.c_str());
  EXPECT_EQ(i, samples.size());
  EXPECT_GT(spoilt, 200);  // the spoilt samples really were refused, by both
}

}  // namespace
}  // namespace korvex
