#include "core/picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/codepage.h"
#include "core/decimal_print.h"

namespace korvex {
namespace {

Decimal D(const char* text) { return Decimal::parse(text).value(); }

TEST(Picture, SplitsFunctionsAndTemplate) {
  struct Case {
    const char* picture;
    const char* functions;
    const char* templ;
  };
  const std::vector<Case> cases = {
      {"@EZ 9,999,999.99", "EZ", "9,999,999.99"}, {"@K", "K", ""}, {"@k! XX", "K!", "XX"},
      {"99/99/9999", "", "99/99/9999"},           {"", "", ""},    {"@E ", "E", ""},
  };
  for (const Case& c : cases) {
    const Picture p = Picture::parse(c.picture);
    EXPECT_EQ(p.functions, c.functions) << c.picture;
    EXPECT_EQ(p.templ, c.templ) << c.picture;
  }
  EXPECT_TRUE(Picture::parse("@KEZ 999").has('Z'));
  EXPECT_FALSE(Picture::parse("@KE 999").has('Z'));
}

TEST(Picture, FormatsNumbers) {
  struct Case {
    const char* value;
    const char* picture;
    const char* shown;
  };
  const std::vector<Case> cases = {
      {"1234.5", "@E 9,999,999.99", "    1.234,50"},
      {"1234.5", "9,999,999.99", "    1,234.50"},
      {"1234567.891", "@E 9,999,999.99", "1.234.567,89"},
      {"-1234.5", "@E 9,999,999.99", "   -1.234,50"},
      {"-999.99", "@E 9,999.99", " -999,99"},
      {"0.5", "999.99", "  0.50"},
      {"-0.5", "999.99", " -0.50"},
      {"0.5", ".99", ".50"},
      {"2.675", "99.99", " 2.68"},          // rounded half away from zero
      {"-33.335", "@E 999.99", "-33,34"},
      {"0", "@EZ 9,999,999.99", "            "},
      {"0.004", "@EZ 999.99", "      "},     // zero once rounded to the template
      {"0", "@E 9,999,999.99", "        0,00"},
      {"0", "999", "  0"},
      {"21", "@EZ 99%", "21%"},
      {"7", "@EZ 99%", " 7%"},
      {"1234567890", "@E 9,999,999,999", "1.234.567.890"},
      {"123", "@E 9,999,999,999", "          123"},
      {"150", "@K 999999", "   150"},
      {"12345", "999", "***"},               // does not fit: asterisks, never cut
      {"99999.5", "@E 9,999.99", "*****,**"},
      {"-9999", "9,999", "*****"},            // no room for the sign
      {"-999", "9,999", " -999"},
      {"3.14159", "@E 999,999.9999", "      3,1416"},
      {"12.5", "@B 9,999.99", "12.50   "},
      {"12.5", "@EB 9,999.99", "12,50   "},
      {"1234.5", "@E", "1234,5"},            // no template: its own decimals
      {"0", "@EZ", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(transform(D(c.value), c.picture), c.shown) << c.value << " with " << c.picture;
  }
}

TEST(Picture, ReadsBackWhatItShows) {
  const std::vector<const char*> pictures = {"@E 9,999,999.99", "9,999,999.99", "@EZ 999,999.9999",
                                             "@E 9,999,999,999", "999", "@EZ 99%", "@E"};
  const std::vector<const char*> values = {"0", "1", "-1", "1234.5", "-1234567.89", "0.07", "999"};
  for (const char* picture : pictures) {
    for (const char* value : values) {
      const std::string shown = transform(D(value), picture);
      if (shown.find('*') != std::string::npos) continue;
      Result<Decimal> back = parseNumber(shown, picture);
      ASSERT_TRUE(back.isOk()) << "'" << shown << "' with " << picture << ": " << back.message();
      const int decimals = std::string(picture).find('.') == std::string::npos
                               ? (std::string(picture) == "@E" ? 18 : 0)
                               : static_cast<int>(std::string(picture).size() -
                                                  std::string(picture).find('.') - 1);
      EXPECT_EQ(back.value(), D(value).round(decimals)) << "'" << shown << "' with " << picture;
    }
  }
}

TEST(Picture, ParseNumberRefusesMalformedText) {
  struct Case {
    const char* shown;
    const char* picture;
  };
  const std::vector<Case> cases = {
      {"1,234,50", "@E 9,999.99"},   // two decimal separators
      {"12,34.5", "@E 9,999.99"},    // grouping after the decimal part started
      {"1..234", "@E 9,999"},
      {".123", "@E 9,999"},
      {"12a", "999"},
      {"***", "999"},
      {"1 234", "9,999"},
      {"1-", "999"},
      {"--1", "999"},
      {"5%", "999"},                 // '%' is not part of this picture
  };
  for (const Case& c : cases) {
    Result<Decimal> r = parseNumber(c.shown, c.picture);
    EXPECT_FALSE(r.isOk()) << "'" << c.shown << "' with " << c.picture << " gave "
                           << (r.isOk() ? r->toString() : "");
  }
  EXPECT_EQ(parseNumber("   ", "@EZ 9,999.99").value(), Decimal());
  EXPECT_EQ(parseNumber("1.234.567,5", "@E 9,999,999.99").value(), D("1234567.5"));
  EXPECT_EQ(parseNumber("1,234,567.5", "9,999,999.99").value(), D("1234567.5"));
  EXPECT_EQ(parseNumber(" 21%", "@EZ 99%").value(), D("21"));
}

TEST(Picture, TellsWhetherANumberFitsAndWhatTypingMayTake) {
  struct Fit {
    const char* value;
    const char* picture;
    bool fits;
  };
  for (const Fit& c : {Fit{"99999.999", "@EZ 99,999.999", true}, Fit{"120000", "@EZ 99,999.999", false},
                       Fit{"-9999", "@EZ 99,999.999", true}, Fit{"-99999", "@EZ 99,999.999", false},
                       Fit{"99999.9996", "@EZ 99,999.999", false},  // rounds to six digits
                       Fit{"0", "@EZ 99,999.999", true}, Fit{"0.5", ".99", true}, Fit{"1", ".99", false},
                       Fit{"123456789012", "@E", true}, Fit{"21", "@EZ 99%", true},
                       Fit{"100", "@EZ 99%", false}, Fit{"1234", "@K ###", false},
                       Fit{"5", "", true}}) {
    EXPECT_EQ(fitsPicture(D(c.value), c.picture), c.fits) << c.value << " with " << c.picture;
    // What fits is what shows without asterisks.
    EXPECT_EQ(transform(D(c.value), c.picture).find('*') == std::string::npos, c.fits) << c.value;
  }

  const NumberPlaces p = numberPlaces("@EZ 99,999.999");
  EXPECT_TRUE(p.limited);
  EXPECT_EQ(p.whole, 5);
  EXPECT_EQ(p.decimals, 3);
  EXPECT_FALSE(numberPlaces("@E").limited);

  struct Typed {
    const char* typed;
    const char* picture;
    bool fits;
  };
  for (const Typed& c : {Typed{"99999", "@EZ 99,999.999", true}, Typed{"120000", "@EZ 99,999.999", false},
                         Typed{"99.999,999", "@EZ 99,999.999", true},   // grouping takes no place
                         Typed{"1,2345", "@EZ 99,999.999", false},      // one decimal too many
                         Typed{"000012", "@EZ 99,999.999", true},       // nor do leading zeros
                         Typed{"-12345", "@EZ 99,999.999", true},       // the sign is the exit's to judge
                         Typed{"1234.5", "9,999.99", true}, Typed{"12345.5", "9,999.99", false},
                         Typed{"1234,5", "9,999.99", false},            // ',' groups here: five digits
                         Typed{"12345678901234", "@E", true}, Typed{"abc", "999", true}}) {
    EXPECT_EQ(typedDigitsFit(c.typed, c.picture), c.fits) << c.typed << " with " << c.picture;
  }
}

TEST(Picture, FormatsText) {
  const auto w = [](const char* utf8) { return cp1252::fromUtf8(utf8); };
  struct Case {
    std::string text;
    const char* picture;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {w("peña"), "@!", w("PEÑA")},
      {w("peña"), "@K", w("peña")},
      {"b12345678", "@K!", "B12345678"},
      {"abc", "!XX", "Abc"},
      {w("ñandú"), "@! XXXXXXX", w("ÑANDÚ  ")},
      {"0105", "@R 99/99", "01/05"},       // literals inserted
      {"01/05", "@K 99/99", "01/05"},      // literals stand over the value's own
      {"0105", "99/99", "01/5 "},
      {"123456789", "@K ######", "123456"},  // cut to the template
      {"", "@K ######", "      "},
      {"es12", "@K !!##", "ES12"},
      {"  ab", "@B XXXX", "ab  "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(transform(c.text, c.picture), c.shown) << c.text << " with " << c.picture;
  }
}

TEST(Picture, FormatsDatesAndLogicals) {
  const Date d = Date::fromYmd(2025, 3, 7).value();
  EXPECT_EQ(transform(d, "99/99/9999"), "07/03/2025");
  EXPECT_EQ(transform(d, "@K 99/99/9999"), "07/03/2025");
  EXPECT_EQ(transform(d, "99/99/99"), "07/03/25");
  EXPECT_EQ(transform(Date(), "99/99/9999"), "  /  /    ");
  EXPECT_EQ(transform(Date(), "@Z 99/99/9999"), "");
  EXPECT_EQ(transform(true, "@Y"), "S");
  EXPECT_EQ(transform(false, "@Y"), "N");
}

TEST(Picture, LiteralsAndIntegersPickTheRightOverload) {
  EXPECT_EQ(transform("abc", "@!"), "ABC");   // not taken for a logical
  EXPECT_EQ(transform(5, "999"), "  5");      // an int is a number, not a logical
  EXPECT_EQ(transform(int64_t{-12}, "@E 9,999"), "  -12");
}

}  // namespace
}  // namespace korvex
