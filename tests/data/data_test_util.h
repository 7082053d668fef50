// Temporary folders and fixture copies for the data store tests.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace korvex::data::testutil {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "korvex-data-XXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    path_ = made ? made : "";
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Copies the shared fixture folder `name` into `into`/`name`, writable, and returns
// that folder. Fixtures themselves are never opened in place.
inline std::string copyFixture(const std::string& name, const std::string& into) {
  namespace fs = std::filesystem;
  const fs::path src = fs::path(KORVEX_FIXTURES_DIR) / name;
  const fs::path dst = fs::path(into) / name;
  fs::create_directories(dst);
  for (const auto& e : fs::directory_iterator(src)) {
    const fs::path to = dst / e.path().filename();
    fs::copy_file(e.path(), to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
  }
  return dst.string();
}

}  // namespace korvex::data::testutil
