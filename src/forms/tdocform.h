// TDocForm: a document window: a header record keyed by period and number, and its
// lines in a second table, edited in a grid.
//
//   class TEntradas : public TDocForm {
//    protected:
//     void Initialize() override {
//       nHelp = 52;
//       oTable = oEmpresa->GetCompras();
//       cPrefix = "AL";                      // COMPRA TIPO of delivery notes
//       Fixed("TIPO", "AL");                 // written into every header saved
//       oTable2 = oEmpresa->GetLineas();
//       cLinePrefix = "AL";
//       DocKey("Número", [this](kit::KButtonEdit* e) { BUSCAENTRADA(e, oPeriodo, oTable.get()); });
//       DateField("Fecha", "FECHA");
//       Lines({{"Concepto", "CONCEPTO", "", true}, {"Cantidad", "CANTIDAD", "@E 99,999.99", true}});
//       TDocForm::Initialize();
//     }
//   };
//
// Lines belong to the document by LINEAS TIPO + PERIODO + NUMERO; their numbers NLINEA
// are six-digit texts spaced by 2 when appended, so that a row can be inserted between
// two. The header is saved and numbered at the latest when the user enters the grid;
// each row is saved by SaveLin when the row is left. The base SaveLin writes the grid's
// editable columns into their fields; a window with computed lines overrides it using
// BeginLine/EndLine.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "forms/dbf_source.h"
#include "forms/tstdform.h"

namespace korvex::forms {

class TDocForm : public TStdForm {
  Q_OBJECT
 public:
  explicit TDocForm(data::TEmpresa* empresa, QWidget* parent = nullptr);
  ~TDocForm() override;

  kit::KBrowse* oLineas = nullptr;
  std::unique_ptr<engine::TDbf> oTable2;
  std::unique_ptr<DbfSource> oLinesSource;
  std::string cLinePrefix;
  bool lNewDoc = false;
  kit::KButtonEdit* oNumero = nullptr;
  kit::KEdit* oPeriodo = nullptr;
  std::vector<std::pair<std::string, std::string>> aFixed;

  // Declarations.
  void DocKey(const QString& label, std::function<void(kit::KButtonEdit*)> search = {});
  kit::KBrowse* Lines(std::vector<DbfColumn> columns, int rows = 8);
  void Fixed(std::string field, std::string value) { aFixed.emplace_back(std::move(field), std::move(value)); }

  std::string Periodo() const;  // two characters
  std::string Numero() const;   // six characters (blank padded)
  std::string CurrentKey() const override;
  // LINEAS key prefix of this document's lines: line kind + period + number.
  std::string LinesKey() const;

  bool Buscar(QWidget* next = nullptr) override;
  void Nuevo(bool lReset = true) override;
  void Load() override;
  bool Save() override;
  void Reset(bool lFocus = true) override;
  void Aceptar() override;
  void CheckSave() override;
  void Borrar() override { Borrar(false); }
  virtual void Borrar(bool lSilent);

  // Hooks.
  virtual void SaveCab();     // the bound header controls and the fixed values
  virtual void UpdateLines() {}
  virtual void GetTotales() {}
  virtual bool SaveLin(kit::KBrowse& grid, int nNewRecord);
  virtual void BorraLin();
  bool DeleteLin();
  void LineasEnter(QWidget* previous);
  bool LineasKeyDown(int key);
  void SetFilter();
  // Numbers the new line (current, locked) after an append (1) or an insert (2) before
  // the line cLinea. False when a line that had to move up is locked elsewhere: then
  // no line has changed and the new one still has no number.
  bool Renumerar(const std::string& cLinea, int nNewRecord);

  // For SaveLin: positions (existing row) or appends (new row) the line and locks it;
  // for an inserted row also the lines that will move up to make room. False when that
  // failed: nothing is written then. EndLine numbers a new row, commits and unlocks;
  // false when the new line could not be numbered (it is removed again).
  bool BeginLine(kit::KBrowse& grid, int nNewRecord);
  bool EndLine(int nNewRecord);
  // The editable columns' values of the grid's row (see ReadRow): an error names the
  // cell that cannot be stored, before anything is written.
  Result<std::vector<CellValue>> ReadLineColumns(kit::KBrowse& grid, int nNewRecord);

 protected:
  void Initialize() override;
  void CloseFiles() override;

 private:
  std::vector<DbfColumn> lineColumns_;
  // Locks (nested) the lines numbered cLinea, cLinea+1... without a gap; on a refusal
  // releases what it took and answers false. The cursor stays where it was.
  bool LockRun(const std::string& cLinea, std::vector<uint32_t>& locked);
  void UnlockRun(std::vector<uint32_t>& locked);

  std::string anchorLine_;  // NLINEA of the row current before an append/insert
  std::vector<uint32_t> runLocks_;  // lines an insert will move, locked by BeginLine
};

// The two last digits of today's year.
std::string CurrentPeriod();

}  // namespace korvex::forms
