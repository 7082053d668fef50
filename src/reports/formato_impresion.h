// A print format sent to the printer object: the document begun with the format's
// paper, orientation and margins, its lines through the line-printer emulation, the
// letterhead on each page's first line, and the alignment grid over a page closed with
// Ctrl and Shift held.
//
//   TFormato fmt("FACTURA", carpeta);
//   if (!fmt.SelectFile(cFichero.empty() ? "FACT*.FTO" : cFichero)) return;
//   fmt.bNewLine = ...; fmt.cMembrete = ...;      // and the printer's values
//   TDocumentoFormato doc(fmt);
//   if (!doc.BeginDoc()) return;
//   doc.BeginPage(); fmt.Seccion("Cabecera"); ...; doc.EndPage();
//   doc.EndDoc();
#pragma once

#include <optional>
#include <string>

#include "reports/formato.h"

namespace korvex::reports {

class TDocumentoFormato : public SalidaFormato {
 public:
  explicit TDocumentoFormato(TFormato& formato);
  ~TDocumentoFormato() override;

  // Without a PDF file: the print dialog (no spreadsheet choice) proposing cPrinter;
  // false when cancelled. Sets paper, orientation and margins, and starts the document
  // named after the description (or into the PDF file).
  bool BeginDoc(const std::string& cPrinter = {}, const std::string& cPdfFile = {});
  void BeginPage();
  // Overlays the alignment grid when Ctrl and Shift are held, or lRejilla is set.
  void EndPage();
  // Ends the document (the preview in preview mode) and puts back the paper size and
  // the settings the dialog changed. False when the output failed.
  bool EndDoc();
  bool lRejilla = false;

  void PrintLine(std::string_view text) override;
  void Membrete(const TFormato& formato) override;

 private:
  TFormato& fmt_;
  bool open_ = false;
  bool dialog_ = false;
  int paperType_ = 0;
  bool landscape_ = false;
};

// The letterhead's rich text as HTML for the text renderer: paragraphs, bold, italic,
// underline, font size, alignment, colour and PNG/JPEG pictures (as "img:<n>" sources
// whose bytes go to `pictures`); other groups and control words are skipped.
struct ImagenRtf {
  std::string format;  // "png" or "jpeg"
  std::string bytes;
  int widthTwips = 0, heightTwips = 0;
};
std::string RtfAHtml(std::string_view rtf, std::vector<ImagenRtf>* pictures);

}  // namespace korvex::reports
