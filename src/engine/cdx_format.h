// On-disk layout of the compact compound index (.CDX).
//
// The file is a sequence of 512-byte pages. Offsets inside headers are little-endian;
// record numbers and child pointers inside interior nodes are big-endian.
//
//   page 0..1   compound header (1024 bytes): root of the tag directory, free list,
//               version counter, key length 10, options 0xE0, signature 1.
//   directory   a compact tree whose keys are the tag names (10 bytes, blank padded)
//               and whose "record numbers" are the offsets of the tag headers.
//   per tag     a header (1024 bytes, two pages) and its own compact tree.
//
// Header (compound or tag), offsets in bytes:
//   0   root node offset          4   free list (0 or -1: empty)
//   8   version counter          12   key length (2)
//   14  options: 0x01 unique, 0x08 FOR clause, 0x20 compact, 0x40 compound
//   15  signature (1)
//   502 descending (2)           504 key expression length incl. NUL (2)
//   506 FOR expression length incl. NUL (2)          510 key expression length (2)
//   512 expression pool: key expression, NUL, FOR expression, NUL
//
// Node (one page), common part:
//   0 attributes (2): bit 0 root, bit 1 leaf      2 key count (2)
//   4 left sibling (4, -1 none)                   8 right sibling (4, -1 none)
// Interior node, from 12: count × (key, record number BE, child offset BE); the key of
// an entry is the greatest key of the child's subtree (with that entry's record number).
// Leaf node, from 12:
//   12 free bytes (2)   14 record number mask (4)   18 duplicate-count mask
//   19 trailing-count mask   20 record number bits   21 duplicate bits   22 trailing bits
//   23 bytes per entry; from 24 the entries, each a little-endian integer of that many
//   bytes holding record number | duplicates << rbits | trailing << (rbits + dbits);
//   the key bytes are packed from the end of the page backwards: for each key, the bytes
//   after the prefix it shares with the previous key and before its trailing blanks.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/status.h"
#include "engine/cdx_collate.h"

namespace korvex::engine::cdx {

inline constexpr uint32_t kPageSize = 512;
inline constexpr uint32_t kHeaderSize = 1024;  // compound and tag headers: two pages
inline constexpr uint32_t kNoPage = 0xFFFFFFFFu;
inline constexpr uint16_t kMaxKeyLength = 240;
inline constexpr uint16_t kTagNameLength = 10;
inline constexpr uint32_t kInteriorSpace = kPageSize - 12;  // 500
inline constexpr uint32_t kLeafSpace = kPageSize - 24;      // 488
inline constexpr uint16_t kAttrRoot = 1;
inline constexpr uint16_t kAttrLeaf = 2;
inline constexpr uint8_t kOptUnique = 0x01;
inline constexpr uint8_t kOptFor = 0x08;
inline constexpr uint8_t kOptCompact = 0x20;
inline constexpr uint8_t kOptCompound = 0x40;
inline constexpr uint8_t kCompoundHeaderOptions = 0xE0;  // as the directory of other engines
inline constexpr uint8_t kSignature = 1;
inline constexpr unsigned kMaxDepth = 32;  // no real tree is this deep: guards damaged files

// Byte offsets of the lock bytes (see cdx.h).
inline constexpr uint64_t kOpenLockOffset = 0x7FFFFFFFull;
inline constexpr uint64_t kTreeLockOffset = 0x7FFFFFFEull;

inline uint16_t getLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t getLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint32_t getBe32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline void putLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void putLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void putBe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Bits needed to hold the values 0..v.
inline unsigned bitsFor(uint32_t v) { return static_cast<unsigned>(std::bit_width(v)); }

// How a leaf packs its entries. The duplicate and trailing counts get the bits the key
// length needs; the entry is the fewest whole bytes (at least 3, as other engines write
// them) that leave the record number enough bits, and the record number takes all the
// remaining bits.
struct LeafLayout {
  uint8_t recnoBits = 0;
  uint8_t countBits = 0;  // duplicate bits == trailing bits
  uint8_t bytes = 0;
  uint32_t maxRecno() const { return recnoBits >= 32 ? 0xFFFFFFFFu : ((1u << recnoBits) - 1); }
};
LeafLayout leafLayoutFor(uint16_t keyLength, uint32_t maxRecno);

// Blanks at the end of key (the trailing count of a character key).
inline unsigned trailingBlanks(const char* key, unsigned n) {
  unsigned t = 0;
  constexpr uint64_t kEightBlanks = 0x2020202020202020ull;
  while (t + 8 <= n) {
    uint64_t x;
    std::memcpy(&x, key + n - t - 8, 8);
    if (x != kEightBlanks) {
      // The blanks at the top of the word that is not all blanks (its last bytes are
      // its most significant on a little-endian machine).
      if constexpr (std::endian::native == std::endian::little)
        return t + (static_cast<unsigned>(std::countl_zero(x ^ kEightBlanks)) >> 3);
      break;
    }
    t += 8;
  }
  while (t < n && key[n - 1 - t] == ' ') ++t;
  return t;
}

// The duplicate count of key after prev: their common prefix, never reaching into the
// key's trailing blanks (those are given by the trailing count).
inline unsigned duplicateBytes(const char* prev, const char* key, unsigned n, unsigned trail) {
  return static_cast<unsigned>(firstDifference(prev, key, n - trail));
}

// A tag's (or the compound file's) header, decoded.
struct TreeHeader {
  uint32_t root = 0;
  uint32_t freeList = 0;
  uint32_t version = 0;
  uint16_t keyLength = 0;
  uint8_t options = 0;
  uint8_t signature = kSignature;
  bool descending = false;
  std::string keyExpr;
  std::string forExpr;
};

// Reads the 1024 bytes of a header; checks what the rest of the code relies on.
Status parseTreeHeader(const uint8_t* bytes, TreeHeader* out, const std::string& path);
// Writes the 1024 bytes of a header.
void serializeTreeHeader(const TreeHeader& h, uint8_t* bytes);

}  // namespace korvex::engine::cdx
