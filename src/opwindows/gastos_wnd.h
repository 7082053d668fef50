// TGastos: an expense document: a header (country and its exchange rate, driver, the
// trip sheet it belongs to) and its lines, one per concept, each on a truck or trailer
// and a supplier. Opened from the menu, or from a trip sheet (F7), when it works only
// on that sheet's expenses.
//
// Saving the header, saving a line and deleting go through the expense rules
// (gastos_rules.h), which post each line to the monthly settlement and move the stock.
// The first change to a stored header locks it until it is saved, undone or left; a
// new or changed header is saved before the lines are entered, since each line is
// posted with the header as stored.
//
// A line is saved when the grid row is left: the supplier, kilometres and VAT (and
// the spreading dates of a concept that spreads) are asked then, in a small dialog.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "forms/dbf_source.h"
#include "forms/tform.h"
#include "kit/browse.h"
#include "opwindows/opcommon.h"
#include "operations/gastos_rules.h"

class QLabel;

namespace korvex::opwindows {

class TGastos : public forms::TForm {
  Q_OBJECT
 public:
  explicit TGastos(data::TEmpresa* empresa, QWidget* parent = nullptr);
  ~TGastos() override;

  kit::KButtonEdit* oNumero = nullptr;
  kit::KEdit* oPeriodo = nullptr;
  kit::KButtonEdit* oPais = nullptr;
  kit::KEdit* oNombrePais = nullptr;
  kit::KNumEdit* oCambio = nullptr;
  kit::KButtonEdit* oConductor = nullptr;
  kit::KEdit* oNombreConductor = nullptr;
  kit::KEdit *oNParte = nullptr, *oPParte = nullptr;
  kit::KBrowse* oLineas = nullptr;
  QLabel* oTotalLabel = nullptr;
  kit::KNumEdit *oTotal = nullptr, *oTotalEuros = nullptr;
  QLabel* oTotalEurosLabel = nullptr;

  std::string NParte, PParte;  // the linked trip sheet ("" when none)
  std::optional<operations::GastoCab> oStored;
  bool lModificado = false;
  EditLock oEdit;  // GASTOS: the shown header, locked while edited

  // Asks the supplier, kilometres and VAT of a line (and the dates of a concept that
  // spreads); false when cancelled. Replaceable (tests).
  std::function<bool(operations::LineaGasto& l, bool repartir)> bPedirProveedor;

  void SetParte(const std::string& numero, const std::string& periodo);
  // Settles what the window shows: the line being typed is saved and a modified header
  // offered to save. False when a save was wanted and refused (nothing is lost).
  bool Soltar();
  operations::GastoCab Leer() const;
  void Mostrar(const operations::GastoCab& h);
  void Init();
  bool Buscar();
  void Nuevo();
  // Offers to save a modified header; false when the save was wanted and failed. No
  // shows the header as stored again.
  bool CheckSave();
  // The first change to a stored header locks it (and shows it afresh when another
  // workstation saved it since it was shown); false when it cannot be edited now.
  bool EditarGasto();
  void UnlockGasto();
  bool Aceptar();
  void Cancelar();
  void Borrar(bool lPreguntar = true);
  void Primero();
  void Anterior();
  void Siguiente();
  void Ultimo();
  bool ValidPais();
  bool ValidConductor();
  void GetTotales();
  bool SaveLin(kit::KBrowse& grid, int nNewRecord);
  // The line rule, as the clerk leaves quantity, price or amount.
  void ValidLinea(kit::KBrowse& grid, int col);
  bool BorraLin(kit::KBrowse& grid);

 protected:
  void Initialize() override;
  bool WMKeyDown(int key, Qt::KeyboardModifiers mods) override;
  bool CanClose() override;

 private:
  void Modificado();
  // Esc: a modified header or a typed line is undone after asking; otherwise the
  // window closes.
  void Escape();
  void RefreshLines();
  void Mover(int how);
  bool PedirProveedor(operations::LineaGasto& l, bool repartir);
  std::unique_ptr<engine::TDbf> lineas_;
  std::unique_ptr<forms::DbfSource> source_;
  bool loading_ = false;
};

}  // namespace korvex::opwindows
