// Tokens of the expression language. Internal to the expression compiler.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/status.h"

namespace korvex::engine::expr {

enum class Tok : uint8_t {
  End,
  Ident,    // letters, digits and '_', not starting with a digit
  Number,   // 12  1.5  .5  12.
  String,   // 'text' or "text"; text() excludes the quotes
  True,     // .T.  .Y.
  False,    // .F.  .N.
  And,      // .AND.
  Or,       // .OR.
  Not,      // .NOT.  !
  Plus, Minus, Star, Slash,
  Eq,       // =
  EqEq,     // ==
  Ne,       // !=  <>  #
  Lt, Le, Gt, Ge,
  Dollar,   // $
  LParen, RParen, Comma,
  LBracket, RBracket,  // [ ] of a published list: columna[3]
  Arrow,    // ->
};

struct Token {
  Tok kind = Tok::End;
  uint32_t pos = 0;        // 0-based byte offset in the source
  std::string_view text;   // the lexeme (a string's contents without its quotes)
};

// Splits the whole text; the last token is End at the text's length. An error names
// the offending position like the parser's errors do.
Result<std::vector<Token>> tokenize(std::string_view source);

// "Expresión incorrecta en la posición <pos+1>: <what>" -- the one error shape of the
// expression compiler.
Status syntaxError(uint32_t pos, std::string_view what);

// A token as the user wrote it, for messages ("'AND'" is shown as ".AND.").
const char* tokenName(Tok kind);

}  // namespace korvex::engine::expr
