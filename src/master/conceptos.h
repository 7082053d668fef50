// Expense concepts with their running purchase and stock figures, and the store
// entries (purchase delivery notes) whose lines move them through ActuStock.
#pragma once

#include <QLabel>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/decimal.h"
#include "engine/tdbf.h"
#include "forms/tdocform.h"
#include "forms/tfolderform.h"
#include "kit/controls.h"
#include "operations/almacen_rules.h"
#include "settlements/liquidac.h"

namespace korvex::master {

// The profitability groups of the configuration record (settlements/liquidac.h).
using settlements::GETEXPLOTACION;
// The text of a group code ("03" -> "03: TALLER"); with a configuration the cached list
// is rebuilt first. Blank when out of range or nothing cached.
std::string _EXPLOTACION(const std::string& code, engine::TDbf* config = nullptr);
// A concept's name through the given cursor on order CODIGO (the current company's
// concept table when null); blank when not found.
std::string _CONCEPTO(const std::string& code, engine::TDbf* concepts = nullptr);

class TConceptos : public forms::TFolderForm {
 public:
  using TFolderForm::TFolderForm;
  ~TConceptos() override;
  kit::KEdit* oProveed = nullptr;
  QLabel* oNombreProveedor = nullptr;
  kit::KCombo* oExplotacion = nullptr;
  kit::KCheck* oRepartir = nullptr;
  kit::KMemo* oObserva = nullptr;
  // The figures page, read-only.
  kit::KEdit *oStock = nullptr, *oCanCom = nullptr, *oImpCom = nullptr, *oFUlCom = nullptr,
             *oPreUlCom = nullptr, *oCanVen = nullptr, *oImpVen = nullptr, *oFUlVen = nullptr,
             *oPreUlVen = nullptr;

  bool ValidProveed();
  void Init() override;
  void Load() override;
  bool Save() override;
  void Borrar() override;
  // "Listado de conceptos de gastos" (F9).
  void Listado() override;

 protected:
  void Initialize() override;
  void CloseFiles() override;

 private:
  std::unique_ptr<engine::TDbf> oProveedores;
};

// Line arithmetic shared with purchase invoices (operations/almacen_rules.h).
using operations::BaseLinea;
using operations::ImporteLinea;
using operations::TotalLinea;

class TAlmacen : public forms::TDocForm {
 public:
  using TDocForm::TDocForm;
  ~TAlmacen() override;
  Decimal nBase, nIVA, nTotal;
  kit::KDateEdit* oFecha = nullptr;
  kit::KButtonEdit* oCodPro = nullptr;
  QLabel *oNombreProveedor = nullptr, *oBase = nullptr, *oIva = nullptr, *oTotal = nullptr;

  bool ValidProveedor();
  void Init() override;
  void Load() override;
  void SaveCab() override;
  bool Save() override;
  void UpdateLines() override;
  void GetTotales() override;
  void ActuCab();
  bool SaveLin(kit::KBrowse& grid, int nNewRecord) override;
  void BorraLin() override;
  using TDocForm::Borrar;
  void Borrar(bool lSilent) override;
  // "List. albaranes de compra" (F9), with the window's list right.
  void Listado() override;

 protected:
  void Initialize() override;
  void CloseFiles() override;

 private:
  void ShowTotals();
  // The line rule on leaving column `col` of the row being edited, changed.
  void DejarCelda(int col);
  operations::EntradaCab Cabecera() const;
  std::unique_ptr<engine::TDbf> oProveedores, oConceptos;
};

}  // namespace korvex::master
