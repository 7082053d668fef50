// Reading the compound indexes another FoxPro-compatible engine wrote: every tag of the
// foreign company must agree with what that engine reported in its manifest.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>

#include "cdx_test_util.h"
#include "core/codepage.h"
#include "engine/cdx.h"
#include "engine/cdx_collate.h"

using namespace korvex;
using namespace korvex::engine;

namespace {

struct ManifestTag {
  std::string table, name, keyExpr;
  uint32_t count = 0;
  std::string firstKey, tenthKey, lastKey;  // Windows-1252
  uint32_t firstRecno = 0, tenthRecno = 0, lastRecno = 0;
};

std::vector<ManifestTag> readManifest() {
  std::ifstream in(cdxtest::fixtureDir() / "manifest.txt");
  std::vector<ManifestTag> tags;
  std::string line, table;
  const std::regex tableRe(R"(^TABLE (\S+) .*)");
  const std::regex tagRe(
      R"(^  TAG (\S+) key (.*) \| count (\d+) \| first \[(.*)\] recno (\d+) \| tenth \[(.*)\] recno (\d+) \| last \[(.*)\] recno (\d+)$)");
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_match(line, m, tableRe)) {
      table = m[1];
    } else if (std::regex_match(line, m, tagRe)) {
      ManifestTag t;
      t.table = table;
      t.name = m[1];
      t.keyExpr = m[2];
      t.count = static_cast<uint32_t>(std::stoul(m[3]));
      t.firstKey = cp1252::fromUtf8(m[4].str());
      t.firstRecno = static_cast<uint32_t>(std::stoul(m[5]));
      t.tenthKey = cp1252::fromUtf8(m[6].str());
      t.tenthRecno = static_cast<uint32_t>(std::stoul(m[7]));
      t.lastKey = cp1252::fromUtf8(m[8].str());
      t.lastRecno = static_cast<uint32_t>(std::stoul(m[9]));
      tags.push_back(t);
    }
  }
  return tags;
}

}  // namespace

TEST(CdxFixture, EveryTagAgreesWithTheWritingEngine) {
  KORVEX_REQUIRE_FIXTURE("foreign-77");
  const auto manifest = readManifest();
  ASSERT_EQ(manifest.size(), 66u);
  cdxtest::TempDir dir;
  cdxtest::copyFixture(dir);
  std::map<std::string, std::vector<ManifestTag>> byTable;
  for (const auto& t : manifest) byTable[t.table].push_back(t);
  FileSystem& fs = FileSystem::get();
  for (const auto& [table, expected] : byTable) {
    SCOPED_TRACE(table);
    auto cdx = CdxFile::open(fs, dir.file(table + ".cdx"), false);
    ASSERT_TRUE(cdx.isOk()) << cdx.message();
    CdxFile& f = **cdx;
    // Tags come in the order the catalogue created them.
    ASSERT_EQ(f.tagCount(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
      const ManifestTag& m = expected[i];
      SCOPED_TRACE(m.name);
      const int tag = f.tagIndex(m.name);
      ASSERT_EQ(tag, static_cast<int>(i));
      const CdxTagInfo& info = f.tagInfo(tag);
      EXPECT_EQ(info.keyExpr, m.keyExpr);
      EXPECT_EQ(info.forExpr, "!DELETED()");
      EXPECT_EQ(info.keyLength, m.firstKey.size());
      EXPECT_TRUE(f.verifyTag(tag).isOk()) << f.verifyTag(tag).message();

      CdxCursor c(f, tag);
      EXPECT_EQ(c.keyCount(), m.count);
      ASSERT_TRUE(c.first());
      EXPECT_EQ(c.key(), m.firstKey);
      EXPECT_EQ(c.recno(), m.firstRecno);
      ASSERT_TRUE(c.gotoKeyNo(10));
      EXPECT_EQ(c.key(), m.tenthKey);
      EXPECT_EQ(c.recno(), m.tenthRecno);
      EXPECT_EQ(c.keyNo(), 10u);
      ASSERT_TRUE(c.last());
      EXPECT_EQ(c.key(), m.lastKey);
      EXPECT_EQ(c.recno(), m.lastRecno);
      EXPECT_EQ(c.keyNo(), m.count);

      // Both directions visit every key once, in strictly increasing entry order.
      uint32_t n = 0;
      std::string prevKey;
      uint32_t prevRecno = 0;
      for (bool ok = c.first(); ok; ok = c.next()) {
        if (n > 0) {
          ASSERT_LT(cdx::compareEntries(prevKey, prevRecno, c.key(), c.recno()), 0)
              << "after [" << prevKey << "] " << prevRecno;
        }
        prevKey.assign(c.key());
        prevRecno = c.recno();
        ++n;
      }
      EXPECT_EQ(n, m.count);
      EXPECT_TRUE(c.eof());
      n = 0;
      for (bool ok = c.last(); ok; ok = c.prev()) ++n;
      EXPECT_EQ(n, m.count);
      EXPECT_TRUE(c.bof());
      EXPECT_EQ(c.key(), m.firstKey);

      // A seek of the tenth key lands on its first occurrence.
      ASSERT_TRUE(c.seek(m.tenthKey));
      EXPECT_EQ(c.key(), m.tenthKey);
      EXPECT_LE(c.recno(), m.tenthRecno);
      EXPECT_TRUE(c.gotoKey(m.tenthKey, m.tenthRecno));
      EXPECT_EQ(c.keyNo(), 10u);
      EXPECT_TRUE(c.status().isOk()) << c.status().message();
    }
  }
}

// The keys are stored as raw Windows-1252 bytes and ordered by the Spanish collation:
// "ÇA VA" sorts among the C's, after "CAÑADA", and "Ñ" after "N".
TEST(CdxFixture, SpanishOrderOfRawKeys) {
  KORVEX_REQUIRE_FIXTURE("foreign-77");
  cdxtest::TempDir dir;
  cdxtest::copyFixture(dir);
  auto cdx = CdxFile::open(FileSystem::get(), dir.file("CONDUC77.cdx"), false);
  ASSERT_TRUE(cdx.isOk()) << cdx.message();
  CdxCursor c(**cdx, (*cdx)->tagIndex("nombre"));
  ASSERT_TRUE(c.seek(cp1252::fromUtf8("ÇA VA")));
  EXPECT_EQ(c.recno(), 16u);
  ASSERT_TRUE(c.prev());
  EXPECT_EQ(c.key().substr(0, 2), std::string("CA"));
  // Scope on a prefix: only the C-words, Ç included.
  c.setScope(std::string("C"), std::string(cp1252::fromUtf8("Ç")));
  ASSERT_TRUE(c.first());
  uint32_t inScope = 0;
  for (bool ok = c.first(); ok; ok = c.next()) {
    const unsigned char b = static_cast<unsigned char>(c.key()[0]);
    EXPECT_TRUE(b == 'C' || b == 0xC7) << c.key();
    ++inScope;
  }
  EXPECT_EQ(inScope, c.keyCount());
  EXPECT_GE(inScope, 2u);
}

// LINEAS tag NUMERO: a seek of "GC" finds the first driver advance; a scope "GC" keeps
// first/last inside that kind.
TEST(CdxFixture, SeekAndScopeOnLinesKind) {
  KORVEX_REQUIRE_FIXTURE("foreign-77");
  cdxtest::TempDir dir;
  cdxtest::copyFixture(dir);
  auto cdx = CdxFile::open(FileSystem::get(), dir.file("LINEAS77.cdx"), false);
  ASSERT_TRUE(cdx.isOk()) << cdx.message();
  CdxCursor c(**cdx, (*cdx)->tagIndex("NUMERO"));
  ASSERT_TRUE(c.seek("GC"));
  EXPECT_EQ(c.key().substr(0, 2), "GC");
  ASSERT_TRUE(c.prev());
  EXPECT_LT(c.key().substr(0, 2), "GC");
  c.setScope(std::string("GC"), std::string("GC"));
  ASSERT_TRUE(c.first());
  EXPECT_EQ(c.key().substr(0, 2), "GC");
  EXPECT_EQ(c.keyNo(), 1u);
  const std::string firstKey(c.key());
  EXPECT_FALSE(c.prev());
  EXPECT_TRUE(c.bof());
  EXPECT_EQ(c.key(), firstKey);
  ASSERT_TRUE(c.last());
  EXPECT_EQ(c.key().substr(0, 2), "GC");
  EXPECT_EQ(c.keyNo(), c.keyCount());
  EXPECT_FALSE(c.next());
  EXPECT_TRUE(c.eof());
  // Seeks respect the scope: keys outside it are not found.
  EXPECT_FALSE(c.seek("AL"));
  EXPECT_TRUE(c.eof());
  EXPECT_FALSE(c.seek("IN", true));
  EXPECT_TRUE(c.eof());
  EXPECT_FALSE(c.seek("A", true));  // soft: the first key in scope
  EXPECT_EQ(c.key(), firstKey);
}
