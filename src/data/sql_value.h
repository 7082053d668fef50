// One value travelling to or from the company SQL data base: NULL, an integer, text or
// a blob. Text is handed over as bytes, unchanged (Windows-1252 data text, as in the
// tables); dates travel as text "YYYY-MM-DD" and date-times as "YYYY-MM-DD HH:MM:SS".
// There is no floating-point kind: amounts travel as text or as integer units.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace korvex::data {

class SqlValue {
 public:
  enum class Kind { Null, Integer, Text, Blob };

  SqlValue() = default;  // NULL
  SqlValue(std::nullptr_t) {}  // NOLINT: implicit by design
  template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
  SqlValue(T v) : kind_(Kind::Integer), int_(static_cast<int64_t>(v)) {}  // NOLINT
  SqlValue(bool v) : kind_(Kind::Integer), int_(v ? 1 : 0) {}             // NOLINT
  SqlValue(std::string text) : kind_(Kind::Text), bytes_(std::move(text)) {}  // NOLINT
  SqlValue(std::string_view text) : kind_(Kind::Text), bytes_(text) {}     // NOLINT
  SqlValue(const char* text) : kind_(Kind::Text), bytes_(text) {}          // NOLINT
  static SqlValue blob(std::string bytes) {
    SqlValue v;
    v.kind_ = Kind::Blob;
    v.bytes_ = std::move(bytes);
    return v;
  }

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::Null; }
  // Integer value; text is read as a leading decimal integer, NULL and blobs are 0.
  int64_t toInt() const;
  // Text or blob bytes; an integer in decimal; NULL is empty.
  std::string toText() const;
  // The raw bytes of text and blobs (empty for the other kinds).
  const std::string& bytes() const { return bytes_; }

  friend bool operator==(const SqlValue& a, const SqlValue& b) {
    return a.kind_ == b.kind_ && a.int_ == b.int_ && a.bytes_ == b.bytes_;
  }

 private:
  Kind kind_ = Kind::Null;
  int64_t int_ = 0;
  std::string bytes_;
};

using SqlParams = std::vector<SqlValue>;
using SqlRow = std::vector<SqlValue>;

// A query's result with its column names.
struct SqlRowset {
  std::vector<std::string> columns;
  std::vector<SqlRow> rows;
  // Index of a column by name (case-insensitive), -1 when absent.
  int column(std::string_view name) const;
};

}  // namespace korvex::data
