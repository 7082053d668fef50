// A file system that fails on purpose, for the company operations' tests: it passes
// everything to the real one except the operations a test arms, which get an error as a
// full disk or a refused permission would give it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/file.h"

namespace korvex::data::testutil {

// Wraps the platform file system and forwards every call to it unless an armed Fault matches.
// Construction makes this object the default file system and destruction sets the default to
// nullptr, so it must outlive any code under test that reaches files through the default. Copying
// is deleted because the default points at this one object.
class FaultyFileSystem final : public engine::FileSystem {
 public:
  enum class Op { Create, Write, Remove, Rename, Sync };
  // A fault matches when its op is the one attempted and the attempted path ends with its path, so
  // "PORTES31.CDX" catches "/tmp/x/PORTES31.CDX" wherever the test directory lies.
  struct Fault {
    Op op;
    std::string path;        // matches a path ending so (either end of a rename)
    // Compared against off + n of the write: with fromByte 4096, 100 bytes at offset 4000 reach
    // 4100 and are refused, while 96 bytes at 4000 reach exactly 4096 and go through.
    uint64_t fromByte = 0;   // Write: only writes reaching past this offset
  };

  FaultyFileSystem() : real_(engine::platformFileSystem()) { engine::FileSystem::setDefault(this); }
  ~FaultyFileSystem() override { engine::FileSystem::setDefault(nullptr); }
  FaultyFileSystem(const FaultyFileSystem&) = delete;
  FaultyFileSystem& operator=(const FaultyFileSystem&) = delete;

  // Faults accumulate until disarm; a duplicate changes nothing, since hits stops at the first
  // match.
  void arm(Fault f) { faults_.push_back(std::move(f)); }
  void disarm() { faults_.clear(); }
  // How many operations were refused since the faults were armed.
  int refused() const { return refused_; }

  Result<std::unique_ptr<engine::File>> open(const std::string& path, engine::OpenMode mode,
                                             bool create) override {
    // Create is refused only when creation is asked for and the file does not exist yet; reopening
    // an existing file with create set goes through.
    if (create && !real_.exists(path) && hits(Op::Create, path)) return refuse("No se puede crear", path);
    auto f = real_.open(path, mode, create);
    // A failure of the real open is passed on with its own status, not counted as refused.
    if (!f) return f.status();
    // Every opened file is wrapped, so writes and syncs on it can still be refused after the open;
    // the wrapper keeps a reference to this file system and must not outlive it.
    return std::unique_ptr<engine::File>(new FaultyFile(*this, std::move(*f)));
  }
  bool exists(const std::string& path) override { return real_.exists(path); }
  Status remove(const std::string& path) override {
    if (hits(Op::Remove, path)) return refuse("No se puede borrar", path);
    return real_.remove(path);
  }
  Status rename(const std::string& from, const std::string& to) override {
    // Either end of the rename can trigger the fault, but the message always names the source
    // path.
    if (hits(Op::Rename, from) || hits(Op::Rename, to)) return refuse("No se puede renombrar", from);
    return real_.rename(from, to);
  }
  Result<std::vector<std::string>> list(const std::string& dir) override { return real_.list(dir); }

 private:
  // Only Write and Sync are checked here; reads, size, truncation and locks always reach the real
  // file. path() is the real file's path, taken when it was opened.
  class FaultyFile final : public engine::File {
   public:
    FaultyFile(FaultyFileSystem& fs, std::unique_ptr<engine::File> real)
        : engine::File(real->path()), fs_(fs), real_(std::move(real)) {}
    Status read(uint64_t off, void* buf, size_t n, size_t* got) override { return real_->read(off, buf, n, got); }
    Status write(uint64_t off, const void* buf, size_t n) override {
      // The reach passed is off + n, the first byte past the write, which is what Fault::fromByte
      // is compared against.
      if (fs_.hits(Op::Write, path(), off + n)) return fs_.refuse("No se puede escribir", path());
      return real_->write(off, buf, n);
    }
    Result<uint64_t> size() override { return real_->size(); }
    Status truncate(uint64_t length) override { return real_->truncate(length); }
    Status sync() override {
      if (fs_.hits(Op::Sync, path())) return fs_.refuse("No se puede cerrar", path());
      return real_->sync();
    }
    Result<bool> tryLock(uint64_t off, uint64_t len, engine::LockKind kind) override {
      return real_->tryLock(off, len, kind);
    }
    Status unlock(uint64_t off, uint64_t len) override { return real_->unlock(off, len); }

   private:
    FaultyFileSystem& fs_;
    std::unique_ptr<engine::File> real_;
  };

  static bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
  }
  // Linear scan over the armed faults; reach only matters for Write and is ignored for every other
  // op.
  bool hits(Op op, const std::string& path, uint64_t reach = 0) const {
    for (const Fault& f : faults_)
      if (f.op == op && endsWith(path, f.path) && (op != Op::Write || reach > f.fromByte)) return true;
    return false;
  }
  // Counts the refusal and builds the error every refused operation returns, quoting the path.
  Status refuse(const char* what, const std::string& path) {
    ++refused_;
    return Status::error(std::string(what) + " \"" + path + "\": disco lleno (fallo provocado)");
  }

  engine::FileSystem& real_;
  std::vector<Fault> faults_;
  int refused_ = 0;
};

}  // namespace korvex::data::testutil
