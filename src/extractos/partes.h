// The trip-sheet statements: the sheets of a truck or trailer, or of a driver, totalled
// by kilometres; a row opens its trip sheet. A trailer goes behind both trucks of a
// sheet, so its kilometres on a sheet are those of the first truck plus the second's.
#pragma once

#include "extractos/extracto_base.h"

namespace korvex::extractos {

class TExtPartesCam : public TExtractoBase {
  Q_OBJECT
 public:
  using TExtractoBase::TExtractoBase;
  char cTipo = 'C';
  void SetTipo(char tipo);
  void EditLin() override;

 protected:
  void Initialize() override;

 private:
  void AplicarTipo();
  bool lTipo_ = false;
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
// statement of a truck ('C'), a trailer ('R', both trucks) or a driver ('D', the
// first truck he drove).
Decimal KmsParte(engine::TDbf& partes, char sujeto);

}  // namespace korvex::extractos
