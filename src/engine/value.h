// A field or expression value: text (Windows-1252 bytes), number, date or logical.
#pragma once

#include <string>
#include <utility>

#include "core/date.h"
#include "core/decimal.h"

namespace korvex::engine {

enum class ValueType { Character, Numeric, Date, Logical };

class Value {
 public:
  Value() = default;  // empty text
  static Value text(std::string s) { Value v; v.type_ = ValueType::Character; v.text_ = std::move(s); return v; }
  static Value number(Decimal d) { Value v; v.type_ = ValueType::Numeric; v.number_ = d; return v; }
  static Value date(Date d) { Value v; v.type_ = ValueType::Date; v.date_ = d; return v; }
  static Value logical(bool b) { Value v; v.type_ = ValueType::Logical; v.logical_ = b; return v; }

  ValueType type() const { return type_; }
  bool isText() const { return type_ == ValueType::Character; }
  bool isNumber() const { return type_ == ValueType::Numeric; }
  bool isDate() const { return type_ == ValueType::Date; }
  bool isLogical() const { return type_ == ValueType::Logical; }

  // Each accessor's precondition is the matching type; otherwise the neutral value.
  const std::string& asText() const { return text_; }
  const Decimal& asNumber() const { return number_; }
  const Date& asDate() const { return date_; }
  bool asLogical() const { return logical_; }

 private:
  ValueType type_ = ValueType::Character;
  std::string text_;
  Decimal number_;
  Date date_;
  bool logical_ = false;
};

}  // namespace korvex::engine
