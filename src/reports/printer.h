// TPrinter: the one printer object every document, listing and format prints through.
//
// Pages are laid out in 1/1200 inch (kDpi) from the paper's top-left corner, with one
// fixed unprintable margin (kMargenFijo) on every side whatever the destination, so that
// paper, preview and PDF carry the same pages. Fonts are measured at that resolution,
// unhinted, and drawn through a painter scaled to the device.
//
// On top of the canvas sits a line-printer emulation: text is written on a grid of
// fixed-pitch cells, six lines to the inch, at 10, 12, 15, 17 (condensed) or 5
// (expanded) characters to the inch, switched by the control codes of a dot-matrix
// printer embedded in the text (PRINT_CH gives them by name), plus character-grid
// boxes and headings and images.
//
// How a caller prints a document:
//
//   TPrinter& p = Printer();
//   if (!IMPRIMIR(...)) return;            // destination, copies (print_dialog.h)
//   if (!p.StartDoc("Factura 12/26")) return;  // or StartDoc(title, "/x/y.pdf")
//   p.PrintLine("first line");             // the first text opens page 1
//   p.Print(PRINT_CH("CO") + code + PRINT_CH("co"));
//   p.PrintLine();                         // ends the current line
//   p.EndPage();                           // or a form feed (byte 12) in the text
//   ...                                    // the next text opens the next page
//   p.EndDoc(true);                        // preview when in preview mode
//   p.Restore();                           // when IMPRIMIR (or the caller) took a Backup
//
// A caller that draws for itself (the listing engine, the designer) opens the page with
// StartPage() and draws on Canvas() in the same 1/1200-inch units.
//
// Text is Windows-1252 bytes (the Oem forms take DOS code page 850). Values taken from
// tables should go through SinControles (texto_impresion.h) first: here every control
// byte is a command.
#pragma once

#include <QFont>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QPainter;
class QPicture;

namespace korvex::reports {

// Layout units per inch, and the margin no destination prints in.
inline constexpr int kDpi = 1200;
inline constexpr int kMargenFijo = 150;  // 1/8 inch

// The paper codes of the printer drivers (Windows DMPAPER_*): formats store them.
inline constexpr int kPaperA4 = 9;

// Control codes by name ("CO" condensed on ... "ul" underline off); any other code is
// returned unchanged.
std::string PRINT_CH(std::string_view code);

// One heading cell of PrintHeader: text, width in characters, alignment (0 left,
// 2 right, 6 centred).
struct TColumnaCabecera {
  std::string cText;
  int nWidth = 0;
  int nAlign = 0;
};

// Pages recorded for the screen: replayed onto a printer or a PDF file, or shown.
class TPaginas {
 public:
  TPaginas(std::string title, int paperType);
  ~TPaginas();
  TPaginas(const TPaginas&) = delete;
  TPaginas& operator=(const TPaginas&) = delete;

  const std::string& Title() const { return cTitle_; }
  int Count() const { return static_cast<int>(pages_.size()); }
  const QPicture& Page(int i) const { return *pages_[static_cast<size_t>(i)].picture; }
  bool Landscape(int i) const { return pages_[static_cast<size_t>(i)].landscape; }
  // Size of page i in layout units.
  int PageWidth(int i) const;
  int PageHeight(int i) const;
  int PaperType() const { return nPaperType_; }

  // Draws page i at its physical size on a painter in device coordinates (no transform
  // of its own; a further scale zooms).
  void Play(int i, QPainter& painter) const;
  // The same pages into a PDF file (the preview's "Guardar como PDF"); false with a
  // message to the user when the file cannot be written.
  bool SaveAsPdf(const std::string& utf8File) const;
  // The same pages on a printer (the preview's "Imprimir"); false, told, on failure.
  bool Print(const std::string& printerName, int copies, bool collate) const;
  void AddPage(std::unique_ptr<QPicture> page, bool landscape);

 private:
  struct Pagina {
    std::unique_ptr<QPicture> picture;
    bool landscape;
  };
  std::string cTitle_;
  int nPaperType_;
  std::vector<Pagina> pages_;
};

class TPrinter {
 public:
  TPrinter();
  ~TPrinter();
  TPrinter(const TPrinter&) = delete;
  TPrinter& operator=(const TPrinter&) = delete;

  // --- The kit's printer settings -------------------------------------------------
  int nPaperType = kPaperA4;  // driver paper code
  bool lLandscape = false;
  int nCopies = 1;
  bool lCollate = false;
  // Preview mode: documents not sent to a file go to the screen instead of the printer.
  bool lPreview = false;
  int nPreviewShowMode = 3;
  // The e-mail destination: StartDoc writes a PDF, EndDoc hands it to the mail hook.
  std::string cEMail;
  bool lEMail = false;

  // Saves printer (the shell's current one), paper, orientation, copies; Restore puts
  // them back and always clears the e-mail destination.
  void Backup();
  void Restore();
  bool HasBackup() const { return backup_.has_value(); }

  // Whether this printing layer can write PDF files (it always can).
  static bool CanPrintPdf() { return true; }

  // --- Document and pages ---------------------------------------------------------
  // Starts a document: into pdfFile when given; else into a private temporary PDF when
  // the e-mail destination is set with an address; else to the screen in preview mode;
  // else to the current printer. False (the user told why) when nothing could be opened.
  bool StartDoc(const std::string& cTitle, const std::string& cPdfFile = {});
  // Closes an open page and ends the document. With lShowPreview the recorded pages are
  // shown (preview mode). An e-mailed document is handed to the mail hook.
  // False when the output failed (the user was told).
  bool EndDoc(bool lShowPreview = false);
  bool DocOpen() const;
  // The destination of the open (or last) document.
  enum class Destino { kNinguno, kImpresora, kPantalla, kPdf };
  Destino DocDestino() const { return destino_; }
  // The PDF of the last document (its own file or the e-mail's temporary one).
  const std::string& PdfFile() const { return cPdfOut_; }
  // The pages of the last document sent to the screen (nullptr for other destinations).
  std::shared_ptr<TPaginas> Paginas() const { return paginas_; }
  // Pages started in the current (or last) document.
  int PagesStarted() const { return nPages_; }

  void StartPage();
  void EndPage();
  bool lPage() const { return page_ != nullptr; }
  // The painter of the open page, in layout units; nullptr without an open page.
  QPainter* Canvas() const;

  // Page geometry in layout units, from the paper size and orientation.
  int PageWidth() const;
  int PageHeight() const;
  int OffsetX() const { return kMargenFijo; }
  int OffsetY() const { return kMargenFijo; }
  int PrintableWidth() const { return PageWidth() - 2 * kMargenFijo; }
  int PrintableHeight() const { return PageHeight() - 2 * kMargenFijo; }

  // Fonts of the canvas measured the way they are drawn (pixel sizes are layout units).
  // A point size p is p * kDpi / 72 units.
  static QFont MakeFont(const QString& family, double points, bool bold = false);

  // Hooks raised at each page start (after the page is open) and end (before it closes).
  std::function<void(TPrinter&)> OnStartPage;
  std::function<void(TPrinter&)> OnEndPage;

  // --- Line-printer emulation -----------------------------------------------------
  int nInterline() const { return kLineHeight; }
  int nMargenSup() const { return nMargenSup_; }
  int nMargenInf() const { return nMargenInf_; }
  int nMargenIzq() const { return nMargenIzq_; }
  void SetMargenSup(int lines) { nMargenSup_ = lines; }
  void SetMargenInf(int lines) { nMargenInf_ = lines; }
  void SetMargenIzq(int chars) { nMargenIzq_ = chars; }
  // Whole printable lines of the page between the two margins.
  int nPrintLines() const;
  // Cursor in layout units.
  int RowPixel() const { return nRow_; }
  int ColPixel() const { return nCol_; }
  void SetRowPixel(int row) { nRow_ = row; }
  void SetColPixel(int col) { nCol_ = col; }

  void Print(std::string_view text);
  void Print(const std::vector<std::string>& values);  // one blank between values
  void PrintOem(std::string_view text);
  void PrintLine(std::string_view text = {});
  void PrintLine(const std::vector<std::string>& values);
  void PrintLineOem(std::string_view text = {});

  void PrintBox(int nWidth, int nHeight);
  void PrintFillBox(int nWidth, int nHeight);
  void PrintTitle(int nWidth, int nHeight, std::string_view text, bool lFill);
  void PrintHeader(const std::vector<TColumnaCabecera>& columns);
  void PrintFillHeader(const std::vector<TColumnaCabecera>& columns);
  void PrintCloseHeader(bool lAll);
  // Picture from a file: "file[,width mm[,height mm]]" at (row, col) in layout units.
  // Only a regular image file under the program's or the data folder, at most 10 MiB
  // and 50 megapixels, prints; anything else prints nothing. False when nothing printed.
  bool PrintImage(int nRow, int nCol, std::string_view spec);

  // Folders whose images PrintImage takes (defaults: the program's folder and the
  // current folder, which holds the company data).
  static void SetCarpetasImagenes(std::vector<std::string> utf8Folders);

  // --- Process-wide hooks ---------------------------------------------------------
  // Receives the address and the PDF of an e-mailed document at EndDoc; installed by
  // the mail module. Without it the e-mail destination is not offered.
  using EMailHook = std::function<bool(const std::string& address, const std::string& pdfFile)>;
  static void SetEMailHook(EMailHook hook);
  static bool HasEMailHook();
  // Whether the current company can send mail now (installed by the mail module with
  // the hook); the e-mail destination is offered only then.
  static void SetEMailCheck(std::function<bool()> check);
  static bool CanEMail();
  // The title of the document being handed to the mail hook (its subject and file name).
  static const std::string& EMailTitle();
  // Shows recorded pages (EndDoc(true) in preview mode). The default opens the preview
  // window; tests install their own.
  using PreviewHook = std::function<void(std::shared_ptr<TPaginas>)>;
  static void SetPreviewHook(PreviewHook hook);

  static constexpr int kLineHeight = kDpi / 6;

  // A destination of pages (PDF writer, printer, screen recorder): internal.
  struct Salida;

 private:
  struct Estado;
  void ensurePage();
  void writeText(std::string_view bytes, bool oem);
  void flushRun();
  void resetModes();
  void setPitch(int pitch);
  int advance() const;
  void drawBoxLine(int x1, int y1, int x2, int y2);
  void printHeaderRow(const std::vector<TColumnaCabecera>& columns, bool fill);
  void fillBox(int nWidth, int nHeight, bool fill);

  struct Backup_ {
    int printerIndex, paperType;
    bool landscape;
    int copies;
    bool collate;
  };
  std::optional<Backup_> backup_;

  int nMargenSup_ = 0, nMargenInf_ = 1, nMargenIzq_ = 0;
  int nRow_ = 0, nCol_ = 0;
  int nPages_ = 0;
  Destino destino_ = Destino::kNinguno;
  std::string cPdfOut_;
  bool emailing_ = false;
  std::string cDocTitle_;
  std::shared_ptr<TPaginas> paginas_;
  std::unique_ptr<Salida> salida_;
  QPainter* page_ = nullptr;
  std::unique_ptr<Estado> st_;
  // PrintHeader's remembered grid
  std::vector<int> gridEdges_;
  int gridTop_ = 0;
};

// The process-wide printer object.
TPrinter& Printer();

}  // namespace korvex::reports
