// What a caller lends to the expressions it compiles besides the table's fields: named
// values it publishes (text, number, date, logical, or a 1-based list of numbers such as
// `columna`), and pure functions it registers (PRINT_CH ...).
//
// Values are read when an expression is evaluated, not when it is compiled: a document
// printer compiles a format once and changes the published values for every page. A
// name's type is fixed by the first value published under it, because compiled
// expressions are typed; a later value of another type reads as the neutral value of
// the first type (empty text, zero, empty date, false).
//
// Fields of the table win over published names of the same spelling. Functions receive
// already evaluated arguments and must not reach files, processes or the user: the
// language stays a closed list of built-ins plus what the caller vouches for.
//
// A scope is a handle: copies share the same values, and compiled expressions keep
// them alive. Single-threaded like the expressions.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/value.h"

namespace korvex::engine {

struct ScopeValue {
  ValueType type = ValueType::Character;
  bool isList = false;  // read as NAME[n]; elements of `type`
  Value value;
  std::vector<Value> items;
};

struct ScopeFunction {
  std::string name;  // upper case
  ValueType result = ValueType::Character;
  std::vector<ValueType> args;  // one per argument
  int minArgs = 0;
  std::function<Value(const std::vector<Value>&)> call;
};

class ExprScope {
 public:
  ExprScope();

  // Publishes (or changes) a single value. Names compare case-insensitively.
  void set(std::string_view name, Value value);
  // Publishes (or changes) a list read as NAME[n], n from 1; an index outside the list
  // reads the neutral value of `type`.
  void setList(std::string_view name, ValueType type, std::vector<Value> items);
  // Registers a function; arguments beyond `minArgs` are optional. A name of a built-in
  // cannot be taken over (the built-in wins).
  void define(std::string_view name, ValueType result, std::vector<ValueType> args, int minArgs,
              std::function<Value(const std::vector<Value>&)> fn);

  std::shared_ptr<const ScopeValue> findValue(std::string_view name) const;
  std::shared_ptr<const ScopeFunction> findFunction(std::string_view name) const;

 private:
  struct Data;
  std::shared_ptr<Data> data_;
};

}  // namespace korvex::engine
