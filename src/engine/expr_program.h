// The compiled form of an expression: a typed tree of nodes bound to field offsets, and
// for plain character keys a flat list of byte copies. Internal to the expression
// compiler and evaluator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <memory>

#include "engine/expr_scope.h"
#include "engine/record.h"
#include "engine/value.h"

namespace korvex::engine::expr {

enum class Op : uint8_t {
  Const,
  Field,
  Deleted,
  // character results
  Concat, ConcatTrim, Upper, Lower, Left, Right, Substr, Space, Trim, LTrim, AllTrim,
  Dtos, Dtoc, Str, Transform, Replicate, PadL, PadR, PadC, StrZero, Chr, CMes,
  // numeric results
  Add, Sub, Mul, Div, Neg, Val, DateDiff, Round, Int, Abs, Len, At, Year, Month, Day,
  // date results
  DateAdd, DateSub, Ctod, Today,
  // logical results
  And, Or, Not, Compare, Contains, Empty,
  // results of any type: IIF runs only the chosen branch; MAX and MIN compare values of
  // one type; the caller's published values, list elements and registered functions
  Iif, Max, Min, Published, Element, Call,
};

// = is a prefix test on texts (left begins with right); the orderings compare the left
// text cut to the right one's length, so that <= is "< or =" and != is "not =".
enum class Cmp : uint8_t { Prefix, Exact, NotEqual, Less, LessEq, Greater, GreaterEq };

struct Node {
  Op op = Op::Const;
  ValueType type = ValueType::Character;
  Cmp cmp = Cmp::Exact;
  // Character results: width is an upper bound of the length when bounded. Numeric
  // results: the width and decimals evalText writes them with.
  bool bounded = true;
  uint32_t width = 0;
  int decimals = 0;
  uint32_t pos = 0;   // where it begins in the source, for messages
  int depth = 1;      // of the subtree, capped by the compiler
  int kid[3] = {-1, -1, -1};
  int nkids = 0;

  // Field: source null means the record buffer handed to evaluation; otherwise the
  // bound cursor's current record. memoSource is the table whose memoText serves a
  // memo field.
  const RecordSource* source = nullptr;
  const RecordSource* memoSource = nullptr;
  int field = -1;
  char fieldType = 'C';
  uint32_t offset = 0;
  uint32_t fieldWidth = 0;

  Value constant;  // Const

  // Published and Element: the caller's value, read at evaluation. Call: its function.
  std::shared_ptr<const ScopeValue> slot;
  std::shared_ptr<const ScopeFunction> fn;

  // Scratch for the evaluation of this node's operands; a node is never re-entered
  // while it is being evaluated, so one pair per node suffices.
  mutable std::string scratchA, scratchB;
  mutable std::vector<Value> scratchArgs;
};

struct KeyStep {
  enum Kind : uint8_t { Copy, CopyUpper, Literal };
  Kind kind = Copy;
  uint32_t from = 0;  // record offset (Copy*) or offset into Program::literals
  uint32_t len = 0;
};

struct Program {
  std::string source;
  const RecordSource* table = nullptr;
  std::vector<Node> nodes;
  int root = -1;

  bool flat = false;            // evalText runs `steps`
  std::vector<KeyStep> steps;
  std::string literals;
};

}  // namespace korvex::engine::expr
