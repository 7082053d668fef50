/*
 * Emulates a line printer on Qt painting: byte text with control codes from Print and PrintLine
 * becomes fixed-pitch runs on pages, alongside boxes, header grids and images. StartDoc chooses
 * one output from the settings, a PDF file, recorded pictures for the screen preview or a printer,
 * and EndDoc finishes it, then shows the preview or hands the PDF to the e-mail hook. Pages open
 * on the first drawing and close on a form feed, EndPage or EndDoc. Characters gather in the
 * Estado run and are drawn only by flushRun, so every change of mode or position flushes first.
 * Printer() is the one shared instance that the print dialog edits.
 */
#include "reports/printer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPicture>
#include <QPrinter>
#include <QTemporaryDir>
#include <cmath>

#include "core/codepage.h"
#include "core/ui.h"
#include "reports/preview.h"
#include "shell/parametros.h"

namespace korvex::reports {

namespace {

// advance() maps these pitch values, like 10, 12 and 15, to character widths.
constexpr int kPitchCondensed = 17;
constexpr int kPitchExpanded = 5;

// Hooks and folders are function-local statics, empty until set; HasEMailHook tests that
// emptiness.
TPrinter::EMailHook& emailHook() {
  static TPrinter::EMailHook hook;
  return hook;
}

TPrinter::PreviewHook& previewHook() {
  static TPrinter::PreviewHook hook;
  return hook;
}

// When empty, PrintImage accepts files under the application folder and the current folder
// instead.
std::vector<std::string>& imageFolders() {
  static std::vector<std::string> folders;
  return folders;
}

// An unknown paper code gives an invalid size and falls back to A4, so page sizes are never empty.
QPageSize pageSizeOf(int paperType) {
  QPageSize size(QPageSize::id(paperType));
  if (!size.isValid()) size = QPageSize(QPageSize::A4);
  return size;
}

QString qs(const std::string& utf8) { return QString::fromStdString(utf8); }

// Data text (Windows-1252 or DOS 850 bytes) as the characters to draw.
QString fromBytes(std::string_view bytes, bool oem) {
  // DOS 850 bytes are first turned into Windows-1252, then both kinds into UTF-8.
  return QString::fromStdString(oem ? cp1252::toUtf8(cp1252::fromDos850(bytes)) : cp1252::toUtf8(bytes));
}

// Where the line-printer's baseline sits in its line, and the size of its fonts: a
// 10-pitch Courier whose em is the line height is exactly one cell wide.
constexpr int kEm = TPrinter::kLineHeight;
constexpr int kBaseline = TPrinter::kLineHeight * 78 / 100;
// Subscript text uses six tenths of the normal em and sits lower by kSubDrop.
constexpr int kSubEm = kEm * 6 / 10;
constexpr int kSubDrop = TPrinter::kLineHeight * 15 / 100;

}  // namespace

// ---- Outputs ---------------------------------------------------------------------

struct TPrinter::Salida {
  virtual ~Salida() = default;
  // A painter in layout units on a fresh page of that paper and orientation; nullptr
  // when the device failed.
  virtual QPainter* beginPage(int paperType, bool landscape) = 0;
  // Called after each page is drawn; the device outputs do nothing here, the screen output stores
  // the finished picture.
  virtual void endPage() = 0;
  // Ends the document; false when the device reported a failure.
  virtual bool finish() = 0;
};

namespace {

// Zero margins and full-page mode make layout coordinates start at the paper's corner.
void layoutDevice(QPagedPaintDevice& device, int paperType, bool landscape) {
  QPageLayout layout(pageSizeOf(paperType), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(0, 0, 0, 0));
  layout.setMode(QPageLayout::FullPageMode);
  device.setPageLayout(layout);
}

// Pages on a paint device that takes them one after the other (PDF writer, printer):
// each page is written out as soon as the next one starts or the document ends.
template <typename Device>
struct DeviceSalida : TPrinter::Salida {
  std::unique_ptr<Device> device;
  QPainter painter;
  bool started = false;
  bool failed = false;

  // After the first failure it always returns nullptr; the first page begins the painter, each
  // later one asks the device for a new page.
  QPainter* beginPage(int paperType, bool landscape) override {
    if (failed) return nullptr;
    layoutDevice(*device, paperType, landscape);  // takes effect on the page begun now
    if (!started) {
      started = true;
      if (!painter.begin(device.get())) {
        failed = true;
        return nullptr;
      }
    } else if (!device->newPage()) {
      failed = true;
      return nullptr;
    }
    // Reset and rescaled on every page from device resolution to kDpi units, e.g. a device at four
    // times kDpi gets scale 4.
    painter.resetTransform();
    const double s = device->resolution() / static_cast<double>(kDpi);
    painter.scale(s, s);
    painter.setRenderHint(QPainter::Antialiasing, false);
    return &painter;
  }
  void endPage() override {}
  bool finish() override {
    if (!started && !failed) {  // a document without pages still makes a valid file
      if (!painter.begin(device.get())) failed = true;
      started = true;
    }
    // False when ending the painter fails or any page failed before.
    if (painter.isActive() && !painter.end()) failed = true;
    return !failed;
  }
};

struct PdfSalida : DeviceSalida<QPdfWriter> {
  PdfSalida(const QString& file, const QString& title, int paperType, bool landscape) {
    device = std::make_unique<QPdfWriter>(file);
    // With the resolution equal to kDpi, the scale set in beginPage is 1.
    device->setResolution(kDpi);
    device->setTitle(title);
    device->setCreator(QStringLiteral("Korvex"));
    layoutDevice(*device, paperType, landscape);
  }
};

struct PrinterSalida : DeviceSalida<QPrinter> {
  PrinterSalida(const QString& printerName, const QString& title, int paperType, bool landscape, int copies,
                bool collate) {
    device = std::make_unique<QPrinter>(QPrinter::HighResolution);
    device->setPrinterName(printerName);
    device->setFullPage(true);
    device->setDocName(title);
    // A copy count below 1 is sent as 1.
    device->setCopyCount(std::max(1, copies));
    device->setCollateCopies(collate);
    layoutDevice(*device, paperType, landscape);
  }
};

// Records each page as a QPicture into the shared TPaginas for the preview; nothing reaches a
// device.
struct PantallaSalida : TPrinter::Salida {
  std::shared_ptr<TPaginas> paginas;
  std::unique_ptr<QPicture> page;
  QPainter painter;

  bool landscape = false;
  QPainter* beginPage(int, bool pageLandscape) override {
    landscape = pageLandscape;
    page = std::make_unique<QPicture>();
    if (!painter.begin(page.get())) return nullptr;
    // A picture keeps coordinates at its own resolution: record in those, so that its
    // fonts and lines replay alike on any device.
    const double s = page->logicalDpiX() / static_cast<double>(kDpi);
    painter.scale(s, s);
    return &painter;
  }
  void endPage() override;
  // Recording has nothing to flush, so it reports success.
  bool finish() override { return true; }
};

}  // namespace

// ---- Recorded pages ----------------------------------------------------------------

TPaginas::TPaginas(std::string title, int paperType) : cTitle_(std::move(title)), nPaperType_(paperType) {}

// Paper inches times kDpi, with width and height swapped for a landscape page.
int TPaginas::PageWidth(int i) const {
  const QSizeF in = pageSizeOf(nPaperType_).size(QPageSize::Inch);
  return static_cast<int>(std::lround((Landscape(i) ? in.height() : in.width()) * kDpi));
}

int TPaginas::PageHeight(int i) const {
  const QSizeF in = pageSizeOf(nPaperType_).size(QPageSize::Inch);
  return static_cast<int>(std::lround((Landscape(i) ? in.width() : in.height()) * kDpi));
}

TPaginas::~TPaginas() = default;

void TPaginas::AddPage(std::unique_ptr<QPicture> page, bool landscape) {
  pages_.push_back({std::move(page), landscape});
}

void TPaginas::Play(int i, QPainter& painter) const {
  // A picture plays scaled from its own resolution to the device's: at physical size.
  painter.save();
  painter.drawPicture(0, 0, Page(i));
  painter.restore();
}

bool TPaginas::SaveAsPdf(const std::string& utf8File) const {
  // Built with the first page's orientation, portrait when there are none; each page lays itself
  // out again, and a failed page stops the loop so finish reports it.
  PdfSalida out(qs(utf8File), qs(cp1252::toUtf8(cTitle_)), nPaperType_, Count() > 0 && Landscape(0));
  for (int i = 0; i < Count(); ++i) {
    QPainter* p = out.beginPage(nPaperType_, Landscape(i));
    if (!p) break;
    // Drops the kDpi scale of beginPage, since Play scales the picture from its own resolution to
    // the device.
    p->resetTransform();
    Play(i, *p);
  }
  if (!out.finish()) {
    ui().stop("No se ha podido escribir el fichero PDF " + utf8File, "Guardar como PDF");
    return false;
  }
  return true;
}

bool TPaginas::Print(const std::string& printerName, int copies, bool collate) const {
  // An empty printer name is refused with a message before any device is made.
  if (printerName.empty()) {
    ui().stop("No hay ninguna impresora instalada.", "Imprimir");
    return false;
  }
  PrinterSalida out(qs(printerName), qs(cp1252::toUtf8(cTitle_)), nPaperType_, Count() > 0 && Landscape(0), copies,
                    collate);
  for (int i = 0; i < Count(); ++i) {
    QPainter* p = out.beginPage(nPaperType_, Landscape(i));
    if (!p) break;
    p->resetTransform();
    Play(i, *p);
  }
  if (!out.finish()) {
    ui().stop("No se ha podido imprimir el documento en la impresora " + printerName, "Imprimir");
    return false;
  }
  return true;
}

namespace {
void PantallaSalida::endPage() {
  if (painter.isActive()) painter.end();
  // The picture moves into TPaginas, leaving page empty until the next beginPage.
  if (page) paginas->AddPage(std::move(page), landscape);
}
}  // namespace

// ---- Emulation state ----------------------------------------------------------------

struct TPrinter::Estado {
  int pitch = 10;
  bool bold = false, underline = false, subscript = false;
  // The run of characters not yet drawn, and where it starts.
  QString run;
  // Start position and per-character advance of the run; the run flags snapshot the modes it began
  // with.
  int runCol = 0, runRow = 0, runAdvance = 0;
  bool runBold = false, runUnderline = false, runSubscript = false;
  // Fonts made for this document, by em size and weight.
  std::vector<std::pair<std::pair<int, bool>, QFont>> fonts;

  // Linear lookup by em and weight; each pair gets one fixed-pitch Courier New font per document,
  // and EndDoc empties the cache.
  const QFont& font(int em, bool b) {
    for (auto& [k, f] : fonts)
      if (k.first == em && k.second == b) return f;
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPixelSize(em);
    f.setBold(b);
    f.setKerning(false);
    f.setHintingPreference(QFont::PreferNoHinting);
    fonts.push_back({{em, b}, f});
    return fonts.back().second;
  }
};

TPrinter::TPrinter() : st_(std::make_unique<Estado>()) {}
TPrinter::~TPrinter() {
  if (page_) page_ = nullptr;
}

// Created on first call and shared by every caller.
TPrinter& Printer() {
  static TPrinter printer;
  return printer;
}

// Looks a name up in the fixed table and returns its byte sequence; some names give an empty
// string, and an unknown name comes back as its own text.
std::string PRINT_CH(std::string_view code) {
  using namespace std::string_literals;
  static const std::pair<const char*, std::string> table[] = {
      {"CO", "\x0f"s},       {"co", "\x12"s},        {"EX", "\x0e"s},          {"ex", "\x14"s},
      {"15", "\x1bg"s},      {"12", "\x1b:"s},       {"10", "\x12\x14"s},      {"NE", "\x1b" "E"s},
      {"ne", "\x1b" "F"s},   {"II", ""s},            {"FI", ""s},              {"DP", ""s},
      {"AL", "\r\n"s},       {"AP", "\x0c"s},        {"L2", "\x1bJ\x12\r"s},   {"L4", "\x1bJ\x09\r"s},
      {"SI", "\x1bS1"s},     {"si", "\x1bT"s},       {"UL", "\x1b-1"s},        {"ul", "\x1b-0"s},
  };
  for (const auto& [name, bytes] : table)
    if (code == name) return bytes;
  return std::string(code);
}

// ---- Settings ------------------------------------------------------------------------

void TPrinter::Backup() {
  // A second Backup without Restore only logs, then overwrites the saved state.
  if (backup_) qDebug() << "Printer:Backup() recursivo !!!";
  backup_ = Backup_{shell::currentPrinterIndex(), nPaperType, lLandscape, nCopies, lCollate};
}

void TPrinter::Restore() {
  if (!backup_) {
    qDebug() << "Printer:Restore() sin Backup previo !!!";
  } else {
    nPaperType = backup_->paperType;
    lLandscape = backup_->landscape;
    nCopies = backup_->copies;
    lCollate = backup_->collate;
    const auto printers = shell::installedPrinters();
    // The saved index is used only while it is still inside the current printer list; otherwise
    // the selection stays.
    if (backup_->printerIndex >= 0 && static_cast<size_t>(backup_->printerIndex) < printers.size())
      shell::SELECTPRINTER(printers[static_cast<size_t>(backup_->printerIndex)]);
    backup_.reset();
  }
  // Cleared even with no backup, so every Restore ends any e-mail request.
  cEMail.clear();
  lEMail = false;
}

void TPrinter::SetEMailHook(EMailHook hook) { emailHook() = std::move(hook); }
bool TPrinter::HasEMailHook() { return static_cast<bool>(emailHook()); }

namespace {
std::string& emailTitle() {
  static std::string title;
  return title;
}
}  // namespace

const std::string& TPrinter::EMailTitle() { return emailTitle(); }

namespace {
std::function<bool()>& emailCheck() {
  static std::function<bool()> check;
  return check;
}
}  // namespace

void TPrinter::SetEMailCheck(std::function<bool()> check) { emailCheck() = std::move(check); }
// Mailing needs a hook, and the optional check, when set, must also return true.
bool TPrinter::CanEMail() { return HasEMailHook() && (!emailCheck() || emailCheck()()); }
void TPrinter::SetPreviewHook(PreviewHook hook) { previewHook() = std::move(hook); }
void TPrinter::SetCarpetasImagenes(std::vector<std::string> folders) { imageFolders() = std::move(folders); }

int TPrinter::PageWidth() const {
  const QSizeF in = pageSizeOf(nPaperType).size(QPageSize::Inch);
  const double w = lLandscape ? in.height() : in.width();
  return static_cast<int>(std::lround(w * kDpi));
}

int TPrinter::PageHeight() const {
  const QSizeF in = pageSizeOf(nPaperType).size(QPageSize::Inch);
  const double h = lLandscape ? in.width() : in.height();
  return static_cast<int>(std::lround(h * kDpi));
}

// Usable height minus top and bottom margin lines, in whole lines: a page 66 lines tall with
// margins 3 and 3 gives 60.
int TPrinter::nPrintLines() const {
  return (PageHeight() - (nMargenSup_ + nMargenInf_) * kLineHeight) / kLineHeight;
}

QFont TPrinter::MakeFont(const QString& family, double points, bool bold) {
  QFont f(family);
  // 72 points per inch, so 12 points become kDpi/6 pixels.
  f.setPixelSize(static_cast<int>(std::lround(points * kDpi / 72.0)));
  f.setBold(bold);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

// ---- Document and pages -------------------------------------------------------------------

bool TPrinter::DocOpen() const { return salida_ != nullptr; }

QPainter* TPrinter::Canvas() const { return page_; }

// An open document is finished first; position, page count, recorded pages and emulation modes
// then start over.
bool TPrinter::StartDoc(const std::string& cTitle, const std::string& cPdfFile) {
  cDocTitle_ = cTitle;
  if (salida_) EndDoc();
  const QString cwd = QDir::currentPath();
  nRow_ = nCol_ = 0;
  nPages_ = 0;
  page_ = nullptr;
  paginas_.reset();
  cPdfOut_.clear();
  st_ = std::make_unique<Estado>();
  const QString title = qs(cp1252::toUtf8(cTitle));

  std::string pdf = cPdfFile;
  // With no file given, an e-mail with an address writes into a new private temporary folder; the
  // static keeps it alive after the call, and the next e-mailed document replaces it.
  if (pdf.empty() && lEMail && !cEMail.empty() && CanPrintPdf()) {
    // The mailed PDF lives in a folder of our own: nobody else may read or swap it.
    static std::unique_ptr<QTemporaryDir> scratch;
    scratch = std::make_unique<QTemporaryDir>();
    if (!scratch->isValid()) {
      ui().stop("No se ha podido crear una carpeta temporal para el PDF.", "Imprimir");
      return false;
    }
    pdf = scratch->filePath(QStringLiteral("documento.pdf")).toStdString();
  }
  // Only that internal PDF is mailed; a PDF file named by the caller is just written.
  emailing_ = cPdfFile.empty() && !pdf.empty();
  // A PDF wins over the preview, and the preview over the printer.
  if (!pdf.empty()) {
    destino_ = Destino::kPdf;
    cPdfOut_ = pdf;
    salida_ = std::make_unique<PdfSalida>(qs(pdf), title, nPaperType, lLandscape);
  } else if (lPreview) {
    destino_ = Destino::kPantalla;
    auto out = std::make_unique<PantallaSalida>();
    paginas_ = std::make_shared<TPaginas>(cTitle, nPaperType);
    out->paginas = paginas_;
    salida_ = std::move(out);
  } else {
    const std::string name = shell::currentPrinterName();
    // With no printer there is no output, so later drawing finds no document and StartPage
    // returns.
    if (name.empty()) {
      ui().stop("No hay ninguna impresora instalada.", "Imprimir");
      destino_ = Destino::kNinguno;
      return false;
    }
    destino_ = Destino::kImpresora;
    salida_ = std::make_unique<PrinterSalida>(qs(name), title, nPaperType, lLandscape, nCopies, lCollate);
  }
  QDir::setCurrent(cwd);
  return true;
}

bool TPrinter::EndDoc(bool lShowPreview) {
  if (!salida_) return false;
  // An open page is closed, flushing its run, before the output is finished.
  if (page_) EndPage();
  const bool ok = salida_->finish();
  salida_.reset();
  st_->fonts.clear();
  if (!ok) {
    if (destino_ == Destino::kPdf)
      ui().stop("No se ha podido escribir el fichero PDF " + cPdfOut_, "Imprimir");
    else
      ui().stop("No se ha podido imprimir el documento en la impresora " + shell::currentPrinterName(),
                "Imprimir");
    return false;
  }
  // Preview only when asked and the document went to the screen; a preview hook, when set,
  // replaces MostrarPaginas.
  if (lShowPreview && destino_ == Destino::kPantalla && paginas_) {
    if (previewHook())
      previewHook()(paginas_);
    else
      MostrarPaginas(paginas_);
  }
  // An e-mailed document is handed on whichever way the caller ended it: a listing ends
  // with the preview flag, and its PDF must not be left unsent.
  if (emailing_) {
    emailing_ = false;
    // Without a hook a mailed document reports failure; otherwise the hook's answer for the
    // address and PDF path is the result, and EMailTitle() gives this document's title.
    if (!emailHook()) return false;
    emailTitle() = cDocTitle_;
    return emailHook()(cEMail, cPdfOut_);
  }
  return true;
}

void TPrinter::StartPage() {
  // Does nothing on an open page or without a document; when beginPage fails page_ stays null and
  // each later drawing call asks again.
  if (page_) return;
  if (!salida_) return;  // no document: nowhere to draw
  page_ = salida_->beginPage(nPaperType, lLandscape);
  if (!page_) return;
  ++nPages_;
  page_->setBackgroundMode(Qt::TransparentMode);
  page_->setPen(QPen(Qt::black, 0));
  // The head starts at the fixed margin plus the top margin in lines and the left margin in tenths
  // of an inch, e.g. nMargenIzq_ 5 puts it half an inch in.
  nRow_ = kMargenFijo + nMargenSup_ * kLineHeight;
  nCol_ = kMargenFijo + nMargenIzq_ * (kDpi / 10);
  // Modes and underline reset per page before OnStartPage, so its headings start plain.
  resetModes();
  st_->underline = false;
  if (OnStartPage) OnStartPage(*this);
}

void TPrinter::EndPage() {
  if (!page_) return;
  // The pending run is drawn before OnEndPage adds its own drawing.
  flushRun();
  if (OnEndPage) OnEndPage(*this);
  salida_->endPage();
  page_ = nullptr;
}

void TPrinter::ensurePage() {
  if (!page_) StartPage();
}

// ---- Line printer ----------------------------------------------------------------------

int TPrinter::advance() const {
  // Pitch 12 advances kDpi/12 per character; any pitch not listed falls back to kDpi/10.
  switch (st_->pitch) {
    case 12: return kDpi / 12;
    case 15: return kDpi / 15;
    case kPitchCondensed: return kDpi * 100 / 1714;
    case kPitchExpanded: return kDpi / 5;
    default: return kDpi / 10;
  }
}

void TPrinter::setPitch(int pitch) {
  if (st_->subscript) return;  // while subscript is on the pitch codes keep its font
  // Flushing first keeps the pending characters at the old pitch.
  flushRun();
  st_->pitch = pitch;
}

void TPrinter::resetModes() {
  flushRun();
  st_->pitch = 10;
  st_->bold = false;
  st_->subscript = false;
}

void TPrinter::flushRun() {
  Estado& s = *st_;
  if (s.run.isEmpty()) return;
  if (page_) {
    const int em = s.runSubscript ? kSubEm : kEm;
    const QFont& font = s.font(em, s.runBold);
    const QFontMetricsF fm(font);
    const double natural = fm.horizontalAdvance(QLatin1Char('0'));
    // The font is stretched so its digit width becomes the run's advance, e.g. natural 40 and
    // advance 50 give sx 1.25; a zero width keeps scale 1.
    const double sx = natural > 0 ? s.runAdvance / natural : 1.0;
    const int baseline = s.runRow + kBaseline + (s.runSubscript ? kSubDrop : 0);
    page_->save();
    page_->setFont(font);
    page_->setPen(Qt::black);
    page_->translate(s.runCol, baseline);
    page_->scale(sx, 1.0);
    page_->drawText(QPointF(0, 0), s.run);
    page_->restore();
    // The rule spans every character cell of the run, a twentieth of a line thick.
    if (s.runUnderline) {
      const int thick = kLineHeight / 20;
      const int y = baseline + static_cast<int>(fm.descent() / 3);
      page_->fillRect(s.runCol, y, s.runAdvance * static_cast<int>(s.run.size()), thick, Qt::black);
    }
  }
  // Cleared even without a page, so no text carries over.
  s.run.clear();
}

void TPrinter::writeText(std::string_view bytes, bool oem) {
  Estado& s = *st_;
  const size_t n = bytes.size();
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    // Bytes from 32 up, except 127, join the run; any other byte flushes it and is read as a
    // control.
    if (c >= 32 && c != 127) {
      ensurePage();
      if (!page_) return;
      const int adv = advance();
      // The run breaks when pitch, bold, underline or subscript change, or when the head is no
      // longer just after its last character, e.g. after boxes or titles moved nCol_ or nRow_.
      if (!s.run.isEmpty() && (s.runAdvance != adv || s.runBold != s.bold || s.runUnderline != s.underline ||
                               s.runSubscript != s.subscript ||
                               s.runCol + adv * static_cast<int>(s.run.size()) != nCol_ || s.runRow != nRow_))
        flushRun();
      if (s.run.isEmpty()) {
        s.runCol = nCol_;
        s.runRow = nRow_;
        s.runAdvance = adv;
        s.runBold = s.bold;
        s.runUnderline = s.underline;
        s.runSubscript = s.subscript;
      }
      // One byte is one character and one cell.
      s.run += fromBytes(bytes.substr(i, 1), oem);
      nCol_ += adv;
      continue;
    }
    flushRun();
    switch (c) {
      // A line feed only moves down; the column stays.
      case 10:
        nRow_ += kLineHeight;
        break;
      case 12:
        // The next printable byte opens a new page.
        EndPage();
        break;
      case 13:
        // A carriage return goes to the left margin and resets pitch, bold and subscript, but not
        // underline.
        nCol_ = kMargenFijo + nMargenIzq_ * (kDpi / 10);
        resetModes();
        break;
      case 14: setPitch(kPitchExpanded); break;
      case 15: setPitch(kPitchCondensed); break;
      case 17:
      case 18:
      case 20: setPitch(10); break;
      case 27: {
        // An escape as the last byte is ignored; otherwise the next byte selects the action.
        if (i + 1 >= n) break;
        const char k = bytes[i + 1];
        ++i;
        switch (k) {
          case '-':
            // Reads one more byte: '1' turns underline on, any other turns it off.
            if (i + 1 < n) s.underline = bytes[++i] == '1';
            break;
          case ':':
          case 'P': setPitch(12); break;
          case 'M': setPitch(10); break;
          case 'g': setPitch(15); break;
          case 'E': s.bold = true; break;
          case 'F': s.bold = false; break;
          case 'J':
            // Moves down the next byte's value in 36ths of a line, e.g. 18 gives half a line.
            if (i + 1 < n) nRow_ += static_cast<unsigned char>(bytes[++i]) * kLineHeight / 36;
            break;
          case 'S':
            // Only '1' turns subscript on; any other byte is consumed and ignored.
            if (i + 1 < n && bytes[++i] == '1') s.subscript = true;
            break;
          case 'T': s.subscript = false; break;
          case 'B': {
            // Bar code: style, width and height (two bytes each), then the code up to a
            // zero byte. Bar codes do not print yet; the sequence is skipped whole.
            i = std::min(n, i + 6);
            while (i < n && bytes[i] != '\0') ++i;
            break;
          }
          case '|': {
            // The image spec runs to the next '|', which the loop's increment then skips; without
            // one it takes the rest and ends the text.
            const size_t end = bytes.find('|', i + 1);
            const std::string_view spec =
                bytes.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1);
            i = end == std::string_view::npos ? n : end;
            ensurePage();
            PrintImage(nRow_, nCol_, oem ? cp1252::fromDos850(spec) : std::string(spec));
            break;
          }
          default: break;  // two bytes, ignored
        }
        break;
      }
      default: break;
    }
  }
}

void TPrinter::Print(std::string_view text) { writeText(text, false); }

void TPrinter::PrintOem(std::string_view text) { writeText(text, true); }

void TPrinter::Print(const std::vector<std::string>& values) {
  for (size_t i = 0; i < values.size(); ++i) {
    // Values are joined by one space.
    if (i > 0) writeText(" ", false);
    writeText(values[i], false);
  }
}

void TPrinter::PrintLine(std::string_view text) {
  // Moves to a fresh line first, at the left margin with modes and underline reset, so the text
  // starts a new line.
  ensurePage();
  flushRun();
  nRow_ += kLineHeight;
  nCol_ = kMargenFijo + nMargenIzq_ * (kDpi / 10);
  resetModes();
  st_->underline = false;
  writeText(text, false);
}

void TPrinter::PrintLine(const std::vector<std::string>& values) {
  // The empty line moves the head; the values then go on it.
  PrintLine();
  Print(values);
}

void TPrinter::PrintLineOem(std::string_view text) {
  PrintLine();
  writeText(text, true);
}

// ---- Boxes and headings --------------------------------------------------------------------

void TPrinter::drawBoxLine(int x1, int y1, int x2, int y2) {
  page_->setPen(QPen(Qt::black, 6));
  page_->drawLine(x1, y1, x2, y2);
}

void TPrinter::fillBox(int nWidth, int nHeight, bool fill) {
  ensurePage();
  if (!page_) return;
  flushRun();
  const int adv = advance();
  // The frame starts half a character before the head so the text cells sit inside; 10 by 2 at
  // pitch 10 spans kDpi wide and two lines high.
  const int x = nCol_ - adv / 2, y = nRow_;
  const int w = nWidth * adv, h = nHeight * kLineHeight;
  if (fill) {
    // The grey is inset by a fifteenth of a line from the frame's top and left.
    const int inset = kLineHeight / 15;
    page_->fillRect(x + inset, y + inset, w - inset, h - inset, QColor(192, 192, 192));
  }
  page_->setPen(QPen(Qt::black, 6));
  page_->setBrush(Qt::NoBrush);
  page_->drawRect(x, y, w, h);
}

void TPrinter::PrintBox(int nWidth, int nHeight) { fillBox(nWidth, nHeight, false); }
void TPrinter::PrintFillBox(int nWidth, int nHeight) { fillBox(nWidth, nHeight, true); }

void TPrinter::PrintTitle(int nWidth, int nHeight, std::string_view text, bool lFill) {
  fillBox(nWidth, nHeight, lFill);
  if (!page_) return;
  const int adv = advance();
  const int top = nRow_, left = nCol_;
  const int len = static_cast<int>(text.size());
  // Centred in the box: width 20, text of 6 starts 7 characters in, and height 3 puts it one line
  // down; text longer than the box starts at its left.
  nCol_ = left + std::max(0, (nWidth - len)) * adv / 2;
  nRow_ = top + (nHeight - 1) * kLineHeight / 2;
  writeText(text, false);
  flushRun();
  // The head ends below the box at the left margin.
  nRow_ = top + nHeight * kLineHeight;
  nCol_ = kMargenFijo + nMargenIzq_ * (kDpi / 10);
}

void TPrinter::printHeaderRow(const std::vector<TColumnaCabecera>& columns, bool fill) {
  ensurePage();
  if (!page_) return;
  flushRun();
  const int adv = advance();
  const int row = nRow_;
  int x = nCol_ - adv / 2;
  gridEdges_.clear();
  for (const auto& c : columns) {
    // One extra character per cell gives the half-advance of room on each side.
    const int w = (c.nWidth + 1) * adv;
    if (fill) page_->fillRect(x, row, w, kLineHeight, QColor(192, 192, 192));
    page_->setPen(QPen(Qt::black, 6));
    page_->setBrush(Qt::NoBrush);
    page_->drawRect(x, row, w, kLineHeight);
    // Each cell's left edge, then the last right edge, so PrintCloseHeader can draw the columns
    // down.
    gridEdges_.push_back(x);
    const int len = std::min(static_cast<int>(c.cText.size()), c.nWidth);
    int tx = x + adv / 2;
    // nAlign 2 right-aligns and 6 centres, any other value keeps left; width 10 and text 4 start 6
    // or 3 advances in. Text longer than the width is cut.
    if (c.nAlign == 2) tx += (c.nWidth - len) * adv;
    if (c.nAlign == 6) tx += (c.nWidth - len) * adv / 2;
    nCol_ = tx;
    nRow_ = row;
    writeText(c.cText.substr(0, static_cast<size_t>(len)), false);
    flushRun();
    x += w;
  }
  gridEdges_.push_back(x);
  // The head goes back to the header row's top, so the next PrintLine moves into the first data
  // row.
  gridTop_ = row + kLineHeight;
  nRow_ = row;
  nCol_ = kMargenFijo + nMargenIzq_ * (kDpi / 10);
}

void TPrinter::PrintHeader(const std::vector<TColumnaCabecera>& columns) { printHeaderRow(columns, false); }
void TPrinter::PrintFillHeader(const std::vector<TColumnaCabecera>& columns) { printHeaderRow(columns, true); }

void TPrinter::PrintCloseHeader(bool lAll) {
  ensurePage();
  // Needs a header drawn earlier; without edges nothing happens.
  if (!page_ || gridEdges_.empty()) return;
  flushRun();
  // Lines run down to the bottom of the current line, inner edges only with lAll, and gridTop_
  // moves down so the next call continues from there.
  const int bottom = nRow_ + kLineHeight;
  const int first = gridEdges_.front(), last = gridEdges_.back();
  drawBoxLine(first, gridTop_, first, bottom);
  if (lAll) {
    for (size_t i = 1; i < gridEdges_.size(); ++i) drawBoxLine(gridEdges_[i], gridTop_, gridEdges_[i], bottom);
  } else {
    drawBoxLine(last, gridTop_, last, bottom);
  }
  drawBoxLine(first, bottom, last, bottom);
  gridTop_ = bottom;
}

// ---- Images --------------------------------------------------------------------------------

bool TPrinter::PrintImage(int nRow, int nCol, std::string_view spec) {
  // Files over 10 MiB and images over 50 million pixels are refused before decoding.
  constexpr qint64 kMaxBytes = 10LL * 1024 * 1024;
  constexpr qint64 kMaxPixels = 50LL * 1000 * 1000;
  ensurePage();
  if (!page_) return false;
  flushRun();

  std::string file(spec);
  std::optional<double> wmm, hmm;
  // The spec is a file, then optional width and height in millimetres after commas; a blank size
  // stays unset, an unparsable one makes the call fail.
  if (size_t comma = file.find(','); comma != std::string::npos) {
    std::string rest = file.substr(comma + 1);
    file.resize(comma);
    const size_t c2 = rest.find(',');
    try {
      const std::string w = rest.substr(0, c2);
      if (w.find_first_not_of(' ') != std::string::npos) wmm = std::stod(w);
      if (c2 != std::string::npos) {
        const std::string h = rest.substr(c2 + 1);
        if (h.find_first_not_of(' ') != std::string::npos) hmm = std::stod(h);
      }
    } catch (...) {
      return false;
    }
  }
  while (!file.empty() && file.back() == ' ') file.pop_back();
  while (!file.empty() && file.front() == ' ') file.erase(0, 1);
  if (file.empty()) return false;

  const QFileInfo info(qs(cp1252::toUtf8(file)));
  if (!info.exists() || !info.isFile()) return false;
  const QString real = info.canonicalFilePath();
  std::vector<std::string> folders = imageFolders();
  // No folders set means the application folder and the current folder.
  if (folders.empty()) {
    folders.push_back(QCoreApplication::applicationDirPath().toStdString());
    folders.push_back(QDir::currentPath().toStdString());
  }
  bool inside = false;
  for (const auto& f : folders) {
    const QString root = QFileInfo(qs(f)).canonicalFilePath();
    // Canonical paths are compared with a trailing slash, so a folder matches only its own
    // contents, not a sibling sharing its name prefix.
    if (!root.isEmpty() && real.startsWith(root + QLatin1Char('/'))) inside = true;
  }
  if (!inside || QFileInfo(real).size() > kMaxBytes) return false;

  QImageReader reader(real);
  const QSize size = reader.size();
  // The size comes from the image header before decoding.
  if (!size.isValid() || static_cast<qint64>(size.width()) * size.height() > kMaxPixels) return false;
  const QImage image = reader.read();
  if (image.isNull()) return false;

  const double unitsPerMm = kDpi / 25.4;
  // Missing sizes default to the whole page and the image keeps its proportions: 200 by 100 with
  // width 50 mm gives half that height, recomputed from the height only when it exceeds maxH.
  const double maxW = wmm && *wmm > 0 ? *wmm * unitsPerMm : PageWidth();
  const double maxH = hmm && *hmm > 0 ? *hmm * unitsPerMm : PageHeight();
  double w = maxW;
  double h = w * image.height() / image.width();
  if (h > maxH) {
    h = maxH;
    w = h * image.width() / image.height();
  }
  // Drawn at the given row and column; the print head does not move.
  page_->drawImage(QRectF(nCol, nRow, w, h), image);
  return true;
}

}  // namespace korvex::reports
