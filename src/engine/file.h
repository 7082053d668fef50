// The one seam between the table engine and the operating system: files and their
// byte-range locks. Tests inject faults by handing the engine another FileSystem.
//
// Locks are advisory byte ranges in the scheme FoxPro-compatible engines use, so that
// another program on the same files respects ours and we respect its. On Linux they are
// open-file-description locks: each open File is its own lock owner (two cursors of one
// process on one table conflict as two processes would), and closing one File never drops
// the locks another File of the same process holds on the same file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/status.h"

namespace korvex::engine {

enum class LockKind { Shared, Exclusive };
enum class OpenMode { ReadOnly, ReadWrite };

class File {
 public:
  virtual ~File() = default;

  // Reads up to n bytes at off; *got says how many (fewer only at end of file).
  virtual Status read(uint64_t off, void* buf, size_t n, size_t* got) = 0;
  // Writes all n bytes at off, extending the file when needed.
  virtual Status write(uint64_t off, const void* buf, size_t n) = 0;
  virtual Result<uint64_t> size() = 0;
  virtual Status truncate(uint64_t length) = 0;
  virtual Status sync() = 0;

  // Non-blocking: true when granted, false when another owner holds a conflicting lock.
  // Locking a range this File already holds converts it to the new kind.
  virtual Result<bool> tryLock(uint64_t off, uint64_t len, LockKind kind) = 0;
  virtual Status unlock(uint64_t off, uint64_t len) = 0;

  // The whole-file share lock some engines of this platform take in place of share
  // modes (flock(2) on Linux: shared for a shared open, exclusive for an exclusive one),
  // held until this File closes. Non-blocking: true when granted, false when another
  // open of the file holds a conflicting one. Where the platform has no such lock, or
  // emulates it with byte ranges that would collide with the lock bytes, it is granted
  // without a request.
  virtual Result<bool> tryShareLock(LockKind kind) {
    (void)kind;
    return true;
  }

  const std::string& path() const { return path_; }

  // Convenience: the whole of n bytes or an error naming the file.
  Status readExact(uint64_t off, void* buf, size_t n);

 protected:
  explicit File(std::string path) : path_(std::move(path)) {}

 private:
  std::string path_;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // create: make the file when missing (truncate is never implied).
  virtual Result<std::unique_ptr<File>> open(const std::string& path, OpenMode mode,
                                             bool create = false) = 0;
  virtual bool exists(const std::string& path) = 0;
  virtual Status remove(const std::string& path) = 0;
  // Atomic replace of `to` where the platform allows it.
  virtual Status rename(const std::string& from, const std::string& to) = 0;
  // Names (not paths) of the entries of a folder.
  virtual Result<std::vector<std::string>> list(const std::string& dir) = 0;

  // The real file system. Tests may install another with setDefault and restore it.
  static FileSystem& get();
  static void setDefault(FileSystem* fs);  // nullptr restores the real one
};

// The operating system's own file system (POSIX or Windows), whatever is installed.
FileSystem& platformFileSystem();

// Finds an existing file whatever the case of its name ("CLIENT01.DBF", "client01.dbf");
// returns the path as given when none exists, so it can be created in that spelling.
std::string findFileAnyCase(FileSystem& fs, const std::string& path);

}  // namespace korvex::engine
