// What we write must read in other engines: the same header fields, leaf masks, key
// compression, page fill and tree shape as the files the foreign engine wrote. Each
// fixture tag is rebuilt from its entries and compared page by page with the original.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "cdx_test_util.h"
#include "engine/cdx.h"
#include "engine/cdx_format.h"

using namespace korvex;
using namespace korvex::engine;

namespace {

std::vector<uint8_t> slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Levels of a tree read straight from the bytes: level 0 the root's, last the leaves.
std::vector<std::vector<uint32_t>> levelsOf(const std::vector<uint8_t>& f, uint32_t root, uint16_t kl) {
  std::vector<std::vector<uint32_t>> levels{{root}};
  for (int guard = 0; guard < 16; ++guard) {
    const auto& top = levels.back();
    if (cdx::getLe16(&f[top[0]]) & cdx::kAttrLeaf) break;
    std::vector<uint32_t> below;
    for (uint32_t p : top) {
      const unsigned n = cdx::getLe16(&f[p + 2]);
      for (unsigned i = 0; i < n; ++i) below.push_back(cdx::getBe32(&f[p + 12 + i * (kl + 8u) + kl + 4]));
    }
    levels.push_back(below);
  }
  return levels;
}

uint32_t tagHeaderOf(const std::vector<uint8_t>& f, const std::string& name) {
  // The directory of these files is one root leaf; names compressed like any key.
  const uint32_t root = cdx::getLe32(&f[0]);
  const uint8_t* p = &f[root];
  const unsigned n = cdx::getLe16(p + 2), rb = p[20], db = p[21], tb = p[22], bytes = p[23];
  EXPECT_EQ(cdx::getLe16(p) & cdx::kAttrLeaf, cdx::kAttrLeaf);
  std::string prev;
  size_t end = 512;
  for (unsigned i = 0; i < n; ++i) {
    uint64_t v = 0;
    for (unsigned b = 0; b < bytes; ++b) v |= uint64_t(p[24 + i * bytes + b]) << (8 * b);
    const unsigned dup = (v >> rb) & ((1u << db) - 1), trail = (v >> (rb + db)) & ((1u << tb) - 1);
    const unsigned len = 10 - dup - trail;
    end -= len;
    std::string key = prev.substr(0, dup) + std::string(reinterpret_cast<const char*>(p + end), len) + std::string(trail, ' ');
    if (key.substr(0, name.size()) == name && key.find_first_not_of(' ', name.size()) == std::string::npos)
      return static_cast<uint32_t>(v & ((1ull << rb) - 1));
    prev = key;
  }
  return 0;
}

}  // namespace

TEST(CdxLayout, RebuiltTagsMatchTheForeignFilesPageForPage) {
  KORVEX_REQUIRE_FIXTURE("foreign-77");
  cdxtest::TempDir dir;
  cdxtest::copyFixture(dir);
  FileSystem& fs = FileSystem::get();
  for (const char* table : {"CONDUC77", "CLIENT77", "TABLAS77", "CARTER77", "LINEAS77", "PORTES77"}) {
    SCOPED_TRACE(table);
    auto src = CdxFile::open(fs, dir.file(std::string(table) + ".cdx"), false);
    ASSERT_TRUE(src.isOk()) << src.message();
    const std::string outPath = dir.file(std::string("OUT_") + table + ".cdx");
    {
      auto out = CdxFile::create(fs, outPath);
      ASSERT_TRUE(out.isOk()) << out.message();
      for (int t = 0; t < (*src)->tagCount(); ++t) {
        std::vector<std::pair<std::string, uint32_t>> entries;
        CdxCursor c(**src, t);
        for (bool ok = c.first(); ok; ok = c.next()) entries.emplace_back(std::string(c.key()), c.recno());
        ASSERT_TRUE((*out)->createTag((*src)->tagInfo(t), entries).isOk());
      }
    }
    const auto theirs = slurp(dir.file(std::string(table) + ".cdx"));
    const auto ours = slurp(outPath);
    // Compound header: key length 10, options, signature, expression pool lengths.
    EXPECT_EQ(cdx::getLe32(&ours[0]), 0x400u);
    EXPECT_TRUE(std::equal(&ours[12], &ours[16], &theirs[12]));
    EXPECT_TRUE(std::equal(&ours[502], &ours[1024], &theirs[502]));
    EXPECT_EQ(cdx::getLe32(&ours[4]), 0u);  // no free pages
    for (const auto& info : (*src)->tags()) {
      SCOPED_TRACE(info.name);
      const uint32_t th = tagHeaderOf(theirs, info.name), oh = tagHeaderOf(ours, info.name);
      ASSERT_NE(th, 0u);
      ASSERT_NE(oh, 0u);
      // Tag header: key length, options 0x68, signature, order, expression pool.
      EXPECT_TRUE(std::equal(&ours[oh + 12], &ours[oh + 16], &theirs[th + 12]));
      EXPECT_TRUE(std::equal(&ours[oh + 502], &ours[oh + 1024], &theirs[th + 502]));
      const auto tl = levelsOf(theirs, cdx::getLe32(&theirs[th]), info.keyLength);
      const auto ol = levelsOf(ours, cdx::getLe32(&ours[oh]), info.keyLength);
      ASSERT_EQ(tl.size(), ol.size());
      for (size_t lv = 0; lv < tl.size(); ++lv) {
        ASSERT_EQ(tl[lv].size(), ol[lv].size()) << "level " << lv;
        const bool leaves = lv + 1 == tl.size();
        for (size_t i = 0; i < tl[lv].size(); ++i) {
          const uint8_t* a = &theirs[tl[lv][i]];
          const uint8_t* b = &ours[ol[lv][i]];
          // Attributes and count; sibling pointers only as "present or not".
          EXPECT_EQ(cdx::getLe32(a), cdx::getLe32(b));
          EXPECT_EQ(cdx::getLe32(a + 4) == cdx::kNoPage, cdx::getLe32(b + 4) == cdx::kNoPage);
          EXPECT_EQ(cdx::getLe32(a + 8) == cdx::kNoPage, cdx::getLe32(b + 8) == cdx::kNoPage);
          if (leaves) {
            // Free space, masks, bit widths, packed entries and key bytes: all equal.
            ASSERT_TRUE(std::equal(a + 12, a + 512, b + 12)) << "leaf " << i;
          } else {
            const unsigned n = cdx::getLe16(a + 2);
            for (unsigned e = 0; e < n; ++e) {
              const size_t off = 12 + e * (info.keyLength + 8u);
              ASSERT_TRUE(std::equal(a + off, a + off + info.keyLength + 4, b + off)) << "interior " << i;
            }
          }
        }
      }
    }
  }
}
