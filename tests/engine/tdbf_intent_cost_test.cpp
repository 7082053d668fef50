// What the intent of a change costs the index file: it is written before the record
// changes and marked before the pages go, and it leaves with the header that ends the
// change; taking the lock reads it with the version counter in one read.
#include <gtest/gtest.h>

#include "counting_fs.h"
#include "engine/file.h"
#include "engine/intent.h"
#include "tdbf_fixture.h"

using namespace korvex;
using namespace korvex::engine;
using namespace tdbftest;

namespace {

TEST(TDbfIntentCost, AChangeWritesItsIntentTwiceAndClearsItWithTheHeader) {
  TempDir dir;
  const std::string path = dir.file("COSTE.DBF");
  buildTable(path, lineasFields(), {{"NUMERO", "TIPO+PERIODO+NUMERO"}, {"CONDUCTOR", "CONDUCTOR"}},
             {{{"TIPO", "AL"}, {"NUMERO", "000001"}, {"PERIODO", "24"}, {"CONDUCTOR", "000007"}}});
  enginetest::CountingFileSystem fs;
  TDbf t;
  t.New(path, "COSTE");
  ASSERT_TRUE(t.Open(false, false)) << t.LastError();

  struct Change {
    const char* what;
    std::function<void()> run;
  };
  const std::vector<Change> changes = {
      {"append", [&] { ASSERT_TRUE(t.Append()); }},
      {"the appended record written",
       [&] {
         t.PutText("TIPO", "AL");
         t.PutText("NUMERO", "000002");
         t.PutText("CONDUCTOR", "000009");
         ASSERT_TRUE(t.RegUnlock());
       }},
      {"a record changed",
       [&] {
         t.Goto(1);
         ASSERT_TRUE(t.RegLock());
         t.PutText("CONDUCTOR", "000011");
         ASSERT_TRUE(t.RegUnlock());
       }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    fs.reset();
    c.run();
    const auto cdx = fs.of(".CDX");
    // The intent, its mark before the pages, and the header's counters with the
    // intent cleared; the pages themselves are page-sized.
    EXPECT_EQ(cdx.smallWrites, 3);
    // One small read under the lock: the intent and the version counter together
    // (pages missing from the cache are read as pages).
    EXPECT_EQ(cdx.smallReads, 1);
    auto left = fs.open(dir.file("COSTE.CDX"), OpenMode::ReadOnly, false);
    ASSERT_TRUE(left.isOk());
    auto intent = readIntent(**left);
    ASSERT_TRUE(intent.isOk());
    EXPECT_FALSE(intent->has_value());
  }
}

}  // namespace
