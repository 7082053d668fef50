// TLiqCond, "Liquidación de conductores": a range of drivers and a month, printed in
// one of three formats ("Detallada", "Resumida", "Dietas") on the line-printer
// emulation of the printer object, one driver after another in a progress window that
// "Cancelar" stops after the current driver. The figures are settlements/liqcond.h's.
#pragma once

#include <QDialog>

#include <string>

#include "data/empresa.h"
#include "settlements/liqcond.h"

class QPushButton;
class QRadioButton;

namespace korvex::kit {
class KButtonEdit;
class KCheck;
class KEdit;
}  // namespace korvex::kit

namespace korvex::reports {
class TPrinter;
}

namespace korvex::analisis {

enum class FormatoLiqCond { Detallada, Resumida, Dietas };

// Prints one driver in a format on an open document; false when the format skips him
// (nothing printed).
bool ImprimirLiqCond(reports::TPrinter& p, const settlements::LiqConductor& r, const settlements::EmpresaLiq& emp,
                     FormatoLiqCond formato);

class TLiqCond : public QDialog {
  Q_OBJECT
 public:
  explicit TLiqCond(data::TEmpresa* empresa, QWidget* parent = nullptr);

  data::TEmpresa* oEmpresa = nullptr;
  int nHelp = 75;
  kit::KButtonEdit *oDesde = nullptr, *oHasta = nullptr;
  kit::KEdit* oMes = nullptr;  // "MM/YYYY"
  QRadioButton *oDetallada = nullptr, *oResumida = nullptr, *oDietas = nullptr;
  kit::KCheck* oCheques = nullptr;  // shown, disabled: the settlement writes no cheques
  QPushButton *oAceptar = nullptr, *oCancelar = nullptr;

  // Tests and scripted runs: print into this PDF without the print dialog.
  std::string cPdf;

  FormatoLiqCond Formato() const;
  // Prints the range; false when the month was refused, the print dialog cancelled or
  // the output failed (the user was told). Drivers printed in *impresos.
  bool Imprimir(int* impresos = nullptr);

 private:
  void Aceptar();
};

// Registers LIQCOND with the dispatch (right 75).
void registerLiqCond();

}  // namespace korvex::analisis
