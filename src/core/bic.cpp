/*
 * Looks up a BIC by binary search over the sorted entity table, after rejecting any code that is
 * not exactly four digits.
 */
#include "core/bic.h"

#include <algorithm>
#include <cstring>

#include "core/bic_table.h"

namespace korvex {

std::string CODIGOBIC(std::string_view cEntidad) {
  if (cEntidad.size() != 4 ||
      !std::all_of(cEntidad.begin(), cEntidad.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return {};
  const BicEntry* end = kBicTable + kBicTableSize;
  const BicEntry* it = std::lower_bound(kBicTable, end, cEntidad, [](const BicEntry& e, std::string_view k) {
    return std::string_view(e.entidad) < k;
  });
  // lower_bound returns the first entry not below the code; a different entity there means the
  // code is not listed.
  if (it == end || std::string_view(it->entidad) != cEntidad) return {};
  return it->bic;
}

size_t BicTableSize() { return kBicTableSize; }

}  // namespace korvex
