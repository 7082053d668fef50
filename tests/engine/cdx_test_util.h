// Helpers shared by the compound-index tests: temporary folders and fixture copies.
#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace cdxtest {

// A fresh folder under the system temporary folder, removed with the object.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("korvex-cdx-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::filesystem::path fixtureDir() {
  return std::filesystem::path(KORVEX_SOURCE_DIR).parent_path() / "shared" / "fixtures" / "foreign-77";
}

// Copies the foreign company into dir (writable copies; the fixture stays untouched).
inline void copyFixture(const TempDir& dir) {
  for (const auto& e : std::filesystem::directory_iterator(fixtureDir())) {
    const auto to = dir.path() / e.path().filename();
    std::filesystem::copy_file(e.path(), to, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(to, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  }
}

}  // namespace cdxtest
