/*
 * Prints a format on the shared printer and turns its RTF letterhead into HTML for drawing.
 * TDocumentoFormato is the format's output: BeginDoc saves the printer's paper type and
 * orientation, applies the format's own, registers PRINT_CH and attaches itself to the format.
 * EndDoc, called directly or from the destructor, undoes those steps in reverse. Membrete converts
 * the letterhead with RtfAHtml and draws it with QTextDocument. Pictures are matched to the HTML
 * by their index in the vector RtfAHtml fills.
 */
#include "reports/formato_impresion.h"

#include <cctype>
#include <cstdio>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QUrl>

#include "core/codepage.h"
#include "reports/print_dialog.h"
#include "reports/printer.h"

namespace korvex::reports {

namespace {

// One tenth of kDpi, so column k of the page starts k * kChar10 units from the left edge.
constexpr int kChar10 = kDpi / 10;  // a character at 10 to the inch

bool ctrlShiftHeld() {
  const auto m = QGuiApplication::queryKeyboardModifiers();
  return (m & Qt::ControlModifier) && (m & Qt::ShiftModifier);
}

}  // namespace

TDocumentoFormato::TDocumentoFormato(TFormato& formato) : fmt_(formato) {}

// Ending an open document here still restores the printer's paper, orientation and dialog
// settings.
TDocumentoFormato::~TDocumentoFormato() {
  if (open_) EndDoc();
}

bool TDocumentoFormato::BeginDoc(const std::string& cPrinter, const std::string& cPdfFile) {
  TPrinter& p = Printer();
  if (cPdfFile.empty()) {
    // Without a PDF file the print dialog runs first; a refusal returns before any printer setting
    // is changed.
    if (!IMPRIMIR(nullptr, cPrinter, true)) return false;
    // Remembers that Restore is owed, both on a failed StartDoc and in EndDoc.
    dialog_ = true;
  }
  paperType_ = p.nPaperType;
  landscape_ = p.lLandscape;
  p.nPaperType = fmt_.nPaperType;
  p.lLandscape = fmt_.cOrient == "H";
  p.SetMargenSup(fmt_.nMargenSup);
  p.SetMargenIzq(fmt_.nMargenIzq);
  fmt_.bCodigo = [](std::string_view code) { return PRINT_CH(code); };
  // Lets format expressions call PRINT_CH with one character argument.
  fmt_.Registrar("PRINT_CH", engine::ValueType::Character, {engine::ValueType::Character}, 1,
                 [](const std::vector<engine::Value>& a) { return engine::Value::text(PRINT_CH(a[0].asText())); });
  fmt_.SetSalida(this);
  // On failure every change made above is undone, so the printer is left as it was found.
  if (!p.StartDoc(fmt_.cDescri, cPdfFile)) {
    p.nPaperType = paperType_;
    p.lLandscape = landscape_;
    if (dialog_) p.Restore();
    dialog_ = false;
    fmt_.SetSalida(nullptr);
    return false;
  }
  open_ = true;
  return true;
}

void TDocumentoFormato::BeginPage() { fmt_.BeginPage(); }

void TDocumentoFormato::EndPage() {
  TPrinter& p = Printer();
  // The grid is drawn when lRejilla is set or Ctrl+Shift is held as the page ends, and only on an
  // open page.
  if ((lRejilla || ctrlShiftHeld()) && p.lPage()) {
    QPainter* c = p.Canvas();
    c->save();
    QPen pen(QColor(192, 192, 192));
    pen.setStyle(Qt::DotLine);
    pen.setWidth(0);
    c->setPen(pen);
    QFont font = TPrinter::MakeFont(QStringLiteral("Courier New"), 10.0 * 72.0 / 60.0 * 10.0 / 12.0);
    c->setFont(font);
    const int left = p.OffsetX(), top = p.OffsetY();
    const int right = left + p.PrintableWidth(), bottom = top + p.PrintableHeight();
    int n = 1;
    // One numbered dotted line per printed line. Line n lies n line heights below the top and is
    // labelled three characters in.
    for (int y = top + TPrinter::kLineHeight; y <= bottom; y += TPrinter::kLineHeight, ++n) {
      c->drawLine(left, y, right, y);
      c->drawText(left + 3 * kChar10, y - TPrinter::kLineHeight / 5, QString::number(n));
    }
    // Vertical lines every 5 columns, labelled every 10: k = 5, 10, 15 draws three lines, and
    // labels appear only at 10, 20 and so on.
    for (int k = 5; left + k * kChar10 <= right; k += 5) {
      const int x = left + k * kChar10;
      c->drawLine(x, top, x, bottom);
      if (k % 10 == 0) c->drawText(x + kChar10 / 4, top + TPrinter::kLineHeight * 4 / 5, QString::number(k));
    }
    c->restore();
  }
  p.EndPage();
}

bool TDocumentoFormato::EndDoc() {
  // open_ is cleared first, so a second call, such as the one from the destructor, returns false
  // and does nothing.
  if (!open_) return false;
  open_ = false;
  TPrinter& p = Printer();
  const bool ok = p.EndDoc(p.lPreview);
  fmt_.SetSalida(nullptr);
  p.nPaperType = paperType_;
  p.lLandscape = landscape_;
  if (dialog_) p.Restore();
  dialog_ = false;
  return ok;
}

// The printer's PrintLine starts a new line before its text; a format line is printed
// where the cursor stands and then ends.
void TDocumentoFormato::PrintLine(std::string_view text) {
  TPrinter& p = Printer();
  p.Print(text);
  p.PrintLine();
}

void TDocumentoFormato::Membrete(const TFormato& f) {
  TPrinter& p = Printer();
  // The letterhead may be drawn before anything else on the page, so a page is opened if none is.
  if (!p.lPage()) p.StartPage();
  QPainter* c = p.Canvas();
  if (!c) return;
  std::vector<ImagenRtf> pictures;
  const std::string html = RtfAHtml(f.cMembrete, &pictures);
  QTextDocument doc;
  // Resource "img:k" matches the <img src="img:k"> that RtfAHtml emitted for pictures[k]. A
  // picture that fails to load is skipped and its placeholder stays unresolved.
  for (size_t k = 0; k < pictures.size(); ++k) {
    QImage img;
    const auto& pic = pictures[k];
    if (!img.loadFromData(reinterpret_cast<const uchar*>(pic.bytes.data()), static_cast<int>(pic.bytes.size()),
                          pic.format == "png" ? "PNG" : "JPEG"))
      continue;
    // Pictures are laid out in layout units: twips are 1/1440 inch.
    if (pic.widthTwips > 0 && pic.heightTwips > 0)
      img = img.scaled(pic.widthTwips * kDpi / 1440, pic.heightTwips * kDpi / 1440, Qt::IgnoreAspectRatio,
                       Qt::SmoothTransformation);
    doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("img:%1").arg(k)), img);
  }
  doc.setDefaultFont(TPrinter::MakeFont(QStringLiteral("Arial"), 10));
  doc.setDocumentMargin(0);
  // The left margin is counted in characters at 10 to the inch and the top margin in lines.
  const int x = p.OffsetX() + f.nMargenIzq * kChar10;
  const int y = p.OffsetY() + f.nMargenSup * TPrinter::kLineHeight;
  const int w = p.PageWidth() - x;
  // The margin terms cancel, so the height is nMembrete lines.
  const int h = (f.nMargenSup + f.nMembrete) * TPrinter::kLineHeight - f.nMargenSup * TPrinter::kLineHeight;
  doc.setHtml(QString::fromStdString(html));
  doc.setTextWidth(w);
  c->save();
  c->translate(x, y);
  doc.drawContents(c, QRectF(0, 0, w, h));
  c->restore();
  // Leaves a plain black pen for the printing that follows.
  c->setPen(QPen(Qt::black, 0));
}

// ---- RTF -----------------------------------------------------------------------------

namespace {

// One entry per open RTF group. '{' copies the top entry and '}' drops it, so a change made inside
// a group ends with it. halfPoints 0 means no size, and color indexes colors, with 0 meaning none.
struct RtfState {
  bool bold = false, italic = false, underline = false;
  int halfPoints = 0;
  int color = 0;
  char align = 'l';
  bool skip = false;
};

// Only the four HTML-special characters are escaped; any other byte is read as cp1252 and returned
// as UTF-8.
std::string escapeHtml(unsigned char c) {
  switch (c) {
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '&': return "&amp;";
    case '"': return "&quot;";
    default: break;
  }
  return cp1252::toUtf8(std::string(1, static_cast<char>(c)));
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Reads the RTF once. Text collects in para inside spans that change only when the style does.
// \par or \line closes a paragraph with the alignment in force at that moment. Example: "{\b
// Hi}\par" gives <p align="left"><span style="font-weight:bold;">Hi</span></p>.
std::string RtfAHtml(std::string_view rtf, std::vector<ImagenRtf>* pictures) {
  std::string html;
  std::string para;  // the paragraph being read: its alignment is the one at its end
  std::vector<RtfState> stack(1);
  // Index 0 stays empty, so \cf0 and unknown colours add no colour.
  std::vector<std::string> colors = {""};
  bool inColorTable = false;
  // The stack depth when \colortbl was read; the '}' at that depth ends the table. pictDepth does
  // the same for \pict.
  int colorTableDepth = -1;
  std::string colorCurrent;
  int r = 0, g = 0, b = 0;
  char paraAlign = 'l';
  std::string span;  // the open span's style
  bool spanOpen = false;
  // Picture being read.
  bool inPict = false;
  size_t pictDepth = 0;
  ImagenRtf pict;
  std::string hex;

  auto styleOf = [&](const RtfState& s) {
    std::string st;
    if (s.bold) st += "font-weight:bold;";
    if (s.italic) st += "font-style:italic;";
    if (s.underline) st += "text-decoration:underline;";
    // Whole points by integer division: \fs21 gives 10pt.
    if (s.halfPoints > 0) st += "font-size:" + std::to_string(s.halfPoints / 2) + "pt;";
    if (s.color > 0 && static_cast<size_t>(s.color) < colors.size() && !colors[static_cast<size_t>(s.color)].empty())
      st += "color:" + colors[static_cast<size_t>(s.color)] + ";";
    return st;
  };
  auto put = [&](const std::string& text) {
    const std::string st = styleOf(stack.back());
    if (!spanOpen || st != span) {
      if (spanOpen) para += "</span>";
      para += "<span style=\"" + st + "\">";
      span = st;
      spanOpen = true;
    }
    para += text;
  };
  auto closeSpan = [&] {
    if (spanOpen) para += "</span>";
    spanOpen = false;
  };
  auto newParagraph = [&] {
    closeSpan();
    html += "<p align=\"" + std::string(paraAlign == 'c' ? "center" : paraAlign == 'r' ? "right" : "left") + "\">" +
            para + "</p>";
    para.clear();
  };

  size_t i = 0;
  const size_t n = rtf.size();
  while (i < n) {
    const char c = rtf[i];
    if (c == '{') {
      stack.push_back(stack.back());
      ++i;
      continue;
    }
    if (c == '}') {
      // Closing the picture group decodes the hex pairs, stopping at the first non-hex pair. Only
      // png or jpeg pictures are kept, and only when the caller passed a vector.
      if (inPict && stack.size() == pictDepth) {
        inPict = false;
        if (pictures && !pict.format.empty()) {
          pict.bytes.clear();
          for (size_t k = 0; k + 1 < hex.size(); k += 2) {
            const int hi = hexValue(hex[k]), lo = hexValue(hex[k + 1]);
            if (hi < 0 || lo < 0) break;
            pict.bytes += static_cast<char>(hi * 16 + lo);
          }
          para += "<img src=\"img:" + std::to_string(pictures->size()) + "\">";
          pictures->push_back(pict);
        }
      }
      if (inColorTable && static_cast<int>(stack.size()) == colorTableDepth) inColorTable = false;
      // The base state is never popped, so an extra '}' keeps the outer style.
      if (stack.size() > 1) stack.pop_back();
      ++i;
      continue;
    }
    if (c == '\\') {
      ++i;
      if (i >= n) break;
      const char d = rtf[i];
      if (d == '\\' || d == '{' || d == '}') {
        if (!stack.back().skip && !inPict) put(escapeHtml(static_cast<unsigned char>(d)));
        ++i;
        continue;
      }
      if (d == '\'') {
        // \'hh yields the byte with that hex value. Without two hex digits only the apostrophe is
        // skipped.
        if (i + 2 < n + 0 && hexValue(rtf[i + 1]) >= 0 && hexValue(rtf[i + 2]) >= 0) {
          const int v = hexValue(rtf[i + 1]) * 16 + hexValue(rtf[i + 2]);
          if (!stack.back().skip && !inPict) put(escapeHtml(static_cast<unsigned char>(v)));
          i += 3;
        } else {
          ++i;
        }
        continue;
      }
      if (d == '*') {  // an ignorable destination
        stack.back().skip = true;
        ++i;
        continue;
      }
      // Of the other control symbols only \~ writes anything, a non-breaking space.
      if (!std::isalpha(static_cast<unsigned char>(d))) {
        if (d == '~' && !stack.back().skip) put("&nbsp;");
        ++i;
        continue;
      }
      // A control word is its letters, an optional '-' and digits capped at 1000000, plus one
      // delimiting space: "\fs24 x" gives fs with 24 and resumes at 'x'.
      size_t e = i;
      while (e < n && std::isalpha(static_cast<unsigned char>(rtf[e]))) ++e;
      const std::string word(rtf.substr(i, e - i));
      bool hasNum = false;
      long num = 0;
      bool neg = false;
      if (e < n && rtf[e] == '-') {
        neg = true;
        ++e;
      }
      while (e < n && std::isdigit(static_cast<unsigned char>(rtf[e]))) {
        num = std::min(num * 10 + (rtf[e] - '0'), 1000000L);
        hasNum = true;
        ++e;
      }
      if (neg) num = -num;
      if (e < n && rtf[e] == ' ') ++e;
      i = e;
      RtfState& s = stack.back();
      if (word == "fonttbl" || word == "stylesheet" || word == "info" || word == "header" || word == "footer" ||
          word == "object" || word == "field" || word == "fldinst")
        s.skip = true;
      else if (word == "colortbl") {
        inColorTable = true;
        colorTableDepth = static_cast<int>(stack.size());
        // The first ';' of the table finds colors empty and pushes an empty entry.
        // "{\colortbl;\red255\green0\blue0;}" therefore gives {"", "#ff0000"}, and \cf1 becomes
        // red.
        colors.clear();
        r = g = b = 0;
      } else if (inColorTable && (word == "red" || word == "green" || word == "blue")) {
        (word == "red" ? r : word == "green" ? g : b) = static_cast<int>(num);
      } else if (word == "pict") {
        inPict = true;
        pictDepth = stack.size();
        pict = ImagenRtf{};
        hex.clear();
      } else if (inPict) {
        // Inside a picture only the format and the goal size in twips are kept.
        if (word == "pngblip") pict.format = "png";
        else if (word == "jpegblip") pict.format = "jpeg";
        else if (word == "picwgoal") pict.widthTwips = static_cast<int>(num);
        else if (word == "pichgoal") pict.heightTwips = static_cast<int>(num);
      } else if (word == "b") s.bold = !hasNum || num != 0;
      else if (word == "i") s.italic = !hasNum || num != 0;
      else if (word == "ul") s.underline = !hasNum || num != 0;
      else if (word == "ulnone") s.underline = false;
      else if (word == "plain") {
        s.bold = s.italic = s.underline = false;
        s.halfPoints = 0;
        s.color = 0;
      } else if (word == "fs") s.halfPoints = static_cast<int>(num);
      else if (word == "cf") s.color = static_cast<int>(num);
      else if (word == "qc") paraAlign = 'c';
      else if (word == "qr") paraAlign = 'r';
      else if (word == "ql" || word == "qj") paraAlign = 'l';
      else if (word == "pard") paraAlign = 'l';
      else if ((word == "par" || word == "line") && !s.skip && !inPict) newParagraph();
      else if (word == "tab" && !s.skip && !inPict) put("&nbsp;&nbsp;&nbsp;&nbsp;");
      continue;
    }
    if (inPict) {
      if (hexValue(c) >= 0) hex += c;
      ++i;
      continue;
    }
    if (inColorTable) {
      if (c == ';') {
        char buf[8];
        // Masking keeps each component to two hex digits, so "#rrggbb" always fits the 8-byte
        // buffer.
        std::snprintf(buf, sizeof buf, "#%02x%02x%02x", r & 255, g & 255, b & 255);
        colors.push_back(colors.empty() ? std::string() : std::string(buf));
        r = g = b = 0;
      }
      ++i;
      continue;
    }
    // Raw line breaks are layout only; paragraphs come from \par and \line.
    if (c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (!stack.back().skip) put(escapeHtml(static_cast<unsigned char>(c)));
    ++i;
  }
  // Text after the last \par still becomes a paragraph.
  if (!para.empty()) newParagraph();
  return html;
}

}  // namespace korvex::reports
