#include "forms/dbf_source.h"

#include "core/codepage.h"
#include "core/picture.h"

namespace korvex::forms {

DbfSource::DbfSource(engine::TDbf* table, std::vector<DbfColumn> columns)
    : table_(table), columns_(std::move(columns)) {}

std::vector<DbfColumn> DbfSource::AllFields(engine::TDbf& table) {
  std::vector<DbfColumn> out;
  for (const engine::FieldDesc& f : table.fieldDescs()) {
    if (f.type == 'M') continue;
    DbfColumn c;
    c.header = QString::fromStdString(f.name);
    c.field = f.name;
    out.push_back(std::move(c));
  }
  return out;
}

QString DbfSource::CellText(const DbfColumn& c) {
  engine::TDbf& t = *table_;
  std::string s;
  if (c.value) {
    s = c.value(t);
  } else if (!c.field.empty() && t.FieldPos(c.field) > 0) {
    const engine::Value v = t.Get(c.field);
    switch (v.type()) {
      case engine::ValueType::Numeric: s = transform(v.asNumber(), c.picture); break;
      case engine::ValueType::Date: s = v.asDate().isEmpty() ? std::string() : v.asDate().toText(); break;
      case engine::ValueType::Logical: s.assign(1, v.asLogical() ? 'S' : 'N'); break;
      default:
        if (c.picture.empty()) s.assign(v.asText());
        else s = transform(std::string_view(v.asText()), c.picture);
    }
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return QString::fromStdString(cp1252::toUtf8(s));
}

void DbfSource::reload() {
  recnos_.clear();
  texts_.clear();
  if (table_ == nullptr || !table_->lOpened) return;
  engine::TDbf& t = *table_;
  const bool atEof = t.Eof();
  const uint32_t saved = t.Recno();
  for (t.GoTop(); !t.Eof(); t.Skip()) {
    recnos_.push_back(t.Recno());
    std::vector<QString> row;
    row.reserve(columns_.size());
    for (const DbfColumn& c : columns_) row.push_back(CellText(c));
    texts_.push_back(std::move(row));
  }
  if (!atEof) t.Goto(saved);
}

QString DbfSource::text(int row, int col) const {
  return texts_[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

int DbfSource::columnWidth(int col) const {
  const DbfColumn& c = columns_[static_cast<size_t>(col)];
  if (c.width > 0) return c.width;
  if (table_ != nullptr && table_->lOpened && !c.field.empty()) {
    const int pos = table_->FieldPos(c.field);
    if (pos > 0) {
      const engine::FieldDesc& f = table_->fieldDescs()[static_cast<size_t>(pos - 1)];
      if (f.type == 'D') return 10;
      if (!c.picture.empty()) return static_cast<int>(c.picture.size());
      return std::min<int>(f.width, 40);
    }
  }
  return 0;
}

bool DbfSource::rightAligned(int col) const {
  const DbfColumn& c = columns_[static_cast<size_t>(col)];
  if (table_ == nullptr || !table_->lOpened || c.field.empty()) return false;
  const int pos = table_->FieldPos(c.field);
  return pos > 0 && table_->fieldDescs()[static_cast<size_t>(pos - 1)].type == 'N';
}

void DbfSource::goRow(int row) {
  if (table_ == nullptr || row < 0 || row >= rowCount()) return;
  if (table_->Recno() != recnos_[static_cast<size_t>(row)] || table_->Eof())
    table_->Goto(recnos_[static_cast<size_t>(row)]);
}

int DbfSource::rowAtCursor() {
  if (table_ == nullptr || !table_->lOpened || table_->Eof()) return rowCount() - 1;
  const uint32_t r = table_->Recno();
  for (size_t i = 0; i < recnos_.size(); ++i)
    if (recnos_[i] == r) return static_cast<int>(i);
  return recnos_.empty() ? -1 : 0;
}

}  // namespace korvex::forms
