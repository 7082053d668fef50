// One compact B-tree (a tag, or the tag directory) over the pages of a Pager.
//
// Entries are (key, record number) in collation order, then record number ascending.
// Interior entries carry the greatest entry of their child's subtree, so a search takes
// the first child whose separator is not before the target. Leaves are chained left to
// right; interior nodes of one level too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/status.h"
#include "engine/cdx.h"
#include "engine/cdx_collate.h"
#include "engine/cdx_pager.h"

namespace korvex::engine::cdx {

struct TreeRef {
  uint32_t headerPage = 0;  // 0: the directory, whose header is the compound header
  uint32_t root = 0;
  uint16_t keyLength = 0;
};


// What a search looks for: the first entry that is not before the probe.
struct Probe {
  enum Kind { Entry, PrefixAtLeast, PrefixAbove } kind = Entry;
  std::string_view key;   // Entry: a whole key; otherwise a prefix no longer than the key
  uint32_t recno = 0;

  bool reached(std::string_view k, uint32_t r) const {
    switch (kind) {
      case Entry: return compareEntries(k, r, key, recno) >= 0;
      case PrefixAtLeast: return comparePrefix(k, key) >= 0;
      case PrefixAbove: return comparePrefix(k, key) > 0;
    }
    return true;
  }
};

inline constexpr int kNotFound = 2;   // Status code of erase() when the entry is absent
inline constexpr int kDuplicate = 3;  // Status code of insert() when the entry is there
// Status code of a read that found the file changed since the pages it trusted were
// validated (refresh.h): the operation is run again on fresh pages.
inline constexpr int kStale = 4;

class Tree {
 public:
  Tree(Pager& pager, TreeRef& ref) : pager_(pager), ref_(ref) {}

  Result<Pos> lowerBound(const Probe& probe);
  Result<Pos> first();
  Result<Pos> last();
  Result<Pos> next(Pos p);  // invalid Pos past the last entry
  Result<Pos> prev(Pos p);  // invalid Pos before the first entry
  // The entry at a valid position.
  Status entryAt(Pos p, std::string* key, uint32_t* recno);

  Status insert(std::string_view key, uint32_t recno);
  Status erase(std::string_view key, uint32_t recno);

  // 1-based number of the entry at p in the whole tree.
  Result<uint64_t> ordinal(Pos p);
  // Entry number n (1-based); invalid Pos beyond the last.
  Result<Pos> atOrdinal(uint64_t n);
  Result<uint64_t> count();

  // Every page of the tree back to the free list.
  Status freeAll();
  // Order, links, separators, levels; the first fault found.
  Status verify();

 private:
  Result<Node*> load(uint32_t page) { return pager_.node(page, ref_.keyLength); }
  Status insertInto(Node* n, unsigned depth, std::string_view key, uint32_t recno, Node** split);
  Status eraseFrom(Node* n, unsigned depth, std::string_view key, uint32_t recno);
  Node* splitNode(Node* n, size_t at);
  Status linkAfter(Node* left, Node* fresh);
  Status unlink(Node* n);
  Status tryMerge(Node* parent, size_t idx);
  Status damaged(const char* why);
  Result<Pos> edge(bool leftmost);

  Pager& pager_;
  TreeRef& ref_;
};

}  // namespace korvex::engine::cdx
