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

std::string DbfSource::numberPicture(int col) const {
  const DbfColumn& c = columns_[static_cast<size_t>(col)];
  if (!rightAligned(col) || !numberPlaces(c.picture).limited) return {};
  return c.picture;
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

namespace {

std::string columnName(const DbfColumn& c) {
  return c.header.isEmpty() ? cp1252::toUtf8(c.field) : c.header.toStdString();
}

}  // namespace

Result<std::vector<CellValue>> ReadRow(const kit::KBrowse& grid, const std::vector<DbfColumn>& columns,
                                       const engine::TDbf& table, bool newRow) {
  std::vector<CellValue> out;
  for (size_t c = 0; c < columns.size(); ++c) {
    const DbfColumn& col = columns[c];
    if (!col.editable || col.field.empty()) continue;
    const int pos = table.FieldPos(col.field);
    if (pos == 0) continue;
    if (!newRow && !grid.Edited(static_cast<int>(c))) continue;
    const engine::FieldDesc& f = table.fieldDescs()[static_cast<size_t>(pos - 1)];
    const std::string v = grid.ValueCp(static_cast<int>(c));
    const std::string what = "El valor de \"" + columnName(col) + "\" ";
    switch (f.type) {
      case 'N':
      case 'F': {
        Result<Decimal> n = parseNumber(v, col.picture);
        if (!n) return Status::error(what + "no es un número válido.");
        if (!fitsPicture(*n, col.picture) || !n->toField(f.width, f.decimals)) {
          const NumberPlaces places = numberPlaces(col.picture);
          const int whole = places.limited ? places.whole
                                           : f.width - (f.decimals > 0 ? f.decimals + 1 : 0);
          return Status::error(what + "es demasiado grande: admite como mucho " + std::to_string(whole) +
                               " cifras enteras.");
        }
        out.push_back({col.field, engine::Value::number(*n)});
        break;
      }
      case 'D': {
        Date d;
        if (v.find_first_not_of(' ') != std::string::npos) {
          auto r = Date::parse(v, Date::today().year());
          if (!r) return Status::error(what + "no es una fecha correcta.");
          d = *r;
        }
        out.push_back({col.field, engine::Value::date(d)});
        break;
      }
      case 'L': out.push_back({col.field, engine::Value::logical(v == "S" || v == "s")}); break;
      default: out.push_back({col.field, engine::Value::text(v)});
    }
  }
  return out;
}

void PutRow(engine::TDbf& table, const std::vector<CellValue>& values) {
  for (const CellValue& cv : values) table.Put(cv.field, cv.value);
}

}  // namespace korvex::forms
