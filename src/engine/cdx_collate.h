// The one place that decides how index keys order. Every comparison of keys in the
// compound index goes through here, so the collation can change in one spot.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/codepage.h"

namespace korvex::engine::cdx {

// Index of the first byte where a and b differ within n bytes; n when none. Eight bytes
// at a time: keys share long prefixes (blank padding, the same series and period).
inline size_t firstDifference(const char* a, const char* b, size_t n) {
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= n; i += 8) {
      uint64_t x, y;
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      if (x != y) return i + (static_cast<size_t>(std::countr_zero(x ^ y)) >> 3);
    }
    // The last few bytes as the eight that end at n (those before i are known equal):
    // no byte loop on every comparison of a 14-byte key.
    if (i < n && n >= 8) {
      uint64_t x, y;
      std::memcpy(&x, a + n - 8, 8);
      std::memcpy(&y, b + n - 8, 8);
      if (x == y) return n;
      return n - 8 + (static_cast<size_t>(std::countr_zero(x ^ y)) >> 3);
    }
  }
  for (; i < n; ++i)
    if (a[i] != b[i]) return i;
  return n;
}

// <0, 0, >0: Spanish collation of Windows-1252, byte by byte; a shorter key that is a
// prefix of a longer one sorts first. The weights are a permutation of the bytes, so
// equal bytes weigh the same and only the first differing byte needs weighing
// (cp1252::collate gives the same answers).
inline int compareKeys(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  const size_t i = firstDifference(a.data(), b.data(), n);
  if (i < n) {
    const uint16_t wa = cp1252::kSpanishWeight[static_cast<unsigned char>(a[i])];
    const uint16_t wb = cp1252::kSpanishWeight[static_cast<unsigned char>(b[i])];
    return wa < wb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Compares the first n bytes of key (n <= key.size()) with prefix (prefix.size() == n).
inline int comparePrefix(std::string_view key, std::string_view prefix) {
  return compareKeys(key.substr(0, prefix.size()), prefix);
}

// Full entry order: key, then record number.
inline int compareEntries(std::string_view ka, uint32_t ra, std::string_view kb, uint32_t rb) {
  const int c = compareKeys(ka, kb);
  if (c != 0) return c;
  return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

}  // namespace korvex::engine::cdx
