#include "data/csv.h"

namespace korvex::data {

Result<std::optional<std::vector<std::string>>> CsvReader::next() {
  std::vector<std::string> row;
  std::string field;
  bool inQuotes = false;
  bool any = false;
  rowLine_ = line_;
  int c;
  while ((c = in_.get()) != EOF) {
    any = true;
    char ch = static_cast<char>(c);
    if (inQuotes) {
      if (ch == '"') {
        if (in_.peek() == '"') {
          in_.get();
          field += '"';
        } else {
          inQuotes = false;
        }
      } else {
        if (ch == '\n') ++line_;
        field += ch;
      }
      continue;
    }
    if (ch == '"') {
      inQuotes = true;
    } else if (ch == ',') {
      row.push_back(std::move(field));
      field.clear();
    } else if (ch == '\r') {
      // CRLF and lone CR both end the row.
      if (in_.peek() == '\n') in_.get();
      ++line_;
      row.push_back(std::move(field));
      return std::optional<std::vector<std::string>>(std::move(row));
    } else if (ch == '\n') {
      ++line_;
      row.push_back(std::move(field));
      return std::optional<std::vector<std::string>>(std::move(row));
    } else {
      field += ch;
    }
  }
  if (inQuotes)
    return Status::error("Línea " + std::to_string(rowLine_) + ": comillas sin cerrar.");
  if (!any) return std::optional<std::vector<std::string>>();
  row.push_back(std::move(field));
  return std::optional<std::vector<std::string>>(std::move(row));
}

std::string csvField(const std::string& value, bool quote) {
  bool needs = quote || value.find_first_of(",\"\r\n") != std::string::npos;
  if (!needs) return value;
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

void writeCsvRow(std::ostream& out, const std::vector<std::string>& fields,
                 const std::vector<bool>& quote) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out << ',';
    out << csvField(fields[i], i < quote.size() && quote[i]);
  }
  out << "\r\n";
}

}  // namespace korvex::data
