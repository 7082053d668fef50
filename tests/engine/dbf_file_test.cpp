// Table files: creation, the header as the format defines it, record round trips,
// the end-of-file mark, the record count repair, and the tables of another engine.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/temp_dir.h"
#include "core/codepage.h"
#include "engine/dbf_file.h"
#include "engine/lock_scheme.h"
#include "engine/memo_file.h"

namespace korvex::engine {
namespace {

namespace fs = std::filesystem;

using TempDir = enginetest::TempDir;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void spit(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

uint32_t le32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint16_t le16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

std::vector<FieldDesc> allTypes() {
  return {{"CODIGO", 'C', 6, 0, 0}, {"IMPORTE", 'N', 10, 2, 0}, {"FECHA", 'D', 0, 0, 0},
          {"PAGADO", 'L', 0, 0, 0}, {"NOTAS", 'M', 0, 0, 0},   {"RATIO", 'F', 8, 3, 0}};
}

FileSystem& realFs() { return FileSystem::get(); }

TEST(DbfFile, CreateWritesTheHeaderTheFormatDefines) {
  TempDir dir;
  const std::string path = dir.file("CLIENT01.DBF");
  ASSERT_TRUE(DbfFile::create(realFs(), path, allTypes(), {.structuralIndex = true}));
  const std::string b = slurp(path);
  const size_t headerLength = 32 + 6 * 32 + 1;
  ASSERT_EQ(b.size(), headerLength + 1);
  EXPECT_EQ(static_cast<uint8_t>(b[0]), 0xF5);  // memo field: FoxPro 2 with memo
  EXPECT_GE(static_cast<uint8_t>(b[1]), 124);   // years since 1900
  EXPECT_GE(b[2], 1);
  EXPECT_LE(b[2], 12);
  EXPECT_EQ(le32(b, 4), 0u);
  EXPECT_EQ(le16(b, 8), headerLength);
  EXPECT_EQ(le16(b, 10), 1 + 6 + 10 + 8 + 1 + 10 + 8);
  EXPECT_EQ(static_cast<uint8_t>(b[28]), 0x01);
  EXPECT_EQ(static_cast<uint8_t>(b[29]), 0x03);  // Windows-1252
  EXPECT_EQ(b.substr(32, 11), std::string("CODIGO\0\0\0\0\0", 11));
  EXPECT_EQ(b[32 + 11], 'C');
  EXPECT_EQ(static_cast<uint8_t>(b[32 + 32 + 16]), 10);  // IMPORTE width
  EXPECT_EQ(static_cast<uint8_t>(b[32 + 32 + 17]), 2);   // and decimals
  EXPECT_EQ(static_cast<uint8_t>(b[32 + 4 * 32 + 16]), 10);  // memo reference width
  EXPECT_EQ(b[headerLength - 1], 0x0D);
  EXPECT_EQ(b[headerLength], 0x1A);

  const std::string memo = slurp(dir.file("CLIENT01.FPT"));
  ASSERT_EQ(memo.size(), 512u);
  EXPECT_EQ(memo.substr(0, 4), std::string("\0\0\0\x08", 4));  // next free block: 512/64
  EXPECT_EQ(memo.substr(6, 2), std::string("\0\x40", 2));      // block size 64

  // No memo field: plain 0x03 and no memo file; lower-case extension gives a
  // lower-case memo name.
  ASSERT_TRUE(DbfFile::create(realFs(), dir.file("agenda01.dbf"), {{"HORA", 'C', 5, 0, 0}}));
  EXPECT_EQ(static_cast<uint8_t>(slurp(dir.file("agenda01.dbf"))[0]), 0x03);
  EXPECT_FALSE(fs::exists(dir.file("agenda01.fpt")));
  ASSERT_TRUE(DbfFile::create(realFs(), dir.file("notas01.dbf"), {{"N", 'M', 0, 0, 0}}));
  EXPECT_TRUE(fs::exists(dir.file("notas01.fpt")));
}

TEST(DbfFile, CreateRefusesImpossibleStructures) {
  TempDir dir;
  struct Case {
    const char* what;
    std::vector<FieldDesc> fields;
  } cases[] = {
      {"no fields", {}},
      {"empty name", {{"", 'C', 5, 0, 0}}},
      {"long name", {{"ABCDEFGHIJK", 'C', 5, 0, 0}}},
      {"name with a blank", {{"MI CAMPO", 'C', 5, 0, 0}}},
      {"repeated name", {{"A", 'C', 5, 0, 0}, {"a", 'N', 5, 0, 0}}},
      {"zero width", {{"A", 'C', 0, 0, 0}}},
      {"too wide", {{"A", 'C', 255, 0, 0}}},
      {"numeric too wide", {{"A", 'N', 21, 0, 0}}},
      {"decimals leave no room", {{"A", 'N', 3, 2, 0}}},
      {"unknown type", {{"A", 'X', 4, 0, 0}}},
  };
  for (const Case& c : cases) {
    Status s = DbfFile::create(realFs(), dir.file("T.DBF"), c.fields);
    EXPECT_FALSE(s) << c.what;
    EXPECT_FALSE(s.message().empty()) << c.what;
  }
  EXPECT_FALSE(DbfFile::create(realFs(), dir.file("T.DBF"), {{"N", 'M', 0, 0, 0}}, {.version = DbfVersion::DBase3}));
}

TEST(DbfFile, RecordsRoundTripWithDeletionFlagAndEofMark) {
  TempDir dir;
  const std::string path = dir.file("PORTES01.DBF");
  ASSERT_TRUE(DbfFile::create(realFs(), path, allTypes()));
  auto t = DbfFile::open(realFs(), path, false);
  ASSERT_TRUE(t) << t.message();
  DbfFile& table = **t;
  ASSERT_EQ(table.fields().size(), 6u);
  EXPECT_EQ(table.fields()[1].offset, 7u);
  EXPECT_EQ(table.fields()[5].decimals, 3);
  ASSERT_NE(table.memo(), nullptr);

  // Field bytes as they lie in the file, accented text included.
  const std::string rows[] = {
      std::string(" ") + "\xD1" "ANDU " + "     12.50" + "20240229" + "T" + "          " + "   1.500",
      std::string(" ") + "000002" + "   -100.00" + "        " + "F" + "          " + "        ",
      std::string(" ") + "      " + "          " + "        " + " " + "          " + "        ",
  };
  for (size_t i = 0; i < 3; ++i) {
    std::string rec = rows[i];
    ASSERT_EQ(rec.size(), table.recordLength());
    auto recno = table.append(rec.data());
    ASSERT_TRUE(recno) << recno.message();
    EXPECT_EQ(*recno, i + 1);
    EXPECT_TRUE(table.recordLocked(*recno));  // append locks what it adds
    // The end mark follows the last record after every append, and the count agrees.
    const std::string b = slurp(path);
    EXPECT_EQ(b.size(), table.headerLength() + (i + 1) * table.recordLength() + 1);
    EXPECT_EQ(b.back(), 0x1A);
    EXPECT_EQ(le32(b, 4), i + 1);
  }
  ASSERT_TRUE(table.unlockAll());

  // Delete record 2, rewrite record 1; reopen and read everything back.
  std::string rec(table.recordLength(), '\0');
  ASSERT_TRUE(table.readRecord(2, rec.data()));
  EXPECT_EQ(rec, rows[1]);
  rec[0] = '*';
  ASSERT_TRUE(table.writeRecord(2, rec.data()));
  std::string first = rows[0];
  first.replace(1, 6, "ZZZZZZ");
  ASSERT_TRUE(table.writeRecord(1, first.data()));
  EXPECT_FALSE(table.readRecord(4, rec.data()));
  EXPECT_FALSE(table.readRecord(0, rec.data()));
  EXPECT_FALSE(table.writeRecord(4, rec.data()));
  ASSERT_TRUE(table.flush());
  t->reset();

  auto again = DbfFile::open(realFs(), dir.file("portes01.dbf"), true);  // any case
  ASSERT_TRUE(again) << again.message();
  EXPECT_EQ(*(*again)->recordCount(), 3u);
  ASSERT_TRUE((*again)->readRecord(1, rec.data()));
  EXPECT_EQ(rec, first);
  ASSERT_TRUE((*again)->readRecord(2, rec.data()));
  EXPECT_EQ(rec[0], '*');
  EXPECT_EQ(rec.substr(1), rows[1].substr(1));
  ASSERT_TRUE((*again)->readRecord(3, rec.data()));
  EXPECT_EQ(rec, rows[2]);
  EXPECT_EQ((*again)->blankRecord(), rows[2]);
}

TEST(DbfFile, MemoTextsThroughTheTable) {
  TempDir dir;
  const std::string path = dir.file("NOTAS01.DBF");
  ASSERT_TRUE(DbfFile::create(realFs(), path, {{"COD", 'C', 3, 0, 0}, {"OBS", 'M', 0, 0, 0}}));
  auto t = DbfFile::open(realFs(), path, false);
  ASSERT_TRUE(t);
  std::string rec = (*t)->blankRecord();
  const std::string text = cp1252::fromUtf8("Línea uno\r\nSegunda línea: Ñandú\r\n");
  ASSERT_TRUE((*t)->setMemoText(rec.data(), 1, text));
  EXPECT_EQ(rec.substr(4, 10), "         8");  // first block after the 512-byte header
  ASSERT_TRUE((*t)->append(rec.data()));
  std::string back((*t)->recordLength(), '\0');
  ASSERT_TRUE((*t)->readRecord(1, back.data()));
  auto read = (*t)->memoText(back.data(), 1);
  ASSERT_TRUE(read) << read.message();
  EXPECT_EQ(*read, text);
  EXPECT_FALSE((*t)->memoText(back.data(), 0));  // not a memo field
  // An empty text removes the reference.
  ASSERT_TRUE((*t)->setMemoText(back.data(), 1, ""));
  EXPECT_EQ(back.substr(4, 10), "          ");
  EXPECT_EQ(*(*t)->memoText(back.data(), 1), "");
}

TEST(DbfFile, ReadOnlyOpenRefusesWritesAndLocks) {
  TempDir dir;
  const std::string path = dir.file("T.DBF");
  ASSERT_TRUE(DbfFile::create(realFs(), path, {{"A", 'C', 2, 0, 0}}));
  auto t = DbfFile::open(realFs(), path, true, true);
  ASSERT_TRUE(t);
  EXPECT_FALSE((*t)->exclusive());
  std::string rec = (*t)->blankRecord();
  EXPECT_FALSE((*t)->append(rec.data()));
  EXPECT_FALSE((*t)->lockRecord(1));
  EXPECT_FALSE((*t)->lockFile());
}

TEST(DbfFile, AppendRefusesACountAheadOfTheFile) {
  // Unrepaired damage must not send the new record far past the end of the file.
  TempDir dir;
  const std::string path = dir.file("T.DBF");
  ASSERT_TRUE(DbfFile::create(realFs(), path, {{"A", 'C', 2, 0, 0}}));
  std::string b = slurp(path);
  b[4] = 50;
  spit(path, b);
  auto t = DbfFile::open(realFs(), path, false);
  ASSERT_TRUE(t);
  std::string rec = (*t)->blankRecord();
  auto added = (*t)->append(rec.data());
  ASSERT_FALSE(added);
  EXPECT_NE(added.message().find("dañada"), std::string::npos);
  EXPECT_EQ(slurp(path), b);
  EXPECT_TRUE((*t)->lockedRecords().empty());
}

// ---- record count repair ---------------------------------------------------------

struct RepairCase {
  const char* what;
  uint32_t stored;        // count in the header
  uint32_t fullRecords;   // whole records in the file
  size_t trailing;        // extra bytes after them (0x1A mark or a partial record)
  bool changes;
  uint32_t expected;
};

TEST(DbfRepair, CountFollowsTheWholeRecordsInTheFile) {
  const RepairCase cases[] = {
      {"header behind by one", 100, 101, 1, true, 101},
      {"header right", 101, 101, 1, false, 101},
      {"no end mark", 100, 101, 0, true, 101},
      {"partial trailing record not counted", 100, 100, 7, false, 100},
      {"partial record after a crash", 99, 100, 5, true, 100},
      {"header ahead of the file", 120, 101, 1, true, 101},
      {"empty table", 3, 0, 1, true, 0},
  };
  for (const RepairCase& c : cases) {
    TempDir dir;
    const std::string path = dir.file("GASTOS01.DBF");
    ASSERT_TRUE(DbfFile::create(realFs(), path, {{"N", 'C', 9, 0, 0}}));
    std::string b = slurp(path);
    b.pop_back();  // the end mark
    for (uint32_t i = 0; i < c.fullRecords; ++i) {
      char rec[16];
      snprintf(rec, sizeof rec, " %09u", i + 1);
      b.append(rec, 10);
    }
    b.append(std::string(c.trailing, c.trailing == 1 ? '\x1A' : 'x'));
    for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<char>(c.stored >> (8 * i));
    spit(path, b);

    auto changed = DbfFile::repairRecordCount(realFs(), path);
    ASSERT_TRUE(changed) << c.what;
    EXPECT_EQ(*changed, c.changes) << c.what;
    auto t = DbfFile::open(realFs(), path, false);
    ASSERT_TRUE(t) << c.what;
    EXPECT_EQ(*(*t)->recordCount(), c.expected) << c.what;
    if (c.expected > 0) {
      char rec[10];
      ASSERT_TRUE((*t)->readRecord(c.expected, rec));
      char want[16];
      snprintf(want, sizeof want, " %09u", c.expected);
      EXPECT_EQ(std::string(rec, 10), std::string(want, 10)) << c.what;
    }
  }
}

TEST(DbfRepair, NothingIsDoneWhileTheTableIsOpen) {
  TempDir dir;
  const std::string path = dir.file("T.DBF");
  ASSERT_TRUE(DbfFile::create(realFs(), path, {{"A", 'C', 4, 0, 0}}));
  std::string b = slurp(path);
  b.pop_back();
  b += " aaaa bbbb\x1A";  // two records, header says 0
  spit(path, b);
  for (bool exclusive : {false, true}) {
    auto other = DbfFile::open(realFs(), path, exclusive);
    ASSERT_TRUE(other);
    auto changed = DbfFile::repairRecordCount(realFs(), path);
    ASSERT_TRUE(changed);
    EXPECT_FALSE(*changed);
    EXPECT_EQ(le32(slurp(path), 4), 0u);
  }
  EXPECT_TRUE(*DbfFile::repairRecordCount(realFs(), path));
  EXPECT_EQ(le32(slurp(path), 4), 2u);
  // Missing file or garbage: nothing to repair; the open reports the problem.
  EXPECT_FALSE(*DbfFile::repairRecordCount(realFs(), dir.file("NOPE.DBF")));
}

// ---- tables written by another engine ------------------------------------------

struct ManifestTable {
  uint32_t records = 0;
  uint32_t visible = 0;
};

std::map<std::string, ManifestTable> readManifest(const fs::path& dir) {
  std::map<std::string, ManifestTable> out;
  std::ifstream in(dir / "manifest.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kw, name, r, v;
    ManifestTable m;
    if (words >> kw >> name >> r >> m.records >> v >> m.visible && kw == "TABLE") out[name] = m;
  }
  return out;
}

fs::path copyOfForeign77(const TempDir& dir) {
  const fs::path from = fs::path(KORVEX_FIXTURES_DIR) / "foreign-77";
  const fs::path to = dir.path() / "foreign-77";
  fs::copy(from, to);
  for (const auto& e : fs::directory_iterator(to))
    fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
  return to;
}

TEST(DbfForeign, EveryTableAgreesWithTheManifest) {
  KORVEX_REQUIRE_FIXTURE("foreign-77");
  TempDir dir;
  const fs::path copy = copyOfForeign77(dir);
  const auto manifest = readManifest(copy);
  ASSERT_EQ(manifest.size(), 18u);
  int seen = 0;
  for (const auto& e : fs::directory_iterator(copy)) {
    if (e.path().extension() != ".dbf") continue;
    const std::string name = e.path().stem().string();
    SCOPED_TRACE(name);
    ASSERT_TRUE(manifest.count(name));
    auto repaired = DbfFile::repairRecordCount(realFs(), e.path().string());
    ASSERT_TRUE(repaired);
    EXPECT_FALSE(*repaired);  // a healthy file is left alone
    auto t = DbfFile::open(realFs(), e.path().string(), false);
    ASSERT_TRUE(t) << t.message();
    EXPECT_EQ((*t)->codePageMark(), 0);
    auto count = (*t)->recordCount();
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, manifest.at(name).records);
    std::string rec((*t)->recordLength(), '\0');
    uint32_t visible = 0;
    for (uint32_t r = 1; r <= *count; ++r) {
      ASSERT_TRUE((*t)->readRecord(r, rec.data()));
      ASSERT_TRUE(rec[0] == ' ' || rec[0] == '*');
      if (rec[0] != '*') ++visible;
      EXPECT_EQ(rec[0] == '*', r % 17 == 5);
    }
    EXPECT_EQ(visible, manifest.at(name).visible);
    bool hasMemo = false;
    for (const FieldDesc& f : (*t)->fields()) hasMemo = hasMemo || f.type == 'M';
    EXPECT_EQ((*t)->memo() != nullptr, hasMemo);
    ++seen;
  }
  EXPECT_EQ(seen, 18);
}

TEST(DbfForeign, ClientMemosReadAsMultiLineText) {
  KORVEX_REQUIRE_FIXTURE("foreign-77");
  TempDir dir;
  const fs::path copy = copyOfForeign77(dir);
  const std::string fptBefore = slurp((copy / "CLIENT77.fpt").string());
  auto t = DbfFile::open(realFs(), (copy / "client77.DBF").string(), false);
  ASSERT_TRUE(t) << t.message();
  DbfFile& table = **t;
  const int observa = findField(table.fields(), "OBSERVA");
  const int nombre = findField(table.fields(), "NOMBRE");
  ASSERT_GE(observa, 0);
  ASSERT_GE(nombre, 0);
  EXPECT_EQ(table.memo()->blockSize(), 64u);

  std::string rec(table.recordLength(), '\0');
  ASSERT_TRUE(table.readRecord(3, rec.data()));
  const std::string line3 = cp1252::fromUtf8("Nota ÉCIJA TRANSPORTES línea 3\r\n");
  EXPECT_EQ(*table.memoText(rec.data(), observa), line3 + line3 + line3 + line3);

  // Every memo is its client's name and number repeated line by line.
  int withText = 0;
  for (uint32_t r = 1; r <= 300; ++r) {
    ASSERT_TRUE(table.readRecord(r, rec.data()));
    auto text = table.memoText(rec.data(), observa);
    ASSERT_TRUE(text) << r << ": " << text.message();
    if (text->empty()) continue;
    ++withText;
    std::string name(rec.data() + table.fields()[nombre].offset, table.fields()[nombre].width);
    name = name.substr(0, name.find_last_not_of(' ') + 1);
    name = name.substr(0, name.find_last_of(' '));  // drop the number
    const std::string line = "Nota " + name + cp1252::fromUtf8(" línea ") + std::to_string(r) + "\r\n";
    ASSERT_EQ(text->size() % line.size(), 0u) << r;
    for (size_t at = 0; at < text->size(); at += line.size()) ASSERT_EQ(text->substr(at, line.size()), line) << r;
  }
  EXPECT_EQ(withText, 225);

  // Rewriting a memo keeps the other engine's signature in the reserved header bytes.
  ASSERT_TRUE(table.readRecord(1, rec.data()));
  ASSERT_TRUE(table.setMemoText(rec.data(), observa, std::string(500, 'x')));
  ASSERT_TRUE(table.writeRecord(1, rec.data()));
  const std::string fptAfter = slurp((copy / "CLIENT77.fpt").string());
  EXPECT_EQ(fptAfter.substr(4, 508), fptBefore.substr(4, 508));
  EXPECT_NE(fptAfter.substr(0, 4), fptBefore.substr(0, 4));
  EXPECT_EQ(*table.memoText(rec.data(), observa), std::string(500, 'x'));
}

}  // namespace
}  // namespace korvex::engine
