// Two opens of one index behave as two programs: open modes conflict, a writer's change
// is seen by the other side's cache, and a writer waits for readers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "cdx_test_util.h"
#include "engine/cdx.h"
#include "engine/lock_scheme.h"

using namespace korvex;
using namespace korvex::engine;

namespace {

std::string makeIndex(const cdxtest::TempDir& dir) {
  const std::string path = dir.file("L.cdx");
  auto f = CdxFile::create(FileSystem::get(), path);
  EXPECT_TRUE(f.isOk());
  std::vector<std::pair<std::string, uint32_t>> e;
  for (uint32_t i = 1; i <= 2000; ++i) e.emplace_back("K" + std::to_string(10000 + i), i);
  EXPECT_TRUE((*f)->createTag({"K", "K", "", 6}, e).isOk());
  return path;
}

}  // namespace

TEST(CdxLocks, OpenModesConflict) {
  cdxtest::TempDir dir;
  const std::string path = makeIndex(dir);
  FileSystem& fs = FileSystem::get();
  auto a = CdxFile::open(fs, path, false);
  ASSERT_TRUE(a.isOk()) << a.message();
  auto b = CdxFile::open(fs, path, false);
  ASSERT_TRUE(b.isOk()) << b.message();
  auto x = CdxFile::open(fs, path, true);
  ASSERT_FALSE(x.isOk());
  EXPECT_EQ(x.status().code(), lockscheme::kBusy);
  a->reset();
  b->reset();
  x = CdxFile::open(fs, path, true);
  ASSERT_TRUE(x.isOk()) << x.message();
  auto s = CdxFile::open(fs, path, false);
  ASSERT_FALSE(s.isOk());
  EXPECT_EQ(s.status().code(), lockscheme::kBusy);
  EXPECT_FALSE(CdxFile::create(fs, path).isOk());  // never truncates a file in use
}

TEST(CdxLocks, ChangesOfTheOtherOpenAreSeen) {
  cdxtest::TempDir dir;
  const std::string path = makeIndex(dir);
  FileSystem& fs = FileSystem::get();
  auto a = CdxFile::open(fs, path, false);
  auto b = CdxFile::open(fs, path, false);
  ASSERT_TRUE(a.isOk() && b.isOk());
  CdxCursor ca(**a, 0), cb(**b, 0);
  ASSERT_TRUE(cb.seek("K11000"));  // b caches the pages it read
  EXPECT_EQ(cb.keyCount(), 2000u);
  // a changes the tree under its write lock: many inserts, splits, a delete.
  {
    CdxFile::WriteGuard w(**a);
    for (uint32_t i = 1; i <= 500; ++i) ASSERT_TRUE((*a)->insertKey(0, "J" + std::to_string(10000 + i), 3000 + i).isOk());
    ASSERT_TRUE((*a)->deleteKey(0, "K11000", 1000).isOk());
    ASSERT_TRUE(w.commit().isOk());
  }
  EXPECT_EQ(cb.keyCount(), 2499u);
  EXPECT_FALSE(cb.seek("K11000"));
  ASSERT_TRUE(cb.first());
  EXPECT_EQ(cb.key(), "J10001");
  EXPECT_TRUE((*b)->verifyTag(0).isOk());
  // And back: b writes, a reads.
  ASSERT_TRUE((*b)->insertKey(0, "A", 9999).isOk());
  ASSERT_TRUE(ca.first());
  EXPECT_EQ(ca.recno(), 9999u);
  // Tags added by one are seen by the other at its next lock.
  ASSERT_TRUE((*a)->createTag({"R", "R", "", 4}, {{"ZZZZ", 1}}).isOk());
  CdxFile::ReadGuard g(**b);
  EXPECT_EQ((*b)->tagIndex("R"), 1);
}

TEST(CdxLocks, WriterWaitsForReader) {
  cdxtest::TempDir dir;
  const std::string path = makeIndex(dir);
  FileSystem& fs = FileSystem::get();
  auto a = CdxFile::open(fs, path, false);
  auto b = CdxFile::open(fs, path, false);
  ASSERT_TRUE(a.isOk() && b.isOk());
  ASSERT_TRUE((*a)->beginRead().isOk());
  std::atomic<bool> written{false};
  std::thread writer([&] {
    ASSERT_TRUE((*b)->insertKey(0, "A", 7).isOk());
    written = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_FALSE(written.load());  // held off while a reads
  CdxCursor c(**a, 0);
  ASSERT_TRUE(c.first());
  EXPECT_EQ(c.key(), "K10001");  // a's view is consistent: the insert is not half there
  (*a)->endRead();
  writer.join();
  EXPECT_TRUE(written.load());
  ASSERT_TRUE(c.first());
  EXPECT_EQ(c.recno(), 7u);
}
