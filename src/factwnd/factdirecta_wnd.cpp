/*
 * Two invoicing windows over notes in PORTES, plus the invoice-number question they share.
 * TFactCli lists the notes of one client in the chosen series whose invoice fields are blank, and
 * lets the user mark rows. FACTCLI, once the dialog is accepted and the document begun, passes the
 * marked keys to FacturarDirecta together with a print callback. TFactAlbaran invoices one note
 * per "Facturar" click and resets itself to stay open for the next one. Both cache the last
 * handled series and invoice (TFactCli also the client) in cSerie, cFactura and cCodcli, so the
 * onExit handlers only redo lookups and questions when a value changed. DecidirNumero asks the
 * questions about the invoice number.
 */
#include "factwnd/factdirecta_wnd.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <array>

#include "core/codepage.h"
#include "core/picture.h"
#include "core/ui.h"
#include "factwnd/correo_factura.h"
#include "factwnd/dialogo.h"
#include "factwnd/registros_wnd.h"
#include "data/config_empresa.h"
#include "data/empresa.h"
#include "data/numbering.h"
#include "forms/busca.h"
#include "forms/form_host.h"

namespace korvex::factwnd {

namespace {
const char* const kTituloCli = "Facturar por cliente";
const char* const kTituloAlb = "Facturar por albarán";

// Codes as the fields keep them: what was typed and not yet left is filled here.
std::string valor(const kit::KEdit* e) { return kit::KEdit::zeroFill(e->Value(), e->Width()); }
// Truncates or pads with spaces to exactly n; pad("1", 3) is "1  ", the width of a series inside a
// key.
std::string pad(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}
// True for empty and all-space strings: padded code fields count as "nothing typed".
bool blanco(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// Proposes the series counter + 1 and its period; false when the series does not exist.
bool proponerNumero(data::TEmpresa& e, const std::string& serie, kit::KEdit* numero, kit::KEdit* periodo) {
  // An unknown series returns false and leaves both fields as they were.
  const auto c = operations::LeerContador(e, serie);
  if (!c) return false;
  // Example: counter "000041" with period "05" proposes "000042" and "05".
  numero->SetValue(data::ZeroFilled(data::CodeValue(c->cNumero) + 1, 6));
  periodo->SetValue(c->cPeriodo);
  return true;
}

std::string nombreCliente(data::TEmpresa& e, const std::string& codigo, bool* existe = nullptr) {
  auto c = e.GetClientes();
  // A blank code is never sought, so it cannot match a record and reports as not existing.
  const bool hay = !blanco(codigo) && c->Seek(codigo);
  if (existe) *existe = hay;
  return hay ? c->GetText("NOMBRE") : std::string();
}

// Table text is cp1252; it is converted to UTF-8 before it becomes a QString for the grid.
QString q(const std::string& cp1252) { return QString::fromStdString(cp1252::toUtf8(cp1252)); }
}  // namespace

DecisionNumero DecidirNumero(data::TEmpresa& e, const std::string& serie, const std::string& periodo,
                             const std::string& numero, const char* titulo) {
  // Default-constructed: lValido false, so every early return refuses the number.
  DecisionNumero d;
  // A blank number or period is refused without asking anything.
  if (blanco(numero) || blanco(periodo)) return d;
  const operations::EstadoNumero est = operations::ComprobarNumeroFactura(e, serie, periodo, numero);
  if (est.lExiste) {
    // Answering No to adding to the existing invoice refuses the number.
    if (!ui().yesNo("La factura ya existe. ¿Desea añadirle albaranes?", titulo)) return d;
    d.lAnadir = true;
    d.cCliente = est.cCliente;
    d.dFecha = est.dFecha;
  }
  // Returns a fresh value rather than d, so refusing a non-correlative number also drops lAnadir
  // and the copied client and date.
  if (!est.lCorrelativo && !ui().yesNo("El nº de factura no es correlativo. ¿Desea continuar?", titulo)) return {};
  d.lValido = true;
  return d;
}

// ---- TFactCli ----

std::function<int(TFactCli&)>& TFactCli::ExecHook() {
  static std::function<int(TFactCli&)> hook = [](TFactCli& d) { return d.exec(); };
  return hook;
}

std::function<bool(TImprFact&)>& TFactCli::ComenzarHook() {
  // The default begins the invoice document; FACTCLI invoices nothing when it returns false.
  static std::function<bool(TImprFact&)> hook = [](TImprFact& p) { return p.BEGINFACT(); };
  return hook;
}

TFactCli::TFactCli(data::TEmpresa* empresa, QWidget* parent) : QDialog(parent), oEmpresa(empresa) {
  CreateForm();
  // Run once so the default series "001" proposes its next number before the dialog shows.
  SerieExit();
}

void TFactCli::CreateForm() {
  setWindowTitle(QString::fromUtf8(kTituloCli));
  auto* main = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  int row = 0;
  oSerie = new kit::KButtonEdit(this, 3, "@K ###");
  Codigo(oSerie, "001");
  oSerie->onButtonClick = [this] { forms::BUSCASERIE(oSerie); };
  // Returns false for a blank or unknown series.
  oSerie->onExit = [this](QWidget*) { return SerieExit(); };
  oNFactura = Codigo(new kit::KEdit(this, 6, "@K ######"));
  oPFactura = Codigo(new kit::KEdit(this, 2, "@K ##"));
  oNFactura->onExit = [this](QWidget*) { return NFacturaExit(); };
  oPFactura->onExit = [this](QWidget*) { return NFacturaExit(); };
  oFEmision = new kit::KDateEdit(this);
  oFEmision->SetDate(Date::today());
  // An empty emission date is refused when the field is left.
  oFEmision->onExit = [this](QWidget*) { return !oFEmision->GetDate().isEmpty(); };
  oCodcli = new kit::KButtonEdit(this, 6, "@K ######");
  Codigo(oCodcli);
  oCodcli->onButtonClick = [this] { forms::BUSCACLIENTE(oCodcli); };
  oCodcli->onExit = [this](QWidget*) { return CodcliOnExit(); };
  oNombre = new kit::KEdit(this, 40, "");
  oNombre->setReadOnly(true);
  // Params reads only oModoCada; "una" is the checked default.
  oModoUna = new QRadioButton(QStringLiteral("Todos los portes en la misma factura"), this);
  oModoCada = new QRadioButton(QStringLiteral("Una factura por cada porte"), this);
  oModoUna->setChecked(true);
  oNCopias = new QSpinBox(this);
  oNCopias->setRange(1, 99);
  oNCopias->setValue(1);

  Fila(grid, row, "Serie facturas", oSerie);
  Fila(grid, row, "Nº de factura", oNFactura, oPFactura);
  Fila(grid, row, "Fecha emisión", oFEmision);
  Fila(grid, row, "Cliente", oCodcli, oNombre);
  grid->addWidget(oModoUna, row++, 1, 1, 2);
  grid->addWidget(oModoCada, row++, 1, 1, 2);
  Fila(grid, row, "Nº de copias", oNCopias);
  main->addLayout(grid);

  // Ten columns in the order of celdas in Rellenar; column 0 holds the mark.
  oLineas = new QTableWidget(0, 10, this);
  oLineas->setHorizontalHeaderLabels({QString(), QStringLiteral("Nº Parte"), QStringLiteral("Nº Albarán"),
                                      QStringLiteral("Fecha"), QStringLiteral("Camión"), QStringLiteral("Base imp."),
                                      QStringLiteral("%"), QStringLiteral("IVA"), QStringLiteral("Total"),
                                      QStringLiteral("CF")});
  const int anchos[] = {20, 65, 65, 70, 125, 75, 30, 65, 75, 30};
  for (int i = 0; i < 10; ++i) oLineas->setColumnWidth(i, anchos[i]);
  // Marking is separate from selection: rows are read-only and a click toggles the mark through
  // LineasClick.
  oLineas->setEditTriggers(QAbstractItemView::NoEditTriggers);
  oLineas->setSelectionBehavior(QAbstractItemView::SelectRows);
  oLineas->setSelectionMode(QAbstractItemView::SingleSelection);
  // Lets eventFilter take Space before the table does.
  oLineas->installEventFilter(this);
  connect(oLineas, &QTableWidget::cellClicked, this, [this](int r, int) { LineasClick(r); });
  main->addWidget(oLineas, 1);

  oOk = Botones(this, main, QStringLiteral("Aceptar"), &oCancel);
  // Accept only closes the dialog; FACTCLI does the invoicing afterwards.
  connect(oOk, &QPushButton::clicked, this, &QDialog::accept);
}

bool TFactCli::SerieExit() {
  const std::string serie = valor(oSerie);
  if (blanco(serie) || !operations::LeerContador(*oEmpresa, serie)) return false;
  if (serie != cSerie) {
    cSerie = serie;
    // Reset so the next NFacturaExit asks about the newly proposed number instead of taking it as
    // already decided.
    cFactura = "        ";
    // The result is ignored: LeerContador above already confirmed the series.
    proponerNumero(*oEmpresa, serie, oNFactura, oPFactura);
    // The list holds the notes uninvoiced in the series: it changes with it.
    if (!blanco(cCodcli)) Rellenar();
  }
  return true;
}

bool TFactCli::NFacturaExit() {
  // Period first, as in the key: "05" and "000042" give "05000042", compared with the cached
  // cFactura.
  const std::string factura = valor(oPFactura) + valor(oNFactura);
  // The same number as last time is not asked again; a blank one is refused.
  if (factura == cFactura) return !blanco(factura);
  cFactura = factura;
  // Re-enabled because an earlier "add to existing invoice" answer may have locked them.
  oFEmision->setEnabled(true);
  oCodcli->setEnabled(true);
  const DecisionNumero d = DecidirNumero(*oEmpresa, cSerie, valor(oPFactura), valor(oNFactura), kTituloCli);
  if (!d.lValido) {
    cFactura = "        ";  // asked again on the next attempt to leave
    return false;
  }
  // Adding to an existing invoice takes its date and client and locks both; CodcliOnExit refreshes
  // the name and the list of notes.
  if (d.lAnadir) {
    oFEmision->SetDate(d.dFecha);
    oFEmision->setEnabled(false);
    oCodcli->SetValue(d.cCliente);
    CodcliOnExit();
    oCodcli->setEnabled(false);
  }
  return true;
}

bool TFactCli::CodcliOnExit() {
  const std::string cod = valor(oCodcli);
  bool existe = false;
  // The name is refreshed on every exit; the list is rebuilt only when the code changed.
  oNombre->SetValue(nombreCliente(*oEmpresa, cod, &existe));
  if (cod != cCodcli) {
    cCodcli = cod;
    Rellenar();
  }
  // A blank client may leave the field with an empty list; an unknown code may not.
  return blanco(cod) || existe;
}

void TFactCli::Rellenar() {
  // aClaves_ and aMarcas_ run parallel to the grid rows and are cleared with them.
  aClaves_.clear();
  aMarcas_.clear();
  oLineas->setRowCount(0);
  if (blanco(cCodcli)) return;
  auto cfg = oEmpresa->GetConfig();
  // The configuration is read from its first record.
  cfg->GoTop();
  // When set, every listed note starts marked.
  const bool marcar = data::LeerConfig(*cfg).lMarcarAlb;
  auto p = oEmpresa->GetClone("PORTES", "NFACTURA");
  auto camiones = oEmpresa->GetCamiones();
  // Series padded to 3, eight spaces for a blank invoice period and number, then the client.
  // Example: "001", 8 spaces, "000123".
  const std::string clave = pad(cSerie, 3) + std::string(8, ' ') + cCodcli;
  // Walks forward from the seek while the record's own fields rebuild the same key; the first
  // different record ends the list.
  for (bool ok = p->Seek(clave, true); ok && !p->Eof(); p->Skip()) {
    if (p->GetText("SERIEF") + p->GetText("PFACTURA") + p->GetText("NFACTURA") + p->GetText("CODCLI") != clave)
      break;
    const std::string camion = p->GetText("CAMION");
    std::string nombreCamion;
    // A truck that is missing, or an absent truck table, leaves the name empty.
    if (camiones && camiones->Seek(camion)) nombreCamion = camiones->GetText("NOMBRE");
    const std::array<std::string, 10> celdas = {
        "",
        p->GetText("NUMERO") + "/" + p->GetText("PERIODO"),
        p->GetText("NALBARAN") + "/" + p->GetText("PALBARAN"),
        p->GetDate("FALBARAN").toText(),
        camion + "  " + nombreCamion,
        transform(p->GetNumber("BASE"), "@E 99,999,999.99"),
        transform(p->GetNumber("TIPOIVA"), "@EZ 99%"),
        transform(p->GetNumber("IVA"), "@EZ 999,999.99"),
        transform(p->GetNumber("TOTAL"), "@E 99,999,999.99"),
        p->GetText("TIPOALBA")};
    const int r = oLineas->rowCount();
    oLineas->insertRow(r);
    for (int c = 0; c < 10; ++c) oLineas->setItem(r, c, new QTableWidgetItem(q(celdas[c])));
    // The note key is period plus number, the form FacturarDirecta receives through Seleccionados.
    aClaves_.push_back(p->GetText("PALBARAN") + p->GetText("NALBARAN"));
    aMarcas_.push_back(false);
    // Called only after the row and its items exist, because LineasClick writes item(r, 0).
    if (marcar) LineasClick(r);
  }
}

void TFactCli::LineasClick(int row) {
  // Rows outside the list are ignored, including -1 from currentRow when no row is current.
  if (row < 0 || row >= static_cast<int>(aMarcas_.size())) return;
  aMarcas_[row] = !aMarcas_[row];
  oLineas->item(row, 0)->setText(aMarcas_[row] ? QStringLiteral("X") : QString());
  oLineas->item(row, 0)->setData(Qt::UserRole, aMarcas_[row] ? "SELECTED" : "UNSELECT");
}

bool TFactCli::LineasKeyDown(QKeyEvent* ev) {
  // Only a bare Space; with any modifier the key goes on to the table.
  if (ev->key() != Qt::Key_Space || ev->modifiers() != Qt::NoModifier) return false;
  LineasClick(oLineas->currentRow());
  return true;
}

bool TFactCli::eventFilter(QObject* watched, QEvent* ev) {
  // The view would take Space for its own selection; here it marks the note.
  if (watched == oLineas && ev->type() == QEvent::KeyPress && LineasKeyDown(static_cast<QKeyEvent*>(ev)))
    return true;
  return QDialog::eventFilter(watched, ev);
}

std::vector<std::string> TFactCli::Seleccionados() const {
  std::vector<std::string> v;
  // Keys come out in grid order; both vectors always have the same length.
  for (size_t i = 0; i < aClaves_.size(); ++i)
    if (aMarcas_[i]) v.push_back(aClaves_[i]);
  return v;
}

operations::ParamsDirecta TFactCli::Params() const {
  operations::ParamsDirecta p;
  p.cSerie = valor(oSerie);
  p.cPeriodo = valor(oPFactura);
  p.cNumero = valor(oNFactura);
  p.dEmision = oFEmision->GetDate();
  // True only when "una factura por cada porte" is checked.
  p.lUnaPorPorte = oModoCada->isChecked();
  p.aAlbaranes = Seleccionados();
  p.cDescripcion = "Facturar por cliente";
  return p;
}

void TFactCli::Facturar(const operations::ImprimirFactura& imprimir) {
  // Params reads the controls now. An empty imprimir (the default) invoices without printing.
  oResultado = operations::FacturarDirecta(*oEmpresa, Params(), imprimir);
  // The background send starts only when at least one invoice was made.
  if (!oResultado.aFacturas.empty()) EnviarEnSegundoPlano(*oEmpresa);
  std::string rechazos;
  // One line per rejected note, carrying its group's reason.
  for (const auto& g : oResultado.aRechazos)
    for (const auto& a : g.aAlbaranes) rechazos += "  Albarán " + a + ": " + g.cMotivo + "\r\n";
  // An error is shown with the rejections appended; otherwise rejections alone give a warning;
  // full success shows nothing here.
  if (!oResultado.cError.empty()) {
    ui().stop(rechazos.empty() ? oResultado.cError : oResultado.cError + "\r\n\r\n" + rechazos, kTituloCli);
  } else if (!rechazos.empty()) {
    ui().alert("No se han facturado:\r\n" + rechazos, kTituloCli);
  }
}

// ---- TFactAlbaran ----

std::function<int(TFactAlbaran&)>& TFactAlbaran::ExecHook() {
  static std::function<int(TFactAlbaran&)> hook = [](TFactAlbaran& d) { return d.exec(); };
  return hook;
}

std::function<bool(TFactAlbaran&, const operations::Factura&)>& TFactAlbaran::ImprimirHook() {
  static std::function<bool(TFactAlbaran&, const operations::Factura&)> hook =
      [](TFactAlbaran& d, const operations::Factura& f) {
        // A separate document per invoice. E-mail is used only when the box is both enabled and
        // ticked.
        TImprFact impresora(*d.oEmpresa);
        impresora.lEmail = d.oEmail->isEnabled() && d.oEmail->Value();
        // Returning true keeps the invoice as made even though nothing was printed.
        if (!impresora.BEGINFACT()) return true;  // nothing chosen: invoiced, not printed
        const bool ok = impresora.IMPR_FACT(f, d.oNCopias->value());
        // Each invoice's document is finished right after it is printed.
        TerminarFacturas(impresora, kTituloAlb);
        return ok;
      };
  return hook;
}

TFactAlbaran::TFactAlbaran(data::TEmpresa* empresa, QWidget* parent) : QDialog(parent), oEmpresa(empresa) {
  CreateForm();
  // Proposes the default series' number and, through NAlbaranExit, sets Facturar and the e-mail
  // box.
  SerieExit();
}

void TFactAlbaran::CreateForm() {
  setWindowTitle(QString::fromUtf8(kTituloAlb));
  auto* main = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  int row = 0;
  oSerie = new kit::KButtonEdit(this, 3, "@K ###");
  Codigo(oSerie, "001");
  oSerie->onButtonClick = [this] { forms::BUSCASERIE(oSerie); };
  oSerie->onExit = [this](QWidget*) { return SerieExit(); };
  oNAlbaran = Codigo(new kit::KEdit(this, 6, "@K ######"));
  oPAlbaran = Codigo(new kit::KEdit(this, 2, "@K ##"));
  oNAlbaran->onExit = [this](QWidget*) { return NAlbaranExit(); };
  oPAlbaran->onExit = [this](QWidget*) { return NAlbaranExit(); };
  oFEmision = new kit::KDateEdit(this);
  oFEmision->SetDate(Date::today());
  oNFactura = Codigo(new kit::KEdit(this, 6, "@K ######"));
  oPFactura = Codigo(new kit::KEdit(this, 2, "@K ##"));
  oNFactura->onExit = [this](QWidget*) { return NFacturaExit(); };
  oPFactura->onExit = [this](QWidget*) { return NFacturaExit(); };
  // Read-only: filled from the note in NAlbaranExit.
  oCodcli = new kit::KEdit(this, 6, "");
  oCodcli->setReadOnly(true);
  oNombre = new kit::KEdit(this, 40, "");
  oNombre->setReadOnly(true);
  oNCopias = new QSpinBox(this);
  oNCopias->setRange(1, 99);
  oNCopias->setValue(1);
  oEmail = new kit::KCheck(QStringLiteral("&Enviar por email"), this);
  // Stays disabled until a note whose client can receive invoices by e-mail is found.
  oEmail->setEnabled(false);
  oEmail->setToolTip(QString::fromUtf8(kSinCorreo));

  Fila(grid, row, "Serie Fra.", oSerie);
  Fila(grid, row, "Nº Albarán", oNAlbaran, oPAlbaran);
  Fila(grid, row, "Fecha de emisión", oFEmision);
  Fila(grid, row, "Nº Factura", oNFactura, oPFactura);
  Fila(grid, row, "Cliente", oCodcli, oNombre);
  Fila(grid, row, "Nº de copias", oNCopias);
  grid->addWidget(oEmail, row++, 1, 1, 2);
  main->addLayout(grid);

  oOk = new QPushButton(QStringLiteral("Facturar"), this);
  oCancel = new QPushButton(QStringLiteral("Salir"), this);
  oOk->setDefault(true);
  // NAlbaranExit enables it only for an uninvoiced note of the current series.
  oOk->setEnabled(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(oOk);
  buttons->addWidget(oCancel);
  main->addLayout(buttons);
  // Facturar does not close the dialog; only Salir does.
  connect(oOk, &QPushButton::clicked, this, &TFactAlbaran::OkClick);
  connect(oCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TFactAlbaran::SerieExit() {
  const std::string serie = valor(oSerie);
  if (blanco(serie) || !operations::LeerContador(*oEmpresa, serie)) return false;
  if (serie != cSerie) {
    cSerie = serie;
    cFactura = "        ";
    proponerNumero(*oEmpresa, serie, oNFactura, oPFactura);
    NAlbaranExit();  // "Facturar" depends on the series of the note
  }
  return true;
}

void TFactAlbaran::OfrecerEmail(const std::string& cliente, bool cambiado) {
  std::string hint;
  bool factmail = false;
  // Fills hint with the reason when sending is not possible, and factmail with the client's
  // preference.
  const bool enable = PuedeEnviarFactura(*oEmpresa, cliente, &hint, &factmail);
  oEmail->setEnabled(enable);
  oEmail->setToolTip(enable ? QString() : QString::fromUtf8(hint));
  // Disabled means unticked. When enabled, a changed note takes the client's preference and an
  // unchanged one keeps the user's tick.
  if (!enable) oEmail->SetValue(false);
  else if (cambiado) oEmail->SetValue(factmail);
}

bool TFactAlbaran::NAlbaranExit() {
  // Disabled on every check; the only place that enables it is at the end.
  oOk->setEnabled(false);
  const std::string num = valor(oNAlbaran), per = valor(oPAlbaran);
  // Compares period plus number with the note last looked at.
  const bool cambiado = per + num != cAlbaran_;
  cAlbaran_ = per + num;
  // A blank note needs no lookup; the e-mail box is set for no client.
  if (blanco(num)) {
    OfrecerEmail("", cambiado);
    return true;
  }
  auto p = oEmpresa->GetClone("PORTES", "NALBARAN");
  // An unknown note clears the client fields and may still be left.
  if (!p->Seek(per + num)) {
    oCodcli->SetValue("");
    oNombre->SetValue("");
    OfrecerEmail("", cambiado);
    return true;
  }
  OfrecerEmail(p->GetText("CODCLI"), cambiado);
  oCodcli->SetValue(p->GetText("CODCLI"));
  oNombre->SetValue(nombreCliente(*oEmpresa, p->GetText("CODCLI")));
  // Invoiced when its invoice period plus number is not blank.
  const bool facturado = !blanco(p->GetText("PFACTURA") + p->GetText("NFACTURA"));
  // A note of another series gives a warning and leaves Facturar disabled, but the field can still
  // be left.
  if (p->GetText("SERIEF") != pad(cSerie, 3)) {
    ui().alert("El albarán pertenece a otra serie de facturas", kTituloAlb);
    return true;
  }
  oOk->setEnabled(!facturado);
  return true;
}

bool TFactAlbaran::NFacturaExit() {
  const std::string factura = valor(oPFactura) + valor(oNFactura);
  // Same caching as TFactCli::NFacturaExit; here the client comes from the note, so only the date
  // is taken and locked.
  if (factura == cFactura) return !blanco(factura);
  cFactura = factura;
  oFEmision->setEnabled(true);
  const DecisionNumero d = DecidirNumero(*oEmpresa, cSerie, valor(oPFactura), valor(oNFactura), kTituloAlb);
  if (!d.lValido) {
    cFactura = "        ";
    return false;
  }
  if (d.lAnadir) {
    oFEmision->SetDate(d.dFecha);
    oFEmision->setEnabled(false);
  }
  return true;
}

void TFactAlbaran::OkClick() {
  operations::ParamsDirecta p;
  p.cSerie = valor(oSerie);
  p.cPeriodo = valor(oPFactura);
  p.cNumero = valor(oNFactura);
  p.dEmision = oFEmision->GetDate();
  // A single note key: period plus number.
  p.aAlbaranes = {valor(oPAlbaran) + valor(oNAlbaran)};
  p.cDescripcion = "Facturar albarán";
  oResultado = operations::FacturarDirecta(
      *oEmpresa, p, [this](const operations::Factura& f) { return ImprimirHook()(*this, f); });
  if (!oResultado.aFacturas.empty()) EnviarEnSegundoPlano(*oEmpresa);
  std::string motivo = oResultado.cError;
  // A single note: its own reason says more than "nothing to invoice".
  if (!oResultado.aRechazos.empty()) motivo = oResultado.aRechazos.front().cMotivo;
  if (!motivo.empty()) ui().stop(motivo, kTituloAlb);

  // Blanking cSerie makes SerieExit treat the series as changed: it proposes the counter's new
  // next number and, with the note already cleared, disables Facturar.
  cSerie = "   ";
  cFactura = "        ";
  cAlbaran_.clear();
  oNAlbaran->SetValue("");
  oCodcli->SetValue("");
  oNombre->SetValue("");
  oEmail->SetValue(false);
  oEmail->setEnabled(false);
  SerieExit();
  // Repeated because SerieExit returns early, without calling NAlbaranExit, when the series is
  // blank or unknown.
  oOk->setEnabled(false);
  oFEmision->setEnabled(true);
  oNAlbaran->setFocus();
}

// ---- Entries ----

void FACTCLI(data::TEmpresa* empresa, QWidget* parent) {
  // Same right check as the other entries, with this window's right.
  if (empresa == nullptr || !forms::formHost().Acceder(empresa, 322, 'C', true)) return;
  TFactCli dlg(empresa, parent);
  if (TFactCli::ExecHook()(dlg) != QDialog::Accepted) return;
  TImprFact impresora(*empresa);
  // The document is begun before any invoicing; when it returns false nothing is invoiced.
  if (!TFactCli::ComenzarHook()(impresora)) return;
  const int copias = dlg.oNCopias->value();
  operations::ImprimirFactura imprimir;
  // With the document not open, imprimir stays empty and invoices are made without printing. The
  // callback refers to impresora and copias, which outlive Facturar.
  if (impresora.Abierto())
    imprimir = [&](const operations::Factura& f) { return impresora.IMPR_FACT(f, copias); };
  dlg.Facturar(imprimir);
  // Runs after Facturar, even when it made no invoice.
  TerminarFacturas(impresora, kTituloCli);
}

void FACTALBARAN(data::TEmpresa* empresa, QWidget* parent) {
  if (empresa == nullptr || !forms::formHost().Acceder(empresa, 327, 'C', true)) return;
  TFactAlbaran dlg(empresa, parent);
  // The result is ignored: all invoicing happens inside the dialog through OkClick.
  TFactAlbaran::ExecHook()(dlg);
}

}  // namespace korvex::factwnd
