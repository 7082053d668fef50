#include "shell/modules.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace korvex::shell {

namespace {

#if defined(_WIN32)
constexpr char kSuffix[] = ".dll";
#elif defined(__APPLE__)
constexpr char kSuffix[] = ".dylib";
#else
constexpr char kSuffix[] = ".so";
#endif
constexpr char kPrefix[] = "korvex-addon-";

std::vector<std::unique_ptr<QLibrary>>& loaded() {
  static std::vector<std::unique_ptr<QLibrary>> list;
  return list;
}

bool writableByOthers(const std::string& path) {
#if defined(_WIN32)
  (void)path;
  return false;
#else
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return true;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
#endif
}

}  // namespace

std::vector<std::string> addonCandidates(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  std::error_code ec;
  fs::path dir = fs::weakly_canonical(folder, ec);
  fs::path data = fs::weakly_canonical(fs::current_path(ec), ec);
  if (folder.empty() || dir == data) return out;
  if (writableByOthers(dir.string())) return out;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kPrefix, 0) != 0 || name.size() <= sizeof kSuffix ||
        name.compare(name.size() - (sizeof kSuffix - 1), sizeof kSuffix - 1, kSuffix) != 0)
      continue;
    if (!entry.is_regular_file(ec) || writableByOthers(entry.path().string())) continue;
    out.push_back(entry.path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

int CARGARMODULOS(const std::string& folder) {
  int started = 0;
  for (const std::string& file : addonCandidates(folder)) {
    auto lib = std::make_unique<QLibrary>(QString::fromStdString(file));
    if (!lib->load()) continue;
    auto entry = reinterpret_cast<void (*)()>(lib->resolve(kAddonEntry));
    if (!entry) {
      lib->unload();
      continue;
    }
    entry();
    ++started;
    loaded().push_back(std::move(lib));
  }
  return started;
}

int CARGARMODULOS() {
  if (!QCoreApplication::instance()) return 0;
  return CARGARMODULOS(QCoreApplication::applicationDirPath().toStdString());
}

}  // namespace korvex::shell
