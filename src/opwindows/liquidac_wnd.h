// TLiquidac: the monthly settlement of one truck or trailer: kilometres, the expense
// groups in cash and on credit, income and profit, in total and per kilometre. The
// figures come from LIQUID as the postings keep them; a month marked for recomputation
// (or never computed) is recomputed before it is shown, and F5 recomputes on request.
#pragma once

#include <memory>
#include <string>

#include "forms/tform.h"
#include "kit/browse.h"

namespace korvex::opwindows {

class TLiquidac : public forms::TForm {
  Q_OBJECT
 public:
  explicit TLiquidac(data::TEmpresa* empresa, QWidget* parent = nullptr);
  ~TLiquidac() override;

  std::string cTipo = "C";
  std::string cCamion;  // 4 characters
  std::string cMes;     // "YYYYMM"

  kit::KEdit* oMes = nullptr;  // "MM/YYYY"
  kit::KButtonEdit* oCamion = nullptr;
  kit::KEdit* oMatricula = nullptr;
  kit::KNumEdit* oKms = nullptr;
  kit::KBrowse* oLineas = nullptr;
  kit::KNumEdit *oContado = nullptr, *oCredito = nullptr, *oTotal = nullptr, *oTotalKm = nullptr;
  kit::KNumEdit *oIngresos = nullptr, *oIngresosKm = nullptr, *oBeneficio = nullptr, *oBeneficioKm = nullptr;

  void SetTipo(char tipo);
  void SetCamion(const std::string& codigo);
  void SetMes(const std::string& yyyymm);
  // Shows the month of the vehicle (recomputing it first when it is marked).
  void Load();
  void Recalcular();
  // The truck or trailer analysis of this vehicle and month (F9).
  void Listado();
  void Primero();
  void Anterior();
  void Siguiente();
  void Ultimo();

  // The rows shown: group text, cash, credit, total, per km (as the grid shows them).
  const kit::ArraySource& Filas() const { return *source_; }

 protected:
  void Initialize() override;
  bool WMKeyDown(int key, Qt::KeyboardModifiers mods) override;
  void changeEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  bool MesExit();
  bool CamionExit();
  void GoMes(bool forward, bool edge);
  std::unique_ptr<kit::ArraySource> source_;
  QWidget* labelCamion_ = nullptr;
  bool followsActivation_ = false;
};

// Opens (or brings forward) the settlement of a truck ('C') or trailer ('R') on the
// current month; for the trucks and trailers windows.
TLiquidac* abrirLiquidacion(data::TEmpresa* empresa, char tipo, const std::string& codigo);

}  // namespace korvex::opwindows
