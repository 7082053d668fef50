// libFuzzer target for memo files. The first byte picks the format (even: FPT, odd:
// DBT), the next 32 bytes are eight block numbers to read, the rest is the memo file.
// Reads must give text or an error, never a crash or a read past the end; a text
// written to an FPT (in place over a read block or in new blocks) must read back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "engine/file.h"
#include "mem_file.h"
#include "engine/memo_file.h"

namespace {

using namespace korvex;
using namespace korvex::engine;

using fuzzing::MemFile;

class OneFileFs final : public FileSystem {
 public:
  explicit OneFileFs(std::string bytes) : data_(std::make_shared<std::string>(std::move(bytes))) {}
  Result<std::unique_ptr<File>> open(const std::string& path, OpenMode, bool) override {
    return std::unique_ptr<File>(new MemFile(path, data_));
  }
  bool exists(const std::string&) override { return true; }
  Status remove(const std::string&) override { return Status::ok(); }
  Status rename(const std::string&, const std::string&) override { return Status::error("no"); }
  Result<std::vector<std::string>> list(const std::string&) override { return std::vector<std::string>{"M.FPT"}; }

 private:
  std::shared_ptr<std::string> data_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 33) return 0;
  const bool dbt = data[0] & 1;
  uint32_t blocks[8];
  for (int i = 0; i < 8; ++i)
    blocks[i] = static_cast<uint32_t>(data[1 + 4 * i]) << 24 | static_cast<uint32_t>(data[2 + 4 * i]) << 16 |
                static_cast<uint32_t>(data[3 + 4 * i]) << 8 | data[4 + 4 * i];
  OneFileFs fs(std::string(reinterpret_cast<const char*>(data) + 33, size - 33));
  auto memo = MemoFile::open(fs, "M.FPT", false, false, dbt ? MemoFile::Kind::Dbt : MemoFile::Kind::Fpt);
  if (!memo) return 0;
  for (uint32_t b : blocks) (void)(*memo)->read(b);
  if (dbt) return 0;
  // Over the first block (in place or moved) and in new blocks.
  const std::string texts[] = {"x", std::string(blocks[1] % 700, 'y')};
  for (const std::string& text : texts) {
    auto at = (*memo)->write(blocks[0], text);
    if (!at) continue;
    auto back = (*memo)->read(*at);
    if (!back || *back != text) abort();
  }
  return 0;
}
