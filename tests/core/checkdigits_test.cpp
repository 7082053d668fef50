#include "core/checkdigits.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace korvex
