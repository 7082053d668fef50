// The expression language of filters, relation keys, index keys and the print and
// listing formats: field names of the current table, ALIAS->FIELD of a table bound to a
// logical alias, text/number/logical constants, + - * /, the comparisons, $ containment,
// .AND. .OR. .NOT., a closed list of functions (DTOS, DTOC, CTOD, LEFT, RIGHT, SUBSTR,
// UPPER, LOWER, TRIM, RTRIM, LTRIM, ALLTRIM, SPACE, STR, VAL, EMPTY, DELETED, IIF,
// TRANSFORM, ROUND, INT, ABS, MAX, MIN, LEN, AT, PADL, PADR, PADC, REPLICATE, STRZERO,
// CHR, YEAR, MONTH, DAY, DATE, CMES), and what the caller lends through an ExprScope:
// published values, NAME[n] of a published list, and registered pure functions.
//
// An expression is parsed, type-checked and bound to field offsets once, by compile();
// evaluation then reads the record buffer directly. Character-only keys made of fields,
// constants, +, UPPER, LEFT/SUBSTR/RIGHT with constant bounds and DTOS of date fields are
// turned into a flat list of byte copies, because index maintenance evaluates keys at
// high rates.
//
// The language reaches nothing but field values and the caller's scope: no files,
// processes, environment or macro expansion. Values are never parsed as expressions.
//
// Thread safety: evaluation uses scratch buffers kept inside the expression, so one
// Expression must not be evaluated by two threads at once (copies are independent).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/status.h"
#include "engine/expr_scope.h"
#include "engine/record.h"
#include "engine/value.h"

namespace korvex::engine {

namespace expr {
struct Program;
}

class Expression {
 public:
  // Expressions nested deeper than this (parentheses, operators, function calls) are refused
  // so that no input can exhaust the stack.
  static constexpr int kMaxDepth = 200;
  // Longest text any part of an expression may produce (SPACE(n), STR(..., n), ...).
  static constexpr uint32_t kMaxTextLength = 65535;

  // Parses `text` (Windows-1252) against the fields of `table`; ALIAS->FIELD names are
  // resolved through `aliases` now, and the bound cursors must outlive the expression.
  // Errors carry a Spanish message naming the 1-based character position, e.g.
  // "Expresión incorrecta en la posición 7: se esperaba ')'".
  // Names that are not fields of `table` are looked up in `scope` (published values and
  // registered functions); the scope's values are read at each evaluation.
  static Result<Expression> compile(std::string_view text, const RecordSource& table,
                                    const AliasResolver* aliases = nullptr,
                                    const ExprScope* scope = nullptr);

  Expression(const Expression& other);
  Expression& operator=(const Expression& other);
  Expression(Expression&&) noexcept;
  Expression& operator=(Expression&&) noexcept;
  ~Expression();

  ValueType type() const;
  // Bytes evalText() produces: for character results the key length (sum of the field
  // widths, LEFT's n, 8 for DTOS ...; TRIM keeps its argument's width as the maximum),
  // 8 for dates (DTOS form), 1 for logicals ("T"/"F"), and for numbers the field width
  // of a lone numeric field or 20 otherwise.
  uint32_t width() const;
  // False when a character result has no upper bound on its length (a memo field, SPACE
  // of a computed count): evalText() then gives the natural text, unpadded.
  bool hasFixedWidth() const;
  // Decimals of a numeric result as evalText() writes it.
  int decimals() const;
  // True when the whole expression is a memo field (its type letter is "M").
  bool isMemo() const;
  // True when evalText() is a flat sequence of copies from the record.
  bool isFlatKey() const;
  // The text it was compiled from.
  const std::string& source() const;

  // `record` is a record buffer of the compiled table (byte 0 the deletion flag); fields
  // of ALIAS-> tables are read from that cursor's current recordData(), memo fields
  // through RecordSource::memoText of their table (its current record).

  // The value as key text of exactly width() bytes (when hasFixedWidth()): character
  // results blank-padded or cut, dates as DTOS, logicals "T"/"F", numbers right-aligned
  // (asterisks when they do not fit). Once `out` has the capacity, nothing is allocated
  // for flat keys.
  void evalText(const char* record, std::string& out) const;
  // Filters. A non-logical expression is false.
  bool evalBool(const char* record) const;
  Value eval(const char* record) const;

 private:
  explicit Expression(std::unique_ptr<expr::Program> program);
  std::unique_ptr<expr::Program> program_;
};

}  // namespace korvex::engine
