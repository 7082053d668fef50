#include "operations/rangos.h"

#include <gtest/gtest.h>

#include "fleet_fixture.h"

namespace korvex::operations {
namespace {

class RangosTest : public testfix::FleetTest {
 protected:
  RangosTest() : FleetTest("02") {}
  // Codes of the vehicles the filter lets through, in CODIGO order.
  std::vector<std::string> codes(engine::RecordPredicate filter) {
    auto t = e_->GetCamiones();
    t->SetFilter(std::move(filter));
    std::vector<std::string> out;
    for (t->GoTop(); !t->Eof(); t->Skip()) out.push_back(t->GetText("TIPO") + t->GetText("CODIGO"));
    return out;
  }
};

TEST_F(RangosTest, RangesCompareTheStoredTextsInclusivelyWithTheirPrefixes) {
  using V = std::vector<std::string>;
  struct Case {
    std::string from, to;
    V expected;
  } cases[] = {
      {"C", "C9999", {"C0001", "C0002", "C0003"}},   // blank "Desde": every truck, no trailer
      {"C0002", "C9999", {"C0002", "C0003"}},
      {"C0001", "C0002", {"C0001", "C0002"}},        // both bounds included
      {"R0011", "R0011", {"R0011"}},
      {"C0003", "C0002", {}},                        // crossed bounds: nothing
      {"", "", {"C0001", "C0002", "C0003", "R0011", "R0012"}},
      {"C0002' .OR. .T. .OR. '", "C9999", {"C0003"}},  // typed text is a value, never an expression
  };
  for (const auto& c : cases)
    EXPECT_EQ(codes(FiltroRangos({{{"TIPO", "CODIGO"}, c.from, c.to}})), c.expected) << c.from << " - " << c.to;
}

TEST_F(RangosTest, AllRangesAndTheExtraConditionMustPass) {
  const auto filter = FiltroRangos({{{"TIPO", "CODIGO"}, "C0001", "R9999"}, {{"CODIGO"}, "0002", "0011"}},
                                   LetraEn("TIPO", "R"));
  EXPECT_EQ(codes(filter), std::vector<std::string>{"R0011"});
  EXPECT_EQ(codes(LetraEn("TIPO", "")).size(), 5u);
  EXPECT_EQ(codes(LetraEn("TIPO", "XC")).size(), 3u);
}

}  // namespace
}  // namespace korvex::operations
