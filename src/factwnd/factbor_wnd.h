// TFactBor: the deletion of a range of invoices of one series ("Eliminar facturas").
// The window gathers the range and asks for confirmation; EliminarFacturas does the
// work (file lock, history, receivables, counter) and asks itself before touching an
// invoice with receivables or a posting. The window then tells what came out.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "kit/controls.h"
#include "operations/facturacion.h"

class QPushButton;

namespace korvex::data {
class TEmpresa;
}

namespace korvex::factwnd {

class TFactBor : public QDialog {
  Q_OBJECT
 public:
  explicit TFactBor(data::TEmpresa* empresa, QWidget* parent = nullptr);

  data::TEmpresa* oEmpresa = nullptr;

  kit::KButtonEdit* oSerie = nullptr;
  kit::KEdit *oDeFactura = nullptr, *oDePeriodo = nullptr, *oAFactura = nullptr, *oAPeriodo = nullptr;
  QPushButton *oOk = nullptr, *oCancel = nullptr;

  // The range the controls hold.
  operations::RangoFacturas Rango() const;
  // The deletion over what the dialog holds; shows the outcome through ui().
  void DoEliminar();
  const operations::ResultadoEliminar& Resultado() const { return oResultado; }

  // Where the dialog is run (tests replace it to fill it in and answer it).
  static std::function<int(TFactBor&)>& ExecHook();

 private:
  void CreateForm();
  void SerieOnBtnClick();
  // "Eliminar": a range without series or bounds is refused here and the dialog stays.
  void OkClick();
  operations::ResultadoEliminar oResultado;
};

// What the user is told after a deletion: the invoices deleted and every invoice left
// in place, with why. Empty when the range held no invoice.
std::string InformeEliminar(const operations::ResultadoEliminar& r);

// FACTBOR: the right, the dialog, the confirmation, then the deletion.
void FACTBOR(data::TEmpresa* empresa, QWidget* parent = nullptr);

}  // namespace korvex::factwnd
