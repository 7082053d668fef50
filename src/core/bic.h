// The BIC (SWIFT code) of a Spanish bank from its four-digit entity code, for filling
// the BIC of a bank account as soon as its entity is typed. The pairs are reference
// data kept in bic_table.cpp.
#pragma once

#include <string>
#include <string_view>

namespace korvex {

// The BIC registered for a four-digit entity code ("0049" -> "BSCHESMMXXX"); blank
// when the entity is not in the table or the code is not four digits.
std::string CODIGOBIC(std::string_view cEntidad);

// How many entities the table holds (for the table's own sanity checks).
size_t BicTableSize();

}  // namespace korvex
