// Helpers shared by the compound-index tests: temporary folders and fixture copies.
#pragma once

#include "engine/temp_dir.h"
#include <filesystem>
#include <random>
#include <string>

namespace cdxtest {

// A fresh folder under the system temporary folder, removed with the object.
using TempDir = enginetest::TempDir;

inline std::filesystem::path fixtureDir() {
  return std::filesystem::path(KORVEX_FIXTURES_DIR) / "foreign-77";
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
