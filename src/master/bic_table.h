// The reference table behind CODIGOBIC, kept in core (core/bic_table.h).
#pragma once

#include "core/bic_table.h"

namespace korvex::master {
using korvex::BicEntry;
using korvex::kBicTable;
using korvex::kBicTableSize;
}  // namespace korvex::master
