// Bulk appends under the file lock: a batch holds the index write lock and writes the
// keys once; it needs the file lock, ends with FileUnlock or Close, and leaves every tag
// equal to a rebuild. Other workstations keep their view until the batch ends.
#include <gtest/gtest.h>

#include "engine/refresh.h"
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

class TDbfBatch : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = dir.file("LOTE01.DBF");
  void SetUp() override {
    buildTable(path, {C("ID", 6), C("GRUPO", 2)}, {{"ID", "ID"}, {"GRUPO", "GRUPO+ID"}},
               {{{"ID", id(1)}, {"GRUPO", "AA"}}});
    korvex::engine::SetRefreshInterval(0);  // the reader asks the files each time
  }
  void TearDown() override { korvex::engine::SetRefreshInterval(100); }
};

TEST_F(TDbfBatch, NeedsTheFileLockAndAnIndex) {
  TDbf t;
  t.New(path, "LOTE", false, "ID");
  ASSERT_TRUE(t.Open(false, false));
  EXPECT_FALSE(t.BeginBatch());  // no file lock
  ASSERT_TRUE(t.TryFileLock());
  ASSERT_TRUE(t.BeginBatch());
  EXPECT_FALSE(t.BeginBatch());  // one at a time
  EXPECT_TRUE(t.EndBatch().isOk());
  EXPECT_TRUE(t.EndBatch().isOk());  // none open: nothing to do
  t.FileUnlock();
}

TEST_F(TDbfBatch, KeysReachTheIndexWhenTheBatchEnds) {
  TDbf t, reader;
  t.New(path, "LOTE", false, "ID");
  reader.New(path, "LECTOR", false, "ID");
  ASSERT_TRUE(t.Open(false, false) && reader.Open(false, false));
  ASSERT_TRUE(t.TryFileLock());
  ASSERT_TRUE(t.BeginBatch());
  for (int i = 2; i <= 2000; ++i) {
    ASSERT_TRUE(t.Append());
    t.PutText("ID", id(i));
    t.PutText("GRUPO", i % 2 ? "BB" : "CC");
  }
  ASSERT_TRUE(t.EndBatch().isOk());
  ASSERT_TRUE(t.BeginBatch());
  ASSERT_TRUE(t.Append());
  t.PutText("ID", id(5000));
  t.FileUnlock();  // ends the batch left open
  EXPECT_TRUE(reader.Seek(id(1500)));
  EXPECT_EQ(reader.Recno(), 1500u);
  EXPECT_TRUE(reader.Seek(id(5000)));
  reader.OrdSetFocus("GRUPO");
  reader.SetScope("CC");
  EXPECT_EQ(reader.OrdKeyCount(), 1000u);
  reader.Close();
  t.Close();
  EXPECT_EQ(expectTagsAgreeWithRebuild(path), 2001u);
}

TEST_F(TDbfBatch, CloseEndsAnOpenBatch) {
  {
    TDbf t;
    t.New(path, "LOTE", false, "ID");
    ASSERT_TRUE(t.Open(false, false));
    ASSERT_TRUE(t.TryFileLock());
    ASSERT_TRUE(t.BeginBatch());
    for (int i = 2; i <= 300; ++i) {
      ASSERT_TRUE(t.Append());
      t.PutText("ID", id(i));
    }
  }
  EXPECT_EQ(expectTagsAgreeWithRebuild(path), 300u);
}

}  // namespace
