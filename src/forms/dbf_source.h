// DbfSource: a browse grid's rows over a table cursor: the records the cursor's tag,
// scope and filter let through, in its order. The rows' texts are read once per reload
// so that painting never moves the cursor the window works with; the grid's current
// row and the cursor's record are kept together through goRow/rowAtCursor.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QString>

#include "core/status.h"
#include "engine/tdbf.h"
#include "engine/value.h"
#include "kit/browse.h"

namespace korvex::forms {

struct DbfColumn {
  DbfColumn() = default;
  DbfColumn(QString h, std::string f, std::string pic = {}, bool edit = false, int w = 0)
      : header(std::move(h)), field(std::move(f)), picture(std::move(pic)), editable(edit), width(w) {}

  QString header;
  std::string field;    // a field of the table (or empty with `value`)
  std::string picture;  // for numbers and text; dates show dd/mm/yyyy
  bool editable = false;
  int width = 0;        // characters; 0 = the field's width
  std::function<std::string(engine::TDbf&)> value;  // computed column (Windows-1252)
};

class DbfSource : public kit::BrowseSource {
 public:
  DbfSource(engine::TDbf* table, std::vector<DbfColumn> columns);
  // Every field of the table, headed by its name.
  static std::vector<DbfColumn> AllFields(engine::TDbf& table);

  void SetTable(engine::TDbf* table) { table_ = table; }
  engine::TDbf* Table() const { return table_; }

  void reload() override;
  int rowCount() const override { return static_cast<int>(recnos_.size()); }
  int columnCount() const override { return static_cast<int>(columns_.size()); }
  QString header(int col) const override { return columns_[static_cast<size_t>(col)].header; }
  QString text(int row, int col) const override;
  bool editable(int col) const override { return columns_[static_cast<size_t>(col)].editable; }
  int columnWidth(int col) const override;
  bool rightAligned(int col) const override;
  std::string numberPicture(int col) const override;
  void goRow(int row) override;
  int rowAtCursor() override;
  long long rowId(int row) const override { return recnos_[static_cast<size_t>(row)]; }
  const DbfColumn& Column(int col) const { return columns_[static_cast<size_t>(col)]; }
  const std::vector<DbfColumn>& Columns() const { return columns_; }
  uint32_t Recno(int row) const { return recnos_[static_cast<size_t>(row)]; }

  // The text a column shows for the cursor's current record.
  QString CellText(const DbfColumn& c);

 private:
  engine::TDbf* table_;
  std::vector<DbfColumn> columns_;
  std::vector<uint32_t> recnos_;
  std::vector<std::vector<QString>> texts_;
};

// A grid row on its way into a record: the value of each editable column's field.
struct CellValue {
  std::string field;
  engine::Value value;
};

// Reads the editable columns of the grid's current row against the fields of `table`:
// numbers through the column's picture, dates as typed, logicals as "S", text as it
// stands. Of an existing row (newRow false) only the cells the user edited are read:
// what a cell only shows (rounded to its picture, or asterisks) is not a value to put
// back. A number that cannot be read or does not fit the column's picture or its
// field, or a date that is no date, refuses the row with a message naming the column;
// nothing is to be written then.
Result<std::vector<CellValue>> ReadRow(const kit::KBrowse& grid, const std::vector<DbfColumn>& columns,
                                       const engine::TDbf& table, bool newRow);
// Puts what ReadRow read into the current record (locked by the caller).
void PutRow(engine::TDbf& table, const std::vector<CellValue>& values);

}  // namespace korvex::forms
