// TFactRep: the reprint of a range of invoices of one series ("Reimprimir facturas").
// It reads only: the range comes from the rules (operations::FacturasEnRango), each
// invoice is read back and printed through the invoice printer, copy after copy.
#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <string>

#include "factwnd/impr_fact.h"
#include "kit/controls.h"
#include "operations/facturacion.h"

class QPushButton;
class QSpinBox;

namespace korvex::data {
class TEmpresa;
}

namespace korvex::factwnd {

class TFactRep : public QDialog {
  Q_OBJECT
 public:
  explicit TFactRep(data::TEmpresa* empresa, QWidget* parent = nullptr);

  data::TEmpresa* oEmpresa = nullptr;

  kit::KButtonEdit* oSerie = nullptr;
  kit::KEdit *oDeFactura = nullptr, *oDePeriodo = nullptr, *oAFactura = nullptr, *oAPeriodo = nullptr;
  QSpinBox* oNCopias = nullptr;  // 1 to 99
  // Enabled for a one-invoice range whose client has an address, when the company's
  // mail account can send; ticked then when the client asked for invoices by e-mail.
  kit::KCheck* oEMail = nullptr;
  QPushButton *oOk = nullptr, *oCancel = nullptr;

  // The range the controls hold.
  operations::RangoFacturas Rango() const;
  // On leaving a number or period field: whether the e-mail box is offered, and ticked
  // when the field changed (null: only re-check, keep the tick).
  void DeFacturaExit(kit::KEdit* campo);

  // Prints every invoice of the range through `impresora` (already begun). Returns the
  // invoices printed (-1 when the range could not be read); stops at the first one the
  // format could not print, which has told the user. An empty range is told here.
  int DoFacturar(TImprFact& impresora);

  // Where the dialog is run (tests replace it to fill it in and answer it).
  static std::function<int(TFactRep&)>& ExecHook();
  // Begins the invoice document; false when no format was chosen (nothing is printed).
  static std::function<bool(TImprFact&)>& ComenzarHook();

 private:
  void CreateForm();
  void SerieOnBtnClick();
  // "Aceptar": a range without series or bounds is refused here and the dialog stays.
  void OkClick();
  std::map<kit::KEdit*, std::string> aValores_;  // each number field's value when last left
};

// FACTREP: the right, then the dialog; on "Aceptar" the range is printed.
void FACTREP(data::TEmpresa* empresa, QWidget* parent = nullptr);

}  // namespace korvex::factwnd
