// Evaluation of a compiled expression tree. Each function's precondition is that the
// node has the matching result type (the compiler guarantees it).
#pragma once

#include <string>

#include "core/date.h"
#include "core/decimal.h"
#include "engine/expr_program.h"

namespace korvex::engine::expr {

// Appends the node's character value to out (no padding).
void appendText(const Program& p, int node, const char* record, std::string& out);
Decimal evalNumber(const Program& p, int node, const char* record);
Date evalDate(const Program& p, int node, const char* record);
bool evalLogical(const Program& p, int node, const char* record);
Value evalValue(const Program& p, int node, const char* record);

// STR(n, width, decimals): right-aligned, rounded; asterisks when it does not fit.
void appendNumber(const Decimal& n, uint32_t width, int decimals, std::string& out);

// The year CTOD completes two-digit years against.
int currentYear();

}  // namespace korvex::engine::expr
