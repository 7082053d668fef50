// The Qt-free rules of the master windows: the BIC table, safe web and map addresses,
// RTF letters, bank account fill and marks, postal codes and numeric field limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/checkdigits.h"
#include "core/decimal.h"
#include "master/bic.h"
#include "master/bic_table.h"
#include "master/cuentas.h"
#include "master/rtf.h"
#include "core/safe_url.h"

namespace korvex::master {
namespace {

TEST(CodigoBic, MajorEntitiesAndUnknownCodes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"0049", "BSCHESMMXXX"}, {"0182", "BBVAESMMXXX"}, {"2100", "CAIXESBBXXX"},
      {"0081", "BSABESBBXXX"}, {"0128", "BKBKESMMXXX"}, {"2038", "CAHMESMMXXX"},
      {"0075", "POPUESMMXXX"}, {"0030", "ESPCESMMXXX"}, {"1465", "INGDESMMXXX"},
      {"2080", "CAGLESMMXXX"}, {"0487", "GBMNESMMXXX"}, {"3058", "CCRIESMMXXX"},
      {"9999", ""},            {"049", ""},             {"", ""},
      {"00491", ""},           {"ABCD", ""},            {" 049", ""},
  };
  for (const auto& [entity, bic] : cases) EXPECT_EQ(CODIGOBIC(entity), bic) << "entity \"" << entity << "\"";
}

TEST(CodigoBic, TableIsSortedWithWellFormedEntries) {
  ASSERT_GT(BicTableSize(), 12u);
  for (size_t i = 0; i < kBicTableSize; ++i) {
    const std::string e = kBicTable[i].entidad, b = kBicTable[i].bic;
    EXPECT_EQ(e.size(), 4u) << e;
    EXPECT_EQ(b.size(), 11u) << e;
    EXPECT_EQ(b.substr(4, 2), "ES") << e;  // country part of a Spanish BIC
    if (i > 0) {
      EXPECT_LT(std::string(kBicTable[i - 1].entidad), e) << "order at " << e;
    }
    EXPECT_EQ(CODIGOBIC(e), b);
  }
}

TEST(SafeWebUrl, OnlyHttpAndHttpsLeaveEncoded) {
  struct Case {
    const char* typed;
    const char* opened;  // nullptr: refused
  };
  const Case cases[] = {
      {"www.transportes.es", "http://www.transportes.es"},
      {"  https://www.transportes.es/tarifas?a=1&b=2#x  ", "https://www.transportes.es/tarifas?a=1&b=2#x"},
      {"HTTP://Example.com", "HTTP://Example.com"},
      {"www.example.com:8080/a", "http://www.example.com:8080/a"},
      {"localhost:8080", "http://localhost:8080"},
      {"http://example.com/a b\"<>`{}|\\^", nullptr},  // backslash refused outright
      {"http://example.com/a b\"<>{}|^", "http://example.com/a%20b%22%3C%3E%7B%7D%7C%5E"},
      {"http://example.com/ca%C3%B1a%zz", "http://example.com/ca%C3%B1a%25zz"},
      {"http://example.com/ca\xC3\xB1" "a", "http://example.com/ca%C3%B1a"},
      {"file:///etc/passwd", nullptr},
      {"FILE:C:/Windows/system32/calc.exe", nullptr},
      {"javascript:alert(1)", nullptr},
      {"JavaScript:alert(1)", nullptr},
      {"mailto:a@b.es", nullptr},
      {"data:text/html,<script>", nullptr},
      {"C:\\Windows\\notepad.exe", nullptr},
      {"\\\\servidor\\carpeta", nullptr},
      {"http://usuario:clave@banco.es", nullptr},
      {"http://", nullptr},
      {"http:example.com", nullptr},
      {"http://exa mple.com", nullptr},
      {"http://intranet/", nullptr},
      {"http://example.com\n/x", nullptr},
      {"", nullptr},
      {"   ", nullptr},
  };
  for (const Case& c : cases) {
    auto r = SafeWebUrl(c.typed);
    if (c.opened == nullptr) {
      EXPECT_FALSE(r) << "\"" << c.typed << "\" should be refused, gave " << (r ? *r : "");
      if (!r) {
        EXPECT_FALSE(r.message().empty());
      }
    } else {
      ASSERT_TRUE(r) << "\"" << c.typed << "\": " << r.message();
      EXPECT_EQ(*r, c.opened);
    }
  }
}

TEST(SafeWebUrl, ServiceAddressMustCarryItsScheme) {
  EXPECT_TRUE(SafeServiceUrl("https://maps.example.com/search/?query=Calle+Mayor%2C+1"));
  EXPECT_FALSE(SafeServiceUrl("maps.example.com/search"));
  EXPECT_FALSE(SafeServiceUrl("file:///tmp/x.html"));
  EXPECT_FALSE(SafeServiceUrl("javascript:alert(1)//https://x.com"));
}

TEST(AddressChecks, WebAndEmailReasons) {
  EXPECT_TRUE(VALIDWEB(""));
  EXPECT_TRUE(VALIDWEB("www.transportes.es"));
  EXPECT_FALSE(VALIDWEB("www.trans portes.es"));
  EXPECT_FALSE(VALIDWEB("javascript:alert(1)"));

  const std::vector<std::pair<const char*, bool>> emails = {
      {"", true},           {"pedidos@transportes.es", true}, {"a.b_c@sub.example.com", true},
      {"sin-arroba.es", false}, {"a@@b.es", false},           {"a@b@c.es", false},
      {"@b.es", false},     {"a@", false},                    {"a@b", true},
      {"a@b.e", true},    {"a+b@c.es", false},     {"a b@c.es", false},              {".a@b.es", false},
      {"a..b@c.es", false}, {"a@b..es", false},               {"a@-b.es", false},
      {"a@b_c.es", true},  {"a(b)@c.es", false},
  };
  for (const auto& [mail, ok] : emails) {
    Status s = VALIDEMAIL(mail);
    EXPECT_EQ(static_cast<bool>(s), ok) << "\"" << mail << "\" " << s.message();
    if (!ok) {
      EXPECT_FALSE(s.message().empty());
    }
  }
  auto m = MailtoUrl("pedidos@transportes.es");
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, "mailto:pedidos@transportes.es");
  // No header can be smuggled in: such an address is not an address.
  EXPECT_FALSE(MailtoUrl("a&b=c@transportes.es"));
  EXPECT_FALSE(MailtoUrl("a@b.es?subject=x"));
}

TEST(Rtf, DataIsEscaped) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Transportes P\xe9rez", "Transportes P\\'e9rez"},
      {"{\\field{\\*\\fldinst HYPERLINK \"x\"}}", "\\{\\\\field\\{\\\\*\\\\fldinst HYPERLINK \"x\"\\}\\}"},
      {"a\\b", "a\\\\b"},
      {"l1\r\nl2\nl3\rl4", "l1\\line l2\\line l3\\line l4"},
      {"a\tb", "a\\tab b"},
      {std::string("a\x01\x1f\x7f" "b"), "ab"},
      {"\x80\xff", "\\'80\\'ff"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(RtfEscape(in), out) << in;
}

TEST(Rtf, LetterLayout) {
  const std::string r = CartaRtf({"CLIENTE {1}", "", "C/ Mayor, 1"});
  EXPECT_EQ(r.rfind("{\\rtf1\\ansi\\ansicpg1252", 0), 0u);
  EXPECT_NE(r.find("Arial"), std::string::npos);
  EXPECT_NE(r.find("\\fs24"), std::string::npos);
  EXPECT_NE(r.find("\\li5805"), std::string::npos);
  EXPECT_NE(r.find("CLIENTE \\{1\\}\\line \\line C/ Mayor, 1\\par"), std::string::npos);
  EXPECT_NE(r.find("\\fi570"), std::string::npos);
  // Braces balance: data cannot close the document early.
  int depth = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    if (r[i] == '\\') {
      ++i;
      continue;
    }
    if (r[i] == '{') ++depth;
    if (r[i] == '}') --depth;
    ASSERT_GE(depth, 0);
    if (depth == 0) {
      EXPECT_EQ(i, r.size() - 1);
    }
  }
  EXPECT_EQ(depth, 0);
}

TEST(Cuentas, IbanFilledAndMarks) {
  // 2100 0418 45 0200051332: a published sample account with right control digits.
  auto iban = IbanDeCuenta("2100", "0418", "45", "0200051332");
  ASSERT_TRUE(iban);
  EXPECT_EQ(*iban, "ES" + *CALCULARIBANDC("21000418450200051332"));
  EXPECT_EQ(*iban, "ES91");
  EXPECT_TRUE(isValidIban(*iban + "21000418450200051332"));
  EXPECT_FALSE(IbanDeCuenta("2100", "0418", "45", "020005133"));  // 19 digits
  EXPECT_FALSE(IbanDeCuenta("2100", "0418", "4X", "0200051332"));
  EXPECT_TRUE(IbanDeCuenta(" 2100", "0418 ", "45", "0200051332"));  // trimmed parts

  CuentaMarcas ok = MarcarCuenta("ES91", "2100", "0418", "45", "0200051332");
  EXPECT_TRUE(ok.ibanOk);
  EXPECT_TRUE(ok.ctrdigOk);
  CuentaMarcas bad = MarcarCuenta("ES78", "2100", "0418", "46", "0200051332");
  EXPECT_FALSE(bad.ibanOk);
  EXPECT_FALSE(bad.ctrdigOk);
  CuentaMarcas empty = MarcarCuenta("", "", "", "", "");
  EXPECT_TRUE(empty.ibanOk);
  EXPECT_TRUE(empty.ctrdigOk);
  CuentaMarcas partial = MarcarCuenta("", "2100", "", "", "");
  EXPECT_FALSE(partial.ibanOk);
  EXPECT_FALSE(partial.ctrdigOk);
}

TEST(FieldRules, PostalCode) {
  EXPECT_EQ(ValidCPostal("8001"), "08001");
  EXPECT_EQ(ValidCPostal(" 8001 "), "08001");
  EXPECT_EQ(ValidCPostal("28001"), "28001");
  EXPECT_EQ(ValidCPostal("123456"), "123456");
  EXPECT_EQ(ValidCPostal(""), "");
}

}  // namespace
}  // namespace korvex::master
