#include "factwnd/factbor_wnd.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/ui.h"
#include "factwnd/progreso.h"
#include "forms/busca.h"
#include "forms/form_host.h"
#include "reports/msg_progress.h"

namespace korvex::factwnd {

namespace {
constexpr int kDerecho = 324;
const char* const kTitulo = "Eliminar facturas";

kit::KEdit* codigo(kit::KEdit* e) {
  e->SetZeroFill(true);
  return e;
}
}  // namespace

std::function<int(TFactBor&)>& TFactBor::ExecHook() {
  static std::function<int(TFactBor&)> hook = [](TFactBor& d) { return d.exec(); };
  return hook;
}

TFactBor::TFactBor(data::TEmpresa* empresa, QWidget* parent) : QDialog(parent), oEmpresa(empresa) { CreateForm(); }

void TFactBor::CreateForm() {
  setWindowTitle(QString::fromUtf8(kTitulo));
  auto* main = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  int row = 0;
  auto fila = [&](const char* label, QWidget* a, QWidget* b = nullptr) {
    grid->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
    grid->addWidget(a, row, 1);
    if (b) grid->addWidget(b, row, 2);
    ++row;
  };
  // No initial values: what is deleted is always typed.
  oSerie = new kit::KButtonEdit(this, 3, "@K ###");
  codigo(oSerie);
  oSerie->onButtonClick = [this] { SerieOnBtnClick(); };
  oDeFactura = codigo(new kit::KEdit(this, 6, "@K ######"));
  oDePeriodo = codigo(new kit::KEdit(this, 2, "@K ##"));
  oAFactura = codigo(new kit::KEdit(this, 6, "@K ######"));
  oAPeriodo = codigo(new kit::KEdit(this, 2, "@K ##"));

  fila("Serie de facturas", oSerie);
  fila("Desde Nº factura", oDeFactura, oDePeriodo);
  fila("Hasta  Nº factura", oAFactura, oAPeriodo);
  main->addLayout(grid);

  oOk = new QPushButton(QStringLiteral("Eliminar"), this);
  oCancel = new QPushButton(QStringLiteral("Cancelar"), this);
  oOk->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(oOk);
  buttons->addWidget(oCancel);
  main->addLayout(buttons);
  connect(oOk, &QPushButton::clicked, this, &TFactBor::OkClick);
  connect(oCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFactBor::SerieOnBtnClick() { forms::BUSCASERIE(oSerie); }

operations::RangoFacturas TFactBor::Rango() const {
  // An empty field stays empty so that the rule refuses it; typed digits are zero-filled.
  auto v = [](const kit::KEdit* e) {
    return e->Value().empty() ? std::string() : kit::KEdit::zeroFill(e->Value(), e->Width());
  };
  operations::RangoFacturas r;
  r.cSerie = v(oSerie);
  r.cDeNumero = v(oDeFactura);
  r.cDePeriodo = v(oDePeriodo);
  r.cANumero = v(oAFactura);
  r.cAPeriodo = v(oAPeriodo);
  return r;
}

void TFactBor::OkClick() {
  if (std::string m = operations::ValidarRango(Rango()); !m.empty()) {
    ui().stop(m, kTitulo);
    return;
  }
  accept();
}

void TFactBor::DoEliminar() {
  const operations::RangoFacturas r = Rango();
  oResultado = {};
  reports::MSGPROGRESS(
      [&](reports::TMsgProgress& dlg) {
        ProgresoVentana progreso(dlg, "Facturas procesadas");
        oResultado = operations::EliminarFacturas(*oEmpresa, r, &progreso);
      },
      kTitulo, "Se están eliminando las facturas. Por favor, espere...");
  const std::string informe = InformeEliminar(oResultado);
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
  if (empresa == nullptr || !forms::formHost().Acceder(empresa, kDerecho, 'C', true)) return;
  TFactBor dlg(empresa, parent);
  if (TFactBor::ExecHook()(dlg) != QDialog::Accepted) return;
  // Deleting is the harmful answer: "No" is the default.
  if (!ui().noYes("¿Está seguro de borrar las facturas seleccionadas?", kTitulo)) return;
  dlg.DoEliminar();
}

}  // namespace korvex::factwnd
