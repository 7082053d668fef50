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

// The shared fixtures lie beside the checkout (in CI too, beside the fresh clone), unless
// KORVEX_FIXTURES names another folder.
inline const char* fixturesDir() {
  static const std::string dir = fromEnv("KORVEX_FIXTURES", [] {
    return (std::filesystem::path(sourceDir()).parent_path() / "shared" / "fixtures").string();
  });
  return dir.c_str();
}

// Why the shared fixture `name` ("foreign-77") cannot be used, or "" when it can: a test
// whose fixture is missing fails saying so (KORVEX_REQUIRE_FIXTURE), instead of reading
// nothing and failing obscurely, or indexing an empty file and crashing.
inline std::string missingFixture(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::path(fixturesDir()) / name;
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec) && !std::filesystem::is_empty(dir, ec) && !ec) return "";
  return "Falta el fixture compartido \"" + name + "\": no está la carpeta " + dir.string() +
         " (se busca junto a la copia del proyecto, en ../shared/fixtures, o en KORVEX_FIXTURES).";
}

}  // namespace korvex_test_paths

// First statement of a test (or of a fixture's SetUp) that reads a shared fixture.
#define KORVEX_REQUIRE_FIXTURE(name)                                                        \
  do {                                                                                      \
    const std::string korvex_missing_fixture_ = ::korvex_test_paths::missingFixture(name); \
    if (!korvex_missing_fixture_.empty()) GTEST_FAIL() << korvex_missing_fixture_;          \
  } while (0)

#define KORVEX_SOURCE_DIR (::korvex_test_paths::sourceDir())
#define KORVEX_BIN_DIR (::korvex_test_paths::binDir())
#define KORVEX_FIXTURES_DIR (::korvex_test_paths::fixturesDir())
