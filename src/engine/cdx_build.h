// Bulk building of a compact tree from entries already in order: leaves packed full,
// then each interior level over the one below, written to fresh pages at the end of
// the file in a few large writes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/status.h"
#include "engine/cdx_pager.h"

namespace korvex::engine::cdx {

// keys: count × keyLength bytes in entry order (collation, then record number).
// Returns the root page. The pages are on disk when it returns (under the caller's
// write lock); the tree's header is the caller's to write.
Result<uint32_t> buildTree(Pager& pager, uint16_t keyLength, const std::string& keys,
                           const std::vector<uint32_t>& recnos);

// Sorts (key, recno) pairs of one key length into the flat form buildTree takes.
// Precondition: every key is exactly keyLength bytes.
void sortEntries(std::vector<std::pair<std::string, uint32_t>>& entries, uint16_t keyLength,
                 std::string* keys, std::vector<uint32_t>* recnos);
// The same for keys already flat (count × keyLength bytes beside their record numbers),
// sorted in place.
void sortFlat(std::string& keys, std::vector<uint32_t>& recnos, uint16_t keyLength);

}  // namespace korvex::engine::cdx
