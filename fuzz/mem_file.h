// A file held in memory for the fuzz targets, which must never touch the disk. Every
// lock is granted: one process, one owner at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "engine/file.h"

namespace fuzzing {

inline constexpr uint64_t kMaxFile = 1u << 24;

class MemFile final : public korvex::engine::File {
 public:
  MemFile(std::string path, std::shared_ptr<std::string> data) : File(std::move(path)), data_(std::move(data)) {}
  korvex::Status read(uint64_t off, void* buf, size_t n, size_t* got) override {
    *got = 0;
    if (off >= data_->size()) return korvex::Status::ok();
    *got = std::min<uint64_t>(n, data_->size() - off);
    std::memcpy(buf, data_->data() + off, *got);
    return korvex::Status::ok();
  }
  korvex::Status write(uint64_t off, const void* buf, size_t n) override {
    if (off + n > kMaxFile) return korvex::Status::error("demasiado grande");
    if (data_->size() < off + n) data_->resize(off + n, '\0');
    std::memcpy(data_->data() + off, buf, n);
    return korvex::Status::ok();
  }
  korvex::Result<uint64_t> size() override { return static_cast<uint64_t>(data_->size()); }
  korvex::Status truncate(uint64_t length) override {
    if (length > kMaxFile) return korvex::Status::error("demasiado grande");
    data_->resize(length);
    return korvex::Status::ok();
  }
  korvex::Status sync() override { return korvex::Status::ok(); }
  korvex::Result<bool> tryLock(uint64_t, uint64_t, korvex::engine::LockKind) override { return true; }
  korvex::Status unlock(uint64_t, uint64_t) override { return korvex::Status::ok(); }

 private:
  std::shared_ptr<std::string> data_;
};

}  // namespace fuzzing
