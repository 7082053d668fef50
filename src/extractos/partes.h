// The trip-sheet statements: the sheets of a truck or trailer, or of a driver, totalled
// by kilometres; a row opens its trip sheet. A truck's sheets are those it drove as
// first truck and those it drove as second, each with its own kilometres, so that its
// total is every kilometre it ran (what its consumption is reckoned over). A trailer
// goes behind both trucks of a sheet: its kilometres are the first truck's plus the
// second's.
#pragma once

#include <memory>

#include "extractos/extracto_base.h"

namespace korvex::extractos {

class FuentePartesCamion;

class TExtPartesCam : public TExtractoBase {
  Q_OBJECT
 public:
  explicit TExtPartesCam(data::TEmpresa* empresa, QWidget* parent = nullptr);
  ~TExtPartesCam() override;
  char cTipo = 'C';
  void SetTipo(char tipo);
  void EditLin() override;
  void GetTotales() override;
  engine::TDbf* CursorFilas() override;

 protected:
  void Initialize() override;
  void CloseFiles() override;

 private:
  void AplicarTipo();
  bool Segundo(engine::TDbf& t) const;  // the row's sheet has the truck as second only
  bool lTipo_ = false;
  std::unique_ptr<engine::TDbf> oSegundo_;  // PARTES on CAMION2, scoped like oTable
  std::unique_ptr<engine::TDbf> oFilas_;    // PARTES positioned on the grid's rows
  std::unique_ptr<FuentePartesCamion> fuente_;
};

class TExtPartesCond : public TExtractoBase {
  Q_OBJECT
 public:
  using TExtractoBase::TExtractoBase;
  void EditLin() override;

 protected:
  void Initialize() override;
};

// The kilometres of a trip sheet (the current record of a PARTES cursor) for the
// statement of truck `codigo` ('C': as first or second truck), a trailer ('R', both
// trucks) or a driver ('D', the first truck).
Decimal KmsParte(engine::TDbf& partes, char sujeto, const std::string& codigo = {});

}  // namespace korvex::extractos
