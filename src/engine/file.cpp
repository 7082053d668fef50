#include "engine/file.h"

#include <cctype>

namespace korvex::engine {

namespace {

FileSystem* g_current = nullptr;

bool equalsIgnoreAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

Status File::readExact(uint64_t off, void* buf, size_t n) {
  size_t got = 0;
  Status s = read(off, buf, n, &got);
  if (!s) return s;
  if (got != n) return Status::error("El fichero \"" + path() + "\" está truncado o dañado.");
  return Status::ok();
}

FileSystem& FileSystem::get() { return g_current ? *g_current : platformFileSystem(); }
void FileSystem::setDefault(FileSystem* fs) { g_current = fs; }

std::string findFileAnyCase(FileSystem& fs, const std::string& path) {
  if (fs.exists(path)) return path;
  auto slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  auto entries = fs.list(dir.empty() ? "." : dir);
  if (!entries) return path;
  for (const auto& e : *entries)
    if (equalsIgnoreAsciiCase(e, name)) return dir.empty() ? e : dir + "/" + e;
  return path;
}

}  // namespace korvex::engine
