#include "reports/ficheros.h"

#include <chrono>
#include <thread>

#include "engine/file.h"

namespace korvex::reports {

Result<std::string> LeerEntero(const std::string& path, uint64_t maxBytes) {
  auto& fs = engine::FileSystem::get();
  auto f = fs.open(path, engine::OpenMode::ReadOnly);
  if (!f) return f.status();
  auto size = (*f)->size();
  if (!size) return size.status();
  if (*size > maxBytes)
    return Status::error("El fichero ocupa más de " + std::to_string(maxBytes / (1024 * 1024)) + " MiB");
  std::string bytes(static_cast<size_t>(*size), '\0');
  size_t got = 0;
  if (Status s = (*f)->read(0, bytes.data(), bytes.size(), &got); !s) return s;
  bytes.resize(got);
  return bytes;
}

Status Sustituir(const std::string& path, std::string_view bytes) {
  auto& fs = engine::FileSystem::get();
  const std::string temp = path + ".$$$";
  {
    auto f = fs.open(temp, engine::OpenMode::ReadWrite, true);
    if (!f) return f.status();
    Status s = (*f)->truncate(0);
    if (s) s = (*f)->write(0, bytes.data(), bytes.size());
    if (s) s = (*f)->sync();
    if (!s) {
      f->reset();
      (void)fs.remove(temp);
      return s;
    }
  }
  // Where the platform refuses to rename over a file another workstation is reading
  // for an instant, try again for a moment.
  Status s;
  for (int attempt = 0; attempt < 20; ++attempt) {
    s = fs.rename(temp, path);
    if (s) return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  (void)fs.remove(temp);
  return s;
}

}  // namespace korvex::reports
