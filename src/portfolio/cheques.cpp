/*
 * Two filter dialogs print effects: TImpCheques prints cheques for payments and can post them to
 * the accounts, and TImpReci prints receipts for collections. Each dialog's Rango turns its
 * controls into an operations::RangoImpresos. The portfolio rules then select matching record
 * numbers, and TImprCuerpo prints them on the named form between Comenzar and Terminar. IMPCHEQUES
 * and IMPRECI check access, run the dialog through its ExecHook and print only on Aceptar;
 * assigning the static hook changes how the dialog is run.
 */
#include "portfolio/cheques.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/ui.h"
#include "data/empresa.h"
#include "forms/busca.h"
#include "portfolio/remesas_impr.h"
#include "shell/accesos.h"

namespace korvex::portfolio {

namespace {

// Default period: the two characters at offset 8 of today's date text.
std::string periodoActual() { return Date::today().toText().substr(8, 2); }

// Zero-fills the field, widens very narrow ones to three zeros plus 16 pixels, sets the start
// value and returns the same edit for chaining.
kit::KEdit* codigo(kit::KEdit* e, const std::string& inicial) {
  e->SetZeroFill(true);
  if (e->Width() <= 2) e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 16);
  e->SetValue(inicial);
  return e;
}
// An empty field stays empty, leaving that end of the range open; otherwise the value is
// zero-filled to the field's width.
std::string valor(const kit::KEdit* e) {
  const std::string v = e->Value();
  return v.empty() ? v : kit::KEdit::zeroFill(v, e->Width());
}

// Label in column 0, field in 1, optional second field in 2; advances the caller's row.
void fila(QGridLayout* g, int& row, const char* label, QWidget* a, QWidget* b = nullptr) {
  g->addWidget(new QLabel(QString::fromUtf8(label)), row, 0);
  g->addWidget(a, row, 1);
  if (b != nullptr) g->addWidget(b, row, 2);
  ++row;
}

// Eight type checks, all checked at first, in two rows of four.
CajasTipos cajas(QWidget* parent, QVBoxLayout* main) {
  auto* box = new QGroupBox(QStringLiteral("Tipos:"), parent);
  auto* g = new QGridLayout(box);
  CajasTipos t;
  kit::KCheck** checks[] = {&t.oContado, &t.oRecibo, &t.oGiro, &t.oTalon, &t.oPagare, &t.oIngreso, &t.oLetra, &t.oOtro};
  const char* captions[] = {"Contado", "Recibo", "Giro", "Talón", "Pagaré", "Ingreso", "Letra", "Otro"};
  for (int i = 0; i < 8; ++i) {
    *checks[i] = new kit::KCheck(QString::fromUtf8(captions[i]), box);
    (*checks[i])->setChecked(true);
    g->addWidget(*checks[i], i / 4, i % 4);
  }
  main->addWidget(box);
  return t;
}

void botones(QDialog* d, QVBoxLayout* main, QPushButton** ok, QPushButton** cancel) {
  auto* box = new QHBoxLayout;
  box->addStretch();
  *ok = new QPushButton(QStringLiteral("Aceptar"), d);
  *cancel = new QPushButton(QStringLiteral("Cancelar"), d);
  (*ok)->setDefault(true);
  box->addWidget(*ok);
  box->addWidget(*cancel);
  main->addLayout(box);
  // Aceptar accepts and Cancelar rejects; Aceptar is the default button.
  QObject::connect(*ok, &QPushButton::clicked, d, &QDialog::accept);
  QObject::connect(*cancel, &QPushButton::clicked, d, &QDialog::reject);
}

}  // namespace

// Letters in fixed order for the checked boxes only: all checked gives "CRGTPILO", none gives an
// empty string.
std::string CajasTipos::Letras() const {
  std::string s;
  const std::pair<kit::KCheck*, char> all[] = {{oContado, 'C'}, {oRecibo, 'R'}, {oGiro, 'G'}, {oTalon, 'T'},
                                               {oPagare, 'P'},  {oIngreso, 'I'}, {oLetra, 'L'}, {oOtro, 'O'}};
  for (auto [c, l] : all)
    if (c->Value()) s += l;
  return s;
}

// ---- cheques ---------------------------------------------------------------------------

std::function<int(TImpCheques&)>& TImpCheques::ExecHook() {
  // A function-local static shared by every dialog of this class; its default just calls exec().
  static std::function<int(TImpCheques&)> hook = [](TImpCheques& d) { return d.exec(); };
  return hook;
}

TImpCheques::TImpCheques(data::TEmpresa* empresa, QWidget* parent) : QDialog(parent), oEmpresa(empresa) {
  setWindowTitle(QStringLiteral("Imprimir Cheques"));
  auto* main = new QVBoxLayout(this);
  auto* g = new QGridLayout;
  int row = 0;
  // Lower bounds start empty and upper ones at 999999; both periods default to the current one.
  oDeEfecto = new kit::KButtonEdit(this, 6, "@K ######");
  codigo(oDeEfecto, "");
  oDePeriodo = codigo(new kit::KEdit(this, 2, "@K 99"), periodoActual());
  oAEfecto = new kit::KButtonEdit(this, 6, "@K ######");
  codigo(oAEfecto, "999999");
  oAPeriodo = codigo(new kit::KEdit(this, 2, "@K 99"), periodoActual());
  // There is nothing to look up an effect number in: no button that opens nothing.
  oDeEfecto->Button()->setVisible(false);
  oAEfecto->Button()->setVisible(false);
  oDeCliente = new kit::KButtonEdit(this, 6, "@K ######");
  codigo(oDeCliente, "");
  // Both client edits share one search handler, given the edit to fill.
  oDeCliente->onButtonClick = [this] { DeClienteOnBtnClick(oDeCliente); };
  oACliente = new kit::KButtonEdit(this, 6, "@K ######");
  codigo(oACliente, "999999");
  oACliente->onButtonClick = [this] { DeClienteOnBtnClick(oACliente); };
  oDeEmision = new kit::KDateEdit(this);
  oAEmision = new kit::KDateEdit(this);
  oAEmision->SetDate(Date::today());
  fila(g, row, "Desde Nº efecto", oDeEfecto, oDePeriodo);
  fila(g, row, "Hasta  Nº efecto", oAEfecto, oAPeriodo);
  fila(g, row, "Desde cliente", oDeCliente);
  fila(g, row, "Hasta  cliente", oACliente);
  fila(g, row, "Desde fecha emis.", oDeEmision);
  fila(g, row, "Hasta  fecha emis.", oAEmision);
  main->addLayout(g);
  oTipos = cajas(this, main);
  auto* g2 = new QGridLayout;
  row = 0;
  oConta = new kit::KCheck(QStringLiteral("Contabilizar"), this);
  oFecha = new kit::KDateEdit(this);
  oFecha->SetDate(Date::today());
  g2->addWidget(oConta, row++, 1);
  fila(g2, row, "Fecha", oFecha);
  main->addLayout(g2);
  botones(this, main, &oOk, &oCancel);
}

// The cheque dialog's client range is searched among suppliers.
void TImpCheques::DeClienteOnBtnClick(kit::KEdit* e) { forms::BUSCAPROVEEDOR(e); }

operations::RangoImpresos TImpCheques::Rango() const {
  operations::RangoImpresos r;
  r.cDeEfecto = valor(oDeEfecto);
  r.cDePeriodo = valor(oDePeriodo);
  r.cAEfecto = valor(oAEfecto);
  r.cAPeriodo = valor(oAPeriodo);
  r.cDeCliente = valor(oDeCliente);
  r.cACliente = valor(oACliente);
  r.dDeEmision = oDeEmision->GetDate();
  r.dAEmision = oAEmision->GetDate();
  r.cTipos = oTipos.Letras();
  return r;
}

// Prints every selected payment, posting each printed cheque when Contabilizar is checked, and
// returns the count printed. An empty selection or a failed Comenzar returns 0.
int TImpCheques::Cheque() {
  data::TEmpresa& e = *oEmpresa;
  const std::vector<uint32_t> recs = operations::SeleccionCheques(e, Rango());
  if (recs.empty()) {
    ui().info("Ningún pago cumple esas condiciones: no hay cheques que imprimir.");
    return 0;
  }
  TImprCuerpo impr(e, "CHEQUE");
  if (!impr.Comenzar()) return 0;
  // TCONTA is asked only when posting was requested; a null answer disables posting.
  std::unique_ptr<operations::TConta> conta = oConta->Value() ? operations::TCONTA(e) : nullptr;
  bool contabilizar = conta != nullptr;
  const Date fecha = oFecha->GetDate();
  Decimal total;
  // Posting reads the effect's amount, so the portfolio table is moved to each record before
  // ContaCheque.
  auto cartera = e.GetCartera();
  for (uint32_t r : recs) {
    // A record that does not print is skipped and not posted; a print failure ends the loop,
    // though Terminar still runs.
    if (!impr.Imprimir(r)) {
      if (impr.Fallo()) break;
      continue;
    }
    if (!contabilizar) continue;
    cartera->Goto(r);
    // The total sums only the cheques posted; the first posting failure stops posting for the
    // rest.
    if (conta->ContaCheque(*cartera, fecha))
      total += cartera->GetNumber("IMPORTE");
    else
      contabilizar = false;  // the cheques still print
  }
  // The summary entry is made only if every printed cheque was posted.
  if (contabilizar) conta->ContaCheques(fecha, total);
  impr.Terminar();
  // Warnings gathered while printing are shown once, after the document is ended.
  if (!impr.Avisos().empty()) ui().alert(impr.Avisos());
  return impr.Impresos();
}

void IMPCHEQUES(data::TEmpresa* empresa, QWidget* parent) {
  // Nothing opens without a company or when ACCEDER refuses.
  if (empresa == nullptr || !shell::ACCEDER(47, 'C', true, empresa)) return;
  TImpCheques d(empresa, parent);
  // Anything but Accepted, Cancelar included, prints nothing.
  if (TImpCheques::ExecHook()(d) != QDialog::Accepted) return;
  d.Cheque();
}

// ---- receipts --------------------------------------------------------------------------

std::function<int(TImpReci&)>& TImpReci::ExecHook() {
  static std::function<int(TImpReci&)> hook = [](TImpReci& d) { return d.exec(); };
  return hook;
}

TImpReci::TImpReci(data::TEmpresa* empresa, QWidget* parent) : QDialog(parent), oEmpresa(empresa) {
  setWindowTitle(QStringLiteral("Imprimir recibos"));
  auto* main = new QVBoxLayout(this);
  auto* g = new QGridLayout;
  int row = 0;
  oDeEfecto = new kit::KButtonEdit(this, 6, "@K ######");
  codigo(oDeEfecto, "");
  oDePeriodo = codigo(new kit::KEdit(this, 2, "@K ##"), periodoActual());
  oAEfecto = new kit::KButtonEdit(this, 6, "@K ######");
  codigo(oAEfecto, "999999");
  oAPeriodo = codigo(new kit::KEdit(this, 2, "@K ##"), periodoActual());
  oDeEfecto->Button()->setVisible(false);
  oAEfecto->Button()->setVisible(false);
  oDeCliente = new kit::KButtonEdit(this, 6, "@K ######");
  codigo(oDeCliente, "");
  oDeCliente->onButtonClick = [this] { DeClienteOnBtnClick(oDeCliente); };
  oACliente = new kit::KButtonEdit(this, 6, "@K ######");
  codigo(oACliente, "999999");
  oACliente->onButtonClick = [this] { DeClienteOnBtnClick(oACliente); };
  oDeFactura = codigo(new kit::KEdit(this, 6, "@K ######"), "");
  // Invoice range bounds follow the same defaults as the effect range.
  oDePFactura = codigo(new kit::KEdit(this, 2, "@K ##"), periodoActual());
  oAFactura = codigo(new kit::KEdit(this, 6, "@K ######"), "999999");
  oAPFactura = codigo(new kit::KEdit(this, 2, "@K ##"), periodoActual());
  oDeEmision = new kit::KDateEdit(this);
  oAEmision = new kit::KDateEdit(this);
  oAEmision->SetDate(Date::today());
  oDeVto = new kit::KDateEdit(this);
  oAVto = new kit::KDateEdit(this);
  // The due-date range ends thirty days from today.
  oAVto->SetDate(Date::today().addDays(30));
  fila(g, row, "Desde Nº efecto", oDeEfecto, oDePeriodo);
  fila(g, row, "Hasta  Nº efecto", oAEfecto, oAPeriodo);
  fila(g, row, "Desde cliente", oDeCliente);
  fila(g, row, "Hasta  cliente", oACliente);
  fila(g, row, "Desde Nº factura", oDeFactura, oDePFactura);
  fila(g, row, "Hasta  Nº factura", oAFactura, oAPFactura);
  fila(g, row, "Desde fecha emis.", oDeEmision);
  fila(g, row, "Hasta  fecha emis.", oAEmision);
  fila(g, row, "Desde fecha vto.", oDeVto);
  fila(g, row, "Hasta  fecha vto.", oAVto);
  main->addLayout(g);
  oTipos = cajas(this, main);
  botones(this, main, &oOk, &oCancel);
}

void TImpReci::DeClienteOnBtnClick(kit::KEdit* e) { forms::BUSCACLIENTE(e); }

operations::RangoImpresos TImpReci::Rango() const {
  operations::RangoImpresos r;
  r.cDeEfecto = valor(oDeEfecto);
  r.cDePeriodo = valor(oDePeriodo);
  r.cAEfecto = valor(oAEfecto);
  r.cAPeriodo = valor(oAPeriodo);
  r.cDeCliente = valor(oDeCliente);
  r.cACliente = valor(oACliente);
  r.cDeFactura = valor(oDeFactura);
  r.cDePFactura = valor(oDePFactura);
  r.cAFactura = valor(oAFactura);
  r.cAPFactura = valor(oAPFactura);
  r.dDeEmision = oDeEmision->GetDate();
  r.dAEmision = oAEmision->GetDate();
  r.dDeVto = oDeVto->GetDate();
  r.dAVto = oAVto->GetDate();
  r.cTipos = oTipos.Letras();
  return r;
}

// Same flow as Cheque without posting: each selected collection is printed until a print failure,
// and the count printed is returned.
int TImpReci::Recibo() {
  data::TEmpresa& e = *oEmpresa;
  const std::vector<uint32_t> recs = operations::SeleccionRecibos(e, Rango());
  if (recs.empty()) {
    ui().info("Ningún cobro cumple esas condiciones: no hay recibos que imprimir.");
    return 0;
  }
  TImprCuerpo impr(e, "RECIBO");
  if (!impr.Comenzar()) return 0;
  for (uint32_t r : recs) {
    // The per-record result is not checked here: only Fallo stops the run.
    impr.Imprimir(r);
    if (impr.Fallo()) break;  // the document is still ended
  }
  impr.Terminar();
  if (!impr.Avisos().empty()) ui().alert(impr.Avisos());
  return impr.Impresos();
}

void IMPRECI(data::TEmpresa* empresa, QWidget* parent) {
  if (empresa == nullptr || !shell::ACCEDER(46, 'C', true, empresa)) return;
  TImpReci d(empresa, parent);
  if (TImpReci::ExecHook()(d) != QDialog::Accepted) return;
  d.Recibo();
}

}  // namespace korvex::portfolio
