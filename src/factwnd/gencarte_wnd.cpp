/*
 * Builds the receivables dialog, turns its controls into the parameters of
 * operations::GenerarCartera and reports what the run produced. GENCARTE checks the right, runs
 * the dialog through the replaceable ExecHook and calls Generar only when it is accepted. Generar
 * reads Params, runs the rule inside a progress window, stores the outcome in oResultado and picks
 * the kind of message from it. InformeCartera turns that outcome into the text the user reads.
 */
#include "factwnd/gencarte_wnd.h"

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
constexpr int kDerecho = 326;
const char* const kTitulo = "Generar cartera";
}  // namespace

std::function<int(TGenCarte&)>& TGenCarte::ExecHook() {
  static std::function<int(TGenCarte&)> hook = [](TGenCarte& d) { return d.exec(); };
  return hook;
}

TGenCarte::TGenCarte(data::TEmpresa* empresa, QWidget* parent) : QDialog(parent), oEmpresa(empresa) { CreateForm(); }

void TGenCarte::CreateForm() {
  setWindowTitle(QString::fromUtf8(kTitulo));
  auto* main = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  int row = 0;
  // The invoices of this year by default: the period is the year's last two digits.
  const std::string periodo = Date::today().toText().substr(8, 2);
  oSerie = new kit::KButtonEdit(this, 3, "@K ###");
  Codigo(oSerie, "");
  oSerie->onButtonClick = [this] { SerieOnBtnClick(); };
  oDeFactura = Codigo(new kit::KEdit(this, 6, "@K ######"), "");
  oDePeriodo = Codigo(new kit::KEdit(this, 2, "@K ##"), periodo);
  // The upper number starts at the six-digit maximum, so by default the range runs to the end of
  // the period.
  oAFactura = Codigo(new kit::KEdit(this, 6, "@K ######"), "999999");
  oAPeriodo = Codigo(new kit::KEdit(this, 2, "@K ##"), periodo);
  oDeFecha = new kit::KDateEdit(this);
  oAFecha = new kit::KDateEdit(this);
  oAFecha->SetDate(Date::today());
  oFVto = new kit::KDateEdit(this);
  oFEmision = new kit::KDateEdit(this);
  oFEmision->SetDate(Date::today());
  oRepetir = new kit::KCheck(QStringLiteral("Repetir"), this);

  Fila(grid, row, "Serie de facturas", oSerie);
  Fila(grid, row, "Desde Nº factura", oDeFactura, oDePeriodo);
  Fila(grid, row, "Hasta  Nº factura", oAFactura, oAPeriodo);
  Fila(grid, row, "Desde fecha", oDeFecha);
  Fila(grid, row, "Hasta  fecha", oAFecha);
  Fila(grid, row, "Fecha 1er. vto.", oFVto);
  Fila(grid, row, "Fecha de emisión", oFEmision);
  grid->addWidget(oRepetir, row++, 1);
  main->addLayout(grid);

  oOk = Botones(this, main, QStringLiteral("Aceptar"), &oCancel);
  // "Aceptar" accepts at once: nothing here checks the range or dates before Generar runs.
  connect(oOk, &QPushButton::clicked, this, &QDialog::accept);
}

void TGenCarte::SerieOnBtnClick() { forms::BUSCASERIE(oSerie); }

operations::ParamsCartera TGenCarte::Params() const {
  // Each field is padded to its own width by zeroFill, so the rule gets fixed-width codes whatever
  // the user typed.
  auto v = [](const kit::KEdit* e) { return kit::KEdit::zeroFill(e->Value(), e->Width()); };
  operations::ParamsCartera p;
  p.rango.cSerie = v(oSerie);
  // A blank first number is the period's first invoice; the rule wants both bounds.
  p.rango.cDeNumero = oDeFactura->Value().empty() ? "000000" : v(oDeFactura);
  p.rango.cDePeriodo = v(oDePeriodo);
  p.rango.cANumero = v(oAFactura);
  p.rango.cAPeriodo = v(oAPeriodo);
  p.dDeFecha = oDeFecha->GetDate();
  p.dAFecha = oAFecha->GetDate();
  p.dPrimerVto = oFVto->GetDate();
  p.dEmision = oFEmision->GetDate();
  p.lRepetir = oRepetir->Value();
  return p;
}

void TGenCarte::Generar() {
  const operations::ParamsCartera p = Params();
  // Cleared before the run so that Resultado() holds only this run's outcome.
  oResultado = {};
  reports::MSGPROGRESS(
      [&](reports::TMsgProgress& dlg) {
        ProgresoVentana progreso(dlg, "Facturas procesadas");
        oResultado = operations::GenerarCartera(*oEmpresa, p, &progreso);
      },
      kTitulo, "Se está generando la cartera. Por favor, espere...");
  // An error wins: it is shown with stop, followed by the report after a blank line when there is
  // one. Rejected invoices without an error give an alert, and a clean run gives info.
  const std::string informe = InformeCartera(oResultado);
  if (!oResultado.cError.empty())
    ui().stop(informe.empty() ? oResultado.cError : oResultado.cError + "\r\n\r\n" + informe, kTitulo);
  else if (!oResultado.aRechazadas.empty())
    ui().alert(informe, kTitulo);
  else
    ui().info(informe, kTitulo);
}

// For example, two invoices with 3 and 1 instalments give "Se han generado 4 efectos de 2
// facturas."; a count of 1 takes the singular word.
std::string InformeCartera(const operations::ResultadoCartera& r) {
  int efectos = 0;
  for (const auto& h : r.aHechas) efectos += h.nEfectos;
  std::string t;
  // With nothing generated the first line says so, and any rejected invoices are still listed
  // after it.
  if (r.aHechas.empty())
    t = "No se ha generado cartera de ninguna factura.\r\n";
  else
    t = "Se han generado " + std::to_string(efectos) + (efectos == 1 ? " efecto" : " efectos") + " de " +
        std::to_string(r.aHechas.size()) + (r.aHechas.size() == 1 ? " factura.\r\n" : " facturas.\r\n");
  if (!r.aRechazadas.empty()) {
    t += "\r\nFacturas sin cartera:\r\n";
    for (const auto& [k, motivo] : r.aRechazadas) t += "  Factura " + k.Texto() + ": " + motivo + "\r\n";
  }
  return t;
}

void GENCARTE(data::TEmpresa* empresa, QWidget* parent) {
  // With no company or no right nothing is shown.
  if (empresa == nullptr || !forms::formHost().Acceder(empresa, kDerecho, 'C', true)) return;
  TGenCarte dlg(empresa, parent);
  // A cancelled dialog runs nothing.
  if (TGenCarte::ExecHook()(dlg) != QDialog::Accepted) return;
  dlg.Generar();
}

}  // namespace korvex::factwnd
