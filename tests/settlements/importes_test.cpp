// Cash amounts and consumption figures shared by settlements, statements and listings.
#include <gtest/gtest.h>

#include "settlements/company_fixture.h"
#include "settlements/liquidac.h"

namespace korvex::settlements {
namespace {

using testfix::D;

TEST(ImporteCaja, EachLineIsRoundedToCentsBeforeSumming) {
  struct Case {
    const char *importe, *cambio, *euros;
  } cases[] = {
      {"1.003", "1.5", "1.50"},    // 1.5045
      {"10", "0", "10.00"},        // no rate recorded: the amount as it stands
      {"-2.005", "1", "-2.01"},    // half away from zero
      {"100", "0.166386", "16.64"},
  };
  for (const Case& c : cases) EXPECT_EQ(ImporteCaja(D(c.importe), D(c.cambio)), D(c.euros)) << c.importe;
  // Two foreign-currency advances: the total is what the two printed lines add up to.
  EXPECT_EQ(ImporteCaja(D("1.003"), D("1.5")) + ImporteCaja(D("1.003"), D("1.5")), D("3.00"));
}

TEST(LitrosCien, BlankWithoutKilometres) {
  EXPECT_FALSE(LitrosCien(D("45"), D("0")).has_value());
  EXPECT_EQ(*LitrosCien(D("45"), D("300")), D("15"));
  EXPECT_EQ(*LitrosCien(D("100"), D("300")), D("33.33"));
}

}  // namespace
}  // namespace korvex::settlements
