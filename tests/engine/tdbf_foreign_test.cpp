// A company written by another FoxPro-compatible engine, read and then changed through
// TDbf: every tag must agree with what that engine wrote, and after our changes with a
// rebuild of its keys from the records.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "core/codepage.h"
#include "engine/tdbf.h"
#include "tdbf_fixture.h"

namespace {

using korvex::engine::SetDeleted;
using korvex::engine::TDbf;
using namespace tdbftest;

struct TagFacts {
  std::string name, keyExpr;
  uint32_t count = 0;
  std::string firstKey, tenthKey, lastKey;  // Windows-1252
  uint32_t firstRecno = 0, tenthRecno = 0, lastRecno = 0;
};
struct TableFacts {
  std::string name;
  uint32_t records = 0, visible = 0;
  std::vector<TagFacts> tags;
};

std::filesystem::path fixtureDir() {
  return std::filesystem::path(KORVEX_FIXTURES_DIR) / "foreign-77";
}

void keyAndRecno(const std::string& line, const std::string& label, std::string* key, uint32_t* recno) {
  const size_t open = line.find(label + " [");
  const size_t close = line.find("] recno ", open);
  ASSERT_NE(open, std::string::npos) << line;
  ASSERT_NE(close, std::string::npos) << line;
  *key = korvex::cp1252::fromUtf8(line.substr(open + label.size() + 2, close - open - label.size() - 2));
  *recno = static_cast<uint32_t>(std::stoul(line.substr(close + 8)));
}

std::vector<TableFacts> readManifest() {
  std::vector<TableFacts> tables;
  std::ifstream in(fixtureDir() / "manifest.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("TABLE ", 0) == 0) {
      TableFacts t;
      char name[32];
      unsigned records, visible;
      if (std::sscanf(line.c_str(), "TABLE %31s records %u visible %u", name, &records, &visible) != 3) continue;
      t.name = name;
      t.records = records;
      t.visible = visible;
      tables.push_back(t);
    } else if (line.rfind("  TAG ", 0) == 0 && !tables.empty()) {
      TagFacts g;
      const size_t keyAt = line.find(" key ");
      g.name = line.substr(6, keyAt - 6);
      const size_t bar = line.find(" | count ");
      g.keyExpr = line.substr(keyAt + 5, bar - keyAt - 5);
      g.count = static_cast<uint32_t>(std::stoul(line.substr(bar + 9)));
      keyAndRecno(line, "first", &g.firstKey, &g.firstRecno);
      keyAndRecno(line, "tenth", &g.tenthKey, &g.tenthRecno);
      keyAndRecno(line, "last", &g.lastKey, &g.lastRecno);
      tables.back().tags.push_back(g);
    }
  }
  return tables;
}

class TDbfForeignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KORVEX_REQUIRE_FIXTURE("foreign-77");
    SetDeleted(true);
    for (const auto& e : std::filesystem::directory_iterator(fixtureDir())) {
      const auto to = dir.path() / e.path().filename();
      std::filesystem::copy_file(e.path(), to);
      std::filesystem::permissions(to, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    }
    manifest = readManifest();
  }
  std::string table(const std::string& name) { return dir.file(name); }

  TempDir dir;
  std::vector<TableFacts> manifest;
};

TEST_F(TDbfForeignTest, EveryTagWalksAsTheWritingEngineWroteIt) {
  ASSERT_EQ(manifest.size(), 18u);
  size_t tags = 0;
  for (const TableFacts& m : manifest) {
    SCOPED_TRACE(m.name);
    TDbf t;
    t.New(table(m.name));  // the files are spelled "CLIENT77.dbf": found in any case
    ASSERT_TRUE(t.Open(false, false)) << t.LastError();
    EXPECT_EQ(t.RecCount(), m.records);
    ASSERT_EQ(t.TagCount(), static_cast<int>(m.tags.size()));
    uint32_t visible = 0;
    for (t.GoTop(); !t.Eof(); t.Skip()) ++visible;
    EXPECT_EQ(visible, m.visible);
    for (size_t i = 0; i < m.tags.size(); ++i) {
      const TagFacts& g = m.tags[i];
      SCOPED_TRACE(g.name);
      ++tags;
      EXPECT_EQ(t.OrdName(static_cast<int>(i + 1)), g.name);
      t.OrdSetFocus(g.name);
      EXPECT_EQ(t.IndexKey(), g.keyExpr);
      EXPECT_EQ(t.OrdKeyCount(), g.count);
      t.GoTop();
      EXPECT_EQ(t.Recno(), g.firstRecno);
      EXPECT_EQ(t.OrdKeyVal(), g.firstKey);
      EXPECT_EQ(t.OrdKeyNo(), 1u);
      ASSERT_TRUE(t.OrdKeyGoto(10));
      EXPECT_EQ(t.Recno(), g.tenthRecno);
      EXPECT_EQ(t.OrdKeyVal(), g.tenthKey);
      t.GoBottom();
      EXPECT_EQ(t.Recno(), g.lastRecno);
      EXPECT_EQ(t.OrdKeyVal(), g.lastKey);
      EXPECT_EQ(t.OrdKeyNo(), g.count);
      // The whole walk, keys non-decreasing by the collation, and back again.
      uint32_t n = 0;
      std::string prev;
      for (t.GoTop(); !t.Eof(); t.Skip()) {
        const std::string k = t.OrdKeyVal();
        if (n++ > 0) {
          ASSERT_LE(korvex::cp1252::collate(prev, k), 0) << "record " << t.Recno();
        }
        prev = k;
      }
      EXPECT_EQ(n, g.count);
      n = 0;
      for (t.GoBottom(); !t.Bof(); t.Skip(-1)) ++n;
      EXPECT_EQ(n, g.count);
      // A seek of the tenth key lands on a record with that key.
      EXPECT_TRUE(t.Seek(g.tenthKey));
      EXPECT_EQ(t.OrdKeyVal(), g.tenthKey);
    }
  }
  EXPECT_EQ(tags, 66u);
}

TEST_F(TDbfForeignTest, ChangesKeepEveryTagEqualToARebuild) {
  struct Work {
    const char* table;
    std::vector<const char*> fields;  // character fields that take part in keys
  };
  const std::vector<Work> work = {
      {"PORTES77.dbf", {"NALBARAN", "CODCLI", "SERIEF", "ORIGEN", "MATERIAL", "CAMION"}},
      {"LINEAS77.dbf", {"TIPO", "NLINEA", "CONDUCTOR", "CODPRO", "PAIS", "CONCEPTO"}},
      {"CLIENT77.dbf", {"CODIGO", "NOMBRE", "NIF"}},
      {"TABLAS77.dbf", {"TIPO", "NOMBRE", "CODCLI"}},
  };
  for (const Work& w : work) {
    SCOPED_TRACE(w.table);
    TDbf t;
    t.New(table(w.table));
    ASSERT_TRUE(t.Open(false, false)) << t.LastError();
    const uint32_t before = t.RecCount();
    uint32_t visible = 0;
    for (t.GoTop(); !t.Eof(); t.Skip()) ++visible;
    // Appends with accented, mixed-case text.
    for (int i = 0; i < 25; ++i) {
      ASSERT_TRUE(t.Append());
      for (size_t f = 0; f < w.fields.size(); ++f)
        t.PutText(w.fields[f], korvex::cp1252::fromUtf8("ñÇé" + std::to_string((i * 7 + static_cast<int>(f)) % 13)));
      ++visible;
    }
    t.RegUnlock();
    // Changes, deletions and recalls spread over the file, some of them on records the
    // other engine deleted.
    for (uint32_t r = 3; r <= before; r += 37) {
      t.Goto(r);
      ASSERT_TRUE(t.RegLock());
      const bool wasDeleted = t.Deleted();
      if (r % 3 == 0) {
        t.PutText(w.fields[r % w.fields.size()], "A" + std::to_string(r));
      } else if (r % 3 == 1) {
        if (!wasDeleted) {
          t.Delete();
          --visible;
        }
      } else if (wasDeleted) {
        t.Recall();
        ++visible;
      } else {
        t.PutText(w.fields[0], "");
      }
      t.RegUnlock();
    }
    // Deleting a record just appended.
    t.Goto(before + 5);
    ASSERT_TRUE(t.RegLock());
    t.Delete();
    --visible;
    t.Close();
    EXPECT_EQ(expectTagsAgreeWithRebuild(table(w.table)), visible);
  }
}

}  // namespace
