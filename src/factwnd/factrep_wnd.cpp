/*
 * Reprints a range of invoices of one series, and can e-mail one of them. TFactRep gathers the
 * range, whose defaults cover a whole period. It keeps the e-mail box in step with the range each
 * time a bound field is left, and refuses an invalid range on Aceptar. FACTREP then sets the box
 * again for the range as it stands, passes the e-mail choice to the document and begins it.
 * DoFacturar then lists the invoices in the range and prints each one under a progress window.
 */
#include "factwnd/factrep_wnd.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/ui.h"
#include "factwnd/correo_factura.h"
#include "factwnd/dialogo.h"
#include "forms/busca.h"
#include "mail/settings.h"
#include "forms/form_host.h"
#include "reports/msg_progress.h"

namespace korvex::factwnd {

namespace {
constexpr int kDerecho = 323;
const char* const kTitulo = "Reimprimir facturas";
}  // namespace

std::function<int(TFactRep&)>& TFactRep::ExecHook() {
  static std::function<int(TFactRep&)> hook = [](TFactRep& d) { return d.exec(); };
  return hook;
}

std::function<bool(TImprFact&)>& TFactRep::ComenzarHook() {
  static std::function<bool(TImprFact&)> hook = [](TImprFact& p) { return p.BEGINFACT(); };
  return hook;
}

TFactRep::TFactRep(data::TEmpresa* empresa, QWidget* parent) : QDialog(parent), oEmpresa(empresa) { CreateForm(); }

void TFactRep::CreateForm() {
  setWindowTitle(QString::fromUtf8(kTitulo));
  auto* main = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  int row = 0;
  // Reprints are mostly of last month's invoices: the period of the date 30 days ago.
  const std::string periodo = Date::today().addDays(-30).toText().substr(8, 2);
  oSerie = new kit::KButtonEdit(this, 3, "@K ###");
  Codigo(oSerie, "001");
  oSerie->onButtonClick = [this] { SerieOnBtnClick(); };
  // Defaults 000001 to 999999 cover every number of the proposed period.
  oDeFactura = Codigo(new kit::KEdit(this, 6, "@K ######"), "000001");
  oDePeriodo = Codigo(new kit::KEdit(this, 2, "@K ##"), periodo);
  oAFactura = Codigo(new kit::KEdit(this, 6, "@K ######"), "999999");
  oAPeriodo = Codigo(new kit::KEdit(this, 2, "@K ##"), periodo);
  oNCopias = new QSpinBox(this);
  oNCopias->setRange(1, 99);
  oNCopias->setValue(1);
  oEMail = new kit::KCheck(QStringLiteral("Enviar por email"), this);
  oEMail->setEnabled(false);
  oEMail->setToolTip(QString::fromUtf8(kSinCorreo));
  // aValores_ keeps each bound's last value so DeFacturaExit can tell a real change from simply
  // leaving the field; the cast gives the list one element type.
  for (kit::KEdit* e : {static_cast<kit::KEdit*>(oDeFactura), oDePeriodo, oAFactura, oAPeriodo}) {
    aValores_[e] = e->Value();
    // Always true: leaving a bound never refuses the range.
    e->onExit = [this, e](QWidget*) {
      DeFacturaExit(e);
      return true;
    };
  }

  Fila(grid, row, "Serie de facturas", oSerie);
  Fila(grid, row, "Desde Nº factura", oDeFactura, oDePeriodo);
  Fila(grid, row, "Hasta  Nº factura", oAFactura, oAPeriodo);
  Fila(grid, row, "Nº de copias", oNCopias);
  grid->addWidget(oEMail, row++, 1);
  main->addLayout(grid);

  oOk = Botones(this, main, QStringLiteral("Aceptar"), &oCancel);
  connect(oOk, &QPushButton::clicked, this, &TFactRep::OkClick);
}

void TFactRep::SerieOnBtnClick() { forms::BUSCASERIE(oSerie); }

void TFactRep::DeFacturaExit(kit::KEdit* campo) {
  const operations::RangoFacturas r = Rango();
  std::string hint = kSinCorreo;
  bool enable = false, factmail = false;
  // E-mail is offered only when both bounds name one invoice; otherwise the hint changes only when
  // mail can be sent at all.
  if (r.cDeNumero != r.cANumero || r.cDePeriodo != r.cAPeriodo) {
    if (mail::PUEDEENVIAREMAIL(*oEmpresa)) hint = "Sólo se envía por correo electrónico una factura (desde y hasta iguales)";
  } else {
    // The client of that single invoice decides whether it can go by e-mail.
    const std::string cliente = ClienteDeFactura(*oEmpresa, r.cSerie, r.cDePeriodo, r.cDeNumero);
    enable = PuedeEnviarFactura(*oEmpresa, cliente, &hint, &factmail);
  }
  oEMail->setEnabled(enable);
  oEMail->setToolTip(enable ? QString() : QString::fromUtf8(hint));
  // With a null field (as FACTREP calls it), cambiado is false, so the user's tick is kept unless
  // the box is disabled.
  const std::string valor = campo ? campo->Value() : std::string();
  const bool cambiado = campo && aValores_[campo] != valor;
  if (campo) aValores_[campo] = valor;
  if (!enable) oEMail->SetValue(false);
  else if (cambiado) oEMail->SetValue(factmail);
}

operations::RangoFacturas TFactRep::Rango() const {
  operations::RangoFacturas r;
  r.cSerie = CodigoTecleado(oSerie);
  r.cDeNumero = CodigoTecleado(oDeFactura);
  r.cDePeriodo = CodigoTecleado(oDePeriodo);
  r.cANumero = CodigoTecleado(oAFactura);
  r.cAPeriodo = CodigoTecleado(oAPeriodo);
  return r;
}

void TFactRep::OkClick() {
  if (std::string m = operations::ValidarRango(Rango()); !m.empty()) {
    ui().stop(m, kTitulo);
    return;
  }
  accept();
}

int TFactRep::DoFacturar(TImprFact& impresora) {
  auto lista = operations::FacturasEnRango(*oEmpresa, Rango());
  // A read failure shows its message and returns -1.
  if (!lista) {
    ui().stop(lista.status().message(), kTitulo);
    return -1;
  }
  if (lista->empty()) {
    ui().info("No hay facturas para imprimir con ese rango.", kTitulo);
    return 0;
  }
  const int copias = oNCopias->value();
  int impresas = 0;
  reports::MSGPROGRESS(
      [&](reports::TMsgProgress& dlg) {
        // The maximum is the number of keys; Step runs for each key, including skipped ones.
        dlg.SetMaximum(static_cast<int>(lista->size()));
        for (const operations::ClaveFactura& k : *lista) {
          dlg.Step();
          // Gone since the range was read (deleted at another workstation): nothing to print.
          auto f = operations::LeerFactura(*oEmpresa, k.cSerie, k.cPeriodo, k.cNumero);
          if (!f) continue;
          // With the document not open, invoices are counted but not printed; the first failed
          // print ends the loop.
          if (impresora.Abierto() && !impresora.IMPR_FACT(*f, copias)) break;
          ++impresas;
        }
        // Fills the bar even after an early stop.
        dlg.SetValue(static_cast<int>(lista->size()));
      },
      "Imprimir facturas", "Se están imprimiendo las facturas. Por favor, espere...");
  return impresas;
}

void FACTREP(data::TEmpresa* empresa, QWidget* parent) {
  if (empresa == nullptr || !forms::formHost().Acceder(empresa, kDerecho, 'C', true)) return;
  TFactRep dlg(empresa, parent);
  if (TFactRep::ExecHook()(dlg) != QDialog::Accepted) return;
  TImprFact impresora(*empresa);
  dlg.DeFacturaExit(nullptr);  // the box as the range stands now
  impresora.lEmail = dlg.oEMail->isEnabled() && dlg.oEMail->Value();
  // lEmail is set just above, before the document is begun.
  if (!TFactRep::ComenzarHook()(impresora)) return;
  dlg.DoFacturar(impresora);
  // Runs whatever DoFacturar returned, including -1 and 0.
  TerminarFacturas(impresora, kTitulo);
}

}  // namespace korvex::factwnd
