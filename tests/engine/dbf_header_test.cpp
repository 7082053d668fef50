// Header parsing against damaged bytes, and the other table versions we read:
// Visual FoxPro (offsets, hidden fields, binary memo references) and dBASE III.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "engine/temp_dir.h"
#include "engine/dbf_file.h"
#include "engine/dbf_header.h"
#include "engine/field_codec.h"
#include "engine/memo_file.h"

namespace korvex::engine {
namespace {

namespace fs = std::filesystem;

// A valid FoxPro 2 header with two fields: A C(3), B N(5,1); 2 records.
std::string goodTable() {
  DbfHeader h;
  h.version = 0x03;
  h.fields = {{"A", 'C', 3, 0, 1}, {"B", 'N', 5, 1, 4}};
  h.recordLength = 9;
  h.recordCount = 2;
  h.headerLength = 32 + 64 + 1;
  const unsigned char date[3] = {124, 1, 2};
  return buildDbfHeader(h, date) + " abc 12.5*xyz -1.0\x1A";
}

void setLe16(std::string& b, size_t at, uint16_t v) {
  b[at] = static_cast<char>(v);
  b[at + 1] = static_cast<char>(v >> 8);
}

TEST(DbfHeader, DamagedHeadersAreRefused) {
  const std::string good = goodTable();
  ASSERT_TRUE(parseDbfHeader(good, "T.DBF"));
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases;
  auto variant = [&](const char* what, auto change) {
    std::string b = good;
    change(b);
    cases.push_back({what, b});
  };
  cases.push_back({"empty", ""});
  cases.push_back({"shorter than the fixed header", good.substr(0, 31)});
  cases.push_back({"shorter than its header length", good.substr(0, 60)});
  variant("unknown version", [](std::string& b) { b[0] = 0x42; });
  variant("header length below 32", [](std::string& b) { setLe16(b, 8, 20); });
  variant("header length without a field", [](std::string& b) { setLe16(b, 8, 33); });
  variant("header length past the file", [](std::string& b) { setLe16(b, 8, 4000); });
  variant("record length zero", [](std::string& b) { setLe16(b, 10, 0); });
  variant("fields wider than the record", [](std::string& b) { setLe16(b, 10, 5); });
  variant("field of width zero", [](std::string& b) { b[32 + 16] = 0; });
  variant("unknown field type", [](std::string& b) { b[32 + 11] = 'Z'; });
  variant("field without a name", [](std::string& b) { b[32] = 0; });
  variant("no fields", [](std::string& b) { b[32] = 0x0D; });
  variant("memo reference of odd width", [](std::string& b) {
    b[32 + 11] = 'M';
    b[32 + 16] = 3;
  });
  variant("VFP field offset past the record", [](std::string& b) {
    b[0] = 0x30;
    setLe16(b, 8, static_cast<uint16_t>(b.size()));  // room for the descriptors, no backlink
    b[32 + 32 + 12] = 7;                               // B at 7, width 5, record 9
  });
  variant("VFP field offset zero", [](std::string& b) {
    b[0] = 0x30;
    setLe16(b, 8, static_cast<uint16_t>(b.size()));
    b[32 + 12] = 0;
  });
  for (const Case& c : cases) {
    auto h = parseDbfHeader(c.bytes, "T.DBF");
    EXPECT_FALSE(h) << c.what;
    if (!h) {
      EXPECT_NE(h.message().find("T.DBF"), std::string::npos) << c.what;
    }
  }
}

using TempDir = enginetest::TempDir;

void spit(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

TEST(DbfHeader, VisualFoxProTablesHonourOffsetsAndHideSystemFields) {
  TempDir dir;
  // Fields laid out in the record out of descriptor order, an integer field and a
  // hidden _NullFlags field, as Visual FoxPro writes them.
  DbfHeader h;
  h.version = 0x30;
  h.fields = {{"NOMBRE", 'C', 4, 0, 5}, {"NUM", 'I', 4, 0, 1}, {"_NullFlags", '0', 1, 0, 9}};
  h.recordLength = 10;
  h.recordCount = 1;
  h.headerLength = static_cast<uint16_t>(32 + 3 * 32 + 1 + 263);
  const unsigned char date[3] = {124, 1, 2};
  std::string b = buildDbfHeader(h, date);
  b[32 + 2 * 32 + 18] = 0x05;  // system + nullable flags
  b += std::string(" ") + std::string("\x2A\0\0\0", 4) + "Ana " + std::string(1, '\0') + "\x1A";
  const std::string path = dir.file("VFP.DBF");
  spit(path, b);

  auto t = DbfFile::open(FileSystem::get(), path, false);
  ASSERT_TRUE(t) << t.message();
  ASSERT_EQ((*t)->fields().size(), 2u);
  EXPECT_TRUE((*t)->isVisualFoxPro());
  std::string rec((*t)->recordLength(), '\0');
  ASSERT_TRUE((*t)->readRecord(1, rec.data()));
  EXPECT_EQ(readField(**t, rec.data(), 0)->asText(), "Ana ");
  EXPECT_EQ(readField(**t, rec.data(), 1)->asNumber(), Decimal(42));
  // Integer fields are read only here.
  EXPECT_FALSE((*t)->writeRecord(1, rec.data()));
  const std::string blank = (*t)->blankRecord();
  EXPECT_EQ(blank, std::string(" ") + std::string(4, '\0') + "    " + std::string(1, '\0'));
}

TEST(DbfHeader, VisualFoxProTablesWeCreateKeepBinaryMemoReferences) {
  TempDir dir;
  const std::string path = dir.file("V.DBF");
  ASSERT_TRUE(DbfFile::create(FileSystem::get(), path, {{"A", 'C', 2, 0, 0}, {"OBS", 'M', 0, 0, 0}},
                              {.version = DbfVersion::VisualFoxPro}));
  auto t = DbfFile::open(FileSystem::get(), path, false);
  ASSERT_TRUE(t) << t.message();
  EXPECT_EQ((*t)->headerLength(), 32 + 64 + 1 + 263);
  EXPECT_EQ((*t)->fields()[1].width, 4);
  std::string rec = (*t)->blankRecord();
  EXPECT_EQ(rec.substr(3, 4), std::string(4, '\0'));
  ASSERT_TRUE(writeField(**t, rec.data(), 1, Value::text("memo binario")));
  EXPECT_EQ(rec.substr(3, 4), std::string("\x08\0\0\0", 4));
  ASSERT_TRUE((*t)->append(rec.data()));
  std::string back((*t)->recordLength(), '\0');
  ASSERT_TRUE((*t)->readRecord(1, back.data()));
  EXPECT_EQ(readField(**t, back.data(), 1)->asText(), "memo binario");
}

TEST(DbfHeader, DbaseThreeTablesWithMemosAreReadOnly) {
  TempDir dir;
  DbfHeader h;
  h.version = 0x83;
  h.fields = {{"COD", 'C', 2, 0, 1}, {"NOTA", 'M', 10, 0, 3}};
  h.recordLength = 13;
  h.recordCount = 1;
  h.headerLength = 32 + 64 + 1;
  const unsigned char date[3] = {99, 12, 31};
  spit(dir.file("OLD.DBF"), buildDbfHeader(h, date) + " AB         1\x1A");
  std::string dbt(512, '\0');
  dbt[0] = 2;
  std::string block = "Texto antiguo\x1A\x1A";
  block.resize(512, '\0');
  spit(dir.file("OLD.DBT"), dbt + block);

  auto t = DbfFile::open(FileSystem::get(), dir.file("OLD.DBF"), false);
  ASSERT_TRUE(t) << t.message();
  ASSERT_NE((*t)->memo(), nullptr);
  EXPECT_EQ((*t)->memo()->kind(), MemoFile::Kind::Dbt);
  std::string rec((*t)->recordLength(), '\0');
  ASSERT_TRUE((*t)->readRecord(1, rec.data()));
  EXPECT_EQ(readField(**t, rec.data(), 1)->asText(), "Texto antiguo");
  EXPECT_FALSE((*t)->writeRecord(1, rec.data()));

  // Without its memo file the table does not open.
  fs::remove(dir.file("OLD.DBT"));
  auto missing = DbfFile::open(FileSystem::get(), dir.file("OLD.DBF"), false);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.message().find("memos"), std::string::npos);
}

}  // namespace
}  // namespace korvex::engine
