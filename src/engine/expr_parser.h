// Parses an expression, resolves its names, checks its types and folds its constant
// parts. Internal to the expression compiler.
#pragma once

#include <string_view>

#include "core/status.h"
#include "engine/expr_program.h"
#include "engine/expr_scope.h"
#include "engine/record.h"

namespace korvex::engine::expr {

// The program's nodes and root; the flat key is left to buildFlatKey().
Result<Program> parseProgram(std::string_view text, const RecordSource& table,
                             const AliasResolver* aliases, const ExprScope* scope = nullptr);

}  // namespace korvex::engine::expr
