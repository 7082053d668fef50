// TFactAlba: the invoicing run window ("Facturar albaranes"). It holds the ranges the
// user types, hands them to FacturarPortes inside the progress window and tells what
// came out: the invoices made and the groups of notes left uninvoiced, with why. The
// grouping, numbering and stamping are the rules' (operations/facturacion.h).
#pragma once

#include <QDialog>
#include <functional>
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

class TFactAlba : public QDialog {
  Q_OBJECT
 public:
  explicit TFactAlba(data::TEmpresa* empresa, QWidget* parent = nullptr);

  data::TEmpresa* oEmpresa = nullptr;

  kit::KButtonEdit *oDeCliente = nullptr, *oACliente = nullptr;
  kit::KButtonEdit *oDeSerie = nullptr, *oASerie = nullptr;
  kit::KEdit *oDeAlbaran = nullptr, *oDePeriodo = nullptr, *oAAlbaran = nullptr, *oAPeriodo = nullptr;
  kit::KDateEdit *oDeFecha = nullptr, *oAFecha = nullptr, *oFEmision = nullptr;
  QSpinBox* oNCopias = nullptr;  // the copies of each invoice printed, 1 to 99
  QPushButton *oOk = nullptr, *oCancel = nullptr;

  // What the run is given, read from the controls.
  operations::ParamsFacturar Params() const;

  // The run over what the dialog holds; shows the outcome through ui(). Prints each
  // invoice through `imprimir` when the caller gives one.
  void Facturar(const operations::ImprimirFactura& imprimir = {});

  // The outcome of the last run (tests and callers that go on from it).
  const operations::ResultadoFacturacion& Resultado() const { return oResultado; }

  // Where the dialog is run (tests replace it to fill it in and answer it).
  static std::function<int(TFactAlba&)>& ExecHook();
  // Begins the invoice document before the run (the format chosen, the printer); false
  // when nothing was chosen, and then nothing is invoiced. Tests send it to a PDF.
  static std::function<bool(TImprFact&)>& ComenzarHook();

 private:
  void CreateForm();
  void DeClienteOnBtnClick(kit::KButtonEdit* edit);
  void DeSerieOnBtnClick(kit::KButtonEdit* edit);
  operations::ResultadoFacturacion oResultado;
};

// What the user is told after a run: the invoices made (the first ones, then how many
// more) and every group left uninvoiced with its reason. Empty when the run made no
// invoice and refused nothing (the caller then says there was nothing to invoice).
std::string InformeFacturacion(const operations::ResultadoFacturacion& r, size_t maxFacturas = 30);

// FACTALBA: the right, then the dialog over the company; on "Aceptar" the run.
void FACTALBA(data::TEmpresa* empresa, QWidget* parent = nullptr);

}  // namespace korvex::factwnd
