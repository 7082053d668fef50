#include "data/sql_value.h"

#include <cctype>

namespace korvex::data {

int64_t SqlValue::toInt() const {
  switch (kind_) {
    case Kind::Integer: return int_;
    case Kind::Text: {
      size_t i = 0;
      while (i < bytes_.size() && bytes_[i] == ' ') ++i;
      bool negative = false;
      if (i < bytes_.size() && (bytes_[i] == '-' || bytes_[i] == '+')) negative = bytes_[i++] == '-';
      int64_t v = 0;
      for (; i < bytes_.size() && std::isdigit(static_cast<unsigned char>(bytes_[i])); ++i) {
        if (v > (INT64_MAX - 9) / 10) break;  // saturates rather than wrapping
        v = v * 10 + (bytes_[i] - '0');
      }
      return negative ? -v : v;
    }
    default: return 0;
  }
}

std::string SqlValue::toText() const {
  return kind_ == Kind::Integer ? std::to_string(int_) : bytes_;
}

int SqlRowset::column(std::string_view name) const {
  for (size_t i = 0; i < columns.size(); ++i) {
    const std::string& c = columns[i];
    if (c.size() != name.size()) continue;
    bool same = true;
    for (size_t j = 0; j < c.size() && same; ++j)
      same = std::toupper(static_cast<unsigned char>(c[j])) == std::toupper(static_cast<unsigned char>(name[j]));
    if (same) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace korvex::data
