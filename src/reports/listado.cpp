/*
 * Lays out a tabular listing either on the printer, page by page with a grey heading band and grid
 * lines, or in an .xlsx sheet through THojaCalculo. init picks the mode, perhaps asking the user,
 * and opens the print document or the workbook. Once lOk is false, later calls do nothing. In
 * print mode the first row, group or total runs firstPage, which measures fonts against the
 * columns added so far (Medidas) and draws the heading (Rejilla1). Rows then advance nRow_, and a
 * full page closes its grid (Rejilla2) and starts another. End closes the last page or saves the
 * workbook, reselects the printer remembered before asking and restores the printer's backup.
 */
#include "reports/listado.h"

#include <QDesktopServices>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>
#include <QUrl>
#include <cmath>

#include "core/codepage.h"
#include "core/picture.h"
#include "core/ui.h"
#include "reports/hoja_calculo.h"
#include "reports/print_dialog.h"
#include "reports/printer.h"
#include "reports/texto_impresion.h"
#include "shell/parametros.h"

namespace korvex::reports {

namespace {

// Row position that marks a page whose grid is already closed, so EndPage never closes it twice.
constexpr int kClosed = 999999;

// One hook shared by every listing; when set, End hands it the saved workbook path instead of
// opening the file on the desktop.
std::function<void(const std::string&)>& openHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

// Listing texts are Windows-1252, while Qt receives them as UTF-8.
QString qtext(std::string_view cp1252Text) { return QString::fromStdString(cp1252::toUtf8(cp1252Text)); }

std::string trimLeft(std::string s) {
  const size_t p = s.find_first_not_of(' ');
  return p == std::string::npos ? std::string() : s.substr(p);
}

std::string trim(std::string s) {
  s = trimLeft(std::move(s));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// CRs are dropped and lines split at LF. The result always has at least one line: empty text gives
// one empty line, and a trailing newline gives an empty last line.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') continue;
    if (text[i] == '\n') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(text[i]);
    }
  }
  out.push_back(cur);
  return out;
}

// Lines of at most `width` characters, broken at blanks where a word allows. A width
// under one character leaves the text unwrapped.
std::vector<std::string> wrap(const std::string& text, int width) {
  std::vector<std::string> out;
  for (const std::string& para : splitLines(text)) {
    if (width < 1 || static_cast<int>(para.size()) <= width) {
      out.push_back(para);
      continue;
    }
    std::string rest = para;
    while (static_cast<int>(rest.size()) > width) {
      // Cuts at the last blank at or before position width. With width 10, "uno dos tres cuatro"
      // becomes "uno dos", "tres" and "cuatro". With no blank, or one only at position 0, the cut
      // is hard at width.
      size_t cut = rest.rfind(' ', static_cast<size_t>(width));
      if (cut == std::string::npos || cut == 0) cut = static_cast<size_t>(width);
      out.push_back(rest.substr(0, cut));
      rest = rest.substr(cut);
      if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
    }
    out.push_back(rest);
  }
  return out;
}

// A number laid into a field of `width` characters: blanks go first; when the digits
// themselves do not fit, asterisks, never a number with digits missing.
std::string fitNumber(const std::string& shown, int width) {
  // With width 8, "   1.234,56" shrinks to "1.234,56"; with width 6 it becomes "******".
  if (width < 1 || static_cast<int>(shown.size()) <= width) return shown;
  const std::string bare = trim(shown);
  if (static_cast<int>(bare.size()) <= width) return bare;
  return std::string(static_cast<size_t>(width), '*');
}

std::string numberText(const Decimal& d, const std::string& picture) {
  return picture.empty() ? d.toString() : transform(d, picture);
}

}  // namespace

// Numbers columns from 1: 1 is "A", 26 "Z", 27 "AA" and 53 "BA". At most two letters are made,
// which reaches 702 ("ZZ").
std::string CCOL2LETRA(int n) {
  if (n <= 26) return std::string(1, static_cast<char>('A' + n - 1));
  std::string s;
  s.push_back(static_cast<char>(64 + (n - 1) / 26));
  s.push_back(static_cast<char>(65 + (n - 1) % 26));
  return s;
}

void TListado::SetOpenHook(std::function<void(const std::string&)> hook) { openHook() = std::move(hook); }
std::function<void(const std::string&)> TListado::OpenHook() { return openHook(); }

TListado::TListado(std::string title, std::optional<bool>& excel, const std::string& printer, bool ask) {
  init(std::move(title), &excel, printer, ask);
}

TListado::TListado(std::string title, bool excel) {
  // The flag already holds a value, so this constructor never asks.
  std::optional<bool> flag = excel;
  init(std::move(title), &flag, {}, false);
}

TListado::~TListado() = default;

bool TListado::Landscape() const { return landscapeSwitched_; }

void TListado::init(std::string title, std::optional<bool>* excel, const std::string& printer, bool ask) {
  // The user is asked only when the caller left the choice open and allows asking. The printer
  // index is kept so that End can select that printer again.
  const bool askMode = excel && !excel->has_value() && ask;
  lOk = true;
  if (askMode) {
    nPrinterIndex_ = shell::currentPrinterIndex();
    lOk = IMPRIMIR(excel, printer);
  }
  cTitle = std::move(title);
  // A flag still unset means print mode.
  lExcel = excel && excel->value_or(false);
  if (!lOk) return;

  if (!lExcel) {
    nPage = 1;
    TPrinter& p = Printer();
    // A document already open on the printer is joined, not opened or ended by this listing;
    // lClosePrinter_ records which of the two applies.
    lClosePrinter_ = !p.DocOpen();
    if (!askMode && lClosePrinter_ && ask) {
      nPrinterIndex_ = shell::currentPrinterIndex();
      lOk = IMPRIMIR(nullptr, printer);
      if (!lOk) return;
    }
    p.lLandscape = false;
    if (lClosePrinter_ && !p.StartDoc(cTitle)) lOk = false;
    return;
  }

  const auto file = ui().chooseFile("Guardar el listado como hoja de cálculo", "Libro de Excel|*.xlsx", true);
  if (!file) {
    lOk = false;
    return;
  }
  std::string target = *file;
  // ".xlsx" is appended unless the name already ends with it in any letter case.
  if (target.size() < 5 || cp1252::lower(target.substr(target.size() - 5)) != ".xlsx") target += ".xlsx";
  hoja_ = THojaCalculo::Create(target, cTitle);
  if (!hoja_) lOk = false;
}

// ---- Print mode ------------------------------------------------------------------------

void TListado::Medidas() {
  TPrinter& p = Printer();
  // Measures in device units from kDpi: the top margin is 5 mm below the printer offset. The
  // measures are taken again in landscape with a 12 mm bottom margin.
  auto measure = [&](int bottomMM) {
    xMM_ = static_cast<int>(std::lround(kDpi / 25.4));
    yMM_ = xMM_;
    nTop_ = 5 * yMM_ + p.OffsetY();
    nBottom_ = bottomMM * yMM_;
    nTotalWidth_ = p.PrintableWidth();
    nTotalHeight_ = p.PrintableHeight() - nTop_ - nBottom_;
    nOffsetX_ = p.OffsetX();
  };
  measure(15);
  fDate_ = TPrinter::MakeFont(QStringLiteral("Arial"), 8);
  fTitle_ = TPrinter::MakeFont(QStringLiteral("Arial"), 12);
  nTitleHeight_ = static_cast<int>(std::lround(QFontMetricsF(fTitle_).height()));
  // Up to here nRight_ counts character positions (each column's width plus one); it becomes a
  // device x below.
  nRight_ += 1;

  const bool courier = cp1252::upper(cFont).find("COURIER") != std::string::npos;
  const int chars = nLMargin + nRMargin + nRight_;
  // Starts at 11 points and shrinks until chars characters fit the printable width, stopping at 4.
  // Fonts other than Courier take the zero's advance plus 15% as character width. Below 7 points
  // on a portrait page taller than wide, it turns to landscape once and restarts at 11.
  int size = 11;
  while (true) {
    fData_ = TPrinter::MakeFont(qtext(cFont), size);
    const double zero = QFontMetricsF(fData_).horizontalAdvance(QLatin1Char('0'));
    nWidth_ = courier ? static_cast<int>(std::lround(zero)) : static_cast<int>(1.15 * zero);
    if (static_cast<long>(chars) * nWidth_ < nTotalWidth_ || size <= 4) break;
    --size;
    if (size < 7 && !p.lLandscape && p.PrintableHeight() > p.PrintableWidth()) {
      p.lLandscape = true;
      landscapeSwitched_ = true;
      size = 11;
      measure(12);
    }
  }
  nFontSize_ = size;
  nLineHeight_ = static_cast<int>(std::lround(QFontMetricsF(fData_).height()));
  // Centres the character grid: the left margin in characters, plus half the spare width, plus the
  // printer offset.
  nLeft_ = nLMargin * nWidth_ + (nTotalWidth_ - chars * nWidth_) / 2 + nOffsetX_;
  nRight_ = nLeft_ + nRight_ * nWidth_;
  nSep_ = nWidth_ / 2;
  // Column widths turn from characters into device units here. NewPage clears the columns and
  // resets lImprimir_, so each new set is measured again.
  for (auto& c : columns_) c.nWidth *= nWidth_;
  fHead_ = TPrinter::MakeFont(QStringLiteral("Arial"), size, true);
  nHeight_ = static_cast<int>(std::lround(QFontMetricsF(fHead_).height()));
}

void TListado::Rejilla1() {
  // An unset lImprimir_ marks the first page of a set, which is measured first.
  const bool first = !lImprimir_.has_value();
  if (first)
    Medidas();
  else
    ++nPage;
  // Pages outside nFromPage..nToPage are laid out but not drawn, because every drawing helper
  // checks lImprimir_.
  lImprimir_ = nFromPage <= nPage && nPage <= nToPage;
  TPrinter& p = Printer();
  if (first || (*lImprimir_ && nPage > nFromPage)) p.StartPage();
  if (first) nFirstPageOfSet_ = nPage;

  int y = nTop_;
  if (!cHeading.empty() || lFecha) {
    const int x = std::max(nOffsetX_, 5 * xMM_);
    if (!cHeading.empty()) Say(x, y, cHeading, 0, 0, fDate_);
    if (lFecha) Say(0, y, Date::today().toText(), p.PageWidth() - x, 2, fDate_);
    y += nTitleHeight_;
  }
  Say(nOffsetX_, y, cTitle, nTotalWidth_, 6, fTitle_);
  // The legend goes only on the set's first page, wrapped, and its drawn height moves y down.
  if (nPage == nFirstPageOfSet_ && !cLegend.empty()) {
    y += static_cast<int>(std::lround(1.2 * nTitleHeight_));
    y += Say(nOffsetX_, y, cLegend, nTotalWidth_, 6, fDate_, true);
    y += static_cast<int>(std::lround(0.6 * nTitleHeight_));
  } else {
    y += static_cast<int>(std::lround(1.8 * nTitleHeight_));
  }

  nRowTop_ = y;
  // The heading band is two heading-font lines tall, and rows start below it.
  nRow_ = y + 2 * nHeight_;
  nFromRow_ = y;
  int x = nLeft_;
  for (const auto& c : columns_) {
    // Each grey cell is inset a third of a millimetre and spans the column plus one character of
    // gap.
    FillRect(x + xMM_ / 3, y + xMM_ / 3, x + c.nWidth + nWidth_, nRow_);
    SayHeading(x + nSep_, y, c.cHeading, c.nWidth);
    x += c.nWidth + nWidth_;
  }
  Line(nLeft_, y, x, y);
  Line(nLeft_, nRow_, x, nRow_);
  nRows_ = 0;
}

void TListado::Rejilla2(bool close) {
  // Closes the current block of rows: a quarter-line pad after rows, separators between columns
  // when the block is taller than one line, and a bottom rule. A closing call also draws the side
  // frame and the page number.
  if (nRows_ > 0) nRow_ += nLineHeight_ / 4;
  int x = nLeft_;
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (i > 0 && nRow_ > nFromRow_ + nLineHeight_) Line(x, nFromRow_, x, nRow_);
    x += columns_[i].nWidth + nWidth_;
  }
  Line(nLeft_, nRow_, nRight_, nRow_);
  if (close) {
    Line(nLeft_, nRowTop_, nLeft_, nRow_);
    Line(nRight_, nRowTop_, nRight_, nRow_);
    std::string number = std::to_string(nPage);
    if (number.size() < 4) number.insert(0, 4 - number.size(), ' ');
    Say(nOffsetX_, nTop_ + nTotalHeight_ + nHeight_, "P\xe1gina" + number, nTotalWidth_, 6, fDate_);
  }
  nRows_ = 0;
}

void TListado::firstPage() {
  if (!lColumns_) return;
  lColumns_ = false;
  Rejilla1();
}

// The printable area ends at nTop_ + nTotalHeight_.
bool TListado::fits(int lines) const { return nRow_ + lines * nLineHeight_ <= nTop_ + nTotalHeight_; }

void TListado::breakPage() {
  EndPage();
  Rejilla1();
}

// Returns the drawn height so callers can move down, or 0 when the page is not printed. Align 2 is
// right, 6 is centre, anything else is left. A width of 0 takes the text's own width. Wrapped text
// may run to one line past the printable bottom.
int TListado::Say(int x, int y, const std::string& text, int width, int align, const QFont& font, bool wordWrap) {
  QPainter* c = Printer().Canvas();
  if (!lImprimir_.value_or(false) || !c) return 0;
  c->setFont(font);
  const QString s = qtext(text);
  const QFontMetricsF fm(font);
  const double w = width > 0 ? width : fm.horizontalAdvance(s);
  int flags = align == 2 ? Qt::AlignRight : align == 6 ? Qt::AlignHCenter : Qt::AlignLeft;
  if (!wordWrap) {
    c->drawText(QRectF(x, y, w, fm.height()), flags | Qt::TextSingleLine | Qt::TextDontClip, s);
    return static_cast<int>(std::lround(fm.height()));
  }
  flags |= Qt::TextWordWrap;
  QRectF drawn;
  c->drawText(QRectF(x, y, w, nTop_ + nTotalHeight_ + fm.height() - y), flags, s, &drawn);
  return static_cast<int>(std::lround(drawn.height()));
}

void TListado::SayHeading(int x, int y, const std::string& text, int width) {
  QPainter* c = Printer().Canvas();
  if (!lImprimir_.value_or(false) || !c) return;
  const QString s = qtext(text);
  const QFontMetricsF fm(fHead_);
  if (width <= 0 || fm.horizontalAdvance(s) <= width) {
    Say(x, y + nHeight_ / 2, text, width, 6, fHead_);
    return;
  }
  // A heading of several words wider than its column (a narrow column of short values)
  // takes the two lines of the band, so that it does not run over its neighbours; a
  // single word stays whole, centred on its column as before.
  c->setFont(fHead_);
  QTextOption wrap(Qt::AlignHCenter | Qt::AlignVCenter);
  wrap.setWrapMode(QTextOption::WordWrap);
  c->drawText(QRectF(x, y, width, 2 * nHeight_), s, wrap);
}

void TListado::Line(int x1, int y1, int x2, int y2) {
  QPainter* c = Printer().Canvas();
  if (!lImprimir_.value_or(false) || !c) return;
  c->setPen(QPen(Qt::black, 2 * kDpi / 300.0));
  c->drawLine(x1, y1, x2, y2);
}

void TListado::FillRect(int left, int top, int right, int bottom) {
  QPainter* c = Printer().Canvas();
  if (!lImprimir_.value_or(false) || !c) return;
  c->fillRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), QColor(160, 160, 160));
}

std::string TListado::cellText(const Columna& c, const engine::Value& v, bool total) const {
  // Characters that fit the column; before Medidas the width still counts characters. Totals show
  // texts without the picture.
  const int chars = nWidth_ > 0 ? c.nWidth / nWidth_ : c.nWidth;
  switch (v.type()) {
    case engine::ValueType::Character:
      if (total || c.cPicture.empty()) return SinControles(v.asText());
      return SinControles(transform(v.asText(), c.cPicture));
    case engine::ValueType::Numeric:
      return fitNumber(numberText(v.asNumber(), c.cPicture), chars);
    case engine::ValueType::Date:
      return transform(v.asDate(), c.cPicture);
    case engine::ValueType::Logical:
      return transformLogical(v.asLogical());
  }
  return {};
}

void TListado::AddColumn(const std::string& heading, char type, std::optional<int> width, std::optional<int> dec,
                         const std::string& picture, const std::string& align) {
  Columna c;
  c.cHeading = heading;
  c.cType = type;
  c.cPicture = picture;
  std::string al = align;
  // Numeric columns, and any column without a width, take width and decimals from the picture. For
  // "@" pictures only the part after the first blank counts: "@E 999.99" gives 9 - 3 = 6, while
  // "@!" gives 0. Decimals are the characters after the last dot, 2 for "999.99". These columns
  // default to right alignment.
  if ((type == 'N' || !width) && !picture.empty()) {
    if (!width) {
      int w = static_cast<int>(picture.size());
      if (picture[0] == '@') {
        const size_t blank = picture.find(' ');
        w -= blank == std::string::npos ? w : static_cast<int>(blank) + 1;
      }
      width = w;
    }
    if (!dec) {
      const size_t dot = picture.rfind('.');
      dec = dot == std::string::npos ? 0 : static_cast<int>(picture.size() - dot - 1);
    }
    if (al.empty()) al = "R";
  }
  c.nWidth = std::max(0, width.value_or(0));
  c.nDec = std::max(0, dec.value_or(0));
  const char a = al.empty() ? 'L' : static_cast<char>(cp1252::upper(static_cast<unsigned char>(al[0])));
  c.nAlign = a == 'C' ? 6 : a == 'R' ? 2 : 0;
  // The column is built but not kept once the listing has failed.
  if (!lOk) return;
  columns_.push_back(c);
  if (lExcel) {
    hoja_->AddColumn(c);
    return;
  }
  // Each column adds its characters plus one gap.
  nRight_ += c.nWidth + 1;
}

void TListado::AddRow(const std::vector<Celda>& values) {
  if (!lOk) return;
  if (lExcel) {
    hoja_->AddRow(columns_, values, cLegend);
    return;
  }
  firstPage();
  // An empty row only makes sure the first page exists.
  if (values.empty()) return;
  if (!fits(1)) breakPage();
  // The first row of a block closes the previous block with a rule and pads a quarter line.
  if (nRows_ == 0) {
    Rejilla2(false);
    nRow_ += nLineHeight_ / 4;
  }

  std::vector<std::vector<std::string>> cells(columns_.size());
  size_t lines = 1;
  for (size_t i = 0; i < columns_.size(); ++i) {
    const Columna& c = columns_[i];
    // A missing or empty cell prints blank.
    if (i >= values.size() || !values[i]) {
      cells[i].push_back({});
      continue;
    }
    const engine::Value& v = *values[i];
    // Memo text wraps to the column, and the row takes as many lines as its longest memo; a page
    // may break between those lines. With an "@E" picture, a number leading a wrapped line (minus
    // sign allowed) is reformatted through the picture, and the rest of the line is kept.
    if (c.cType == 'M' && v.isText()) {
      const bool euro = c.cPicture.size() >= 2 && c.cPicture[0] == '@' && (c.cPicture[1] == 'E' || c.cPicture[1] == 'e');
      for (std::string line : wrap(SinControles(v.asText(), true), nWidth_ > 0 ? c.nWidth / nWidth_ : 0)) {
        line = trimLeft(line);
        const size_t d = line.size() > 1 && line[0] == '-' ? 1 : 0;
        if (euro && line.size() > d && std::isdigit(static_cast<unsigned char>(line[d]))) {
          size_t end = d;
          while (end < line.size() && (std::isdigit(static_cast<unsigned char>(line[end])) || line[end] == '.')) ++end;
          if (auto n = Decimal::parse(line.substr(0, end)); n.isOk())
            line = trim(transform(n.value(), c.cPicture)) + line.substr(end);
        }
        cells[i].push_back(line);
      }
      lines = std::max(lines, cells[i].size());
    } else {
      cells[i].push_back(cellText(c, v, false));
    }
  }
  for (size_t l = 0; l < lines; ++l) {
    if (!fits(1)) breakPage();
    int x = nLeft_;
    for (size_t i = 0; i < columns_.size(); ++i) {
      const Columna& c = columns_[i];
      if (l < cells[i].size() && !cells[i][l].empty()) Say(x + nSep_, nRow_, cells[i][l], c.nWidth, c.nAlign, fData_);
      x += c.nWidth + nWidth_;
    }
    nRow_ += nLineHeight_;
    ++nRows_;
  }
}

void TListado::AddGroup(const std::vector<std::string>& entries) {
  if (!lOk) return;
  if (lExcel) {
    hoja_->AddGroup(columns_, entries, cLegend);
    return;
  }
  firstPage();
  std::vector<std::string> lines;
  for (const auto& e : entries)
    if (!e.empty())
      for (const auto& l : splitLines(e)) lines.push_back(SinControles(l));
  // A group needs a blank line above and below its lines, plus one row after. Empty entries only
  // draw a rule.
  const int needed = entries.empty() ? 0 : 2 + static_cast<int>(lines.size());
  if (!fits(needed + 1)) breakPage();
  Rejilla2(false);
  if (!entries.empty()) {
    nRow_ += nLineHeight_;
    for (const auto& l : lines) {
      Say(nLeft_ + nSep_, nRow_, l, nTotalWidth_ - (nLeft_ + nSep_ - nOffsetX_), 0, fData_);
      nRow_ += nLineHeight_;
    }
    nRow_ += nLineHeight_;
  }
  // Column separators restart below the group.
  nFromRow_ = nRow_;
  Line(nLeft_, nRow_, nRight_, nRow_);
  nRows_ = 0;
}

void TListado::AddTotal(const std::optional<std::vector<std::string>>& label, const std::vector<Celda>& values) {
  if (!lOk) return;
  const std::vector<std::string> lines = label.value_or(std::vector<std::string>{"* Total"});
  if (lExcel) {
    hoja_->AddTotal(columns_, lines, values, cLegend);
    return;
  }
  firstPage();
  // The values print on the line after the labels, hence one line more.
  if (!fits(static_cast<int>(lines.size()) + 1)) breakPage();
  Rejilla2(false);
  nRow_ += nLineHeight_ / 2;
  for (const auto& l : lines) {
    if (!l.empty()) Say(nLeft_ + nSep_, nRow_, SinControles(l), 0, 0, fData_);
    nRow_ += nLineHeight_;
  }
  int x = nLeft_;
  for (size_t i = 0; i < columns_.size(); ++i) {
    const Columna& c = columns_[i];
    if (i < values.size() && values[i]) Say(x + nSep_, nRow_, cellText(c, *values[i], true), c.nWidth, c.nAlign, fData_);
    x += c.nWidth + nWidth_;
  }
  // Grid lines of the next block begin under the total.
  nRow_ += nLineHeight_ * 5 / 4;
  nFromRow_ = nRow_;
}

void TListado::Separator() {
  if (!lOk) return;
  if (lExcel) {
    hoja_->Separator(columns_, cLegend);
    return;
  }
  if (nRows_ > 0) Rejilla2(false);
}

void TListado::EndPage() {
  if (!lOk || lExcel) return;
  // Only a started grid that is not yet closed gets closed; the printer page ends only if it was
  // drawn.
  if (lImprimir_.has_value() && nRow_ < kClosed) {
    Rejilla2(true);
    if (*lImprimir_) Printer().EndPage();
    nRow_ = kClosed;
  }
}

void TListado::NewPage(std::optional<std::string> title) {
  if (!lOk) return;
  if (lExcel) {
    hoja_->NewSheet(columns_, title.value_or(cTitle), cLegend);
  } else {
    // A set whose page was never drawn gets one first, so that there is a page to close.
    if (lColumns_) firstPage();
    EndPage();
    ++nPage;
    lImprimir_.reset();
    nRow_ = nFromRow_ = nRows_ = 0;
    // Starting at -1 cancels the +1 added in Medidas, so the count is the sum of each width plus
    // one.
    nRight_ = -1;
  }
  if (title) cTitle = *title;
  // Columns must be added again after a new page or sheet.
  columns_.clear();
  lColumns_ = true;
}

bool TListado::End() {
  if (!lOk) return false;
  lOk = false;  // a second End does nothing
  bool ok = true;
  if (!lExcel) {
    firstPage();
    // EndPage returns early when lOk is false, so it is set true just for this call.
    lOk = true;
    EndPage();
    lOk = false;
    // Only a document opened by this listing is ended.
    if (lClosePrinter_) ok = Printer().EndDoc(true);
  } else {
    ok = hoja_->Close(columns_, cLegend);
    // The file is opened only when it was saved.
    if (ok) {
      if (openHook())
        openHook()(hoja_->File());
      else
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(hoja_->File())));
    }
  }
  if (nPrinterIndex_) {
    const auto printers = shell::installedPrinters();
    // The remembered index is checked against the printers installed now.
    if (*nPrinterIndex_ >= 0 && static_cast<size_t>(*nPrinterIndex_) < printers.size())
      shell::SELECTPRINTER(printers[static_cast<size_t>(*nPrinterIndex_)]);
  }
  if (Printer().HasBackup()) Printer().Restore();
  return ok;
}

}  // namespace korvex::reports
