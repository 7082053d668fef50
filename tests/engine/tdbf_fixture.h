// Shared by the TDbf tests: a temporary folder, small tables built from hand-made field
// lists, a scripted Ui wired to GoogleTest, and the pause hook that counts instead of
// sleeping.
#pragma once

#include "engine/temp_dir.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/scripted_ui.h"
#include "engine/tdbf.h"

namespace tdbftest {

using korvex::engine::FieldDesc;
using korvex::engine::TDbf;

using TempDir = enginetest::TempDir;

inline FieldDesc C(const char* name, uint16_t width) { return FieldDesc{name, 'C', width, 0, 0}; }
inline FieldDesc N(const char* name, uint16_t width, uint8_t dec) { return FieldDesc{name, 'N', width, dec, 0}; }
inline FieldDesc D(const char* name) { return FieldDesc{name, 'D', 8, 0, 0}; }
inline FieldDesc L(const char* name) { return FieldDesc{name, 'L', 1, 0, 0}; }
inline FieldDesc M(const char* name) { return FieldDesc{name, 'M', 10, 0, 0}; }

// The shape of LINEAS that its NUMERO tag reads, plus a driver field.
inline std::vector<FieldDesc> lineasFields() {
  return {C("TIPO", 2), C("NUMERO", 6), C("PERIODO", 2), C("NLINEA", 6), C("CONDUCTOR", 6), N("IMPORTE", 13, 2)};
}

// Counts the pauses between lock attempts and runs `onPause` (if any) at each one.
struct PauseCounter {
  int pauses = 0;
  std::function<void(int)> onPause;
  PauseCounter() {
    TDbf::SetSleepHook([this](int ms) {
      EXPECT_EQ(ms, 250);
      ++pauses;
      if (onPause) onPause(pauses);
    });
  }
  ~PauseCounter() { TDbf::SetSleepHook(nullptr); }
};

// A ScriptedUi installed for the scope; failures become test failures.
struct ScopedUi {
  korvex::ScriptedUi ui;
  ScopedUi() {
    ui.setFailureHandler([](const std::string& f) { ADD_FAILURE() << f; });
    korvex::setUi(&ui);
  }
  ~ScopedUi() {
    ui.verify();
    korvex::setUi(nullptr);
  }
};

// Creates `name` with the fields, opens it exclusively, builds the tags (name, key),
// and appends rows given as field-name/value text pairs per row.
inline void buildTable(const std::string& path, const std::vector<FieldDesc>& fields,
                       const std::vector<std::pair<std::string, std::string>>& tags,
                       const std::vector<std::vector<std::pair<std::string, std::string>>>& rows) {
  ASSERT_TRUE(TDbf::Create(path, fields).isOk());
  TDbf t;
  t.New(path, "BUILD");
  ASSERT_TRUE(t.Open(true, false)) << t.LastError();
  for (const auto& [name, key] : tags) ASSERT_TRUE(t.CreateTag(name, key).isOk()) << name;
  for (const auto& row : rows) {
    ASSERT_TRUE(t.Append());
    for (const auto& [f, v] : row) t.PutText(f, v);
  }
  t.Close();
}

}  // namespace tdbftest

#include <algorithm>
#include <memory>

#include "core/codepage.h"
#include "engine/cdx.h"
#include "engine/dbf_file.h"
#include "engine/expr.h"

namespace tdbftest {

// A record buffer seen through RecordSource, to compile key expressions without a TDbf.
class BufferSource : public korvex::engine::RecordSource {
 public:
  explicit BufferSource(const korvex::engine::DbfFile& f) : fields_(f.fields()), buf_(f.recordLength(), ' ') {}
  const std::vector<FieldDesc>& fieldDescs() const override { return fields_; }
  const char* recordData() const override { return buf_.data(); }
  uint32_t recordLength() const override { return static_cast<uint32_t>(buf_.size()); }
  std::string memoText(int) const override { return {}; }
  std::string& buffer() { return buf_; }

 private:
  std::vector<FieldDesc> fields_;
  std::string buf_;
};

using Entries = std::vector<std::pair<std::string, uint32_t>>;

// Every tag of the table's compound index, read entry by entry from the file, must
// equal the keys built afresh from the records (FOR "!DELETED()": deleted records have
// none), in the same order. Opens the files shared: the table must not be open
// exclusively. Returns the number of visible records.
inline uint32_t expectTagsAgreeWithRebuild(const std::string& dbfPath) {
  using namespace korvex::engine;
  auto& fs = FileSystem::get();
  auto dbf = DbfFile::open(fs, dbfPath, false);
  EXPECT_TRUE(dbf) << dbf.message();
  if (!dbf) return 0;
  const std::string cdxPath = findFileAnyCase(fs, dbfPath.substr(0, dbfPath.size() - 4) + ".CDX");
  auto cdx = CdxFile::open(fs, cdxPath, false);
  EXPECT_TRUE(cdx) << cdx.message();
  if (!cdx) return 0;
  CdxFile::ReadGuard guard(**cdx);
  BufferSource src(**dbf);
  const uint32_t count = *(*dbf)->recordCount();
  std::vector<std::string> records(count);
  uint32_t visible = 0;
  for (uint32_t r = 1; r <= count; ++r) {
    EXPECT_TRUE((*dbf)->readRecord(r, src.buffer().data()));
    records[r - 1] = src.buffer();
    if (src.buffer()[0] != '*') ++visible;
  }
  for (int t = 0; t < (*cdx)->tagCount(); ++t) {
    const CdxTagInfo info = (*cdx)->tagInfo(t);
    SCOPED_TRACE("tag " + info.name);
    auto key = Expression::compile(info.keyExpr, src);
    EXPECT_TRUE(key) << key.message();
    if (!key) continue;
    Entries fresh;
    std::string k;
    for (uint32_t r = 1; r <= count; ++r) {
      if (records[r - 1][0] == '*') continue;
      key->evalText(records[r - 1].data(), k);
      fresh.emplace_back(k, r);
    }
    std::stable_sort(fresh.begin(), fresh.end(), [](const auto& a, const auto& b) {
      const int c = korvex::cp1252::collate(a.first, b.first);
      return c != 0 ? c < 0 : a.second < b.second;
    });
    Entries stored;
    CdxCursor c(**cdx, t);
    for (bool ok = c.first(); ok && !c.eof(); ok = c.next()) stored.emplace_back(std::string(c.key()), c.recno());
    EXPECT_TRUE(c.status()) << c.status().message();
    EXPECT_EQ(stored.size(), fresh.size());
    EXPECT_EQ(c.keyCount(), visible);
    EXPECT_TRUE(stored == fresh) << "stored and rebuilt orders differ";
    EXPECT_TRUE((*cdx)->verifyTag(t)) << (*cdx)->verifyTag(t).message();
  }
  return visible;
}

}  // namespace tdbftest
