// Where tests find the checkout, the programs and the shared fixtures. The paths come
// from the environment CTest sets (KORVEX_SOURCE_DIR, KORVEX_BIN_DIR), so no absolute
// path is compiled into a test and a clone in another folder reuses the compile cache.
// A test program started by hand falls back to its own place: <build>/tests/<program>,
// with the build folder inside the checkout.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace korvex_test_paths {

inline std::filesystem::path buildDir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::filesystem::current_path();
  buf[n] = '\0';
  return std::filesystem::path(buf).parent_path().parent_path();
}

inline const char* fromEnv(const char* name, std::string (*fallback)()) {
  static thread_local std::string value;
  const char* v = std::getenv(name);
  value = v && *v ? std::string(v) : fallback();
  return value.c_str();
}

inline const char* sourceDir() {
  static const std::string dir = fromEnv("KORVEX_SOURCE_DIR", [] { return buildDir().parent_path().string(); });
  return dir.c_str();
}

inline const char* binDir() {
  static const std::string dir = fromEnv("KORVEX_BIN_DIR", [] { return (buildDir() / "bin").string(); });
  return dir.c_str();
}

// The shared fixtures lie beside the checkout (in CI too, beside the fresh clone).
inline const char* fixturesDir() {
  static const std::string dir = (std::filesystem::path(sourceDir()).parent_path() / "shared" / "fixtures").string();
  return dir.c_str();
}

}  // namespace korvex_test_paths

#define KORVEX_SOURCE_DIR (::korvex_test_paths::sourceDir())
#define KORVEX_BIN_DIR (::korvex_test_paths::binDir())
#define KORVEX_FIXTURES_DIR (::korvex_test_paths::fixturesDir())
