// libFuzzer target for table files. The input is the bytes of a table file, then
// optionally the marker "\0FPT\0" and the bytes of its memo file. Repairing the count,
// opening, reading every field of the first records (memos included) and appending
// must give values or errors, never a crash, a hang or a read out of bounds; what we
// append must read back as written.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/dbf_file.h"
#include "engine/field_codec.h"
#include "engine/file.h"
#include "mem_file.h"
#include "engine/memo_file.h"

namespace {

using namespace korvex;
using namespace korvex::engine;

using fuzzing::MemFile;

class MemFs final : public FileSystem {
 public:
  std::map<std::string, std::shared_ptr<std::string>> files;
  Result<std::unique_ptr<File>> open(const std::string& path, OpenMode, bool create) override {
    auto it = files.find(path);
    if (it == files.end()) {
      if (!create) return Status::error("no existe");
      it = files.emplace(path, std::make_shared<std::string>()).first;
    }
    return std::unique_ptr<File>(new MemFile(path, it->second));
  }
  bool exists(const std::string& path) override { return files.count(path) != 0; }
  Status remove(const std::string& path) override {
    files.erase(path);
    return Status::ok();
  }
  Status rename(const std::string&, const std::string&) override { return Status::error("no"); }
  Result<std::vector<std::string>> list(const std::string&) override {
    std::vector<std::string> names;
    for (const auto& [name, data] : files) names.push_back(name);
    return names;
  }
};

void exercise(MemFs& fs) {
  (void)DbfFile::repairRecordCount(fs, "T.DBF");
  auto opened = DbfFile::open(fs, "T.DBF", false);
  if (!opened) return;
  DbfFile& t = **opened;
  auto count = t.recordCount();
  if (!count) return;
  std::string rec(t.recordLength(), '\0');
  const uint32_t n = *count < 64 ? *count : 64;
  for (uint32_t r = 1; r <= n; ++r) {
    if (!t.readRecord(r, rec.data())) continue;
    for (size_t f = 0; f < t.fields().size(); ++f) (void)readField(t, rec.data(), static_cast<int>(f));
  }
  // Append a record with a memo where the table has one; it must read back.
  std::string blank = t.blankRecord();
  for (size_t f = 0; f < t.fields().size(); ++f)
    if (t.fields()[f].type == 'M') (void)writeField(t, blank.data(), static_cast<int>(f), Value::text("memo"));
  auto recno = t.append(blank.data());
  if (!recno) return;
  if (!t.readRecord(*recno, rec.data()) || rec != blank) abort();
  for (size_t f = 0; f < t.fields().size(); ++f) {
    if (t.fields()[f].type != 'M') continue;
    auto v = readField(t, rec.data(), static_cast<int>(f));
    if (v && v->asText() != "memo") abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const std::string_view kMarker("\0FPT\0", 5);
  const size_t cut = input.find(kMarker);
  MemFs fs;
  fs.files["T.DBF"] = std::make_shared<std::string>(input.substr(0, cut));
  if (cut != std::string_view::npos) fs.files["T.FPT"] = std::make_shared<std::string>(input.substr(cut + kMarker.size()));
  exercise(fs);
  return 0;
}
