/*
 * Small file helpers for the formats: LeerEntero and Sustituir go through engine::FileSystem and
 * ReplaceFile, and CumpleMascara filters a folder listing by a mask with '*' and '?'.
 */
#include "reports/ficheros.h"

#include <algorithm>

#include "engine/file.h"
#include "engine/replace_file.h"

namespace korvex::reports {

Result<std::string> LeerEntero(const std::string& path, uint64_t maxBytes) {
  auto& fs = engine::FileSystem::get();
  auto f = fs.open(path, engine::OpenMode::ReadOnly);
  if (!f) return f.status();
  auto size = (*f)->size();
  if (!size) return size.status();
  // The size is checked before the buffer is allocated, and the buffer shrinks to what read
  // returned.
  if (*size > maxBytes)
    return Status::error("El fichero ocupa más de " + std::to_string(maxBytes / (1024 * 1024)) + " MiB");
  std::string bytes(static_cast<size_t>(*size), '\0');
  size_t got = 0;
  if (Status s = (*f)->read(0, bytes.data(), bytes.size(), &got); !s) return s;
  bytes.resize(got);
  return bytes;
}

Status Sustituir(const std::string& path, std::string_view bytes) {
  // The temporary file is the same path with ".$$$" added.
  return engine::ReplaceFile(path, path + ".$$$", bytes);
}

}  // namespace korvex::reports

namespace korvex::reports {

namespace {
// ASCII letters only; other bytes compare as they are.
char up(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
}  // namespace

bool CumpleMascara(std::string_view name, std::string_view mask) {
  // Iterative match with one backtrack point for the last '*'.
  size_t n = 0, m = 0, starM = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || up(mask[m]) == up(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      // Remembers the star and where its match began; on a later mismatch the star takes one more
      // character. "FACT*.FTO" against "fact01.fto": the star swallows 0 and 1, then ".fto"
      // matches regardless of case.
      starM = m++;
      starN = n;
    } else if (starM != std::string_view::npos) {
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

std::vector<std::string> FicherosQueCumplen(const std::string& folder, std::string_view mask) {
  std::vector<std::string> out;
  auto names = engine::FileSystem::get().list(folder.empty() ? "." : folder);
  // A folder that cannot be listed gives no names.
  if (!names) return out;
  for (const std::string& n : *names)
    if (CumpleMascara(n, mask)) out.push_back(n);
  std::sort(out.begin(), out.end());
  return out;
}

std::string EnCarpeta(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  // An empty folder leaves the name as it is; a trailing slash is not doubled.
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace korvex::reports
