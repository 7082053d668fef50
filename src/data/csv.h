// CSV as the admin tool reads and writes it: UTF-8, comma-separated, text in double
// quotes (a quote inside doubled), line breaks allowed inside quoted text.
#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/status.h"

namespace korvex::data {

class CsvReader {
 public:
  explicit CsvReader(std::istream& in) : in_(in) {}

  // The next row, or nullopt at the end. A row whose quotes never close is an error
  // naming the line where it began.
  Result<std::optional<std::vector<std::string>>> next();

  // Line (1-based) where the row last returned by next() began.
  int rowLine() const { return rowLine_; }

 private:
  std::istream& in_;
  int line_ = 1;
  int rowLine_ = 0;
};

// Quotes a field when it holds a comma, quote or line break, or when `quote` says so
// (text fields are always quoted so that "000123" stays text in a spreadsheet).
std::string csvField(const std::string& value, bool quote);
void writeCsvRow(std::ostream& out, const std::vector<std::string>& fields,
                 const std::vector<bool>& quote);

}  // namespace korvex::data
