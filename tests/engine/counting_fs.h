// A file system that passes everything to the real one and counts, per file name
// ending, the writes made and the bytes they carried: for tests of how much a change
// writes (a split that should not happen shows as pages written).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/file.h"

namespace enginetest {

class CountingFileSystem final : public korvex::engine::FileSystem {
 public:
  struct Count {
    int writes = 0;
    int smallWrites = 0;  // of less than an index page (counters, intents, headers)
    uint64_t bytes = 0;
    int reads = 0;
    int smallReads = 0;  // of less than an index page
  };

  CountingFileSystem() : real_(korvex::engine::platformFileSystem()) {
    korvex::engine::FileSystem::setDefault(this);
  }
  ~CountingFileSystem() override { korvex::engine::FileSystem::setDefault(nullptr); }
  CountingFileSystem(const CountingFileSystem&) = delete;
  CountingFileSystem& operator=(const CountingFileSystem&) = delete;

  // Totals of the files whose path ends so (".cdx", "T.DBF").
  Count of(const std::string& ending) const {
    Count c;
    for (const auto& [path, n] : counts_)
      if (path.size() >= ending.size() && path.compare(path.size() - ending.size(), ending.size(), ending) == 0) {
        c.writes += n.writes;
        c.smallWrites += n.smallWrites;
        c.bytes += n.bytes;
        c.reads += n.reads;
        c.smallReads += n.smallReads;
      }
    return c;
  }
  void reset() { counts_.clear(); }

  korvex::Result<std::unique_ptr<korvex::engine::File>> open(const std::string& path,
                                                             korvex::engine::OpenMode mode,
                                                             bool create) override {
    auto f = real_.open(path, mode, create);
    if (!f) return f.status();
    return std::unique_ptr<korvex::engine::File>(new CountingFile(*this, std::move(*f)));
  }
  bool exists(const std::string& path) override { return real_.exists(path); }
  korvex::Status remove(const std::string& path) override { return real_.remove(path); }
  korvex::Status rename(const std::string& from, const std::string& to) override {
    return real_.rename(from, to);
  }
  korvex::Result<std::vector<std::string>> list(const std::string& dir) override { return real_.list(dir); }

 private:
  class CountingFile final : public korvex::engine::File {
   public:
    CountingFile(CountingFileSystem& fs, std::unique_ptr<korvex::engine::File> real)
        : korvex::engine::File(real->path()), fs_(fs), real_(std::move(real)) {}
    korvex::Status read(uint64_t off, void* buf, size_t n, size_t* got) override {
      Count& c = fs_.counts_[path()];
      ++c.reads;
      if (n < 512) ++c.smallReads;
      return real_->read(off, buf, n, got);
    }
    korvex::Status write(uint64_t off, const void* buf, size_t n) override {
      Count& c = fs_.counts_[path()];
      ++c.writes;
      if (n < 512) ++c.smallWrites;
      c.bytes += n;
      return real_->write(off, buf, n);
    }
    korvex::Result<uint64_t> size() override { return real_->size(); }
    korvex::Status truncate(uint64_t length) override { return real_->truncate(length); }
    korvex::Status sync() override { return real_->sync(); }
    korvex::Result<bool> tryLock(uint64_t off, uint64_t len, korvex::engine::LockKind kind) override {
      return real_->tryLock(off, len, kind);
    }
    korvex::Status unlock(uint64_t off, uint64_t len) override { return real_->unlock(off, len); }
    korvex::Result<bool> tryShareLock(korvex::engine::LockKind kind) override {
      return real_->tryShareLock(kind);
    }

   private:
    CountingFileSystem& fs_;
    std::unique_ptr<korvex::engine::File> real_;
  };

  korvex::engine::FileSystem& real_;
  std::map<std::string, Count> counts_;
};

}  // namespace enginetest
