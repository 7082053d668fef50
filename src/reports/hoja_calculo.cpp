/*
 * Writes a listing as an .xlsx workbook through libxlsxwriter. Create opens the workbook in
 * constant-memory mode in a temporary folder and starts the first sheet. AddRow, AddGroup,
 * AddTotal and Separator then write downward; each first calls header(), which puts the title,
 * optional legend and column band on the sheet once. Constant-memory mode expects rows in
 * ascending order, and row_ keeps that order because it only grows within a sheet. NewSheet starts
 * a further sheet with a numbered name, and Close finishes the workbook and copies it to the
 * target, replacing the target only if the whole copy succeeds.
 */
#include "reports/hoja_calculo.h"

#include <xlsxwriter.h>

#include <QFile>
#include <QSaveFile>
#include <cstdlib>

#include "core/codepage.h"
#include "core/ui.h"
#include "reports/texto_impresion.h"

namespace korvex::reports {

namespace {

// Cell text goes through SinControles, keeping line breaks only when asked (for memo columns), and
// is then converted from the Windows code page to UTF-8.
std::string utf8(std::string_view cp1252Text, bool keepLineBreaks = false) {
  return cp1252::toUtf8(SinControles(cp1252Text, keepLineBreaks));
}

// Converts through the decimal's text form; e.g. "1234.50" gives 1234.5.
double toDouble(const Decimal& d) { return std::strtod(d.toString().c_str(), nullptr); }

// "#,##0.00;-#,##0.00" for two decimals; with `blankZero` the zero section is empty.
std::string numberFormat(int decimals, bool blankZero, const char* suffix = "") {
  std::string p = "#,##0";
  if (decimals > 0) p += "." + std::string(static_cast<size_t>(decimals), '0');
  // With the suffix "%" and 1 decimal the result is "#,##0.0%;-#,##0.0%"; the percent sign makes
  // Excel show the stored value times 100.
  p += suffix;
  std::string f = p + ";-" + p;
  if (blankZero) f += ";";
  return f;
}

// True when the picture's function part, from the "@" up to the first blank, holds a Z: "@Z 999"
// is true and "@E 999,999.99" is false. Such columns show zero as a blank.
bool hasZ(const std::string& picture) {
  if (picture.empty() || picture[0] != '@') return false;
  const size_t end = picture.find(' ');
  const std::string fn = cp1252::upper(picture.substr(1, end == std::string::npos ? std::string::npos : end - 1));
  return fn.find('Z') != std::string::npos;
}

}  // namespace

std::string NombreHoja(const std::string& title, const std::vector<std::string>& taken, const std::string& suffix) {
  QString name;
  for (const QChar ch : QString::fromStdString(title)) {
    if (ch == QLatin1Char('/'))
      name += QLatin1Char('-');
    else if (QStringLiteral("[]:*?\\").contains(ch) || ch.unicode() < 32)
      continue;
    else
      name += ch;
  }
  auto tidy = [](QString s) {
    s = s.trimmed();
    while (s.startsWith(QLatin1Char('\''))) s.remove(0, 1);
    while (s.endsWith(QLatin1Char('\''))) s.chop(1);
    return s.trimmed();
  };
  name = tidy(name);
  if (name.isEmpty()) name = QStringLiteral("Hoja");
  auto used = [&](const QString& n) {
    for (const auto& t : taken)
      if (QString::fromStdString(t).compare(n, Qt::CaseInsensitive) == 0) return true;
    return false;
  };
  // The base is cut so that base plus suffix fits in 31 characters, then tidied again, since the
  // cut can leave blanks or apostrophes at its end.
  auto withSuffix = [&](const QString& sfx) { return tidy(name.left(31 - sfx.size())) + sfx; };
  QString sfx = QString::fromStdString(suffix);
  QString result = withSuffix(sfx);
  for (int n = 2; used(result); ++n) result = withSuffix(sfx + QStringLiteral("(%1)").arg(n));
  return result.toStdString();
}

// The returned object owns the workbook. It is null, after a message, when the temporary folder or
// the workbook cannot be created.
std::unique_ptr<THojaCalculo> THojaCalculo::Create(const std::string& target, const std::string& title) {
  std::unique_ptr<THojaCalculo> h(new THojaCalculo);
  if (!h->scratch_.isValid()) {
    ui().stop("No se ha podido crear una carpeta temporal para la hoja de cálculo.", "Excel");
    return nullptr;
  }
  h->target_ = target;
  // tmpdir_ is kept as a member because options.tmpdir points into it for as long as the workbook
  // exists.
  h->tmpdir_ = h->scratch_.path().toStdString();
  h->workFile_ = h->scratch_.filePath(QStringLiteral("listado.xlsx")).toStdString();
  lxw_workbook_options options{};
  // Constant-memory mode flushes each row to temporary files, which keeps memory flat for long
  // listings but requires rows in ascending order.
  options.constant_memory = LXW_TRUE;
  options.tmpdir = h->tmpdir_.data();
  h->wb_ = workbook_new_opt(h->workFile_.c_str(), &options);
  if (!h->wb_) {
    ui().stop("No se ha podido crear la hoja de cálculo.", "Excel");
    return nullptr;
  }
  h->startSheet(title, {});
  return h;
}

THojaCalculo::~THojaCalculo() {
  if (wb_) workbook_close(wb_);  // an abandoned listing still frees the library's data
}

// Keeps one lxw_format per key and number format, created on first use and reused after that. For
// example, "num|#,##0.00;-#,##0.00" and "num|#,##0.00%;-#,##0.00%" are separate entries. A key
// must always come with the same setup, because a cached entry never runs setup again.
lxw_format* THojaCalculo::format(const std::string& key, void (*setup)(lxw_format*, const std::string&),
                                 const std::string& numFormat) {
  auto it = formats_.find(key + "|" + numFormat);
  if (it != formats_.end()) return it->second;
  lxw_format* f = workbook_add_format(wb_);
  format_set_font_name(f, "Arial");
  format_set_font_size(f, 10);
  setup(f, numFormat);
  formats_[key + "|" + numFormat] = f;
  return f;
}

// Chooses the cell format from the column type. N and % are right-aligned numbers with the
// column's decimals and the Z blank zero, D is a date, and M is wrapped text. Any other type is
// text, aligned by nAlign: 2 is right, 6 is centred.
lxw_format* THojaCalculo::columnFormat(const TListado::Columna& c) {
  const bool z = hasZ(c.cPicture);
  switch (c.cType) {
    case 'N':
      return format("num", [](lxw_format* f, const std::string& n) { format_set_num_format(f, n.c_str());
                                                                      format_set_align(f, LXW_ALIGN_RIGHT);
                                                                      format_set_align(f, LXW_ALIGN_VERTICAL_TOP); },
                    numberFormat(c.nDec, z));
    case '%':
      return format("num", [](lxw_format* f, const std::string& n) { format_set_num_format(f, n.c_str());
                                                                      format_set_align(f, LXW_ALIGN_RIGHT);
                                                                      format_set_align(f, LXW_ALIGN_VERTICAL_TOP); },
                    numberFormat(c.nDec, z, "%"));
    case 'D':
      return format("date", [](lxw_format* f, const std::string&) { format_set_num_format(f, "dd-mm-yyyy");
                                                                     format_set_align(f, LXW_ALIGN_VERTICAL_TOP); });
    case 'M':
      return format("memo", [](lxw_format* f, const std::string&) { format_set_num_format(f, "@");
                                                                     format_set_text_wrap(f);
                                                                     format_set_align(f, LXW_ALIGN_VERTICAL_TOP); });
    default: {
      const char* key = c.nAlign == 2 ? "textR" : c.nAlign == 6 ? "textC" : "text";
      // The unary + turns each captureless lambda into a plain function pointer, so the
      // conditional has one type that format() accepts.
      auto setup = c.nAlign == 2   ? +[](lxw_format* f, const std::string&) { format_set_num_format(f, "@");
                                                                           format_set_align(f, LXW_ALIGN_RIGHT);
                                                                           format_set_align(f, LXW_ALIGN_VERTICAL_TOP); }
                   : c.nAlign == 6 ? +[](lxw_format* f, const std::string&) { format_set_num_format(f, "@");
                                                                           format_set_align(f, LXW_ALIGN_CENTER);
                                                                           format_set_align(f, LXW_ALIGN_VERTICAL_TOP); }
                                   : +[](lxw_format* f, const std::string&) { format_set_num_format(f, "@");
                                                                           format_set_align(f, LXW_ALIGN_VERTICAL_TOP); };
      return format(key, setup);
    }
  }
}

void THojaCalculo::startSheet(const std::string& title, const std::string& suffix) {
  const std::string name = NombreHoja(cp1252::toUtf8(title), names_, suffix);
  names_.push_back(name);
  ws_ = workbook_add_worksheet(wb_, name.c_str());
  sheetTitle_ = title;
  row_ = 0;
  header_ = false;
}

// Runs once per sheet, on the first writing call, because startSheet clears header_.
void THojaCalculo::header(const Columnas& cols, const std::string& legend) {
  if (header_) return;
  header_ = true;
  const int last = static_cast<int>(cols.size());  // column A is a margin
  lxw_format* title = format("title", [](lxw_format* f, const std::string&) { format_set_bold(f);
                                                                              format_set_font_size(f, 12);
                                                                              format_set_align(f, LXW_ALIGN_CENTER_ACROSS); });
  worksheet_write_string(ws_, 0, 0, utf8(sheetTitle_).c_str(), title);
  // Centre-across spreads the title over the blank cells that carry the same format, here from
  // column A to the last data column.
  for (int c = 1; c <= last; ++c) worksheet_write_blank(ws_, 0, static_cast<lxw_col_t>(c), title);
  int headRow = 2;
  if (!legend.empty()) {
    lxw_format* lf = format("legend", [](lxw_format* f, const std::string&) { format_set_font_size(f, 8);
                                                                              format_set_align(f, LXW_ALIGN_CENTER_ACROSS); });
    worksheet_write_string(ws_, 2, 0, utf8(legend).c_str(), lf);
    for (int c = 1; c <= last; ++c) worksheet_write_blank(ws_, 2, static_cast<lxw_col_t>(c), lf);
    // With a legend, the band moves from row 2 to row 4, leaving row 3 blank.
    headRow = 4;
  }
  lxw_format* band = format("band", [](lxw_format* f, const std::string&) { format_set_bold(f);
                                                                            format_set_font_size(f, 8);
                                                                            format_set_align(f, LXW_ALIGN_CENTER);
                                                                            format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
                                                                            format_set_text_wrap(f);
                                                                            format_set_pattern(f, LXW_PATTERN_SOLID);
                                                                            format_set_bg_color(f, 0xC0C0C0); });
  lxw_format* bold = format("bold", [](lxw_format* f, const std::string&) { format_set_bold(f); });
  worksheet_set_column(ws_, 0, 0, 0.5, bold);
  for (int i = 0; i < last; ++i) {
    const auto& c = cols[static_cast<size_t>(i)];
    // Dates get a fixed width of 11. Other columns get 1.5 units per character, at least 1.5 and
    // at most 100; e.g. width 10 gives 15.
    const double width = c.cType == 'D' ? 11 : std::min(1.5 * std::max(c.nWidth, 1), 100.0);
    worksheet_set_column(ws_, static_cast<lxw_col_t>(i + 1), static_cast<lxw_col_t>(i + 1), width, columnFormat(c));
    worksheet_write_string(ws_, static_cast<lxw_row_t>(headRow), static_cast<lxw_col_t>(i + 1), utf8(c.cHeading).c_str(),
                           band);
  }
  // Data starts two rows below the band, leaving one blank row.
  row_ = headRow + 2;
}

void THojaCalculo::writeCell(int col, const TListado::Columna& c, const engine::Value& v) {
  const auto r = static_cast<lxw_row_t>(row_);
  const auto k = static_cast<lxw_col_t>(col);
  lxw_format* f = columnFormat(c);
  switch (v.type()) {
    case engine::ValueType::Numeric: {
      double d = toDouble(v.asNumber());
      // Percent formats multiply by 100 on display, so 12.5 is stored as 0.125 to show 12.5%.
      if (c.cType == '%') d /= 100.0;
      worksheet_write_number(ws_, r, k, d, f);
      return;
    }
    case engine::ValueType::Date: {
      // An empty date becomes a blank cell that still carries the date format.
      if (v.asDate().isEmpty()) {
        worksheet_write_blank(ws_, r, k, f);
        return;
      }
      lxw_datetime dt{v.asDate().year(), v.asDate().month(), v.asDate().day(), 0, 0, 0.0};
      worksheet_write_datetime(ws_, r, k, &dt, f);
      return;
    }
    case engine::ValueType::Logical:
      // Logical values appear as the text S or N.
      worksheet_write_string(ws_, r, k, v.asLogical() ? "S" : "N", f);
      return;
    case engine::ValueType::Character: {
      // Always a string cell: a text beginning with "=" is a text, never a formula.
      const std::string s = utf8(v.asText(), c.cType == 'M');
      if (s.empty())
        worksheet_write_blank(ws_, r, k, f);
      else
        worksheet_write_string(ws_, r, k, s.c_str(), f);
      return;
    }
  }
}

// Writes only as many cells as both vectors hold, and an absent Celda leaves its cell empty.
// Column A is the margin, so value i goes to column i+1.
void THojaCalculo::AddRow(const Columnas& cols, const std::vector<Celda>& values, const std::string& legend) {
  header(cols, legend);
  for (size_t i = 0; i < cols.size() && i < values.size(); ++i)
    if (values[i]) writeCell(static_cast<int>(i) + 1, cols[i], *values[i]);
  ++row_;
}

void THojaCalculo::AddGroup(const Columnas& cols, const std::vector<std::string>& entries, const std::string& legend) {
  header(cols, legend);
  // Leaves one blank row above the group lines; empty entries take no row.
  ++row_;
  for (const auto& e : entries) {
    if (e.empty()) continue;
    worksheet_write_string(ws_, static_cast<lxw_row_t>(row_), 0, utf8(e).c_str(), nullptr);
    ++row_;
  }
}

void THojaCalculo::AddTotal(const Columnas& cols, const std::vector<std::string>& label,
                            const std::vector<Celda>& values, const std::string& legend) {
  header(cols, legend);
  // Every label line takes a row, even an empty one. The value row is added only when at least one
  // value is present.
  for (const auto& l : label) {
    if (!l.empty()) worksheet_write_string(ws_, static_cast<lxw_row_t>(row_), 0, utf8(l).c_str(), nullptr);
    ++row_;
  }
  bool any = false;
  for (const auto& v : values) any = any || v.has_value();
  if (!any) return;
  for (size_t i = 0; i < cols.size() && i < values.size(); ++i)
    if (values[i]) writeCell(static_cast<int>(i) + 1, cols[i], *values[i]);
  ++row_;
}

void THojaCalculo::Separator(const Columnas& cols, const std::string& legend) {
  header(cols, legend);
  // A separator is a single empty row.
  ++row_;
}

void THojaCalculo::NewSheet(const Columnas& cols, const std::string& title, const std::string& legend) {
  header(cols, legend);
  // Calling header first means a sheet with no rows still shows its headings. The new sheet's name
  // ends with its number, e.g. "(2)" for the second sheet.
  startSheet(title, "(" + std::to_string(names_.size() + 1) + ")");
}

bool THojaCalculo::Close(const Columnas& cols, const std::string& legend) {
  // Called first, so a listing with no rows still gets its headings.
  header(cols, legend);
  const lxw_error err = workbook_close(wb_);
  // Cleared so the destructor does not close the workbook a second time.
  wb_ = nullptr;
  if (err != LXW_NO_ERROR) {
    ui().stop(std::string("No se ha podido escribir la hoja de cálculo: ") + lxw_strerror(err), "Excel");
    return false;
  }
  QFile in(QString::fromStdString(workFile_));
  QSaveFile out(QString::fromStdString(target_));
  // Copies in 1 MiB chunks through QSaveFile, which replaces the target only on commit. On any
  // failure the write is cancelled and the target keeps its previous contents.
  bool ok = in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly);
  while (ok && !in.atEnd()) {
    const QByteArray chunk = in.read(1 << 20);
    ok = out.write(chunk) == chunk.size();
  }
  if (ok) ok = out.commit();
  if (!ok) {
    out.cancelWriting();
    ui().stop("No se ha podido guardar la hoja de cálculo en " + target_, "Excel");
  }
  // The work file is removed whether or not the copy succeeded.
  in.remove();
  return ok;
}

}  // namespace korvex::reports
