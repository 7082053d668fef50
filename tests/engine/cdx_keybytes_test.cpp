// The byte scans every key comparison and every leaf encoding rests on: where two keys
// first differ, and how many blanks end a key. Checked against the plain byte-by-byte
// answer for every key length up to 40 and every place of the difference or the blanks,
// so that the word-at-a-time scans cannot be off at a length or a boundary.
#include <gtest/gtest.h>

#include <string>

#include "engine/cdx_collate.h"
#include "engine/cdx_format.h"

namespace {

using korvex::engine::cdx::firstDifference;
using korvex::engine::cdx::trailingBlanks;

size_t plainDifference(const std::string& a, const std::string& b) {
  size_t i = 0;
  while (i < a.size() && a[i] == b[i]) ++i;
  return i;
}

unsigned plainTrailing(const std::string& k) {
  unsigned t = 0;
  while (t < k.size() && k[k.size() - 1 - t] == ' ') ++t;
  return t;
}

TEST(CdxKeyBytes, FirstDifferenceAtEveryPlaceOfEveryLength) {
  for (size_t n = 0; n <= 40; ++n) {
    std::string a(n, 'A');
    for (size_t i = 0; i < n; ++i) a[i] = static_cast<char>('0' + (i * 7) % 43);
    EXPECT_EQ(firstDifference(a.data(), a.data(), n), n) << "length " << n;
    for (size_t at = 0; at < n; ++at) {
      for (size_t second : {at, at + 1, n - 1}) {  // a later difference too
        std::string b = a;
        b[at] = static_cast<char>(b[at] ^ 0x40);
        if (second < n) b[second] = static_cast<char>(b[second] ^ 0x01);
        EXPECT_EQ(firstDifference(a.data(), b.data(), n), plainDifference(a, b))
            << "length " << n << ", first difference at " << at;
      }
    }
  }
}

TEST(CdxKeyBytes, TrailingBlanksOfEveryCountAndLength) {
  for (size_t n = 0; n <= 40; ++n) {
    for (size_t blanks = 0; blanks <= n; ++blanks) {
      std::string k(n, ' ');
      for (size_t i = 0; i < n - blanks; ++i) k[i] = static_cast<char>('A' + i % 26);
      if (n - blanks >= 2) k[n - blanks - 2] = ' ';  // a blank inside the key is not trailing
      EXPECT_EQ(trailingBlanks(k.data(), static_cast<unsigned>(n)), plainTrailing(k))
          << "length " << n << ", blanks " << blanks;
    }
  }
}

}  // namespace
