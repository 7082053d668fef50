/*
 * Runs the invoicing of freight notes. FACTALBA checks the user's right, shows TFactAlba for the
 * ranges, begins the invoice document and then calls Facturar. Facturar reads the controls into
 * ParamsFacturar, runs FacturarPortes inside a progress window and reports the outcome. The
 * dialog's run and the document's start go through replaceable hooks, so tests can fill in and
 * answer the dialog and print to a PDF. InformeFacturacion turns the result into the report text.
 */
#include "factwnd/factalba_wnd.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/ui.h"
#include "factwnd/registros_wnd.h"
#include "factwnd/dialogo.h"
#include "factwnd/progreso.h"
#include "forms/busca.h"
#include "forms/form_host.h"
#include "reports/msg_progress.h"

namespace korvex::factwnd {

namespace {
// The right FACTALBA asks Acceder for before it opens the dialog.
constexpr int kDerecho = 321;
const char* const kTitulo = "Facturar albaranes";

}  // namespace

std::function<int(TFactAlba&)>& TFactAlba::ExecHook() {
  // A function-local static, so there is one hook for the process, created on first use; by
  // default it runs the dialog modally.
  static std::function<int(TFactAlba&)> hook = [](TFactAlba& d) { return d.exec(); };
  return hook;
}

std::function<bool(TImprFact&)>& TFactAlba::ComenzarHook() {
  static std::function<bool(TImprFact&)> hook = [](TImprFact& p) { return p.BEGINFACT(); };
  return hook;
}

TFactAlba::TFactAlba(data::TEmpresa* empresa, QWidget* parent) : QDialog(parent), oEmpresa(empresa) {
  CreateForm();
}

void TFactAlba::CreateForm() {
  setWindowTitle(QString::fromUtf8(kTitulo));
  auto* main = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  int row = 0;
  // Builds a zero-filled code edit with a search button: client edits open the client search and
  // the others the series search.
  auto buscar = [this](int width, const char* picture, const char* inicial, bool cliente) {
    auto* b = new kit::KButtonEdit(this, width, picture);
    Codigo(b, inicial);
    b->onButtonClick = [this, b, cliente] { cliente ? DeClienteOnBtnClick(b) : DeSerieOnBtnClick(b); };
    return b;
  };
  oDeCliente = buscar(6, "@K 999999", "", true);
  // The upper bounds start at all nines and both the end date and the issue date at today, so the
  // untouched ranges are as wide as the fields allow.
  oACliente = buscar(6, "@K 999999", "999999", true);
  oDeSerie = buscar(3, "@K 999", "", false);
  oASerie = buscar(3, "@K 999", "999", false);
  oDeAlbaran = Codigo(new kit::KEdit(this, 6, "@K 999999"), "");
  oDePeriodo = Codigo(new kit::KEdit(this, 2, "@K 99"), "");
  oAAlbaran = Codigo(new kit::KEdit(this, 6, "@K 999999"), "999999");
  oAPeriodo = Codigo(new kit::KEdit(this, 2, "@K 99"), "99");
  oDeFecha = new kit::KDateEdit(this);
  oAFecha = new kit::KDateEdit(this);
  oAFecha->SetDate(Date::today());
  oFEmision = new kit::KDateEdit(this);
  oFEmision->SetDate(Date::today());
  oNCopias = new QSpinBox(this);
  // The number of copies printed of each invoice, read by FACTALBA once the dialog is accepted.
  oNCopias->setRange(1, 99);
  oNCopias->setValue(1);

  Fila(grid, row, "Desde cliente", oDeCliente);
  Fila(grid, row, "Hasta  cliente", oACliente);
  Fila(grid, row, "Desde serie", oDeSerie);
  Fila(grid, row, "Hasta serie", oASerie);
  Fila(grid, row, "Desde NºAlbarán", oDeAlbaran, oDePeriodo);
  Fila(grid, row, "Hasta  NºAlbarán", oAAlbaran, oAPeriodo);
  Fila(grid, row, "Desde fecha", oDeFecha);
  Fila(grid, row, "Hasta  fecha", oAFecha);
  Fila(grid, row, "Fecha de emisión", oFEmision);
  Fila(grid, row, "Nº de copias", oNCopias);
  main->addLayout(grid);

  oOk = Botones(this, main, QStringLiteral("Aceptar"), &oCancel);
  // Accepting only closes the dialog; FACTALBA starts the run.
  connect(oOk, &QPushButton::clicked, this, &QDialog::accept);
}

void TFactAlba::DeClienteOnBtnClick(kit::KButtonEdit* edit) { forms::BUSCACLIENTE(edit); }
void TFactAlba::DeSerieOnBtnClick(kit::KButtonEdit* edit) { forms::BUSCASERIE(edit); }

operations::ParamsFacturar TFactAlba::Params() const {
  // Codes as the fields keep them: what was typed and not yet left is filled here.
  auto v = [](const kit::KEdit* e) { return kit::KEdit::zeroFill(e->Value(), e->Width()); };
  operations::ParamsFacturar p;
  p.cDeCliente = v(oDeCliente);
  p.cACliente = v(oACliente);
  p.cDeSerie = v(oDeSerie);
  p.cASerie = v(oASerie);
  p.cDeAlbaran = v(oDeAlbaran);
  p.cDePeriodo = v(oDePeriodo);
  p.cAAlbaran = v(oAAlbaran);
  p.cAPeriodo = v(oAPeriodo);
  p.dDeFecha = oDeFecha->GetDate();
  p.dAFecha = oAFecha->GetDate();
  p.dEmision = oFEmision->GetDate();
  return p;
}

void TFactAlba::Facturar(const operations::ImprimirFactura& imprimir) {
  const operations::ParamsFacturar p = Params();
  // Reset first so that nothing from a previous run is reported.
  oResultado = {};
  reports::MSGPROGRESS(
      [&](reports::TMsgProgress& dlg) {
        ProgresoVentana progreso(dlg, "Clientes procesados");
        oResultado = operations::FacturarPortes(*oEmpresa, p, &progreso, imprimir);
        // The bar is shown complete once the run returns.
        dlg.SetMaximum(1);
        dlg.SetValue(1);
      },
      "Imprimir facturas", "Se están imprimiendo las facturas. Por favor, espere...");
  // The new records go to the agency while the clerk reads the report.
  if (!oResultado.aFacturas.empty()) EnviarEnSegundoPlano(*oEmpresa);
  // An error is shown together with whatever was done before it; an empty report means nothing
  // matched; rejected groups raise an alert instead of plain information.
  const std::string informe = InformeFacturacion(oResultado);
  if (!oResultado.cError.empty()) {
    ui().stop(informe.empty() ? oResultado.cError : oResultado.cError + "\r\n\r\n" + informe, kTitulo);
  } else if (informe.empty()) {
    ui().info("No hay portes para facturar con ese rango.", kTitulo);
  } else if (!oResultado.aRechazos.empty()) {
    ui().alert(informe, kTitulo);
  } else {
    ui().info(informe, kTitulo);
  }
}

std::string InformeFacturacion(const operations::ResultadoFacturacion& r, size_t maxFacturas) {
  std::string t;
  const size_t n = r.aFacturas.size();
  // Example: with 32 invoices and the default limit of 30, the report lists 30 lines and ends with
  // "... y 2 facturas más."; the singular and plural wordings follow the counts.
  if (n == 1) t = "Se ha emitido 1 factura:\r\n";
  if (n > 1) t = "Se han emitido " + std::to_string(n) + " facturas:\r\n";
  for (size_t i = 0; i < n && i < maxFacturas; ++i) {
    const auto& f = r.aFacturas[i];
    t += "  Factura " + f.clave.Texto() + ", cliente " + f.cCliente + ": " + std::to_string(f.nPortes) +
         (f.nPortes == 1 ? " albarán\r\n" : " albaranes\r\n");
  }
  if (n > maxFacturas) {
    const size_t resto = n - maxFacturas;
    t += "  ... y " + std::to_string(resto) + (resto == 1 ? " factura más.\r\n" : " facturas más.\r\n");
  }
  if (!r.aRechazos.empty()) {
    // A blank line separates the rejections from the invoices when both are present.
    if (!t.empty()) t += "\r\n";
    t += "No se han facturado:\r\n";
    for (const auto& g : r.aRechazos) {
      std::string albs;
      // The group's notes are joined with commas, for example "000010, 000011".
      for (const auto& a : g.aAlbaranes) albs += (albs.empty() ? "" : ", ") + a;
      t += "  Serie " + g.cSerie + ", cliente " + g.cCliente + ", albaranes " + albs + ": " + g.cMotivo + "\r\n";
    }
  }
  return t;
}

void FACTALBA(data::TEmpresa* empresa, QWidget* parent) {
  // With no company or no right, nothing is shown.
  if (empresa == nullptr || !forms::formHost().Acceder(empresa, kDerecho, 'C', true)) return;
  TFactAlba dlg(empresa, parent);
  if (TFactAlba::ExecHook()(dlg) != QDialog::Accepted) return;
  TImprFact impresora(*empresa);
  // When no document is begun, nothing is invoiced.
  if (!TFactAlba::ComenzarHook()(impresora)) return;
  const int copias = dlg.oNCopias->value();
  operations::ImprimirFactura imprimir;
  // Without an open document the printer function stays empty, so the invoices are made but not
  // printed. The lambda holds references to the printer and the copies, which both outlive
  // Facturar's run.
  if (impresora.Abierto())
    imprimir = [&](const operations::Factura& f) { return impresora.IMPR_FACT(f, copias); };
  dlg.Facturar(imprimir);
  // Finished after Facturar has shown its report, under the run's title.
  TerminarFacturas(impresora, kTitulo);
}

}  // namespace korvex::factwnd
