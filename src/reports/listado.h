// TListado: every tabular listing of the program, on paper (printer, preview, PDF for
// e-mail, through Printer()) or in a spreadsheet file.
//
// The engine owns the layout: it measures the columns, picks the font size (turning the
// page to landscape when the grid does not fit), centres the grid, breaks pages, repeats
// title and column headings on every page and numbers the pages. Callers declare the
// columns and feed rows, group headings and totals in reading order:
//
//   std::optional<bool> excel;               // nothing: the dialog offers "Excel"
//   TListado l("Listado de clientes", excel);
//   if (!l.lOk) return;
//   l.cHeading = empresa.LstHeading(); l.lFecha = empresa.LstDate();
//   l.AddColumn("Código", 'C', 6);
//   l.AddColumn("Saldo", 'N', std::nullopt, std::nullopt, "@E 9,999,999.99");
//   l.AddGroup({"Provincia: Madrid"});
//   l.AddRow({engine::Value::text("000001"), engine::Value::number(Decimal(12))});
//   l.AddTotal(std::nullopt, {std::nullopt, engine::Value::number(Decimal(12))});
//   l.End();
//
// Printed output streams: every finished page is handed to the printer object at once,
// so memory does not grow with the number of rows. A caller that already opened a
// document on Printer() (StartDoc with a PDF file, say) gets the listing added to it and
// closes the document itself; otherwise the listing opens and ends its own document.
//
// The spreadsheet output writes typed cells (numbers with the column's format, dates as
// dates, text as text, never a formula) in constant memory into a private scratch
// folder; End saves the workbook where the user said and opens it.
#pragma once

#include <QFont>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/value.h"

namespace korvex::reports {

class THojaCalculo;

// One cell of a row or a total: nothing leaves the cell empty.
using Celda = std::optional<engine::Value>;

// Column letters of spreadsheet column n (1-based): 1 "A", 26 "Z", 27 "AA", 53 "BA".
std::string CCOL2LETRA(int n);

class TListado {
 public:
  // Ask mode: lExcel holds nothing and lAsk is set: the print dialog is shown with the
  // spreadsheet choice, and lExcel receives the choice. lExcel true: spreadsheet (the
  // user is asked where to save it). lExcel false: print; the dialog (without the
  // spreadsheet choice) is shown when lAsk is set and no document is open on Printer().
  // cPrinter: printer proposed to the dialog. lOk tells whether to go on.
  TListado(std::string cTitle, std::optional<bool>& lExcel, const std::string& cPrinter = {}, bool lAsk = true);
  // Print (false) or spreadsheet (true) without asking for a destination.
  TListado(std::string cTitle, bool lExcel);
  ~TListado();
  TListado(const TListado&) = delete;
  TListado& operator=(const TListado&) = delete;

  // --- Set by the caller before the first item -------------------------------------
  std::string cTitle;    // Windows-1252, as every text given here
  std::string cHeading;  // top left of every page
  bool lFecha = false;   // today's date top right of every page
  std::string cLegend;   // under the title of the first page
  std::string cFont = "Courier New";
  int nLMargin = 0, nRMargin = 0;  // in characters of the data font
  int nFromPage = 1, nToPage = 999999;

  // --- State ----------------------------------------------------------------------
  bool lOk = false;
  bool lExcel = false;
  int nPage = 1;
  int nColumns() const { return static_cast<int>(columns_.size()); }

  // Declares the next column. type: 'C' character, 'N' numeric, 'D' date, 'M' multi-line
  // text, '%' percentage, 'L' logical, 'T' date-time. A width or decimals not given come
  // from the picture; alignment "L", "R" or "C" (numeric columns with a picture default
  // to "R").
  void AddColumn(const std::string& cHeading, char cType, std::optional<int> nWidth = std::nullopt,
                 std::optional<int> nDec = std::nullopt, const std::string& cPicture = {},
                 const std::string& cAlign = {});
  // Closes the current block and prints a group heading (empty entries are skipped; an
  // entry may hold several lines). Without lines it only rules off the block.
  void AddGroup(const std::vector<std::string>& aLines = {});
  // One row, one cell per column.
  void AddRow(const std::vector<Celda>& aValues);
  // Closes the block and prints a total line. Label: nothing for "* Total"; each entry
  // a label line (an empty entry a blank line); an empty list no label line.
  void AddTotal(const std::optional<std::vector<std::string>>& aLabel, const std::vector<Celda>& aValues);
  void Separator();
  // A new page (spreadsheet: a new sheet) with a new title; the columns are declared again.
  void NewPage(std::optional<std::string> cNewTitle = std::nullopt);
  void EndPage();
  void Eject() { EndPage(); }
  // Finishes: prints, previews or saves and opens the workbook. False when the output
  // failed (the user was told).
  bool End();

  // Pages laid out so far (printed or not).
  int PagesLaidOut() const { return nPage; }
  // The landscape switch happened while measuring.
  bool Landscape() const;
  // Point size chosen for the data font of the current column set (0 before measuring).
  int FontSize() const { return nFontSize_; }

  // Where End puts the workbook's file name to be opened (default: the desktop's
  // application for it); tests install their own.
  static void SetOpenHook(std::function<void(const std::string& utf8File)> hook);
  static std::function<void(const std::string& utf8File)> OpenHook();

  struct Columna {
    std::string cHeading;
    char cType = 'C';
    int nWidth = 0;  // characters, then layout units after measuring
    int nDec = 0;
    std::string cPicture;
    int nAlign = 0;  // 0 left, 2 right, 6 centred
  };

 private:
  void init(std::string cTitle, std::optional<bool>* lExcel, const std::string& cPrinter, bool lAsk);
  // Print mode steps.
  void Medidas();
  void Rejilla1();
  void Rejilla2(bool lClose = true);
  void firstPage();
  bool fits(int lines) const;
  void breakPage();
  int Say(int x, int y, const std::string& text, int width, int align, const QFont& font, bool wrap = false);
  void SayHeading(int x, int y, const std::string& text, int width);
  void Line(int x1, int y1, int x2, int y2);
  void FillRect(int left, int top, int right, int bottom);
  std::string cellText(const Columna& c, const engine::Value& v, bool total) const;

  std::vector<Columna> columns_;
  bool lColumns_ = true;
  bool lClosePrinter_ = false;
  std::optional<int> nPrinterIndex_;
  std::optional<bool> lImprimir_;
  int nFontSize_ = 0;
  bool landscapeSwitched_ = false;
  // Layout (1/1200 inch).
  int nWidth_ = 0, nSep_ = 0, nLineHeight_ = 0, nHeight_ = 0, nTitleHeight_ = 0;
  int nLeft_ = 0, nRight_ = -1, nTop_ = 0, nBottom_ = 0, nTotalWidth_ = 0, nTotalHeight_ = 0, nOffsetX_ = 0;
  int xMM_ = 0, yMM_ = 0;
  int nRow_ = 0, nRowTop_ = 0, nFromRow_ = 0, nRows_ = 0;
  QFont fDate_, fTitle_, fHead_, fData_;
  std::unique_ptr<THojaCalculo> hoja_;  // spreadsheet output
  int nFirstPageOfSet_ = 1;
};

}  // namespace korvex::reports
