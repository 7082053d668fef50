// The one place that decides how index keys order. Every comparison of keys in the
// compound index goes through here, so the collation can change in one spot.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/codepage.h"

namespace korvex::engine::cdx {

// <0, 0, >0: Spanish collation of Windows-1252, byte by byte; a shorter key that is a
// prefix of a longer one sorts first.
inline int compareKeys(std::string_view a, std::string_view b) { return cp1252::collate(a, b); }

// Compares the first n bytes of key (n <= key.size()) with prefix (prefix.size() == n).
inline int comparePrefix(std::string_view key, std::string_view prefix) {
  return cp1252::collate(key.substr(0, prefix.size()), prefix);
}

// Full entry order: key, then record number.
inline int compareEntries(std::string_view ka, uint32_t ra, std::string_view kb, uint32_t rb) {
  const int c = compareKeys(ka, kb);
  if (c != 0) return c;
  return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

}  // namespace korvex::engine::cdx
