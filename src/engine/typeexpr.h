// The type letter of an expression as the format editors need it: "C", "N", "D", "L",
// "M" for a memo field, "U" when it does not compile.
#pragma once

#include <string_view>

#include "engine/expr_scope.h"
#include "engine/record.h"

namespace korvex::engine {

// Compiled against `table` with the registered aliases and `scope`. With `showError` a
// failing expression is told to the user: "Hay un error en la expresión.\r\n\r\n" + the
// error + "\r\n" + the expression.
char TypeOfExpression(std::string_view text, const RecordSource& table, const ExprScope* scope,
                      bool showError);

// Against the current table (an empty record when none is selected).
char TYPEEXPR(std::string_view text, bool showError = false, const ExprScope* scope = nullptr);

}  // namespace korvex::engine
