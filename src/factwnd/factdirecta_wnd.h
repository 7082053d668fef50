// The direct-invoice windows: TFactCli invoices chosen uninvoiced notes of one client,
// TFactAlbaran one note at a time. Both only hold what the user types and hand it to
// FacturarDirecta; whether a number exists, joins an invoice or is correlative is
// answered by ComprobarNumeroFactura (operations/facturacion.h).
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "factwnd/impr_fact.h"
#include "kit/controls.h"
#include "operations/facturacion.h"

class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;

namespace korvex::data {
class TEmpresa;
}

namespace korvex::factwnd {

// The invoice-number fields of both windows: asks what the number means and answers
// whether the field may be left. `cliente`/`fecha` receive the existing invoice's when
// the user chose to add notes to it (then `lAnadir` is set).
struct DecisionNumero {
  bool lValido = false, lAnadir = false;
  std::string cCliente;
  Date dFecha;
};
DecisionNumero DecidirNumero(data::TEmpresa& e, const std::string& serie, const std::string& periodo,
                             const std::string& numero, const char* titulo);

class TFactCli : public QDialog {
  Q_OBJECT
 public:
  explicit TFactCli(data::TEmpresa* empresa, QWidget* parent = nullptr);

  data::TEmpresa* oEmpresa = nullptr;
  std::string cSerie = "   ", cFactura = "        ", cCodcli = "      ";

  kit::KButtonEdit *oSerie = nullptr, *oCodcli = nullptr;
  kit::KEdit *oNFactura = nullptr, *oPFactura = nullptr, *oNombre = nullptr;
  kit::KDateEdit* oFEmision = nullptr;
  QRadioButton *oModoUna = nullptr, *oModoCada = nullptr;
  QSpinBox* oNCopias = nullptr;
  QTableWidget* oLineas = nullptr;
  QPushButton *oOk = nullptr, *oCancel = nullptr;

  bool SerieExit();
  bool NFacturaExit();
  bool CodcliOnExit();
  void LineasClick(int row);
  // Space toggles the current row, as a click does.
  bool LineasKeyDown(QKeyEvent* ev);
  // The note keys (PALBARAN + NALBARAN) of the selected rows, in grid order.
  std::vector<std::string> Seleccionados() const;
  operations::ParamsDirecta Params() const;
  void Facturar(const operations::ImprimirFactura& imprimir = {});
  const operations::ResultadoFacturacion& Resultado() const { return oResultado; }

  static std::function<int(TFactCli&)>& ExecHook();
  // Begins the invoice document before invoicing; false when nothing was chosen, and
  // then nothing is invoiced. Tests send it to a PDF or leave it closed.
  static std::function<bool(TImprFact&)>& ComenzarHook();

 protected:
  bool eventFilter(QObject* watched, QEvent* ev) override;

 private:
  void CreateForm();
  void Rellenar();
  std::vector<std::string> aClaves_;
  std::vector<bool> aMarcas_;
  operations::ResultadoFacturacion oResultado;
};

class TFactAlbaran : public QDialog {
  Q_OBJECT
 public:
  explicit TFactAlbaran(data::TEmpresa* empresa, QWidget* parent = nullptr);

  data::TEmpresa* oEmpresa = nullptr;
  std::string cSerie = "   ", cFactura = "        ";

  kit::KButtonEdit* oSerie = nullptr;
  kit::KEdit *oNAlbaran = nullptr, *oPAlbaran = nullptr, *oNFactura = nullptr, *oPFactura = nullptr;
  kit::KEdit *oCodcli = nullptr, *oNombre = nullptr;
  kit::KDateEdit* oFEmision = nullptr;
  QSpinBox* oNCopias = nullptr;
  kit::KCheck* oEmail = nullptr;
  QPushButton *oOk = nullptr, *oCancel = nullptr;

  bool SerieExit();
  // Shows the note's client; offers e-mail when its client can get it (ticked when the
  // note changed and the client asked for invoices by e-mail).
  bool NAlbaranExit();
  bool NFacturaExit();
  // Invoices the note and resets the window for the next one.
  void OkClick();
  const operations::ResultadoFacturacion& Resultado() const { return oResultado; }

  static std::function<int(TFactAlbaran&)>& ExecHook();
  // Prints each invoice made (tests replace it; by default the invoice document).
  static std::function<bool(TFactAlbaran&, const operations::Factura&)>& ImprimirHook();

 private:
  void CreateForm();
  void OfrecerEmail(const std::string& cliente, bool cambiado);
  operations::ResultadoFacturacion oResultado;
  std::string cAlbaran_;  // the note last looked at
};

// The entries: the right, then the dialog over the company.
void FACTCLI(data::TEmpresa* empresa, QWidget* parent = nullptr);
void FACTALBARAN(data::TEmpresa* empresa, QWidget* parent = nullptr);

}  // namespace korvex::factwnd
