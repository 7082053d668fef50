// The POSIX implementation of the file seam (Linux: open-file-description locks, and
// flock(2) for the share lock).
#ifndef _WIN32

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>

#include "engine/file.h"

namespace korvex::engine {

namespace {

std::string describe(const std::string& what, const std::string& path, int err) {
  return what + " \"" + path + "\": " + strerror(err);
}

// Network file systems whose clients turn flock(2) into a byte-range lock of the whole
// file. There a shared flock would refuse our own exclusive record locks (and on SMB
// even other opens' reads and writes), while another engine's flock already conflicts
// with our open-mode byte; so the share lock is left to the byte alone.
bool flockIsByteRange(int fd) {
  struct statfs st;
  if (::fstatfs(fd, &st) != 0) return false;
  switch (static_cast<unsigned long>(st.f_type)) {
    case 0x6969UL:      // NFS
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2/3
    case 0x517BUL:      // SMB
      return true;
    default:
      return false;
  }
}

class PosixFile final : public File {
 public:
  PosixFile(std::string path, int fd) : File(std::move(path)), fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }

  Status read(uint64_t off, void* buf, size_t n, size_t* got) override {
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::pread(fd_, static_cast<char*>(buf) + done, n - done, off + done);
      if (r < 0) {
        if (errno == EINTR) continue;
        return Status::error(describe("No se puede leer", path(), errno));
      }
      if (r == 0) break;
      done += static_cast<size_t>(r);
    }
    *got = done;
    return Status::ok();
  }

  Status write(uint64_t off, const void* buf, size_t n) override {
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::pwrite(fd_, static_cast<const char*>(buf) + done, n - done, off + done);
      if (r < 0) {
        if (errno == EINTR) continue;
        return Status::error(describe("No se puede escribir", path(), errno));
      }
      done += static_cast<size_t>(r);
    }
    return Status::ok();
  }

  Result<uint64_t> size() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return Status::error(describe("No se puede consultar", path(), errno));
    return static_cast<uint64_t>(st.st_size);
  }

  Status truncate(uint64_t length) override {
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0)
      return Status::error(describe("No se puede truncar", path(), errno));
    return Status::ok();
  }

  Status sync() override {
    if (::fdatasync(fd_) != 0) return Status::error(describe("No se puede guardar", path(), errno));
    return Status::ok();
  }

  Result<bool> tryLock(uint64_t off, uint64_t len, LockKind kind) override {
    struct flock fl;
    memset(&fl, 0, sizeof fl);
    fl.l_type = kind == LockKind::Shared ? F_RDLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(off);
    fl.l_len = static_cast<off_t>(len);
    for (;;) {
      if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) return true;
      if (errno == EINTR) continue;
      if (errno == EACCES || errno == EAGAIN) return false;
      return Status::error(describe("No se puede bloquear", path(), errno));
    }
  }

  Result<bool> tryShareLock(LockKind kind) override {
    if (flockIsByteRange(fd_)) return true;
    const int op = (kind == LockKind::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    for (;;) {
      if (::flock(fd_, op) == 0) return true;
      if (errno == EINTR) continue;
      if (errno == EWOULDBLOCK) return false;
      // A file system without flock has no other engine's flock to respect either.
      if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return true;
      return Status::error(describe("No se puede bloquear", path(), errno));
    }
  }

  Status unlock(uint64_t off, uint64_t len) override {
    struct flock fl;
    memset(&fl, 0, sizeof fl);
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(off);
    fl.l_len = static_cast<off_t>(len);
    while (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
      if (errno != EINTR) return Status::error(describe("No se puede desbloquear", path(), errno));
    }
    return Status::ok();
  }

 private:
  int fd_;
};

class PosixFileSystem final : public FileSystem {
 public:
  Result<std::unique_ptr<File>> open(const std::string& path, OpenMode mode, bool create) override {
    int flags = (mode == OpenMode::ReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC;
    if (create) flags |= O_CREAT;
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return Status::error(describe("No se puede abrir", path, errno), errno);
    return std::unique_ptr<File>(new PosixFile(path, fd));
  }

  bool exists(const std::string& path) override { return ::access(path.c_str(), F_OK) == 0; }

  Status remove(const std::string& path) override {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
      return Status::error(describe("No se puede borrar", path, errno));
    return Status::ok();
  }

  Status rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0)
      return Status::error(describe("No se puede renombrar", from, errno));
    return Status::ok();
  }

  Result<std::vector<std::string>> list(const std::string& dir) override {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return Status::error(describe("No se puede leer la carpeta", dir, errno));
    std::vector<std::string> names;
    while (struct dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(std::move(n));
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }
};

}  // namespace

FileSystem& platformFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace korvex::engine

#endif  // !_WIN32
