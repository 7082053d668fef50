// The Windows implementation of the file seam: the same byte ranges locked with
// LockFileEx, which other FoxPro-compatible programs on Windows take too. Handles are
// opened with full sharing; exclusivity comes from the lock scheme, as on POSIX.
#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/file.h"

namespace korvex::engine {

namespace {

std::wstring widen(const std::string& path) {
  // Paths reach the engine as UTF-8.
  int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  std::wstring w(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, w.data(), n);
  return w;
}

std::string narrow(const wchar_t* w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string s(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  return s;
}

std::string describe(const std::string& what, const std::string& path, DWORD err) {
  return what + " \"" + path + "\": error " + std::to_string(err);
}

OVERLAPPED at(uint64_t off) {
  OVERLAPPED ov{};
  ov.Offset = static_cast<DWORD>(off & 0xFFFFFFFFu);
  ov.OffsetHigh = static_cast<DWORD>(off >> 32);
  return ov;
}

class WindowsFile final : public File {
 public:
  WindowsFile(std::string path, HANDLE h) : File(std::move(path)), h_(h) {}
  ~WindowsFile() override { CloseHandle(h_); }

  Status read(uint64_t off, void* buf, size_t n, size_t* got) override {
    size_t done = 0;
    while (done < n) {
      OVERLAPPED ov = at(off + done);
      DWORD chunk = static_cast<DWORD>(std::min<size_t>(n - done, 1u << 30)), r = 0;
      if (!ReadFile(h_, static_cast<char*>(buf) + done, chunk, &r, &ov)) {
        DWORD err = GetLastError();
        if (err == ERROR_HANDLE_EOF) break;
        return Status::error(describe("No se puede leer", path(), err));
      }
      if (r == 0) break;
      done += r;
    }
    *got = done;
    return Status::ok();
  }

  Status write(uint64_t off, const void* buf, size_t n) override {
    size_t done = 0;
    while (done < n) {
      OVERLAPPED ov = at(off + done);
      DWORD chunk = static_cast<DWORD>(std::min<size_t>(n - done, 1u << 30)), w = 0;
      if (!WriteFile(h_, static_cast<const char*>(buf) + done, chunk, &w, &ov))
        return Status::error(describe("No se puede escribir", path(), GetLastError()));
      done += w;
    }
    return Status::ok();
  }

  Result<uint64_t> size() override {
    LARGE_INTEGER s;
    if (!GetFileSizeEx(h_, &s)) return Status::error(describe("No se puede consultar", path(), GetLastError()));
    return static_cast<uint64_t>(s.QuadPart);
  }

  Status truncate(uint64_t length) override {
    FILE_END_OF_FILE_INFO info;
    info.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
    if (!SetFileInformationByHandle(h_, FileEndOfFileInfo, &info, sizeof info))
      return Status::error(describe("No se puede truncar", path(), GetLastError()));
    return Status::ok();
  }

  Status sync() override {
    if (!FlushFileBuffers(h_)) return Status::error(describe("No se puede guardar", path(), GetLastError()));
    return Status::ok();
  }

  Result<bool> tryLock(uint64_t off, uint64_t len, LockKind kind) override {
    // Windows does not convert a held lock; drop it first so a shared lock can become
    // exclusive (and back) as the POSIX implementation allows.
    (void)unlockQuiet(off, len);
    OVERLAPPED ov = at(off);
    DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (kind == LockKind::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (LockFileEx(h_, flags, 0, static_cast<DWORD>(len & 0xFFFFFFFFu), static_cast<DWORD>(len >> 32), &ov))
      return true;
    DWORD err = GetLastError();
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) return false;
    return Status::error(describe("No se puede bloquear", path(), err));
  }

  Status unlock(uint64_t off, uint64_t len) override {
    (void)unlockQuiet(off, len);
    return Status::ok();
  }

 private:
  bool unlockQuiet(uint64_t off, uint64_t len) {
    OVERLAPPED ov = at(off);
    return UnlockFileEx(h_, 0, static_cast<DWORD>(len & 0xFFFFFFFFu), static_cast<DWORD>(len >> 32), &ov) != 0;
  }

  HANDLE h_;
};

class WindowsFileSystem final : public FileSystem {
 public:
  Result<std::unique_ptr<File>> open(const std::string& path, OpenMode mode, bool create) override {
    DWORD access = GENERIC_READ | (mode == OpenMode::ReadWrite ? GENERIC_WRITE : 0);
    HANDLE h = CreateFileW(widen(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD err = GetLastError();
      return Status::error(describe("No se puede abrir", path, err), static_cast<int>(err));
    }
    return std::unique_ptr<File>(new WindowsFile(path, h));
  }

  bool exists(const std::string& path) override {
    return GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  Status remove(const std::string& path) override {
    if (!DeleteFileW(widen(path).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
      return Status::error(describe("No se puede borrar", path, GetLastError()));
    return Status::ok();
  }

  Status rename(const std::string& from, const std::string& to) override {
    if (!MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING))
      return Status::error(describe("No se puede renombrar", from, GetLastError()));
    return Status::ok();
  }

  Result<std::vector<std::string>> list(const std::string& dir) override {
    std::wstring pattern = widen(dir.empty() ? "." : dir) + L"\\*";
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(pattern.c_str(), &data);
    std::vector<std::string> names;
    if (h == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_NOT_FOUND) return names;
      return Status::error(describe("No se puede leer la carpeta", dir, GetLastError()));
    }
    do {
      std::string n = narrow(data.cFileName);
      if (n != "." && n != "..") names.push_back(std::move(n));
    } while (FindNextFileW(h, &data));
    FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
  }
};

}  // namespace

FileSystem& platformFileSystem() {
  static WindowsFileSystem fs;
  return fs;
}

}  // namespace korvex::engine

#endif  // _WIN32
