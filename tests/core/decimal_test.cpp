#include "core/decimal.h"
#include "core/decimal_print.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvex {
namespace {

Decimal D(const char* text) {
  Result<Decimal> r = Decimal::parse(text);
  EXPECT_TRUE(r.isOk()) << text << ": " << r.message();
  return r.isOk() ? r.value() : Decimal();
}

TEST(Decimal, ParseAcceptsNumbersAsPeopleTypeThem) {
  struct Case {
    const char* text;
    const char* canonical;  // toString() with all its decimals
    int scale;
  };
  const std::vector<Case> cases = {
      {"0", "0", 0},           {"  12  ", "12", 0},     {"-0.5", "-0.5", 1},
      {"+3.", "3", 0},         {".25", "0.25", 2},       {"1234.50", "1234.50", 2},
      {"\t-007.10 ", "-7.10", 2}, {"-0", "0", 0},
      {"99999999999999999999", "99999999999999999999", 0},  // N(20,0)
      {"12345678901234567.89", "12345678901234567.89", 2},
      {"0.123456789012345678", "0.123456789012345678", 18},
      // Beyond 18 decimals the rest is rounded away, half away from zero.
      {"0.1234567890123456785", "0.123456789012345679", 18},
      {"-0.0000000000000000005", "-0.000000000000000001", 18},
  };
  for (const Case& c : cases) {
    Result<Decimal> r = Decimal::parse(c.text);
    ASSERT_TRUE(r.isOk()) << c.text << ": " << r.message();
    EXPECT_EQ(r->toString(), c.canonical) << c.text;
    EXPECT_EQ(r->scale(), c.scale) << c.text;
  }
}

TEST(Decimal, ParseRefusesMalformedText) {
  for (const char* text : {"", "   ", "-", "+", ".", "1.2.3", "1,5", "1e5", "--1", "- 1", "12a",
                           "0x10", "1 000", "nan", "*****",
                           "123456789012345678901234567890123456789"}) {
    Result<Decimal> r = Decimal::parse(text);
    EXPECT_FALSE(r.isOk()) << "'" << text << "'";
    EXPECT_FALSE(r.message().empty()) << text;
  }
}

TEST(Decimal, FromFieldReadsTableText) {
  struct Case {
    std::string field;
    bool ok;
    const char* value;
  };
  const std::vector<Case> cases = {
      {"          ", true, "0"},   {std::string(8, '\0'), true, "0"},
      {"   -12.50", true, "-12.50"}, {"     3", true, "3"}, {"  .5", true, "0.5"},
      {"   +12", false, ""},       {"**********", false, ""}, {"  12-", false, ""},
      {"  1 2", false, ""},        {"abc", false, ""},
  };
  for (const Case& c : cases) {
    Result<Decimal> r = Decimal::fromField(c.field);
    ASSERT_EQ(r.isOk(), c.ok) << "'" << c.field << "'";
    if (c.ok) {
      EXPECT_EQ(r->toString(), c.value) << "'" << c.field << "'";
    }
  }
}

TEST(Decimal, RoundsHalfAwayFromZeroExactly) {
  struct Case {
    const char* value;
    int decimals;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"2.675", 2, "2.68"},     {"-33.335", 2, "-33.34"}, {"0.5", 0, "1"},
      {"-0.5", 0, "-1"},        {"1.005", 2, "1.01"},     {"2.665", 2, "2.67"},
      {"2.6749999", 2, "2.67"}, {"-0.004", 2, "0.00"},    {"1234.5", 2, "1234.50"},
      {"149", -2, "100"},       {"150", -2, "200"},       {"-1250", -2, "-1300"},
      {"9.995", 2, "10.00"},    {"0.000000000000000005", 17, "0.00000000000000001"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(D(c.value).round(c.decimals).toString(std::max(c.decimals, 0)), c.expected)
        << c.value << " to " << c.decimals;
    if (c.decimals >= 0) {
      EXPECT_EQ(D(c.value).toString(c.decimals), c.expected) << c.value;
    }
  }
  EXPECT_EQ(D("2.679").truncate(2).toString(), "2.67");
  EXPECT_EQ(D("-2.679").truncate(2).toString(), "-2.67");
  EXPECT_EQ(D("2.5").round(4).toString(), "2.5");  // more decimals: unchanged
}

TEST(Decimal, Arithmetic) {
  struct Case {
    const char* a;
    char op;
    const char* b;
    const char* expected;  // compared by value
  };
  const std::vector<Case> cases = {
      {"0.1", '+', "0.2", "0.3"},
      {"1234.56", '-', "0.561", "1233.999"},
      {"-5", '+', "5", "0"},
      {"19.99", '*', "3", "59.97"},
      {"-1.5", '*', "2.25", "-3.375"},
      // N(16,6) x N(14,4): needs more than 64 bits, exact.
      {"9999999999.999999", '*', "9999999999.9999", "99999999999998990000.0000000001"},
      {"99999999999999999999", '+', "0.000000000000000001", "99999999999999999999.000000000000000001"},
      {"1", '/', "3", "0.333333333333"},
      {"2", '/', "3", "0.666666666667"},
      {"-2", '/', "3", "-0.666666666667"},
      {"10", '/', "4", "2.5"},
      {"1", '/', "0", "0"},  // division by zero goes on with 0
      {"0", '/', "0", "0"},
      {"1", '/', "0.000000000000000003", "333333333333333333.333333333333333333"},
      {"123456789012345678901234", '/', "1000000000000", "123456789012.345678901234"},
      {"1.000000000000000001", '*', "1.000000000000000001", "1.000000000000000002"},
  };
  for (const Case& c : cases) {
    const Decimal a = D(c.a), b = D(c.b);
    Decimal got;
    switch (c.op) {
      case '+': got = a + b; break;
      case '-': got = a - b; break;
      case '*': got = a * b; break;
      default: got = a / b; break;
    }
    EXPECT_FALSE(got.isOverflow()) << c.a << c.op << c.b;
    EXPECT_EQ(got, D(c.expected)) << c.a << ' ' << c.op << ' ' << c.b << " = " << got.toString();
  }
  Decimal x = 10;
  x += D("0.5");
  x *= 2;
  x -= 1;
  x /= 4;
  EXPECT_EQ(x, D("5"));
}

TEST(Decimal, OverflowIsAStateNotAWrongNumber) {
  const Decimal huge = D("99999999999999999999999999999999999999");  // 38 digits
  ASSERT_FALSE(huge.isOverflow());
  const Decimal over = huge + 1;
  EXPECT_TRUE(over.isOverflow());
  EXPECT_TRUE((over - huge).isOverflow());  // sticks through arithmetic
  EXPECT_TRUE((huge * huge).isOverflow());
  EXPECT_TRUE((huge / D("0.001")).isOverflow());
  EXPECT_FALSE(over.toField(40, 0).isOk());
  EXPECT_EQ(over.toString(2), "***");
  EXPECT_GT(over, huge);
  // A large integer part makes room by dropping the last decimals, not by failing.
  const Decimal big = D("12345678901234567890123456789") + D("0.123456789012345678");
  EXPECT_FALSE(big.isOverflow());
  EXPECT_EQ(big.toString(3), "12345678901234567890123456789.123");
}

TEST(Decimal, ComparesByValue) {
  EXPECT_EQ(D("1.50"), D("1.5"));
  EXPECT_EQ(D("-0.00"), Decimal());
  EXPECT_LT(D("-2"), D("-1.99"));
  EXPECT_LT(D("0.000000000000000001"), D("0.00000000000000001"));
  EXPECT_GT(D("100"), D("99.999999999999999999"));
  EXPECT_LT(D("-100"), D("-99.999999999999999999"));
  EXPECT_NE(D("1"), D("1.000000000000000001"));
}

TEST(Decimal, QueriesAndConversions) {
  const Decimal v = D("-1234.567");
  EXPECT_EQ(v.scale(), 3);
  EXPECT_EQ(v.sign(), -1);
  EXPECT_EQ(Decimal().sign(), 0);
  EXPECT_TRUE(D("0.000").isZero());
  EXPECT_FALSE(v.isZero());
  EXPECT_EQ(v.abs(), D("1234.567"));
  EXPECT_EQ(v.neg(), D("1234.567"));
  EXPECT_EQ(-v, D("1234.567"));
  EXPECT_EQ(v.toInt64(), -1234);
  EXPECT_EQ(D("7.99").toInt64(), 7);
  EXPECT_EQ(D("99999999999999999999999").toInt64(), INT64_MAX);
  EXPECT_DOUBLE_EQ(v.toDouble(), -1234.567);
  EXPECT_EQ(Decimal::fromScaled(12345, 2), D("123.45"));
  EXPECT_EQ(Decimal(int64_t{-7}), D("-7"));
  EXPECT_EQ(v.toString(0), "-1235");
  EXPECT_EQ(v.toString(5), "-1234.56700");
  EXPECT_EQ(D("7").toString(2), "7.00");
}

TEST(Decimal, ToFieldRightAlignsOrRefuses) {
  struct Case {
    const char* value;
    int width;
    int decimals;
    const char* field;  // nullptr: refused
  };
  const std::vector<Case> cases = {
      {"1234.5", 10, 2, "   1234.50"},
      {"-1234.567", 10, 2, "  -1234.57"},
      {"0", 5, 0, "    0"},
      {"99999", 5, 0, "99999"},
      {"99999.5", 5, 0, nullptr},        // rounds to 100000: six digits
      {"123456", 5, 0, nullptr},
      {"-9999", 5, 0, "-9999"},
      {"-10000", 5, 0, nullptr},
      {"0.5", 3, 2, ".50"},              // same number without its leading zero
      {"-0.5", 4, 2, "-.50"},
      {"12.345", 4, 2, nullptr},
      {"99999999999999999999", 20, 0, "99999999999999999999"},
      {"1", 0, 0, nullptr},              // no such field
      {"1", 3, 2, nullptr},
      {"0", 2, 2, nullptr},              // no room for the point
  };
  for (const Case& c : cases) {
    Result<std::string> r = D(c.value).toField(c.width, c.decimals);
    if (c.field == nullptr) {
      EXPECT_FALSE(r.isOk()) << c.value << " N(" << c.width << "," << c.decimals << ") gave "
                             << (r.isOk() ? r.value() : "");
      EXPECT_FALSE(r.message().empty());
    } else {
      ASSERT_TRUE(r.isOk()) << c.value << ": " << r.message();
      EXPECT_EQ(r.value(), c.field);
      EXPECT_EQ(Decimal::fromField(r.value()).value(), D(c.value).round(c.decimals));
    }
  }
}

}  // namespace
}  // namespace korvex
