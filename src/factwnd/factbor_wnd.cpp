/*
 * Takes a series and a from/to invoice range, deletes those invoices after confirmation and
 * reports the outcome. FACTBOR checks the right, runs the dialog and asks a confirmation whose
 * default is No. It then calls DoEliminar on the same dialog object, which reads the controls
 * again through Rango. So DoEliminar must run while the dialog still exists. It keeps the outcome
 * in oResultado, which Resultado exposes, and the text shown comes from InformeEliminar.
 */
#include "factwnd/factbor_wnd.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/ui.h"
#include "factwnd/dialogo.h"
#include "factwnd/progreso.h"
#include "forms/busca.h"
#include "forms/form_host.h"
#include "reports/msg_progress.h"

namespace korvex::factwnd {

namespace {
// Right passed to formHost().Acceder by FACTBOR before the dialog is built.
constexpr int kDerecho = 324;
const char* const kTitulo = "Eliminar facturas";
}  // namespace

std::function<int(TFactBor&)>& TFactBor::ExecHook() {
  // The default runs the dialog modally; FACTBOR goes on only when the returned code is
  // QDialog::Accepted.
  static std::function<int(TFactBor&)> hook = [](TFactBor& d) { return d.exec(); };
  return hook;
}

TFactBor::TFactBor(data::TEmpresa* empresa, QWidget* parent) : QDialog(parent), oEmpresa(empresa) { CreateForm(); }

void TFactBor::CreateForm() {
  setWindowTitle(QString::fromUtf8(kTitulo));
  auto* main = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  int row = 0;
  // No initial values: what is deleted is always typed.
  oSerie = new kit::KButtonEdit(this, 3, "@K ###");
  Codigo(oSerie);
  oSerie->onButtonClick = [this] { SerieOnBtnClick(); };
  oDeFactura = Codigo(new kit::KEdit(this, 6, "@K ######"));
  oDePeriodo = Codigo(new kit::KEdit(this, 2, "@K ##"));
  oAFactura = Codigo(new kit::KEdit(this, 6, "@K ######"));
  oAPeriodo = Codigo(new kit::KEdit(this, 2, "@K ##"));

  Fila(grid, row, "Serie de facturas", oSerie);
  Fila(grid, row, "Desde Nº factura", oDeFactura, oDePeriodo);
  Fila(grid, row, "Hasta  Nº factura", oAFactura, oAPeriodo);
  main->addLayout(grid);

  oOk = Botones(this, main, QStringLiteral("Eliminar"), &oCancel);
  // Wired to OkClick rather than accept, so an invalid range keeps the dialog open.
  connect(oOk, &QPushButton::clicked, this, &TFactBor::OkClick);
}

void TFactBor::SerieOnBtnClick() { forms::BUSCASERIE(oSerie); }

// Reads every field as it stands at call time, so OkClick and the later DoEliminar see the same
// range.
operations::RangoFacturas TFactBor::Rango() const {
  operations::RangoFacturas r;
  r.cSerie = CodigoTecleado(oSerie);
  r.cDeNumero = CodigoTecleado(oDeFactura);
  r.cDePeriodo = CodigoTecleado(oDePeriodo);
  r.cANumero = CodigoTecleado(oAFactura);
  r.cAPeriodo = CodigoTecleado(oAPeriodo);
  return r;
}

void TFactBor::OkClick() {
  // An empty message from ValidarRango means the range is acceptable; any other text is shown and
  // the dialog stays.
  if (std::string m = operations::ValidarRango(Rango()); !m.empty()) {
    ui().stop(m, kTitulo);
    return;
  }
  accept();
}

void TFactBor::DoEliminar() {
  const operations::RangoFacturas r = Rango();
  // Cleared first so a repeated call never reports the previous run's invoices.
  oResultado = {};
  reports::MSGPROGRESS(
      [&](reports::TMsgProgress& dlg) {
        ProgresoVentana progreso(dlg, "Facturas procesadas");
        oResultado = operations::EliminarFacturas(*oEmpresa, r, &progreso);
      },
      kTitulo, "Se están eliminando las facturas. Por favor, espere...");
  const std::string informe = InformeEliminar(oResultado);
  // An error wins and carries any report after a blank line; an empty report means nothing
  // matched; rejections give a warning, otherwise plain information.
  if (!oResultado.cError.empty())
    ui().stop(informe.empty() ? oResultado.cError : oResultado.cError + "\r\n\r\n" + informe, kTitulo);
  else if (informe.empty())
    ui().info("No hay facturas para borrar con ese rango.", kTitulo);
  else if (!oResultado.aRechazadas.empty())
    ui().alert(informe, kTitulo);
  else
    ui().info(informe, kTitulo);
}

std::string InformeEliminar(const operations::ResultadoEliminar& r) {
  std::string t;
  const size_t n = r.aEliminadas.size();
  // Example: 3 deleted and one rejected gives "Se han eliminado 3 facturas.", a blank line, "No se
  // han eliminado:" and one "  Factura …: motivo" line; 0 deleted and none rejected gives an empty
  // string.
  if (n == 1) t = "Se ha eliminado 1 factura.\r\n";
  if (n > 1) t = "Se han eliminado " + std::to_string(n) + " facturas.\r\n";
  if (!r.aRechazadas.empty()) {
    if (!t.empty()) t += "\r\n";
    t += "No se han eliminado:\r\n";
    for (const auto& [k, motivo] : r.aRechazadas) t += "  Factura " + k.Texto() + ": " + motivo + "\r\n";
  }
  return t;
}

void FACTBOR(data::TEmpresa* empresa, QWidget* parent) {
  // A null company or a refused right ends quietly, before any window is built.
  if (empresa == nullptr || !forms::formHost().Acceder(empresa, kDerecho, 'C', true)) return;
  TFactBor dlg(empresa, parent);
  // Goes through the hook so tests can fill in and answer the dialog.
  if (TFactBor::ExecHook()(dlg) != QDialog::Accepted) return;
  // Deleting is the harmful answer: "No" is the default.
  if (!ui().noYes("¿Está seguro de borrar las facturas seleccionadas?", kTitulo)) return;
  // dlg is still alive here, so Rango reads exactly what was accepted.
  dlg.DoEliminar();
}

}  // namespace korvex::factwnd
