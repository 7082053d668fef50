#include "engine/replace_file.h"

#include <chrono>
#include <thread>

#include "engine/file.h"

namespace korvex::engine {

Status ReplaceFile(const std::string& path, const std::string& temp, std::string_view bytes) {
  auto& fs = FileSystem::get();
  {
    auto f = fs.open(temp, OpenMode::ReadWrite, true);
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
  Status s;
  for (int attempt = 0; attempt < 50; ++attempt) {
    s = fs.rename(temp, path);
    if (s) return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  (void)fs.remove(temp);
  return s;
}

}  // namespace korvex::engine
