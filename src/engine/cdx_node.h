// One node of a compact tree, decoded: keys held uncompressed (count × key length bytes)
// beside their record numbers and, for interior nodes, child pages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"
#include "engine/cdx_format.h"

namespace korvex::engine::cdx {

struct Node {
  uint32_t page = 0;
  uint16_t attr = 0;
  uint32_t left = kNoPage;
  uint32_t right = kNoPage;
  uint16_t keyLength = 0;
  std::string keys;                // count() * keyLength bytes
  std::vector<uint32_t> recnos;
  std::vector<uint32_t> children;  // interior nodes only; same size as recnos
  uint8_t recnoBits = 0;           // leaf: record number width it was last written with
  bool dirty = false;
  // Leaf only, kept by every change through the methods below (recount() after direct
  // changes to keys/recnos): the key bytes the entries take once compressed, and the
  // greatest record number. They make the "does it still fit" test after an insert
  // cost a few key comparisons instead of a pass over the whole leaf.
  size_t packedKeyBytes = 0;
  uint32_t maxRecno = 0;
  // Leaf only, kept alike: per entry, its duplicate count << 8 | its trailing count, so
  // that writing the page does not scan every key again. A node whose entries were set
  // directly has none (size differs from count()) and is encoded from its keys.
  std::vector<uint16_t> packing;

  bool leaf() const { return (attr & kAttrLeaf) != 0; }
  bool root() const { return (attr & kAttrRoot) != 0; }
  size_t count() const { return recnos.size(); }
  std::string_view key(size_t i) const {
    return std::string_view(keys.data() + i * keyLength, keyLength);
  }
  std::string_view lastKey() const { return key(count() - 1); }
  uint32_t lastRecno() const { return recnos.back(); }

  // Entry i of this node becomes entries of `into` at position `at`.
  void insertEntry(size_t i, std::string_view key, uint32_t recno, uint32_t child = 0);
  void eraseEntry(size_t i);
  // Moves entries [from, count) to the end of `to`.
  void moveTail(size_t from, Node* to);
  // Appends all entries of `from` (leaving it empty).
  void appendAll(Node* from);
  // Recomputes packedKeyBytes and maxRecno from the entries.
  void recount();
  // Duplicate count << 8 | trailing count of leaf entry i, stored after entry i - 1
  // (no duplicate bytes for i == 0).
  uint16_t packingOf(size_t i) const {
    const char* k = keys.data() + i * keyLength;
    const unsigned trail = trailingBlanks(k, keyLength);
    const unsigned dup = i == 0 ? 0 : duplicateBytes(k - keyLength, k, keyLength, trail);
    return static_cast<uint16_t>(dup << 8 | trail);
  }
  unsigned bytesOf(uint16_t packed) const { return keyLength - (packed >> 8) - (packed & 0xFF); }
  // Compressed key bytes of leaf entry i.
  unsigned packedBytes(size_t i) const { return bytesOf(packingOf(i)); }
};

// Entries an interior node holds at most.
inline size_t interiorCapacity(uint16_t keyLength) { return kInteriorSpace / (keyLength + 8u); }

// Bytes the entries [begin, end) of a leaf need below the 24-byte leaf header, with the
// layout their largest record number (and at least minRecnoBits) requires.
size_t leafBytes(const Node& n, size_t begin, size_t end, uint8_t minRecnoBits = 0);
// Bytes the whole leaf needs, from its kept sizes.
inline size_t leafUsed(const Node& n) {
  const uint32_t floor = n.recnoBits >= 32 ? 0xFFFFFFFFu : (n.recnoBits ? (1u << n.recnoBits) - 1 : 0);
  const LeafLayout l = leafLayoutFor(n.keyLength, n.maxRecno > floor ? n.maxRecno : floor);
  return n.packedKeyBytes + n.count() * l.bytes;
}
inline bool leafFits(const Node& n) { return leafUsed(n) <= kLeafSpace; }

// Checks everything a damaged page could get wrong before trusting it.
Status decodeNode(const uint8_t* page, uint32_t pageNo, uint16_t keyLength, Node* out,
                  const std::string& path);
// Precondition: the node fits (leafFits / interiorCapacity).
void encodeNode(const Node& n, uint8_t* page);

}  // namespace korvex::engine::cdx
