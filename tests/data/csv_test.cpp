#include "data/csv.h"

#include <gtest/gtest.h>

#include <sstream>

using korvex::data::CsvReader;

namespace {

std::vector<std::vector<std::string>> readAll(const std::string& text, std::vector<int>* lines = nullptr) {
  std::istringstream in(text);
  CsvReader r(in);
  std::vector<std::vector<std::string>> rows;
  for (;;) {
    auto row = r.next();
    EXPECT_TRUE(row.isOk()) << row.message();
    if (!row.isOk() || !row->has_value()) break;
    rows.push_back(**row);
    if (lines) lines->push_back(r.rowLine());
  }
  return rows;
}

TEST(Csv, ReadsQuotedFieldsEmbeddedBreaksAndLineNumbers) {
  std::vector<int> lines;
  auto rows = readAll("A,B,C\r\n\"x, y\",\"say \"\"hi\"\"\",\r\n\"two\nlines\",2,3\n4,5,6", &lines);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1], (std::vector<std::string>{"x, y", "say \"hi\"", ""}));
  EXPECT_EQ(rows[2][0], "two\nlines");
  EXPECT_EQ(rows[3], (std::vector<std::string>{"4", "5", "6"}));
  EXPECT_EQ(lines, (std::vector<int>{1, 2, 3, 5}));
}

TEST(Csv, UnclosedQuoteIsAnErrorWithItsLine) {
  std::istringstream in("A\n\"open\nstill open");
  CsvReader r(in);
  ASSERT_TRUE(r.next().isOk());
  auto row = r.next();
  ASSERT_FALSE(row.isOk());
  EXPECT_NE(row.message().find("Línea 2"), std::string::npos);
}

TEST(Csv, WrittenRowsReadBack) {
  std::vector<std::string> fields{"000123", "O'Brien, \"Bob\"", "a\r\nb", ""};
  std::ostringstream out;
  korvex::data::writeCsvRow(out, fields, {true, true, true, false});
  auto rows = readAll(out.str());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], fields);
  EXPECT_EQ(out.str().substr(0, 9), "\"000123\",");
}

}  // namespace
