/*
 * KBrowse is a QTableView over a BrowseSource, reached through an inner Model that holds no data
 * of its own. Cells come from the source, plus an optional pending row for appending or inserting.
 * The row being edited is overlaid by a per-column buffer. The onSave callback stores that buffer
 * when the row is finished: on moving to another row, on Enter past the last editable cell, on
 * leaving to another control of the same window, or through CommitRow. Refresh resets the model
 * and reloads the source. finishing_ keeps the grid's own moves of the current index from being
 * taken as the user leaving a row.
 */
#include "kit/browse.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QScrollBar>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTimer>

#include "core/codepage.h"
#include "kit/controls.h"

namespace korvex::kit {

// ---- ArraySource -----------------------------------------------------------------------

ArraySource::ArraySource(std::vector<QString> headers, std::vector<std::vector<QString>> rows)
    : aHeaders(std::move(headers)), aRows(std::move(rows)) {}

// A row shorter than the column index reads as empty.
QString ArraySource::text(int row, int col) const {
  const auto& r = aRows[static_cast<size_t>(row)];
  return static_cast<size_t>(col) < r.size() ? r[static_cast<size_t>(col)] : QString();
}

bool ArraySource::editable(int col) const {
  // Columns past the end of aEditable are read-only.
  return static_cast<size_t>(col) < aEditable.size() && aEditable[static_cast<size_t>(col)];
}

// ---- the model between the grid and its source -----------------------------------------

class KBrowse::Model : public QAbstractTableModel {
 public:
  explicit Model(KBrowse* grid) : grid_(grid) {}

  // The change runs between beginResetModel and endResetModel, so views never see a half-changed
  // state.
  void reset(std::function<void()> change) {
    beginResetModel();
    change();
    endResetModel();
  }

  int rowCount(const QModelIndex& parent = {}) const override {
    if (parent.isValid() || grid_->source_ == nullptr) return 0;
    // The pending row adds one view row to the source's rows.
    return grid_->source_->rowCount() + (grid_->pendingRow_ >= 0 ? 1 : 0);
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    if (parent.isValid() || grid_->source_ == nullptr) return 0;
    return grid_->source_->columnCount();
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || grid_->source_ == nullptr) return {};
    if (role == Qt::TextAlignmentRole) {
      return grid_->source_->rightAligned(index.column())
                 ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                 : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (role == Qt::ForegroundRole || role == Qt::BackgroundRole) {
      // The pending row has no source row, and so gets no colours.
      const int r = grid_->sourceRow(index.row());
      if (r < 0) return {};
      const QColor c = role == Qt::ForegroundRole ? grid_->source_->rowForeground(r) : grid_->source_->rowBackground(r);
      return c.isValid() ? QVariant(c) : QVariant();
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    // Buffered values overlay the edited row, and columns not yet typed into fall back to the
    // source.
    if (index.row() == grid_->editRow_) {
      auto it = grid_->buffer_.find(index.column());
      if (it != grid_->buffer_.end()) return it->second;
    }
    const int r = grid_->sourceRow(index.row());
    if (r < 0) return QString();
    QString t = grid_->source_->text(r, index.column());
    // The edit role trims spaces, so editors and Value() see no padding, while the display role
    // shows the text as the source gives it.
    if (role == Qt::EditRole) {
      while (t.endsWith(' ')) t.chop(1);
      while (t.startsWith(' ')) t.remove(0, 1);
    }
    return t;
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (role != Qt::DisplayRole || grid_->source_ == nullptr) return {};
    if (o == Qt::Horizontal) return grid_->source_->header(section);
    return {};
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (grid_->lEditable && grid_->source_ != nullptr && grid_->source_->editable(index.column())) {
      const bool pending = index.row() == grid_->pendingRow_;
      // Existing rows are editable only when modifying is allowed (lEditable); new
      // rows always, since they exist only because appending was allowed.
      if (pending || grid_->lAllowModify) f |= Qt::ItemIsEditable;
    }
    return f;
  }
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (role != Qt::EditRole) return false;
    // Entering the same value on an existing row changes nothing and leaves the row clean. On the
    // pending row, any entry marks the row dirty.
    if (data(index, Qt::EditRole).toString() == value.toString() && index.row() != grid_->pendingRow_)
      return true;
    grid_->editRow_ = index.row();
    grid_->buffer_[index.column()] = value.toString();
    grid_->dirty_ = true;
    // typed_ keeps only the columns the user set, not those set from within onCellChange.
    if (!grid_->inCellChange_) grid_->typed_.insert(index.column());
    emit dataChanged(index, index);
    // inCellChange_ stops the SetValue calls made inside onCellChange from calling it again.
    if (grid_->onCellChange && !grid_->inCellChange_) {
      grid_->inCellChange_ = true;
      grid_->onCellChange(*grid_, index.column());
      grid_->inCellChange_ = false;
    }
    return true;
  }

 private:
  KBrowse* grid_;
};

// ---- the cell editors ------------------------------------------------------------------

namespace {

// Number cells take no more digits than their column's picture holds, as number edits do.
class CellDelegate : public QStyledItemDelegate {
 public:
  // The delegate is parented to the grid, so it is freed with it.
  explicit CellDelegate(KBrowse* grid) : QStyledItemDelegate(grid), grid_(grid) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor); line != nullptr && grid_->Source() != nullptr) {
      const std::string picture = grid_->Source()->numberPicture(index.column());
      // Only line-edit editors of columns that have a number picture get the validator.
      if (!picture.empty()) line->setValidator(new NumberValidator(picture, line));
    }
    return editor;
  }

 private:
  KBrowse* grid_;
};

}  // namespace

// ---- KBrowse ---------------------------------------------------------------------------

KBrowse::KBrowse(QWidget* parent) : QTableView(parent), model_(std::make_unique<Model>(this)) {
  installFocusControl();
  setModel(model_.get());
  setItemDelegate(new CellDelegate(this));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setTabKeyNavigation(false);
  // Editing starts on a typed key, a double click or the platform's edit key, and never on a
  // single click.
  setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                  QAbstractItemView::EditKeyPressed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  verticalHeader()->setVisible(false);
  horizontalHeader()->setHighlightSections(false);
  // Current-row changes move the source cursor or finish the edited row, through currentRowMoved.
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& cur, const QModelIndex& prev) {
            currentRowMoved(cur.isValid() ? cur.row() : -1, prev.isValid() ? prev.row() : -1);
          });
}

BrowseSource::~BrowseSource() {
  // A source destroyed first detaches its grid, so the grid never keeps a dangling pointer.
  if (shownBy_ != nullptr) shownBy_->SetSource(nullptr);
}

KBrowse::~KBrowse() {
  if (source_ != nullptr) source_->shownBy_ = nullptr;
  // The view lets go of the model before model_ is destroyed with the grid.
  setModel(nullptr);
}

void KBrowse::SetSource(BrowseSource* source) {
  // The old source is unlinked only while it still points at this grid.
  if (source_ != nullptr && source_->shownBy_ == this) source_->shownBy_ = nullptr;
  if (source != nullptr) {
    // A source is shown by one grid at a time, so another grid showing it is detached first.
    if (source->shownBy_ != nullptr && source->shownBy_ != this) source->shownBy_->SetSource(nullptr);
    source->shownBy_ = this;
  }
  // Switching the source drops any unsaved edit and pending row.
  model_->reset([&] {
    source_ = source;
    buffer_.clear();
    typed_.clear();
    dirty_ = false;
    pendingKind_ = pendingRow_ = anchorRow_ = editRow_ = -1;
  });
  if (source_ != nullptr) {
    const QFontMetrics fm(font());
    for (int c = 0; c < source_->columnCount(); ++c) {
      const int chars = source_->columnWidth(c);
      if (chars > 0)
        setColumnWidth(c, std::max(fm.horizontalAdvance(QString(chars, 'X')) * 4 / 5 + 12,
                                   fm.horizontalAdvance(source_->header(c)) + 16));
    }
  }
  Refresh();
}

void KBrowse::SyncToCursor() {
  if (source_ == nullptr) return;
  int row = source_->rowAtCursor();
  if (row < 0) return;
  // finishing_ keeps this move from being taken as the user leaving an edited row.
  finishing_ = true;
  setCurrentIndex(model_->index(row, std::max(0, currentIndex().column())));
  scrollTo(currentIndex());
  finishing_ = false;
}

int KBrowse::RowCount() const { return source_ == nullptr ? 0 : source_->rowCount(); }

int KBrowse::sourceRow(int viewRow) const {
  // With the pending row at view row 2, view rows 0 and 1 map to source rows 0 and 1, view row 2
  // maps to -1, and view row 3 maps to source row 2.
  if (pendingRow_ < 0 || viewRow < pendingRow_) return viewRow;
  if (viewRow == pendingRow_) return -1;
  return viewRow - 1;
}

void KBrowse::Refresh() {
  finishing_ = true;
  model_->reset([&] {
    buffer_.clear();
    typed_.clear();
    dirty_ = false;
    pendingKind_ = pendingRow_ = anchorRow_ = editRow_ = -1;
    // The source reloads inside the reset, and every edit and pending row is dropped.
    if (source_ != nullptr) source_->reload();
  });
  const int row = source_ != nullptr ? source_->rowAtCursor() : -1;
  if (row >= 0) {
    // The current column is kept while the row follows the source's cursor.
    const int col = currentIndex().isValid() ? currentIndex().column() : 0;
    setCurrentIndex(model_->index(row, std::max(0, col)));
    scrollTo(currentIndex());
  }
  finishing_ = false;
  if (RowCount() == 0 && onNoData) onNoData(*this);
}

QString KBrowse::Value(int col) const {
  const QModelIndex cur = currentIndex();
  if (!cur.isValid()) return {};
  // Goes through the model's edit role, so the edited row's buffer wins and the text comes back
  // trimmed.
  return model_->data(model_->index(cur.row(), col), Qt::EditRole).toString();
}

std::string KBrowse::ValueCp(int col) const { return cp1252::fromUtf8(Value(col).toStdString()); }

void KBrowse::SetValue(int col, const QString& value) {
  const QModelIndex cur = currentIndex();
  if (cur.isValid()) model_->setData(model_->index(cur.row(), col), value, Qt::EditRole);
}

void KBrowse::AppendRow() {
  if (source_ == nullptr || !lEditable || !lAllowAppend) return;
  // An open row is saved first, and if it is refused, nothing is appended.
  if (IsEditingRow() && !CommitRow()) return;
  // The new row is anchored to the last source row, where onSave will find the source positioned.
  const int anchor = source_->rowCount() > 0 ? source_->rowCount() - 1 : -1;
  finishing_ = true;
  model_->reset([&] {
    // pendingKind_ is 1 for append and 2 for insert. onSave gets 0 for an existing row.
    pendingKind_ = 1;
    pendingRow_ = source_->rowCount();
    anchorRow_ = anchor;
    editRow_ = pendingRow_;
  });
  setCurrentIndex(model_->index(pendingRow_, nextEditableColumn(-1)));
  finishing_ = false;
}

void KBrowse::InsertRow() {
  if (source_ == nullptr || !lEditable || !lAllowInsert) return;
  if (IsEditingRow() && !CommitRow()) return;
  const QModelIndex cur = currentIndex();
  // With no current row or no rows at all, inserting becomes appending.
  if (!cur.isValid() || source_->rowCount() == 0) {
    AppendRow();
    return;
  }
  const int at = cur.row();
  finishing_ = true;
  model_->reset([&] {
    pendingKind_ = 2;
    pendingRow_ = at;
    anchorRow_ = at;
    editRow_ = at;
  });
  setCurrentIndex(model_->index(at, nextEditableColumn(-1)));
  finishing_ = false;
}

bool KBrowse::CommitRow() {
  if (!IsEditingRow()) return true;
  if (state() == QAbstractItemView::EditingState) {
    // Take what the open editor holds before saving.
    if (QWidget* ed = QApplication::focusWidget(); ed != nullptr && isAncestorOf(ed))
      commitData(ed);
  }
  return finishRow(true, -1, -1);
}

void KBrowse::CancelRow() { finishRow(false, -1, -1); }

bool KBrowse::finishRow(bool save, long long targetId, int targetViewRow) {
  // A finish already running refuses a nested one, which returns false.
  if (finishing_) return false;
  finishing_ = true;
  if (state() == QAbstractItemView::EditingState) {
    // The editor closes without submitting: CommitRow has already taken its text, and CancelRow
    // discards it.
    if (QWidget* ed = QApplication::focusWidget(); ed != nullptr && isAncestorOf(ed) && ed != this)
      closeEditor(ed, QAbstractItemDelegate::RevertModelCache);
  }
  // A pending row the user typed nothing into is simply dropped.
  if (save && dirty_ && onSave) {
    const int kind = pendingKind_ >= 0 ? pendingKind_ : 0;
    // For an existing row, the source moves to the edited row. For a new row, it moves to the
    // anchor: the last row for append, or the row the new one goes before for insert.
    if (pendingKind_ < 0 && editRow_ >= 0) source_->goRow(sourceRow(editRow_));
    else if (anchorRow_ >= 0) source_->goRow(anchorRow_);
    if (!onSave(*this, kind)) {
      // Refused (the user was told why): the row stays as typed, current, for him to
      // put right or to drop with Esc. Nothing he typed is lost.
      if (editRow_ >= 0 && editRow_ < model_->rowCount())
        setCurrentIndex(model_->index(editRow_, std::max(0, currentIndex().column())));
      finishing_ = false;
      return false;
    }
  } else if (editRow_ >= 0 && sourceRow(editRow_) >= 0) {
    source_->goRow(sourceRow(editRow_));
  }
  finishing_ = false;
  // Refresh drops the buffer and the pending row whether or not anything was saved.
  Refresh();
  if (targetId >= 0 && source_ != nullptr) {
    // The target is found by id after the reload, because saving may shift the rows.
    for (int r = 0; r < source_->rowCount(); ++r) {
      if (source_->rowId(r) == targetId) {
        finishing_ = true;
        setCurrentIndex(model_->index(r, std::max(0, currentIndex().column())));
        source_->goRow(r);
        finishing_ = false;
        break;
      }
    }
  }
  (void)targetViewRow;
  return true;
}

void KBrowse::currentRowMoved(int row, int previous) {
  if (finishing_ || source_ == nullptr) return;
  // Leaving the edited row queues its save until Qt has finished the move. commitQueued_ queues it
  // once, and the id of the row moved to is kept because view row numbers change on reload.
  if (IsEditingRow() && previous == editRow_ && row != previous) {
    const int sr = row >= 0 ? sourceRow(row) : -1;
    const long long id = sr >= 0 ? source_->rowId(sr) : -1;
    if (!commitQueued_) {
      commitQueued_ = true;
      QTimer::singleShot(0, this, [this, id] {
        commitQueued_ = false;
        finishRow(true, id, -1);
      });
    }
    return;
  }
  // Otherwise the source cursor simply follows the current row.
  if (row >= 0 && sourceRow(row) >= 0) source_->goRow(sourceRow(row));
}

int KBrowse::nextEditableColumn(int from) const {
  if (source_ == nullptr) return 0;
  // Returns the first editable column after `from`. When none is found, starting from -1 gives 0
  // and a later start gives -1, meaning the row's end.
  for (int c = from + 1; c < source_->columnCount(); ++c)
    if (source_->editable(c)) return c;
  return from < 0 ? 0 : -1;
}

void KBrowse::advance() {
  const QModelIndex cur = currentIndex();
  if (!cur.isValid()) return;
  // With columns 1 and 3 editable, Enter in column 1 goes to column 3. Enter in column 3 saves the
  // row and goes to the next row, or appends if it was the last.
  const int next = nextEditableColumn(cur.column());
  if (next >= 0) {
    setCurrentIndex(model_->index(cur.row(), next));
    return;
  }
  const bool last = cur.row() == model_->rowCount() - 1;
  if (!CommitRow()) return;  // refused: the row stays, and the user was told once
  const QModelIndex now = currentIndex();
  // The current row is checked again after the save, because Refresh may have moved it.
  if (last && lAllowAppend && now.isValid() && now.row() == model_->rowCount() - 1) {
    AppendRow();
  } else if (now.isValid() && now.row() + 1 < model_->rowCount()) {
    setCurrentIndex(model_->index(now.row() + 1, nextEditableColumn(-1)));
  }
}

void KBrowse::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  // Tab out of a cell goes where Enter goes: the next editable cell, the read-only
  // ones passed over (Qt's own next item may be one the user cannot type in).
  if (hint == QAbstractItemDelegate::EditNextItem) hint = QAbstractItemDelegate::SubmitModelCache;
  QTableView::closeEditor(editor, hint);
  // The advance waits until Qt's own handling of the key is done. advancePending_ lets
  // keyPressEvent ignore the same Enter.
  if (hint == QAbstractItemDelegate::SubmitModelCache && !finishing_) {
    // Enter also reaches the grid around this closing (a line edit does not take it):
    // one move only.
    advancePending_ = true;
    QTimer::singleShot(0, this, [this] {
      advancePending_ = false;
      advance();
    });
  }
}

QSize KBrowse::sizeHint() const {
  const QSize base = QTableView::sizeHint();
  const int columns = horizontalHeader()->length() + (verticalHeader()->isVisible() ? verticalHeader()->width() : 0) +
                      2 * frameWidth() + verticalScrollBar()->sizeHint().width();
  // The hint asks for the width of every column plus the frame and scroll bar, capped at 1100 px
  // but never below Qt's own hint.
  return {std::max(base.width(), std::min(columns, 1100)), base.height()};
}

void KBrowse::keyPressEvent(QKeyEvent* e) {
  // onKeyEvent is asked first, then onKey, and either one returning true consumes the key.
  if (onKeyEvent && onKeyEvent(e)) return;
  if (onKey && onKey(e->key(), e->modifiers())) return;
  const int key = e->key();
  const bool atLast = model_->rowCount() == 0 || currentIndex().row() == model_->rowCount() - 1;
  switch (key) {
    case Qt::Key_Escape:
      if (IsEditingRow()) {
        CancelRow();
        return;
      }
      // Ignored, so Esc reaches the parent, for example a dialog that then closes.
      e->ignore();
      return;
    case Qt::Key_Down:
      // Down on the last row appends, unless an appended row is already pending.
      if (lEditable && lAllowAppend && atLast && pendingKind_ != 1) {
        AppendRow();
        return;
      }
      break;
    case Qt::Key_Insert:
      if (lEditable && lAllowInsert) {
        InsertRow();
        return;
      }
      break;
    case Qt::Key_Delete:
      // Delete on a new row discards that row and deletes nothing stored.
      if (pendingKind_ >= 0) {
        CancelRow();
        return;
      }
      if (lAllowDelete && onDelete && RowCount() > 0) {
        // The grid reloads only when onDelete reports that something was deleted.
        if (onDelete(*this)) Refresh();
        return;
      }
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // In a read-only grid, Enter asks onEditRequest, or else goes to the parent.
      if (!lEditable) {
        if (onEditRequest) onEditRequest(*this);
        else e->ignore();
        return;
      }
      // From an open editor: its own closing moves on (the delegate closes it a moment
      // later, through closeEditor).
      if (state() == QAbstractItemView::EditingState || advancePending_) return;
      // Enter in an empty editable grid starts its first row.
      if (model_->rowCount() == 0) {
        AppendRow();
        return;
      }
      advance();
      return;
    default:
      // A printable key in an empty grid opens a new row, and the default handling below lets the
      // same key open the cell's editor.
      if (lEditable && lAllowAppend && model_->rowCount() == 0 && !e->text().isEmpty() &&
          e->text().at(0).isPrint()) {
        AppendRow();
      }
      break;
  }
  QTableView::keyPressEvent(e);
}

void KBrowse::focusOutEvent(QFocusEvent* e) {
  QTableView::focusOutEvent(e);
  // Losing focus to a popup or to another active window leaves the row untouched.
  if (e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason) return;
  // Deferred, so focusWidget already names the control that received the focus.
  QTimer::singleShot(0, this, [this] {
    QWidget* f = QApplication::focusWidget();
    if (f == this || (f != nullptr && isAncestorOf(f))) return;
    // Only a move to another control of the same window saves the row. A message box
    // (the one telling why the row was refused, say) or another window is not the
    // user leaving the row: saving then would ask again, and again.
    if (f == nullptr || f->window() != window()) return;
    // While an editor is open, the row is not saved here.
    if (IsEditingRow() && state() != QAbstractItemView::EditingState) CommitRow();
  });
}

void KBrowse::mouseDoubleClickEvent(QMouseEvent* e) {
  if (!lEditable && onEditRequest) {
    // The base handling runs first, so the clicked row is current when onEditRequest reads it.
    QTableView::mouseDoubleClickEvent(e);
    onEditRequest(*this);
    return;
  }
  QTableView::mouseDoubleClickEvent(e);
}

}  // namespace korvex::kit
