// The refresh interval: what a shared cursor may reuse without asking the files, and
// when it must ask. Another process's committed change is seen once the window has
// elapsed (the clock is injected) and at once after a lock; a change of this process
// is seen at once; a page missing from the cache is read on fresh pages.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "cdx_test_util.h"
#include "engine/cdx.h"
#include "engine/refresh.h"
#include "engine/tdbf.h"
#include "tdbf_fixture.h"

namespace {

using korvex::engine::SetRefreshClock;
using korvex::engine::SetRefreshInterval;
using korvex::engine::TDbf;
using namespace tdbftest;

constexpr int64_t kMs = 1000000;

std::string id(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08d", n);
  return buf;
}

// Runs `work` in a child process (its own locks, its own caches) and waits for it.
void inOtherProcess(const std::function<bool()>& work) {
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) ::_exit(work() ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process failed";
}

// Opens the table in the child and changes record `recno`'s name; optionally appends.
bool changeElsewhere(const std::string& path, int recno, const std::string& name, int appendId = 0) {
  TDbf o;
  o.New(path, "OTRO", false, "ID");
  if (!o.Open(false, false)) return false;
  o.Goto(static_cast<uint32_t>(recno));
  if (!o.RegLock()) return false;
  o.PutText("NOMBRE", name);
  o.RegUnlock();
  if (appendId) {
    if (!o.Append()) return false;
    o.PutText("ID", id(appendId));
    o.PutText("NOMBRE", "nuevo");
    o.RegUnlock();
  }
  o.Close();
  return true;
}

class TDbfRefresh : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = dir.file("REFRESH1.DBF");
  int64_t now = 1000 * kMs;

  void SetUp() override {
    std::vector<std::vector<std::pair<std::string, std::string>>> rows;
    for (int i = 1; i <= 300; ++i) rows.push_back({{"ID", id(i)}, {"NOMBRE", "nombre " + std::to_string(i)}});
    buildTable(path, {C("ID", 8), C("NOMBRE", 20)}, {{"ID", "ID"}, {"NOMBRE", "NOMBRE"}}, rows);
    SetRefreshInterval(100);
    SetRefreshClock([this] { return now; });
  }
  void TearDown() override {
    SetRefreshClock(nullptr);
    SetRefreshInterval(100);
  }
  static std::string nameOf(TDbf& t) {
    std::string s = t.GetText("NOMBRE");
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
};

TEST_F(TDbfRefresh, OtherProcessChangeIsSeenWhenTheWindowElapses) {
  TDbf t;
  t.New(path, "VISTA", false, "ID");
  ASSERT_TRUE(t.Open(false, false));
  for (t.GoTop(); !t.Eof(); t.Skip()) {}  // every page and record validated now
  inOtherProcess([&] { return changeElsewhere(path, 5, "cambiado", 999); });

  // Inside the window the cursor may answer from what it validated (the clock stands
  // still, so here it does): the old name, no new key.
  ASSERT_TRUE(t.Seek(id(5)));
  EXPECT_EQ(nameOf(t), "nombre 5");
  EXPECT_FALSE(t.Seek(id(999)));

  now += 100 * kMs;  // the window has elapsed: both changes are seen
  ASSERT_TRUE(t.Seek(id(5)));
  EXPECT_EQ(nameOf(t), "cambiado");
  ASSERT_TRUE(t.Seek(id(999)));
  EXPECT_EQ(t.Recno(), 301u);
}

TEST_F(TDbfRefresh, LockReadsTheRecordAndTheIndexAfresh) {
  TDbf t;
  t.New(path, "VISTA", false, "ID");
  ASSERT_TRUE(t.Open(false, false));
  ASSERT_TRUE(t.Seek(id(7)));
  EXPECT_EQ(nameOf(t), "nombre 7");
  inOtherProcess([&] { return changeElsewhere(path, 7, "otro puesto", 777); });
  // Still inside the window, but the lock makes the record current before it is written.
  ASSERT_TRUE(t.RegLock());
  EXPECT_EQ(nameOf(t), "otro puesto");
  t.PutText("NOMBRE", nameOf(t) + " y este");
  t.RegUnlock();
  // The lock also closed the index window: the other process's new key is there.
  ASSERT_TRUE(t.Seek(id(777)));
  // And the name tag holds this cursor's write, not a key built from the stale record.
  t.OrdSetFocus("NOMBRE");
  EXPECT_TRUE(t.Seek("otro puesto y este"));
  EXPECT_FALSE(t.Seek(std::string("nombre 7").append(12, ' ')));
  t.Close();
  EXPECT_EQ(expectTagsAgreeWithRebuild(path), 301u);
}

TEST_F(TDbfRefresh, ChangesOfThisProcessAndAZeroIntervalAreSeenAtOnce) {
  TDbf t, u;
  t.New(path, "VISTA", false, "ID");
  u.New(path, "OTRA", false, "ID");
  ASSERT_TRUE(t.Open(false, false) && u.Open(false, false));
  for (t.GoTop(); !t.Eof(); t.Skip()) {}
  // Another cursor of this process writes: seen without the clock moving.
  u.Goto(9);
  ASSERT_TRUE(u.RegLock());
  u.PutText("NOMBRE", "local");
  u.RegUnlock();
  t.Goto(9);
  EXPECT_EQ(nameOf(t), "local");
  // With the interval at 0 every read asks the files, another process's change included.
  SetRefreshInterval(0);
  t.Skip(0);
  inOtherProcess([&] { return changeElsewhere(path, 10, "sin ventana", 1010); });
  t.Goto(10);
  EXPECT_EQ(nameOf(t), "sin ventana");
  EXPECT_TRUE(t.Seek(id(1010)));
  // Skip(0) and Refresh() read afresh whatever the interval.
  SetRefreshInterval(100);
  t.Goto(11);
  inOtherProcess([&] { return changeElsewhere(path, 11, "otra vez", 0); });
  t.Skip(0);
  EXPECT_EQ(nameOf(t), "otra vez");
}

// At the index level: a page that the window's cache lacks is read under the lock; when
// the file changed meanwhile, the operation starts again on fresh pages instead of
// mixing the old tree with new pages.
TEST(CdxRefresh, AMissingPageAfterAnotherWriterRestartsOnFreshPages) {
  korvex::engine::SetRefreshInterval(100);
  int64_t now = 1000 * kMs;
  korvex::engine::SetRefreshClock([&] { return now; });
  using namespace korvex::engine;
  cdxtest::TempDir dir;
  const std::string path = dir.file("R.cdx");
  {
    auto f = CdxFile::create(FileSystem::get(), path);
    ASSERT_TRUE(f.isOk());
    std::vector<std::pair<std::string, uint32_t>> e;
    for (uint32_t i = 1; i <= 3000; ++i) e.emplace_back("K" + std::to_string(10000 + i), i);
    ASSERT_TRUE((*f)->createTag({"K", "K", "", 6}, e).isOk());
  }
  auto a = CdxFile::open(FileSystem::get(), path, false);
  ASSERT_TRUE(a.isOk());
  (*a)->allowStaleReads(true);
  CdxCursor ca(**a, 0);
  ASSERT_TRUE(ca.seek("K10001"));  // caches the path to the first leaf only
  // Another process rewrites the far end of the tree: deletes, and inserts that split
  // leaves up to the root.
  inOtherProcess([&] {
    auto b = CdxFile::open(FileSystem::get(), path, false);
    if (!b) return false;
    CdxFile::WriteGuard w(**b);
    for (uint32_t i = 2001; i <= 3000; ++i)
      if (!(*b)->deleteKey(0, "K" + std::to_string(10000 + i), i)) return false;
    for (uint32_t i = 1; i <= 3000; ++i)
      if (!(*b)->insertKey(0, "M" + std::to_string(10000 + i), 5000 + i)) return false;
    return w.commit().isOk();
  });
  // Inside a's window, a seek that needs an uncached leaf sees the new tree whole.
  EXPECT_FALSE(ca.seek("K12500"));
  EXPECT_TRUE(ca.status().isOk()) << ca.status().message();
  ASSERT_TRUE(ca.seek("M12500"));
  EXPECT_EQ(ca.recno(), 7500u);
  EXPECT_EQ(ca.keyCount(), 5000u);
  EXPECT_TRUE((*a)->verifyTag(0).isOk());
  korvex::engine::SetRefreshClock(nullptr);
}

}  // namespace
