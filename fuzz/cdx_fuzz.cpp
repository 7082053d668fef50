// libFuzzer target: any bytes as a .CDX file. Opening, walking, seeking, counting,
// checking and changing a damaged index must end in an error, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/cdx.h"
#include "engine/file.h"

namespace {

using korvex::Result;
using korvex::Status;
using namespace korvex::engine;

// Files in memory: the fuzzer must not touch the disk. Locks are always granted.
class MemFile final : public File {
 public:
  MemFile(std::string path, std::vector<uint8_t>* data) : File(std::move(path)), data_(data) {}
  Status read(uint64_t off, void* buf, size_t n, size_t* got) override {
    *got = off >= data_->size() ? 0 : std::min<uint64_t>(n, data_->size() - off);
    if (*got) std::memcpy(buf, data_->data() + off, *got);
    return Status::ok();
  }
  Status write(uint64_t off, const void* buf, size_t n) override {
    if (off + n > (64u << 20)) return Status::error("demasiado grande");
    if (data_->size() < off + n) data_->resize(off + n);
    std::memcpy(data_->data() + off, buf, n);
    return Status::ok();
  }
  Result<uint64_t> size() override { return static_cast<uint64_t>(data_->size()); }
  Status truncate(uint64_t length) override {
    data_->resize(length);
    return Status::ok();
  }
  Status sync() override { return Status::ok(); }
  Result<bool> tryLock(uint64_t, uint64_t, LockKind) override { return true; }
  Status unlock(uint64_t, uint64_t) override { return Status::ok(); }

 private:
  std::vector<uint8_t>* data_;
};

class MemFileSystem final : public FileSystem {
 public:
  Result<std::unique_ptr<File>> open(const std::string& path, OpenMode, bool create) override {
    auto it = files_.find(path);
    if (it == files_.end()) {
      if (!create) return Status::error("no existe");
      it = files_.emplace(path, std::vector<uint8_t>()).first;
    }
    return std::unique_ptr<File>(new MemFile(path, &it->second));
  }
  bool exists(const std::string& path) override { return files_.count(path) != 0; }
  Status remove(const std::string& path) override {
    files_.erase(path);
    return Status::ok();
  }
  Status rename(const std::string& from, const std::string& to) override {
    files_[to] = files_[from];
    files_.erase(from);
    return Status::ok();
  }
  Result<std::vector<std::string>> list(const std::string&) override {
    std::vector<std::string> names;
    for (auto& [k, v] : files_) names.push_back(k);
    return names;
  }
  std::map<std::string, std::vector<uint8_t>> files_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemFileSystem fs;
  fs.files_["f.cdx"].assign(data, data + size);
  auto opened = CdxFile::open(fs, "f.cdx", true);
  if (!opened) return 0;
  CdxFile& f = **opened;
  for (int t = 0; t < f.tagCount() && t < 64; ++t) {
    (void)f.verifyTag(t);
    CdxCursor c(f, t);
    // A walk visits each entry once at most: entries rise strictly or the walk fails.
    uint32_t steps = 0;
    for (bool ok = c.first(); ok && steps < 1000000; ok = c.next()) ++steps;
    for (bool ok = c.last(); ok && steps < 2000000; ok = c.prev()) ++steps;
    (void)c.keyCount();
    (void)c.seek("A", true);
    (void)c.keyNo();
    (void)c.gotoKeyNo(3);
    c.setScope(std::string("0"), std::string("Z"));
    (void)c.keyCount();
    (void)c.last();
    const uint16_t kl = f.tagInfo(t).keyLength;
    (void)f.insertKey(t, std::string(kl, 'M'), 12345);
    (void)f.deleteKey(t, std::string(kl, 'M'), 12345);
  }
  (void)f.createTag({"NUEVA", "X", "", 4}, {{"ABCD", 1}, {"ABCE", 2}});
  (void)f.deleteTag("NUEVA");
  return 0;
}
