#include "core/ini.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "core/codepage.h"

namespace korvex {

namespace {

std::string_view trim(std::string_view s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (cp1252::upper(static_cast<unsigned char>(a[i])) !=
        cp1252::upper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string pathText(const std::string& path) { return cp1252::toUtf8(path); }

}  // namespace

void IniFile::parse(std::string_view text) {
  lines_.clear();
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(start, end - start);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    start = end + 1;

    Line line;
    line.raw = std::string(raw);
    const std::string_view t = trim(raw);
    const size_t eq = t.find('=');
    if (!t.empty() && t[0] == '[' && t.find(']') != std::string_view::npos) {
      line.kind = Line::kSection;
      line.name = std::string(trim(t.substr(1, t.find(']') - 1)));
    } else if (!t.empty() && t[0] != ';' && eq != std::string_view::npos && eq > 0 &&
               !trim(t.substr(0, eq)).empty()) {
      line.kind = Line::kEntry;
      line.name = std::string(trim(t.substr(0, eq)));
      line.value = std::string(trim(t.substr(eq + 1)));
    }
    lines_.push_back(std::move(line));
  }
}

std::string IniFile::text() const {
  std::string out;
  for (const Line& line : lines_) {
    out += line.raw;
    out += "\r\n";
  }
  return out;
}

Status IniFile::load(const std::string& path) {
  lines_.clear();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    if (ec) return Status::error("No se puede leer el fichero " + pathText(path) + ".");
    return Status::ok();
  }
  // C stdio rather than streams: a stream throws when the path is a folder.
  if (!std::filesystem::is_regular_file(path, ec)) {
    return Status::error("No se puede leer el fichero " + pathText(path) + ": no es un fichero.");
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    return Status::error("No se puede leer el fichero " + pathText(path) + ": " +
                         std::strerror(errno) + ".");
  }
  std::string bytes;
  char buffer[8192];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return Status::error("Error al leer el fichero " + pathText(path) + ".");
  parse(bytes);
  return Status::ok();
}

Status IniFile::save(const std::string& path) const {
  const std::string temp = path + ".tmp";
  const std::string contents = text();
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr) {
    return Status::error("No se puede escribir el fichero " + pathText(path) + ": " +
                         std::strerror(errno) + ".");
  }
  bool ok = std::fwrite(contents.data(), 1, contents.size(), f) == contents.size();
  ok = std::fflush(f) == 0 && ok;
#ifndef _WIN32
  ok = ::fsync(::fileno(f)) == 0 && ok;
#endif
  ok = std::fclose(f) == 0 && ok;
  std::error_code ec;
  if (ok) std::filesystem::rename(temp, path, ec);
  if (!ok || ec) {
    std::filesystem::remove(temp, ec);
    return Status::error("No se puede escribir el fichero " + pathText(path) + ".");
  }
  return Status::ok();
}

long IniFile::findSection(std::string_view section) const {
  const std::string_view name = trim(section);
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == Line::kSection && sameName(lines_[i].name, name)) {
      return static_cast<long>(i);
    }
  }
  return -1;
}

size_t IniFile::sectionEnd(size_t header) const {
  size_t i = header + 1;
  while (i < lines_.size() && lines_[i].kind != Line::kSection) ++i;
  return i;
}

long IniFile::findKey(std::string_view section, std::string_view key) const {
  const long header = findSection(section);
  if (header < 0) return -1;
  const std::string_view name = trim(key);
  const size_t end = sectionEnd(static_cast<size_t>(header));
  for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
    if (lines_[i].kind == Line::kEntry && sameName(lines_[i].name, name)) {
      return static_cast<long>(i);
    }
  }
  return -1;
}

bool IniFile::has(std::string_view section, std::string_view key) const {
  return findKey(section, key) >= 0;
}

std::string IniFile::get(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const {
  const long i = findKey(section, key);
  return i < 0 ? std::string(defaultValue) : lines_[static_cast<size_t>(i)].value;
}

void IniFile::set(std::string_view section, std::string_view key, std::string_view value) {
  const long found = findKey(section, key);
  if (found >= 0) {
    Line& line = lines_[static_cast<size_t>(found)];
    line.value = std::string(trim(value));
    line.raw = line.name + "=" + line.value;
    return;
  }
  Line entry;
  entry.kind = Line::kEntry;
  entry.name = std::string(trim(key));
  entry.value = std::string(trim(value));
  entry.raw = entry.name + "=" + entry.value;

  const long header = findSection(section);
  if (header < 0) {
    if (!lines_.empty() && !trim(lines_.back().raw).empty()) lines_.push_back(Line());
    Line head;
    head.kind = Line::kSection;
    head.name = std::string(trim(section));
    head.raw = "[" + head.name + "]";
    lines_.push_back(std::move(head));
    lines_.push_back(std::move(entry));
    return;
  }
  // After the section's last key, so that the blank lines and comments that
  // separate it from the next section stay where they are.
  size_t at = static_cast<size_t>(header) + 1;
  const size_t end = sectionEnd(static_cast<size_t>(header));
  for (size_t i = at; i < end; ++i) {
    if (lines_[i].kind == Line::kEntry) at = i + 1;
  }
  lines_.insert(lines_.begin() + static_cast<long>(at), std::move(entry));
}

bool IniFile::remove(std::string_view section, std::string_view key) {
  const long i = findKey(section, key);
  if (i < 0) return false;
  lines_.erase(lines_.begin() + i);
  return true;
}

bool IniFile::removeSection(std::string_view section) {
  bool removed = false;
  for (long header = findSection(section); header >= 0; header = findSection(section)) {
    const size_t end = sectionEnd(static_cast<size_t>(header));
    lines_.erase(lines_.begin() + header, lines_.begin() + static_cast<long>(end));
    removed = true;
  }
  return removed;
}

std::vector<std::string> IniFile::sections() const {
  std::vector<std::string> out;
  for (const Line& line : lines_) {
    if (line.kind != Line::kSection) continue;
    bool seen = false;
    for (const std::string& s : out) seen = seen || sameName(s, line.name);
    if (!seen) out.push_back(line.name);
  }
  return out;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
  std::vector<std::string> out;
  const long header = findSection(section);
  if (header < 0) return out;
  const size_t end = sectionEnd(static_cast<size_t>(header));
  for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
    if (lines_[i].kind != Line::kEntry) continue;
    bool seen = false;
    for (const std::string& k : out) seen = seen || sameName(k, lines_[i].name);
    if (!seen) out.push_back(lines_[i].name);
  }
  return out;
}

}  // namespace korvex
