// Decimal: a fixed-point number for money, quantities and every numeric field of the
// tables. Never binary floating point, so that 2.675 rounds to 2.68 as a person
// expects.
//
// Representation: value = mantissa / 10^scale, with a 128-bit mantissa and a scale of
// 0..18 kept per value. |mantissa| < 10^38, which holds any N(20,x) field and the
// products and sums the program makes of them with room to spare. A result beyond
// that range is not wrapped or cut: the value becomes "overflowed", stays so through
// further arithmetic, and refuses to be written to a field.
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/status.h"

namespace korvex {

class Decimal {
 public:
  static constexpr int kMaxScale = 18;
  // Scale of a quotient whose operands have fewer decimals; callers round it.
  static constexpr int kDivisionScale = 12;

  Decimal() = default;  // zero
  template <std::integral T>
  Decimal(T value) : mantissa_(static_cast<__int128>(value)) {}  // NOLINT: implicit by design
  Decimal(double) = delete;  // money never comes from binary floating point
  Decimal(float) = delete;

  // units / 10^scale, e.g. fromScaled(12345, 2) is 123.45. scale is clamped to 0..18.
  static Decimal fromScaled(int64_t units, int scale);

  // Text typed by a person or found in a file: optional blanks around, optional sign,
  // digits with at most one '.' as decimal separator ("12", "-0.5", ".5", "+3.").
  // More than 18 decimals are rounded away. Anything else is an error, never zero.
  static Result<Decimal> parse(std::string_view text);

  // The text of a numeric table field: all blanks (or NULs) is 0; leading blanks and a
  // '-' sign are accepted; other content is an error.
  static Result<Decimal> fromField(std::string_view field);

  // The field text: right-aligned in `width` bytes, rounded to `decimals`. A value
  // that does not fit (or an overflowed one) is refused, never cut or starred.
  Result<std::string> toField(int width, int decimals) const;

  // Rounded to `decimals` (half away from zero) and written with exactly that many
  // decimals, '.' as separator, no grouping: "1234.50", "-0.25". Zero has no sign.
  std::string toString(int decimals) const;
  std::string toString() const { return toString(scale_); }  // all its decimals

  // Half away from zero: 2.675 -> 2.68, -33.335 -> -33.34, 0.5 -> 1 at 0 decimals.
  // Negative `decimals` round to tens, hundreds... Rounding to more decimals than
  // the value has returns it unchanged.
  Decimal round(int decimals) const;
  // Towards zero.
  Decimal truncate(int decimals) const;

  int scale() const { return scale_; }
  bool isZero() const { return mantissa_ == 0 && !overflow_; }
  int sign() const { return mantissa_ < 0 ? -1 : (mantissa_ > 0 ? 1 : 0); }
  bool isOverflow() const { return overflow_; }
  Decimal abs() const;
  Decimal neg() const;

  // Towards zero; saturates at the int64 limits.
  int64_t toInt64() const;
  // For statistics and measurements only, never for money.
  double toDouble() const;

  Decimal operator-() const { return neg(); }
  friend Decimal operator+(const Decimal& a, const Decimal& b);
  friend Decimal operator-(const Decimal& a, const Decimal& b);
  friend Decimal operator*(const Decimal& a, const Decimal& b);
  // Division by zero gives 0 (processing goes on). The quotient is rounded half away
  // from zero to max(kDivisionScale, scales of the operands) decimals.
  friend Decimal operator/(const Decimal& a, const Decimal& b);
  Decimal& operator+=(const Decimal& b) { return *this = *this + b; }
  Decimal& operator-=(const Decimal& b) { return *this = *this - b; }
  Decimal& operator*=(const Decimal& b) { return *this = *this * b; }
  Decimal& operator/=(const Decimal& b) { return *this = *this / b; }

  // By value: 1.50 == 1.5. An overflowed value is above every other one.
  friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);
  friend bool operator==(const Decimal& a, const Decimal& b) {
    return (a <=> b) == std::strong_ordering::equal;
  }

 private:
  static Decimal make(__int128 mantissa, int scale);
  static Decimal overflowed();
  static Result<Decimal> parseText(std::string_view text, bool field);

  __int128 mantissa_ = 0;
  int scale_ = 0;           // 0..kMaxScale
  bool overflow_ = false;   // mantissa_ is 0 then
};

}  // namespace korvex
