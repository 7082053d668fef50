// Bulk load of a table held exclusively: the index file is set aside while records go
// in, and the tags are built once at the end, equal to a rebuild and in the order the
// cursor had. A load needs exclusive use, and a load cut short never leaves an index
// that misses records.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/tdbf.h"
#include "tdbf_fixture.h"

namespace {

using korvex::engine::TDbf;
using namespace tdbftest;

std::string id(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%06d", n);
  return buf;
}

class TDbfLoad : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = dir.file("CARGA01.DBF");
  std::string cdxPath = dir.file("CARGA01.CDX");
  void SetUp() override {
    buildTable(path, {C("ID", 6), C("GRUPO", 2)}, {{"ID", "ID"}, {"GRUPO", "GRUPO+ID"}},
               {{{"ID", id(1)}, {"GRUPO", "BB"}}, {{"ID", id(2)}, {"GRUPO", "AA"}}});
  }
};

TEST_F(TDbfLoad, NeedsExclusiveUse) {
  TDbf t;
  t.New(path, "CARGA", false, "ID");
  ASSERT_TRUE(t.Open(false, false));
  EXPECT_FALSE(t.BeginLoad().isOk());
  EXPECT_FALSE(t.Loading());
  EXPECT_TRUE(std::filesystem::exists(cdxPath));
  EXPECT_TRUE(t.Seek(id(2)));
}

TEST_F(TDbfLoad, RecordsGoInWithoutIndexAndTheTagsAreBuiltAtTheEnd) {
  TDbf t;
  t.New(path, "CARGA", false, "GRUPO");
  ASSERT_TRUE(t.Open(true, false));
  ASSERT_TRUE(t.BeginLoad().isOk());
  EXPECT_FALSE(t.BeginLoad().isOk());  // one at a time
  // Killed from here on, the table would have no index (rebuilt when the company opens)
  // rather than one that misses the new records.
  EXPECT_FALSE(std::filesystem::exists(cdxPath));
  for (int i = 3; i <= 3000; ++i) {
    ASSERT_TRUE(t.Append());
    t.PutText("ID", id(i));
    t.PutText("GRUPO", i % 3 ? "CC" : "AA");
  }
  t.Goto(2);
  t.Delete();  // a deleted record gets no key ("!DELETED()")
  ASSERT_TRUE(t.EndLoad().isOk());
  EXPECT_FALSE(t.Loading());
  EXPECT_EQ(t.OrdSetFocus(), "GRUPO");  // the order it had before the load
  t.SetScope("AA");
  EXPECT_EQ(t.OrdKeyCount(), 1000u);  // 3..3000 by threes, not the deleted record 2
  t.GoTop();
  EXPECT_EQ(t.GetText("ID"), id(3));
  t.Close();
  EXPECT_EQ(expectTagsAgreeWithRebuild(path), 2999u);
}

TEST_F(TDbfLoad, CloseEndsALoadLeftOpen) {
  {
    TDbf t;
    t.New(path, "CARGA");
    ASSERT_TRUE(t.Open(true, false));
    ASSERT_TRUE(t.BeginLoad().isOk());
    for (int i = 3; i <= 50; ++i) {
      ASSERT_TRUE(t.Append());
      t.PutText("ID", id(i));
    }
  }
  ASSERT_TRUE(std::filesystem::exists(cdxPath));
  EXPECT_EQ(expectTagsAgreeWithRebuild(path), 50u);
  TDbf t;
  t.New(path, "CARGA", false, "ID");
  ASSERT_TRUE(t.Open(false, false));
  EXPECT_EQ(t.TagCount(), 2);
  EXPECT_TRUE(t.Seek(id(50)));
}

}  // namespace
