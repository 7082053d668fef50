// IniFile: a settings file that behaves like a Windows profile file.
//
// Sections ("[Name]") and keys ("Key=value") are found without regard to case; a
// value is everything after the first '=' with the blanks around it trimmed, taken
// as it stands (no quoting or escapes). The first of duplicate sections or keys is
// the one read and written. Comments, blank lines and the order of everything are
// kept when the file is written back; lines are written with CRLF. Text is
// Windows-1252 bytes, passed through untouched.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"

namespace korvex {

class IniFile {
 public:
  // A missing file loads as empty (and is not an error); an unreadable one is.
  Status load(const std::string& path);
  // Writes a temporary file beside `path` and renames it over, so that a reader
  // never sees half a file.
  Status save(const std::string& path) const;

  void parse(std::string_view text);
  std::string text() const;  // the file's contents, CRLF line ends

  bool has(std::string_view section, std::string_view key) const;
  std::string get(std::string_view section, std::string_view key,
                  std::string_view defaultValue = "") const;
  // Replaces the value in place, or adds the key at the end of the section's keys,
  // or adds the section at the end of the file.
  void set(std::string_view section, std::string_view key, std::string_view value);
  // False when there was nothing to remove.
  bool remove(std::string_view section, std::string_view key);
  bool removeSection(std::string_view section);  // every section of that name

  // Names as written in the file, in file order, each once.
  std::vector<std::string> sections() const;
  std::vector<std::string> keys(std::string_view section) const;

 private:
  struct Line {
    enum Kind { kOther, kSection, kEntry } kind = kOther;
    std::string raw;    // the line as written (as read, unless set() changed it)
    std::string name;   // section or key name, trimmed
    std::string value;  // kEntry only
  };

  // Index of the first header line of `section`, or -1.
  long findSection(std::string_view section) const;
  // One past the last line belonging to the section that starts at `header`.
  size_t sectionEnd(size_t header) const;
  long findKey(std::string_view section, std::string_view key) const;

  std::vector<Line> lines_;
};

}  // namespace korvex
