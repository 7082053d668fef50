// KBrowse: the browse grid. It shows the rows of a BrowseSource (a table cursor through
// an adapter of the forms layer, or an array) and keeps the source's current row and
// the grid's current row together.
//
// Editing follows a row cycle: typed values collect in a buffer for the current row;
// when the row is left (another row, Enter past the last editable column, the grid
// losing the focus) the save event runs once for the row with its kind (0 an existing
// row, 1 a row appended after the last, 2 a row inserted before the current one), and
// the grid is re-read. Esc drops the buffer. Down on the last row appends, Insert
// inserts, Delete runs the delete event; a grid left with no rows runs the no-data
// event.
#pragma once

#include <QColor>
#include <QTableView>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kit/kcontrol.h"

namespace korvex::kit {

class KBrowse;

class BrowseSource {
 public:
  BrowseSource() = default;
  BrowseSource(const BrowseSource&) = delete;
  BrowseSource& operator=(const BrowseSource&) = delete;
  // A source that goes first leaves its grid empty rather than pointing at freed rows
  // (a window closing its cursors before Qt deletes its widgets).
  virtual ~BrowseSource();
  // Re-reads the rows (the underlying cursor stays where it was).
  virtual void reload() = 0;
  virtual int rowCount() const = 0;
  virtual int columnCount() const = 0;
  virtual QString header(int col) const = 0;
  virtual QString text(int row, int col) const = 0;
  virtual bool editable(int /*col*/) const { return false; }
  virtual int columnWidth(int /*col*/) const { return 0; }  // characters; 0 = automatic
  virtual bool rightAligned(int /*col*/) const { return false; }
  // A row drawn apart (text and background); invalid colours keep the grid's own.
  virtual QColor rowForeground(int /*row*/) const { return {}; }
  virtual QColor rowBackground(int /*row*/) const { return {}; }
  // The picture of a column holding numbers (its cell editor then takes no more digits
  // than the picture holds); empty for other columns.
  virtual std::string numberPicture(int /*col*/) const { return {}; }
  // Positions the underlying cursor on a row; rowAtCursor() tells where it stands
  // (-1 when on no shown row).
  virtual void goRow(int row) = 0;
  virtual int rowAtCursor() = 0;
  // A stable identity of a row across reloads (a record number, an index).
  virtual long long rowId(int row) const { return row; }

 private:
  friend class KBrowse;
  KBrowse* shownBy_ = nullptr;
};

// Rows held in memory.
class ArraySource : public BrowseSource {
 public:
  ArraySource(std::vector<QString> headers, std::vector<std::vector<QString>> rows = {});
  void reload() override {}
  int rowCount() const override { return static_cast<int>(aRows.size()); }
  int columnCount() const override { return static_cast<int>(aHeaders.size()); }
  QString header(int col) const override { return aHeaders[static_cast<size_t>(col)]; }
  QString text(int row, int col) const override;
  bool editable(int col) const override;
  void goRow(int row) override { nRow = row; }
  int rowAtCursor() override { return nRow; }

  std::vector<QString> aHeaders;
  std::vector<std::vector<QString>> aRows;
  std::vector<bool> aEditable;
  int nRow = 0;
};

class KBrowse : public QTableView, public KControl {
  Q_OBJECT
 public:
  explicit KBrowse(QWidget* parent = nullptr);
  ~KBrowse() override;

  QWidget* widget() override { return this; }
  bool routesFocusKeys() const override { return false; }

  // The grid does not own the source.
  void SetSource(BrowseSource* source);
  BrowseSource* Source() const { return source_; }

  // Re-reads the source and stands on the row of the source's cursor.
  void Refresh();
  // Stands on the row of the source's cursor without re-reading.
  void SyncToCursor();
  int RowCount() const;

  // What the user may do with the rows.
  bool lEditable = false;
  bool lAllowAppend = true;
  bool lAllowInsert = true;
  bool lAllowDelete = true;
  bool lAllowModify = true;  // existing rows editable (new rows always are)

  // Events. onSave returns false when the row could not be written: it stays as the
  // user typed it, still being edited, until he corrects it or drops it with Esc. onDelete returns true when the current row was removed. onKey sees every
  // key the grid gets first; true consumes it. onEditRequest: Enter or double-click on
  // a grid that is not editable.
  std::function<bool(KBrowse& grid, int nNewRecord)> onSave;
  std::function<bool(KBrowse& grid)> onDelete;
  std::function<void(KBrowse& grid)> onNoData;
  std::function<bool(int key, Qt::KeyboardModifiers mods)> onKey;
  // Sees the whole key event (typed text included) before onKey; true consumes it.
  std::function<bool(QKeyEvent* e)> onKeyEvent;
  std::function<void(KBrowse& grid)> onEditRequest;
  // A cell of the current row changed, typed by the user (raised as he leaves it) or
  // put there with SetValue; what the handler itself puts with SetValue raises none.
  std::function<void(KBrowse& grid, int col)> onCellChange;

  // The current row's value of a column, with the user's edits (Windows-1252 in Cp).
  QString Value(int col) const;
  std::string ValueCp(int col) const;
  void SetValue(int col, const QString& value);  // into the edit buffer
  // Whether the user typed into this column of the row being edited.
  bool Edited(int col) const { return buffer_.count(col) > 0; }
  // The row being edited: 0 existing, 1 appended, 2 inserted; -1 when none.
  int EditKind() const { return pendingKind_ >= 0 ? pendingKind_ : (dirty_ ? 0 : -1); }
  // The source row that was current when a row was appended or inserted (-1: none).
  int AnchorRow() const { return anchorRow_; }

  // Starts a new row after the last one (1) or before the current one (2).
  void AppendRow();
  void InsertRow();
  // Saves the row being edited (true when there was nothing to save or it was saved;
  // false when the save was refused and the row is still being edited).
  bool CommitRow();
  // Drops the row being edited.
  void CancelRow();
  bool IsEditingRow() const { return dirty_ || pendingKind_ >= 0; }
  // Something was typed into the row being edited (a new row just opened has nothing).
  bool IsRowChanged() const { return dirty_; }
  // The user changed this cell of the row being edited (typed it, or it was put there
  // with SetValue); what onCellChange itself put there does not count, so that a line
  // rule can tell the clerk's figures, which it must keep, from its own.
  bool IsCellTyped(int col) const { return typed_.count(col) > 0; }

  // Wide enough for every column (within reason), so a window opens with the whole
  // row in sight.
  QSize sizeHint() const override;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  void advance();

 private:
  class Model;
  friend class Model;
  void currentRowMoved(int row, int previous);
  int sourceRow(int viewRow) const;  // -1 for the pending row
  // False when the save was refused: the row is then kept, still being edited.
  bool finishRow(bool save, long long targetId, int targetViewRow);
  int nextEditableColumn(int from) const;

  BrowseSource* source_ = nullptr;
  std::unique_ptr<Model> model_;
  std::map<int, QString> buffer_;  // column -> edited value
  std::set<int> typed_;            // columns of buffer_ the user changed
  bool dirty_ = false;
  int pendingKind_ = -1;   // 1 appended / 2 inserted row shown at pendingRow_
  int pendingRow_ = -1;
  int anchorRow_ = -1;
  int editRow_ = -1;       // view row the buffer belongs to
  bool finishing_ = false;
  bool advancePending_ = false;  // an editor closed by Enter moves on by itself
  bool commitQueued_ = false;
  bool inCellChange_ = false;
};

}  // namespace korvex::kit
