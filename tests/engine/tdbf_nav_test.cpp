// Positioning through tags and physical order, scopes, filters, relations, Locate, and
// the upkeep of every tag when records change.
#include <gtest/gtest.h>

#include "engine/tdbf.h"
#include "tdbf_fixture.h"

namespace {

using korvex::Decimal;
using korvex::engine::SetDeleted;
using korvex::engine::TDbf;
using namespace tdbftest;

// Physical order is deliberately not key order.
const std::vector<std::vector<std::string>> kLines = {
    // TIPO NUMERO PERIODO NLINEA CONDUCTOR
    {"GA", "000010", "24", "000001", "000001"},  // 1
    {"GC", "000003", "24", "000002", "000002"},  // 2
    {"AL", "000001", "24", "000001", "000003"},  // 3
    {"GC", "000003", "24", "000001", "000001"},  // 4  first GC in key order
    {"OC", "000005", "25", "000001", "000002"},  // 5
    {"GC", "000001", "25", "000001", "000002"},  // 6  last GC in key order
    {"GS", "000002", "24", "000001", "000001"},  // 7
    {"GC", "000009", "24", "000001", "000003"},  // 8
};

class TDbfNavTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDeleted(true);
    path = dir.file("LINEAS01.DBF");
    std::vector<std::vector<std::pair<std::string, std::string>>> rows;
    for (const auto& l : kLines)
      rows.push_back({{"TIPO", l[0]}, {"NUMERO", l[1]}, {"PERIODO", l[2]}, {"NLINEA", l[3]}, {"CONDUCTOR", l[4]}});
    buildTable(path, lineasFields(),
               {{"NUMERO", "TIPO+PERIODO+NUMERO+NLINEA"}, {"CONDUCTOR", "TIPO+CONDUCTOR"}}, rows);
    t.New(path, "", false, "NUMERO");
    ASSERT_TRUE(t.Open()) << t.LastError();
  }
  void TearDown() override { SetDeleted(true); }

  std::vector<uint32_t> walk() {
    std::vector<uint32_t> r;
    for (t.GoTop(); !t.Eof(); t.Skip()) r.push_back(t.Recno());
    return r;
  }
  std::vector<uint32_t> walkBack() {
    std::vector<uint32_t> r;
    for (t.GoBottom(); !t.Bof(); t.Skip(-1)) r.push_back(t.Recno());
    return r;
  }
  void changeLocked(uint32_t recno, const char* field, const std::string& value) {
    t.Goto(recno);
    ASSERT_TRUE(t.RegLock());
    t.PutText(field, value);
    t.RegUnlock();
  }

  TempDir dir;
  std::string path;
  TDbf t;
};

TEST_F(TDbfNavTest, OrdersWalkBothWays) {
  EXPECT_EQ(t.OrdSetFocus(), "NUMERO");
  EXPECT_EQ(walk(), (std::vector<uint32_t>{3, 1, 4, 2, 8, 6, 7, 5}));
  EXPECT_EQ(walkBack(), (std::vector<uint32_t>{5, 7, 6, 8, 2, 4, 1, 3}));
  EXPECT_EQ(t.OrdSetFocus(""), "NUMERO");
  EXPECT_EQ(walk(), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(walkBack(), (std::vector<uint32_t>{8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(t.OrdName(1), "NUMERO");
  EXPECT_EQ(t.OrdName(2), "CONDUCTOR");
  EXPECT_EQ(t.OrdName(3), "");
  EXPECT_EQ(t.IndexKey(2), "TIPO+CONDUCTOR");
  // Skip beyond the ends: Eof past the last, Bof (on the first record) before it.
  t.OrdSetFocus("NUMERO");
  t.GoTop();
  t.Skip(-1);
  EXPECT_TRUE(t.Bof());
  EXPECT_EQ(t.Recno(), 3u);
  t.Skip(100);
  EXPECT_TRUE(t.Eof());
  EXPECT_EQ(t.Recno(), 9u);
  t.Skip(-2);
  EXPECT_EQ(t.Recno(), 7u);
}

TEST_F(TDbfNavTest, SeekAndScopeOnTheLineKind) {
  EXPECT_TRUE(t.Seek("GC"));
  EXPECT_TRUE(t.Found());
  EXPECT_EQ(t.Recno(), 4u);
  EXPECT_EQ(t.OrdKeyVal(), "GC24000003000001");

  t.SetScope("GC");
  t.GoTop();
  EXPECT_EQ(t.Recno(), 4u);
  t.GoBottom();
  EXPECT_EQ(t.Recno(), 6u);
  EXPECT_EQ(walk(), (std::vector<uint32_t>{4, 2, 8, 6}));
  EXPECT_EQ(t.OrdKeyCount(), 4u);
  t.Goto(8);
  EXPECT_EQ(t.OrdKeyNo(), 3u);
  EXPECT_TRUE(t.OrdKeyGoto(2));
  EXPECT_EQ(t.Recno(), 2u);
  t.ClearScope();
  EXPECT_EQ(t.OrdKeyCount(), 8u);

  // Soft and hard misses.
  EXPECT_FALSE(t.Seek("GB"));
  EXPECT_TRUE(t.Eof());
  EXPECT_FALSE(t.Seek("GB", true));
  EXPECT_FALSE(t.Eof());
  EXPECT_EQ(t.Recno(), 4u);
  EXPECT_FALSE(t.Seek("ZZ", true));
  EXPECT_TRUE(t.Eof());
  // A key longer than the tag's compares over the key length.
  EXPECT_TRUE(t.Seek("GC24000003000002XYZ"));
  EXPECT_EQ(t.Recno(), 2u);

  // Bounds given separately.
  t.OrdScope(0, std::string("GC24000009"));
  t.OrdScope(1, std::string("OC"));
  EXPECT_EQ(walk(), (std::vector<uint32_t>{8, 6, 7, 5}));
  t.OrdScope(1);
  EXPECT_EQ(walk(), (std::vector<uint32_t>{8, 6, 7, 5}));
  t.OrdScope(0);
  EXPECT_EQ(walk().size(), 8u);
}

TEST_F(TDbfNavTest, DeletedRecordsAreHiddenInEveryOrder) {
  t.Goto(4);
  ASSERT_TRUE(t.RegLock());
  t.Delete();
  EXPECT_TRUE(t.Deleted());
  EXPECT_EQ(t.Recno(), 4u);  // Delete does not move
  // The next record in the order is the successor of the deleted one, not beyond it.
  t.Skip();
  EXPECT_EQ(t.Recno(), 2u);
  t.Goto(4);
  t.Skip(-1);
  EXPECT_EQ(t.Recno(), 1u);
  t.RegUnlock();

  EXPECT_EQ(walk(), (std::vector<uint32_t>{3, 1, 2, 8, 6, 7, 5}));
  EXPECT_TRUE(t.Seek("GC"));
  EXPECT_EQ(t.Recno(), 2u);
  t.OrdSetFocus("");
  EXPECT_EQ(walk(), (std::vector<uint32_t>{1, 2, 3, 5, 6, 7, 8}));
  SetDeleted(false);
  EXPECT_EQ(walk(), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  SetDeleted(true);

  t.Goto(4);
  ASSERT_TRUE(t.RegLock());
  t.Recall();
  t.RegUnlock();
  t.OrdSetFocus("NUMERO");
  EXPECT_EQ(walk(), (std::vector<uint32_t>{3, 1, 4, 2, 8, 6, 7, 5}));
  t.Close();
  expectTagsAgreeWithRebuild(path);
}

TEST_F(TDbfNavTest, ChangedKeysMoveTheRecordInEveryTag) {
  changeLocked(3, "TIPO", "ZZ");      // from first to last
  changeLocked(5, "NLINEA", "000000"); // same tag position, new key
  changeLocked(7, "CONDUCTOR", "000009");  // only the CONDUCTOR tag changes
  EXPECT_EQ(walk(), (std::vector<uint32_t>{1, 4, 2, 8, 6, 7, 5, 3}));
  // The cursor follows the record it just wrote.
  changeLocked(1, "TIPO", "ZA");
  t.Skip();
  EXPECT_EQ(t.Recno(), 3u);
  ASSERT_TRUE(t.Append());
  t.PutText("TIPO", "GC");
  t.PutText("NUMERO", "000000");
  t.PutText("PERIODO", "24");
  t.RegUnlock();
  EXPECT_TRUE(t.Seek("GC"));
  EXPECT_EQ(t.Recno(), 9u);
  t.Close();
  EXPECT_EQ(expectTagsAgreeWithRebuild(path), 9u);
}

TEST_F(TDbfNavTest, FiltersHideRecordsFromAllNavigation) {
  struct Case {
    const char* what;
    std::function<void()> set;
  };
  const std::vector<Case> cases = {
      {"text", [&] { ASSERT_TRUE(t.SetFilter(std::string_view("CONDUCTOR = '000002' .OR. TIPO = 'AL'"))); }},
      {"predicate", [&] {
         t.SetFilter([](TDbf& x) { return x.GetText("CONDUCTOR") == "000002" || x.GetText("TIPO") == "AL"; });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.set();
    EXPECT_EQ(walk(), (std::vector<uint32_t>{3, 2, 6, 5}));
    EXPECT_EQ(walkBack(), (std::vector<uint32_t>{5, 6, 2, 3}));
    EXPECT_TRUE(t.Seek("GC"));  // first GC passing the filter
    EXPECT_EQ(t.Recno(), 2u);
    EXPECT_FALSE(t.Seek("GA"));  // GA exists but fails the filter
    EXPECT_TRUE(t.Eof());
    t.OrdSetFocus("");
    EXPECT_EQ(walk(), (std::vector<uint32_t>{2, 3, 5, 6}));
    t.OrdSetFocus("NUMERO");
    t.ClearFilter();
    EXPECT_EQ(walk().size(), 8u);
  }
  EXPECT_FALSE(t.SetFilter(std::string_view("CONDUCTOR = ")).isOk());
}

TEST_F(TDbfNavTest, LocateAndContinueFollowTheActiveOrder) {
  std::vector<uint32_t> found;
  for (bool f = t.Locate([](TDbf& x) { return x.GetText("CONDUCTOR") == "000001"; }); f; f = t.Continue())
    found.push_back(t.Recno());
  EXPECT_EQ(found, (std::vector<uint32_t>{1, 4, 7}));
  EXPECT_TRUE(t.Eof());
  EXPECT_FALSE(t.Found());
  bool f = false;
  ASSERT_TRUE(t.Locate("TIPO = 'OC'", &f));
  EXPECT_TRUE(f);
  EXPECT_EQ(t.Recno(), 5u);
  EXPECT_FALSE(t.Continue());
}

TEST_F(TDbfNavTest, RelationsSeekTheChildWheneverTheParentMoves) {
  const std::string conduc = dir.file("CONDUC01.DBF");
  buildTable(conduc, {C("CODIGO", 6), C("NOMBRE", 20)}, {{"CODIGO", "CODIGO"}},
             {{{"CODIGO", "000002"}, {"NOMBRE", "DOS"}}, {{"CODIGO", "000001"}, {"NOMBRE", "UNO"}}});
  TDbf child;
  child.New(conduc, "", false, "CODIGO");
  ASSERT_TRUE(child.Open());
  struct Case {
    const char* what;
    std::function<void()> set;
  };
  const std::vector<Case> cases = {
      {"text", [&] { ASSERT_TRUE(t.SetRelation(child, "CONDUCTOR")); }},
      {"function", [&] { t.SetRelation(child, [](TDbf& p) { return p.GetText("CONDUCTOR"); }); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.set();
    std::vector<std::string> names;
    for (t.GoTop(); !t.Eof(); t.Skip()) names.push_back(child.Eof() ? "-" : child.GetText("NOMBRE").substr(0, 3));
    // Records 3, 1, 4, 2, 8, 6, 7, 5 have drivers 3, 1, 1, 2, 3, 2, 1, 2.
    EXPECT_EQ(names, (std::vector<std::string>{"-", "UNO", "UNO", "DOS", "-", "DOS", "UNO", "DOS"}));
    EXPECT_TRUE(child.Eof());  // the parent is at eof
    t.ClearRelation();
    t.GoTop();
    EXPECT_TRUE(child.Eof());  // no longer follows
  }
}

TEST_F(TDbfNavTest, TypedFieldsRoundTrip) {
  ASSERT_TRUE(t.Append());
  t.PutNumber("IMPORTE", Decimal::fromScaled(-12345, 2));
  t.PutText("TIPO", "GC");
  EXPECT_EQ(t.GetNumber("IMPORTE"), Decimal::fromScaled(-12345, 2));  // before the write
  const uint32_t r = t.Recno();
  t.RegUnlock();
  t.Goto(r);
  EXPECT_EQ(t.GetNumber("IMPORTE"), Decimal::fromScaled(-12345, 2));
  EXPECT_EQ(t.GetText("TIPO"), "GC");
  EXPECT_EQ(t.FieldGet(1).asText(), "GC");
  ASSERT_TRUE(t.RegLock());
  // Too wide for N(13,2): refused, nothing written.
  EXPECT_THROW(t.PutNumber("IMPORTE", Decimal(10000000000000LL)), korvex::engine::EngineError);
  EXPECT_THROW(t.PutText("IMPORTE", "1"), korvex::engine::EngineError);
}

}  // namespace
