// TLiqViajes, "Liquidación de viajes": a range of trip sheets (numbers and dates)
// printed one sheet per page on the line-printer emulation, in three formats:
// "Normal" (everything), "Resumido" (concept summary and totals), "Contable" (concept
// summary with accounts, cash and allowance). The figures are settlements/liqviajes.h's.
#pragma once

#include <QDialog>

#include <string>

#include "data/empresa.h"
#include "settlements/liqviajes.h"

class QPushButton;
class QRadioButton;

namespace korvex::kit {
class KButtonEdit;
class KDateEdit;
class KEdit;
}  // namespace korvex::kit

namespace korvex::reports {
class TPrinter;
}

namespace korvex::analisis {

enum class FormatoLiqViajes { Normal, Resumido, Contable };

// Prints one sheet on an open document, on pages of its own.
void ImprimirLiqViaje(reports::TPrinter& p, const settlements::LiqViaje& v, const std::string& empresa,
                      FormatoLiqViajes formato);

class TLiqViajes : public QDialog {
  Q_OBJECT
 public:
  explicit TLiqViajes(data::TEmpresa* empresa, QWidget* parent = nullptr);

  data::TEmpresa* oEmpresa = nullptr;
  int nHelp = 76;
  kit::KButtonEdit *oDesdeNumero = nullptr, *oHastaNumero = nullptr;
  kit::KEdit *oDesdePeriodo = nullptr, *oHastaPeriodo = nullptr;
  kit::KDateEdit *oDesdeFecha = nullptr, *oHastaFecha = nullptr;
  QRadioButton *oNormal = nullptr, *oResumido = nullptr, *oContable = nullptr;
  QPushButton *oAceptar = nullptr, *oCancelar = nullptr;

  // Tests and scripted runs: print into this PDF without the print dialog.
  std::string cPdf;

  FormatoLiqViajes Formato() const;
  settlements::RangoPartes Rango() const;
  // Prints the range; false when it was refused or empty, the print dialog cancelled or
  // the output failed (the user was told). Sheets printed in *impresos.
  bool Imprimir(int* impresos = nullptr);

 private:
  void Aceptar();
};

// Registers LIQVIAJES with the dispatch (right 76).
void registerLiqViajes();

}  // namespace korvex::analisis
