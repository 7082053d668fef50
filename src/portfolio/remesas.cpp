/*
 * Runs the remittance window TRemesas on the document-form base. Its header (bank, dates) comes
 * from the remittances table, and its lines are the portfolio records linked through the NREMESA
 * order of a CARTER clone. Lines are never typed: GENREME (automatic selection) or ADDREMESA (pick
 * list) adds them and QuitarLinea takes them out, each change is made by the operations functions,
 * and Reset then reads the lines and the total again. Printing, receipts and the bank file act
 * only on a remittance that Guardada finds stored, and posting to accounting is shown disabled.
 * The dialogs run through static ExecHooks that can be replaced.
 */
#include "portfolio/remesas.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QColor>
#include <QVBoxLayout>

#include "core/codepage.h"
#include "core/picture.h"
#include "core/ui.h"
#include "data/empresa.h"
#include "data/numbering.h"
#include "forms/busca.h"
#include "operations/rules_util.h"
#include "portfolio/cartera.h"
#include "portfolio/disco_remesa.h"
#include "portfolio/remesas_impr.h"

namespace korvex::portfolio {

namespace {

// Table text is held in the Windows-1252 code page; q turns it into UTF-8 before it becomes a
// QString.
QString q(const std::string& cp) { return QString::fromStdString(cp1252::toUtf8(cp)); }
QString qTrim(const std::string& cp) { return q(operations::Trim(cp)); }

// Gives "code name"; when the client code is not found it gives the code followed by a single
// space.
std::string clienteDe(engine::TDbf& clientes, engine::TDbf& linea) {
  const std::string sujeto = linea.GetText("SUJETO");
  std::string nombre;
  if (clientes.Seek(sujeto)) nombre = operations::Trim(clientes.GetText("NOMBRE"));
  return sujeto + " " + nombre;
}

constexpr const char* kSinConta = "La contabilización de remesas aún no está disponible en esta versión.";

// A labelled row of a dialog's grid.
void fila(QGridLayout* g, int& row, const char* label, QWidget* a, QWidget* b = nullptr) {
  g->addWidget(new QLabel(QString::fromUtf8(label)), row, 0);
  g->addWidget(a, row, 1);
  if (b != nullptr) g->addWidget(b, row, 2);
  ++row;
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
  // Aceptar accepts at once; the callers read the dialog's fields only after exec returns
  // Accepted.
  QObject::connect(*ok, &QPushButton::clicked, d, &QDialog::accept);
  QObject::connect(*cancel, &QPushButton::clicked, d, &QDialog::reject);
}

// The pick list's rows: narrow mark and letter columns, amounts on the right, marked
// rows tinted so that the clerk sees at a glance what he is about to add.
class ListaPendientes : public kit::ArraySource {
 public:
  ListaPendientes(std::vector<QString> headers, const std::vector<bool>* marcas)
      : kit::ArraySource(std::move(headers)), marcas_(marcas) {}
  int columnWidth(int col) const override {
    // One width per column, in the order of the eight headers TAddRemesa passes.
    static const int widths[] = {2, 1, 1, 9, 10, 9, 12, 40};
    return widths[col];
  }
  // Only the amount, column 6, is right-aligned.
  bool rightAligned(int col) const override { return col == 6; }
  QColor rowBackground(int row) const override {
    // Row n is tinted from mark n of the dialog's own vector; Mostrar builds exactly one row per
    // mark, so the two stay the same length.
    return (*marcas_)[static_cast<size_t>(row)] ? QColor(200, 235, 200) : QColor();
  }

 private:
  const std::vector<bool>* marcas_;
};

}  // namespace

// ---- TRemesas -------------------------------------------------------------------------

TRemesas::TRemesas(data::TEmpresa* empresa, QWidget* parent) : forms::TDocForm(empresa, parent) {}

TRemesas::~TRemesas() {
  // The flag keeps CloseFiles from running a second time; the qualified call names this class's
  // version explicitly.
  if (!lFilesClosed) {
    lFilesClosed = true;
    TRemesas::CloseFiles();
  }
}

void TRemesas::Initialize() {
  nHelp = 45;
  setWindowTitle(QStringLiteral("Remesas"));
  setObjectName(QStringLiteral("TRemesas"));
  oTable = oEmpresa->GetRemesas();
  // A clone of CARTER with its own cursor, kept in the NREMESA order that groups the effects by
  // remittance.
  oTable2 = oEmpresa->GetClone("CARTER", "NREMESA");
  oBancos = oEmpresa->GetBancos();
  oClientes = oEmpresa->GetClientes();
  cLinePrefix = "C";
  DocKey("Remesa", [this](kit::KButtonEdit* e) { forms::BUSCAREMESA(e, oPeriodo); });
  // The key parts are shown zero-filled, as they are stored.
  oPeriodo->SetZeroFill(true);
  oNumero->SetZeroFill(true);
  Row("Banco");
  oBanco = Lookup("", "BANCO", 6, [this](kit::KButtonEdit* e) { forms::BUSCABANCO(e, oBancos.get(), "B"); },
                  "@K ######");
  oBanco->SetZeroFill(true);
  oNombreBanco = new QLabel(this);
  oNombreBanco->setMinimumWidth(oNombreBanco->fontMetrics().horizontalAdvance(QString(40, QChar('X'))));
  Place(QString(), oNombreBanco, true);
  EndRow();
  // Leaving the bank field checks the code and shows the bank's name; false refuses the value.
  oBanco->onExit = [this](QWidget*) { return BancoExit(); };
  Row("F. Envio");
  oFecha = DateField("", "FECHA");
  oFContab = DateField("F. Contab.", "FCONTAB");
  EndRow();
  // Written only by the posting to accounting.
  oFContab->setReadOnly(true);
  oFContab->setFocusPolicy(Qt::NoFocus);

  std::vector<forms::DbfColumn> cols;
  cols.emplace_back("E", "ESTADO", "!");
  cols.emplace_back("T", "TIPO", "!");
  forms::DbfColumn efecto(QString::fromUtf8("NºEfec."), "");
  efecto.value = [](engine::TDbf& t) { return t.GetText("NUMERO") + "/" + t.GetText("PERIODO"); };
  efecto.width = 11;
  cols.push_back(efecto);
  cols.emplace_back("F.Vto", "VTO");
  forms::DbfColumn factura(QString::fromUtf8("NºFact."), "");
  factura.value = [](engine::TDbf& t) { return t.GetText("NFACTURA") + "/" + t.GetText("PFACTURA"); };
  factura.width = 11;
  cols.push_back(factura);
  cols.emplace_back("Importe", "IMPORTE", "@EZ 9,999,999.99");
  forms::DbfColumn cliente("Cliente", "");
  cliente.value = [this](engine::TDbf& t) { return clienteDe(*oClientes, t); };
  cliente.width = 40;
  cols.push_back(cliente);
  Lines(cols, 12);

  Row("Total");
  oTotal = new QLabel(this);
  oTotal->setFrameShape(QFrame::StyledPanel);
  oTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  oTotal->setMinimumWidth(oTotal->fontMetrics().horizontalAdvance("9.999.999,99") + 12);
  oTotal->setStyleSheet("color: blue; font-weight: bold;");
  Place(QString(), oTotal);
  EndRow();

  AddSeparator();
  // GENREME returns true only when it added effects, and only then is the window read again.
  oBtnImportar = AddButton("IMPORTAR", QStringLiteral("Importar recibos"), [this] {
    if (GENREME(*this)) Reset(false);
  });
  AddSeparator();
  oBtnImprimir = new QAction(QStringLiteral("Imprimir la remesa  (F8)"), this);
  connect(oBtnImprimir, &QAction::triggered, this, [this] { Imprimir(); });
  oBtnDisquete = new QAction(QStringLiteral("Generar un disquete  (Ctrl + F8)"), this);
  connect(oBtnDisquete, &QAction::triggered, this, [this] { Disquete(); });
  oBtnGenerar = AddButton("ImprReme", QStringLiteral("Generar la remesa"), [this] { Imprimir(); });
  auto* menu = new QMenu(this);
  menu->addAction(oBtnImprimir);
  menu->addAction(oBtnDisquete);
  // "Generar la remesa" prints on a plain click; its menu also offers the bank file.
  oBtnGenerar->setMenu(menu);
  if (auto* b = qobject_cast<QToolButton*>(oToolbar->widgetForAction(oBtnGenerar)))
    b->setPopupMode(QToolButton::MenuButtonPopup);
  oBtnRecibos = AddButton("ImprReci", QStringLiteral("Imprimir los recibos  (F7)"), [this] { Recibos(); });
  AddSeparator();
  oBtnConta = AddButton("CONTA", QStringLiteral("Contabilizar remesa  (F6)"), [this] { Contabilizar(); });
  setMinimumWidth(760);

  // The base Initialize runs after every field and button is placed; the line grid it sets up is
  // adjusted below.
  forms::TDocForm::Initialize();
  // Lines are not typed: adding one selects receivables, Enter opens the effect.
  oLineas->lEditable = false;
  oLineas->onKey = [this](int key, Qt::KeyboardModifiers) { return LineasTecla(key); };
  oLineas->onEditRequest = [this](kit::KBrowse&) { EditLin(); };
  oLineas->onDelete = [this](kit::KBrowse&) { return QuitarLinea(); };
  // The remittance listing comes with the listings.
  if (oBtnListado != nullptr) {
    oBtnListado->setEnabled(false);
    oBtnListado->setToolTip(QString::fromUtf8("Listado  (F9)\nLa relación de remesas aún no está disponible en esta versión."));
  }
}

bool TRemesas::QuitarLinea() {
  // Nothing to take out when the grid is empty or the lines cursor is past the end.
  if (oLineas->RowCount() == 0 || oTable2->Eof()) return false;
  // The receivable stays in the portfolio, pending again: say so, "delete" would alarm.
  if (!ui().noYes("¿ Desea sacar este efecto de la remesa ?\r\n\r\nEl efecto sigue en la cartera, pendiente de "
                  "remesar."))
    return false;
  // If the record lock cannot be taken, nothing is changed.
  if (!oTable2->RegLock(true)) return false;
  BorraLin();
  oTable2->RegUnlock(true);
  Reset(false);
  return true;
}

void TRemesas::CloseFiles() {
  oBancos.reset();
  oClientes.reset();
  forms::TDocForm::CloseFiles();
}

operations::Remesa TRemesas::Cabecera() const {
  // Built from what is on screen, not from the stored record; printing uses Almacenada instead.
  return {Periodo(), Numero(), oBanco->Value(), oFecha->GetDate()};
}

std::optional<operations::Remesa> TRemesas::Almacenada() {
  const std::string n = KeyValue();
  // An empty key or the new-document marker means nothing is stored yet, so nothing is read.
  if (n.empty() || data::IsNewMarker(n)) return std::nullopt;
  return operations::LeerRemesa(*oEmpresa, Periodo(), Numero());
}

bool TRemesas::Guardada() {
  const std::string n = KeyValue();
  if (n.empty() || data::IsNewMarker(n)) return false;
  // Same check as Almacenada, but only whether the stored remittance exists.
  return operations::LeerRemesa(*oEmpresa, Periodo(), Numero()).has_value();
}

bool TRemesas::BancoExit() {
  const std::string code = oBanco->Value();
  std::string nombre;
  // The bank key is "B", six spaces, then the code padded to six characters.
  const bool existe = !code.empty() && oBancos->Seek("B" + std::string(6, ' ') + operations::Pad(code, 6));
  if (existe) nombre = operations::Trim(oBancos->GetText("NOMBRE"));
  oNombreBanco->setText(q(nombre));
  // An empty code is accepted with no name; an unknown code is refused.
  if (code.empty() || existe) return true;
  ui().alert("El banco no existe.");
  return false;
}

void TRemesas::Init() {
  forms::TDocForm::Init();
  oBanco->SetValue("");
  oNombreBanco->clear();
  // A new remittance is dated today.
  oFecha->SetDate(Date::today());
}

void TRemesas::Load() {
  forms::TDocForm::Load();
  const std::string code = oBanco->Value();
  oNombreBanco->setText(!code.empty() && oBancos->Seek("B" + std::string(6, ' ') + operations::Pad(code, 6))
                            ? qTrim(oBancos->GetText("NOMBRE"))
                            : QString());
}

void TRemesas::SaveCab() { forms::TDocForm::SaveCab(); }

void TRemesas::UpdateLines() {
  // The stored lines are brought into line with the header on screen; a failure is only reported.
  const Status s = operations::ActualizarLineas(*oEmpresa, Cabecera());
  if (!s) ui().alert(s.message());
}

void TRemesas::GetTotales() {
  // The total is read from the stored lines, not summed from the grid.
  nTotal = operations::TotalRemesa(*oEmpresa, Periodo(), Numero());
  if (oTotal != nullptr)
    oTotal->setText(q(operations::Trim(transform(nTotal, "@E 9,999,999.99"))));
}

void TRemesas::Reset(bool lFocus) {
  forms::TDocForm::Reset(lFocus);
  const bool stored = Guardada();
  // These actions need a stored remittance; posting stays disabled whatever the state, with the
  // reason as its tooltip.
  for (QAction* a : {oBtnImportar, oBtnGenerar, oBtnImprimir, oBtnRecibos}) a->setEnabled(stored);
  oBtnDisquete->setEnabled(stored);
  oBtnConta->setEnabled(false);
  oBtnConta->setToolTip(QString::fromUtf8(kSinConta));
}

bool TRemesas::WMKeyDown(int key, Qt::KeyboardModifiers mods) {
  const bool ctrl = mods & Qt::ControlModifier;
  // Ctrl+F8 is checked before plain F8 so it does not print; each of these keys is used up even
  // when its action is disabled, so it never reaches the base form.
  if (key == Qt::Key_F8 && ctrl) {
    if (oBtnDisquete->isEnabled()) Disquete();
    return true;
  }
  if (key == Qt::Key_F8) {
    if (oBtnImprimir->isEnabled()) Imprimir();
    return true;
  }
  if (key == Qt::Key_F7) {
    if (oBtnRecibos->isEnabled()) Recibos();
    return true;
  }
  if (key == Qt::Key_F6) {
    if (oBtnConta->isEnabled()) Contabilizar();
    return true;
  }
  return forms::TDocForm::WMKeyDown(key, mods);
}

bool TRemesas::LineasTecla(int key) {
  const int rows = oLineas->RowCount();
  // Insert, Down on the last row, or Enter on an empty grid adds effects; an empty grid counts as
  // being on the last row.
  const bool ultima = rows == 0 || oLineas->currentIndex().row() == rows - 1;
  if (key == Qt::Key_Insert || (key == Qt::Key_Down && ultima) ||
      ((key == Qt::Key_Return || key == Qt::Key_Enter) && rows == 0)) {
    AddLin();
    return true;
  }
  if (key == Qt::Key_Delete) {
    QuitarLinea();
    return true;
  }
  return LineasKeyDown(key);
}

bool TRemesas::AddLin() {
  if (!Guardada()) return false;
  // On a new document the first add runs the automatic selection; if it added rows that is enough,
  // otherwise (cancelled or nothing found) the pick list follows. lNewDoc is cleared, so this
  // happens once.
  if (lNewDoc) {
    const bool hecho = GENREME(*this);
    lNewDoc = false;
    Reset(false);
    oLineas->setFocus();
    if (hecho && oLineas->RowCount() > 0) return true;
  }
  const bool hecho = ADDREMESA(*this);
  Reset(false);
  oLineas->setFocus();
  return hecho;
}

void TRemesas::BorraLin() {
  // Unlinks the line under the cursor from the remittance, then shows the new total.
  const Status s = operations::LiberarLinea(*oTable2, Cabecera());
  if (!s) ui().alert(s.message());
  GetTotales();
}

void TRemesas::Borrar(bool lSilent) {
  if (!Guardada()) return;
  if (!Acceder('B', true)) return;
  // Unless silent, both confirmations must be answered yes.
  if (!lSilent && !(ui().noYes("¿ Desea eliminar este documento ?") && ui().noYes("¿ Está seguro ?"))) return;
  Unlock();
  const Status s = operations::BorrarRemesa(*oEmpresa, Cabecera());
  if (!s) {
    ui().alert(s.message());
    Reset();
    return;
  }
  // Only after a deletion that succeeded does the window move on to the next remittance.
  Siguiente();
  Reset();
}

void TRemesas::EditLin() {
  if (oTable2->Eof() || oLineas->RowCount() == 0) return;
  // Record number and keys are taken before the effect window opens, since the cursor may move
  // meanwhile.
  const uint32_t rec = oTable2->Recno();
  const std::string numero = oTable2->GetText("NUMERO"), periodo = oTable2->GetText("PERIODO");
  auto* w = new TCartera(oEmpresa);
  if (!w->ShowModal()) return;
  w->move(mapToGlobal(QPoint(40, 40)));
  w->IrA(numero, periodo);
  // Its amount or due date may have changed: the lines and the total are read again.
  connect(w, &QObject::destroyed, this, [this, rec] {
    Reset(false);
    oTable2->Goto(rec);
    if (!oTable2->Eof()) oLineas->SyncToCursor();
  });
}

void TRemesas::Imprimir() {
  if (!Guardada()) return;
  TImprRemesa impr(*oEmpresa);
  // Prints the stored header, not the one on screen.
  const std::optional<operations::Remesa> r = Almacenada();
  if (!r) return;
  const Status s = impr.Imprimir(*r);
  if (!s) ui().alert(s.message());
}

void TRemesas::Recibos() {
  if (!Guardada()) return;
  auto lineas = oEmpresa->GetClone("CARTER", "NREMESA");
  // One receipt per effect of this remittance, in the clone's order; the loop stops at the first
  // failure, and Terminar still runs once Comenzar has succeeded.
  std::vector<uint32_t> recs = operations::RecnosInScope(*lineas, operations::ClaveRemesa(Periodo(), Numero()));
  if (recs.empty()) {
    ui().alert("La remesa no tiene efectos: no hay recibos que imprimir.");
    return;
  }
  TImprCuerpo impr(*oEmpresa, "RECIBO");
  if (!impr.Comenzar()) return;
  for (uint32_t r : recs) {
    impr.Imprimir(r);
    if (impr.Fallo()) break;
  }
  impr.Terminar();
  // Warnings gathered during the run are shown once, at the end.
  if (!impr.Avisos().empty()) ui().alert(impr.Avisos());
}

void TRemesas::Disquete() {
  if (!Guardada()) return;
  // A header changed on screen is saved first: the file is made from what is stored.
  DISCOREMESA(this, *oEmpresa, Periodo(), Numero(), [this] {
    // Saves only when the header was changed and the key on screen is still the one loaded; a
    // failed Save returns false, which stops the file.
    if (!lModificado || CurrentKey() != cOldValue) return true;
    if (!Save()) return false;
    lModificado = false;
    return true;
  });
  // Read again after the dialog, since the callback may have saved the header.
  Reset(false);
}
void TRemesas::Contabilizar() { ui().info(kSinConta); }

// ---- the automatic selection ---------------------------------------------------------

std::function<int(TGenReme&)>& TGenReme::ExecHook() {
  static std::function<int(TGenReme&)> hook = [](TGenReme& d) { return d.exec(); };
  return hook;
}

TGenReme::TGenReme(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Importar recibos"));
  auto* main = new QVBoxLayout(this);
  auto* tipos = new QGroupBox(QStringLiteral("Tipos"), this);
  auto* tg = new QGridLayout(tipos);
  // Checks and captions pair by index; the boxes are laid out as two rows of four, all checked.
  kit::KCheck** checks[] = {&oContado, &oIngreso, &oRecibo, &oGiro, &oTalon, &oPagare, &oLetra, &oOtro};
  const char* captions[] = {"Contado", "Ingreso", "Recibo", "Giro", "Talón", "Pagaré", "Letra", "Otro"};
  for (int i = 0; i < 8; ++i) {
    *checks[i] = new kit::KCheck(QString::fromUtf8(captions[i]), tipos);
    (*checks[i])->setChecked(true);
    tg->addWidget(*checks[i], i / 4, i % 4);
  }
  main->addWidget(tipos);
  auto* g = new QGridLayout;
  int row = 0;
  oEstado = new kit::KEdit(this, 1, "@K!");
  // The default state is "*"; Filtro sends an empty state as a single space.
  oEstado->SetValue("*");
  oDeEmision = new kit::KDateEdit(this);
  oAEmision = new kit::KDateEdit(this);
  oAEmision->SetDate(Date::today());
  oDeVto = new kit::KDateEdit(this);
  oAVto = new kit::KDateEdit(this);
  // By default the due dates run up to 30 days ahead; the maximum and total default to 999,999.99
  // (99999999 at two decimals).
  oAVto->SetDate(Date::today().addDays(30));
  oMinimo = new kit::KNumEdit(this, "@KE 999,999.99");
  oMinimo->SetNumber(Decimal(0));
  oMaximo = new kit::KNumEdit(this, "@KE 999,999.99");
  oMaximo->SetNumber(Decimal::fromScaled(99999999, 2));
  oTotal = new kit::KNumEdit(this, "@KE 999,999.99");
  oTotal->SetNumber(Decimal::fromScaled(99999999, 2));
  fila(g, row, "Estado", oEstado);
  fila(g, row, "Desde emis.", oDeEmision);
  fila(g, row, "Hasta  emis", oAEmision);
  fila(g, row, "Desde vto.", oDeVto);
  fila(g, row, "Hasta  vto.", oAVto);
  fila(g, row, "Mínimo", oMinimo);
  fila(g, row, "Máximo", oMaximo);
  fila(g, row, "Total", oTotal);
  main->addLayout(g);
  botones(this, main, &oOk, &oCancel);
}

operations::FiltroGenReme TGenReme::Filtro() const {
  operations::FiltroGenReme f;
  f.cTipos.clear();
  const std::pair<kit::KCheck*, char> tipos[] = {{oContado, 'C'}, {oIngreso, 'I'}, {oRecibo, 'R'}, {oGiro, 'G'},
                                                 {oTalon, 'T'},   {oPagare, 'P'},  {oLetra, 'L'},  {oOtro, 'O'}};
  // Letters are added in the fixed order C, I, R, G, T, P, L, O; with every box checked this gives
  // "CIRGTPLO", with none an empty string.
  for (auto [check, letra] : tipos)
    if (check->Value()) f.cTipos += letra;
  f.cEstado = oEstado->Value();
  if (f.cEstado.empty()) f.cEstado = " ";
  f.dDeEmision = oDeEmision->GetDate();
  f.dAEmision = oAEmision->GetDate();
  f.dDeVto = oDeVto->GetDate();
  f.dAVto = oAVto->GetDate();
  f.nMinimo = oMinimo->Number();
  f.nMaximo = oMaximo->Number();
  f.nTotal = oTotal->Number();
  return f;
}

bool GENREME(TRemesas& w) {
  if (!w.Guardada()) return false;
  TGenReme d(&w);
  // After acceptance the remittance is read again, so the selection works on the stored header.
  if (TGenReme::ExecHook()(d) != QDialog::Accepted) return false;
  const std::optional<operations::Remesa> remesa = w.Almacenada();
  if (!remesa) return false;
  const operations::ResultadoSeleccion r = operations::GENREME(*w.oEmpresa, *remesa, d.Filtro());
  // A message from the selection takes precedence; otherwise an empty result gets an explanation.
  // The return is true only when effects were added.
  if (!r.Mensaje().empty())
    ui().alert(r.Mensaje());
  else if (r.aAnadidos.empty())
    ui().info("Ningún efecto pendiente cumple esas condiciones, o el primero por vencimiento ya supera el total.");
  return !r.aAnadidos.empty();
}

// ---- the pick list -------------------------------------------------------------------

std::function<int(TAddRemesa&)>& TAddRemesa::ExecHook() {
  static std::function<int(TAddRemesa&)> hook = [](TAddRemesa& d) { return d.exec(); };
  return hook;
}

TAddRemesa::TAddRemesa(std::vector<operations::EfectoPendiente> lista, QWidget* parent)
    : QDialog(parent), aLista(std::move(lista)), aMarca(aLista.size(), false) {
  setWindowTitle(QStringLiteral("Efectos pendientes de remesar"));
  auto* main = new QVBoxLayout(this);
  auto* ayuda = new QLabel(QString::fromUtf8("Marque los efectos que se añaden a la remesa con un clic o con la barra "
                                             "espaciadora, y pulse Aceptar."),
                           this);
  ayuda->setWordWrap(true);
  main->addWidget(ayuda);
  oSource = std::make_unique<ListaPendientes>(
      std::vector<QString>{"", "E", "T", QString::fromUtf8("NºEfec."), "F.Vto", QString::fromUtf8("NºFact."),
                           "Importe", "Cliente"},
      &aMarca);
  oLineas = new kit::KBrowse(this);
  oLineas->lEditable = false;
  main->addWidget(oLineas);
  // The rows are built before SetSource, so the grid opens already filled.
  Mostrar();
  oLineas->SetSource(oSource.get());
  oLineas->onKey = [this](int key, Qt::KeyboardModifiers) {
    // Only the space bar toggles; every other key goes on to the grid.
    if (key != Qt::Key_Space) return false;
    Marcar(oLineas->currentIndex().row());
    return true;
  };
  connect(oLineas, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) { Marcar(i.row()); });
  resize(760, 420);
  botones(this, main, &oOk, &oCancel);
}

void TAddRemesa::Mostrar() {
  oSource->aRows.clear();
  for (size_t i = 0; i < aLista.size(); ++i) {
    const operations::EfectoPendiente& p = aLista[i];
    // The first column shows a check mark for marked rows.
    oSource->aRows.push_back({aMarca[i] ? QString::fromUtf8("✔") : QString(), q(p.cEstado), q(p.cTipo),
                              q(p.cNumero + "/" + p.cPeriodo), q(p.dVto.toText()),
                              q(p.cNFactura + "/" + p.cPFactura), q(operations::Trim(transform(p.nImporte, "@EZ 9,999,999.99"))),
                              q(p.cSujeto + " " + p.cNombre)});
  }
}

void TAddRemesa::Marcar(int row) {
  // Rows outside the list, such as -1 when nothing is current, are ignored.
  if (row < 0 || row >= static_cast<int>(aMarca.size())) return;
  aMarca[static_cast<size_t>(row)] = !aMarca[static_cast<size_t>(row)];
  // Every row is rebuilt after a toggle, then the grid is refreshed and the same row selected
  // again.
  Mostrar();
  oLineas->Refresh();
  oLineas->selectRow(row);
}

std::vector<operations::EfectoPendiente> TAddRemesa::Marcados() const {
  std::vector<operations::EfectoPendiente> out;
  // The marked effects keep the order of the list.
  for (size_t i = 0; i < aLista.size(); ++i)
    if (aMarca[i]) out.push_back(aLista[i]);
  return out;
}

bool ADDREMESA(TRemesas& w) {
  if (!w.Guardada()) return false;
  // With no pending effects the pick list is not shown at all.
  std::vector<operations::EfectoPendiente> lista = operations::EfectosPendientes(*w.oEmpresa);
  if (lista.empty()) {
    ui().info("No hay efectos pendientes de remesar.");
    return false;
  }
  TAddRemesa d(std::move(lista), &w);
  if (TAddRemesa::ExecHook()(d) != QDialog::Accepted) return false;
  const std::optional<operations::Remesa> remesa = w.Almacenada();
  if (!remesa) return false;
  // Only the marked effects go to the operation; the window reads itself again only when some were
  // actually added.
  const operations::ResultadoSeleccion r = operations::ADDREMESA(*w.oEmpresa, *remesa, d.Marcados());
  if (!r.Mensaje().empty()) ui().alert(r.Mensaje());
  return !r.aAnadidos.empty();
}

}  // namespace korvex::portfolio
