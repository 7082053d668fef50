// The reference table behind CODIGOBIC (bic_table.cpp), sorted by entity code.
#pragma once

#include <cstddef>

namespace korvex {

struct BicEntry {
  const char* entidad;  // four digits
  const char* bic;      // eleven characters
};

extern const BicEntry kBicTable[];
extern const size_t kBicTableSize;

}  // namespace korvex
