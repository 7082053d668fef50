// Turns a character key made only of field copies, constants, +, UPPER, LEFT/RIGHT/
// SUBSTR with constant bounds and DTOS of date fields into a flat list of byte copies.
// Internal to the expression compiler.
#pragma once

#include "engine/expr_program.h"

namespace korvex::engine::expr {

// Sets p.flat and p.steps when the whole expression qualifies; leaves p.flat false
// otherwise (the tree evaluator then serves).
void buildFlatKey(Program& p);

// The code page's upper case of every byte, for CopyUpper steps.
const unsigned char* upperTable();

}  // namespace korvex::engine::expr
