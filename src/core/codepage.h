// Windows-1252 text: conversions to and from UTF-8 and the old DOS code page 850,
// upper/lower case by the code page, and the Spanish collation of index keys.
//
// Data text in the tables is Windows-1252 bytes held in std::string (a field's width
// is a number of bytes); the user interface speaks UTF-8. These functions are the
// only bridge between the two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvex::cp1252 {

// Every byte has a meaning: the five bytes Windows-1252 leaves undefined
// (0x81 0x8D 0x8F 0x90 0x9D) map to the control code points of the same number,
// so that toUtf8 followed by fromUtf8 gives back the bytes unchanged.
std::string toUtf8(std::string_view cp1252);

// Characters without a Windows-1252 byte, and malformed UTF-8 sequences, become '?'
// and set *lossy (when given) to true; otherwise *lossy is set to false.
std::string fromUtf8(std::string_view utf8, bool* lossy = nullptr);

// Text of the older DOS programs (code page 850). Box-drawing and other characters
// without a Windows-1252 byte become '?'.
std::string fromDos850(std::string_view dos850);

// Case by the code page: ASCII letters and the Latin-1 letters 0xC0..0xDE /
// 0xE0..0xFE (ñ/Ñ, á/Á, ç/Ç, ü/Ü ...); × and ÷ are not letters. Letters without a
// partner in that block (ß, ÿ, š, œ, ž and their capitals) are left as they are, as
// the index keys written by other engines leave them.
unsigned char upper(unsigned char c);
unsigned char lower(unsigned char c);
std::string upper(std::string_view text);
std::string lower(std::string_view text);

// Spanish collation of index keys. Letters sort
//   A Á À Ä B C Ç D E É È Ë F G H I Í Ì Ï J K L M N Ñ O Ó Ò Ö P Q R S T U Ú Ù Ü V W X Y Z
// (lower case likewise, in the block of lower-case letters); every other byte keeps
// its code order. The weights are a permutation of 0..255, so two different bytes
// never weigh the same and a key compares equal only to itself.
extern const uint16_t kSpanishWeight[256];

// <0, 0, >0 like memcmp over the weights; a key that is a prefix of another sorts first.
inline int collate(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const uint16_t wa = kSpanishWeight[static_cast<unsigned char>(a[i])];
    const uint16_t wb = kSpanishWeight[static_cast<unsigned char>(b[i])];
    if (wa != wb) return wa < wb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// The key rewritten byte by byte as its weights (each fits in a byte), so that plain
// memcmp / std::string comparison of two sort keys orders them as collate() does.
std::string sortKey(std::string_view key);

}  // namespace korvex::cp1252
