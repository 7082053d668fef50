// THojaCalculo: the spreadsheet output of the listing engine.
//
// Rows stream into an .xlsx workbook written in constant memory inside a private
// scratch folder, with typed cells: numbers as numbers formatted after the column's
// picture ('%' columns as a fraction with a percent format, "Z" pictures blank at
// zero), dates as dates, logicals as "S"/"N", everything else as text. A text is always
// a string cell, whatever it begins with: no cell is ever a formula. Close saves the
// workbook over the file the user chose (a new file renamed over the old).
#pragma once

#include <QTemporaryDir>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "reports/listado.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace korvex::reports {

// A sheet name as the format allows it: without the characters sheets forbid
// ([ ] : * ? / \, "/" becoming "-"), without apostrophes at its ends, at most 31
// characters, never empty, and different (case aside) from the names in `taken`. Input
// and result are UTF-8. A suffix such as "(2)" is kept whole after the cut title.
std::string NombreHoja(const std::string& title, const std::vector<std::string>& taken,
                       const std::string& suffix = {});

class THojaCalculo {
 public:
  using Columnas = std::vector<TListado::Columna>;

  // nullptr (the user told why) when the scratch folder or workbook cannot be made.
  static std::unique_ptr<THojaCalculo> Create(const std::string& utf8Target, const std::string& cTitle);
  ~THojaCalculo();

  void AddColumn(const TListado::Columna&) {}
  void AddRow(const Columnas& cols, const std::vector<Celda>& values, const std::string& legend);
  void AddGroup(const Columnas& cols, const std::vector<std::string>& entries, const std::string& legend);
  void AddTotal(const Columnas& cols, const std::vector<std::string>& label, const std::vector<Celda>& values,
                const std::string& legend);
  void Separator(const Columnas& cols, const std::string& legend);
  // Closes the current sheet and starts the next, named after the title with the
  // sheet's position as suffix.
  void NewSheet(const Columnas& cols, const std::string& cTitle, const std::string& legend);
  // Writes the workbook and saves it over the target; false when it failed (told).
  bool Close(const Columnas& cols, const std::string& legend);
  const std::string& File() const { return target_; }

 private:
  THojaCalculo() = default;
  void startSheet(const std::string& cTitle, const std::string& suffix);
  void header(const Columnas& cols, const std::string& legend);
  void writeCell(int col, const TListado::Columna& c, const engine::Value& v);
  lxw_format* format(const std::string& key, void (*setup)(lxw_format*, const std::string& numFormat),
                     const std::string& numFormat = {});
  lxw_format* columnFormat(const TListado::Columna& c);

  QTemporaryDir scratch_;
  std::string target_, workFile_, tmpdir_;
  lxw_workbook* wb_ = nullptr;
  lxw_worksheet* ws_ = nullptr;
  std::string sheetTitle_;
  std::vector<std::string> names_;
  int row_ = 0;
  bool header_ = false;
  std::map<std::string, lxw_format*> formats_;
};

}  // namespace korvex::reports
