// How the trees keep their pages balanced under changes that come and go.
#include <gtest/gtest.h>

#include <cstdio>

#include "counting_fs.h"
#include "engine/cdx.h"
#include "engine/cdx_pager.h"
#include "temp_dir.h"

using namespace korvex;
using namespace korvex::engine;

namespace {

std::string numbered(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "K%07d", i);
  return b;
}

// A key that goes into a full leaf and out again (the blank key of an append, replaced
// by the record's own key when it is written) splits the leaf once: the changes after
// that write only the leaf itself, instead of splitting it and merging it back each time.
TEST(CdxBalance, KeyInAndOutOfAFullLeafSplitsItOnce) {
  enginetest::TempDir dir;
  enginetest::CountingFileSystem fs;
  auto f = CdxFile::create(FileSystem::get(), dir.file("B.cdx"));
  ASSERT_TRUE(f.isOk()) << f.message();
  CdxFile& cdx = **f;
  std::vector<std::pair<std::string, uint32_t>> keys;
  for (int i = 1; i <= 3000; ++i) keys.emplace_back(numbered(i), static_cast<uint32_t>(i));
  // Built in one pass, every leaf full: the first blank key splits the leftmost one.
  ASSERT_TRUE(cdx.createTag({"CLAVE", "CAMPO", "!DELETED()", 8}, keys).isOk());
  const std::string blank(8, ' ');
  ASSERT_TRUE(cdx.insertKey(0, blank, 3001).isOk());
  ASSERT_TRUE(cdx.deleteKey(0, blank, 3001).isOk());
  fs.reset();
  for (uint32_t r = 3002; r < 3022; ++r) {
    SCOPED_TRACE(r);
    const auto before = fs.of(".cdx");
    ASSERT_TRUE(cdx.insertKey(0, blank, r).isOk());
    const auto inserted = fs.of(".cdx");
    ASSERT_TRUE(cdx.deleteKey(0, blank, r).isOk());
    const auto erased = fs.of(".cdx");
    // One page and the header's counters each time.
    EXPECT_LT(inserted.bytes - before.bytes, 2u * cdx::kPageSize);
    EXPECT_LT(erased.bytes - inserted.bytes, 2u * cdx::kPageSize);
  }
  EXPECT_EQ(cdx.pager().freePages(), 0u);
  ASSERT_TRUE(cdx.verifyTag(0).isOk()) << cdx.verifyTag(0).message();
}

// Leaves emptied by deletions still come together, so a tag that lost most of its keys
// does not keep its pages.
TEST(CdxBalance, DeletionsStillMergeLeaves) {
  enginetest::TempDir dir;
  auto f = CdxFile::create(FileSystem::get(), dir.file("M.cdx"));
  ASSERT_TRUE(f.isOk()) << f.message();
  CdxFile& cdx = **f;
  std::vector<std::pair<std::string, uint32_t>> keys;
  for (int i = 1; i <= 3000; ++i) keys.emplace_back(numbered(i), static_cast<uint32_t>(i));
  ASSERT_TRUE(cdx.createTag({"CLAVE", "CAMPO", "!DELETED()", 8}, keys).isOk());
  const uint32_t pagesBuilt = cdx.pager().pageCount();
  {
    CdxFile::WriteGuard w(cdx);
    for (int i = 1; i <= 3000; ++i)
      if (i % 10 != 0) {
        ASSERT_TRUE(cdx.deleteKey(0, numbered(i), static_cast<uint32_t>(i)).isOk());
      }
    ASSERT_TRUE(w.commit().isOk());
  }
  ASSERT_TRUE(cdx.verifyTag(0).isOk()) << cdx.verifyTag(0).message();
  // Nine keys in ten gone: most of the tree's pages are back on the free list.
  EXPECT_GT(cdx.pager().freePages(), (pagesBuilt - 2) / 2);
}

}  // namespace
