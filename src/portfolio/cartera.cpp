/*
 * Keeps the bills to collect and to pay on two pages of one window: page 0 shows the records with
 * prefix "C", page 1 those with "P", and the table is scoped to the prefix of the page shown.
 * Changing page first settles the pending edit with CheckSave, then swaps the scope, rearranges
 * the subject rows with Colocar and shows the first record of the new page, or a new document when
 * it has none. The two radio groups are not bound to fields: LeerOpciones reads TIPO and
 * TIPOSUJETO again after every Load and every lock. Leer builds an Efecto from the controls, and
 * saves and deletes go through GuardarEfecto and BorrarEfecto. MostrarNombres refreshes the names
 * beside the codes on each exit.
 */
#include "portfolio/cartera.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QTabBar>

#include <cstring>

#include "core/codepage.h"
#include "core/ui.h"
#include "data/empresa.h"
#include "forms/busca.h"
#include "forms/numbering.h"
#include "forms/tbuscar.h"
#include "portfolio/cartera_radio.h"
#include "listados/dialogos.h"

namespace korvex::portfolio {

using operations::Efecto;

namespace {

// Table text is Windows-1252: every name or message put on a label passes through here, via UTF-8.
QString Texto(const std::string& cp1252) { return QString::fromStdString(cp1252::toUtf8(cp1252)); }

// The code as it is stored: the typed value passed through KEdit::zeroFill to the given width.
std::string Codigo(const kit::KEdit* e, int width) { return kit::KEdit::zeroFill(e->Value(), width); }

QLabel* Nombre(QWidget* parent) {
  auto* l = new QLabel(parent);
  // Wide enough for 34 'X', so the row does not resize as the names change.
  l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QString(34, 'X')));
  return l;
}

// Moves the widgets into one margin-less row that ends in a stretch, so they stay packed to the
// left; Colocar moves the returned row between page rows as a whole.
QWidget* Linea(QWidget* parent, std::initializer_list<QWidget*> widgets) {
  auto* w = new QWidget(parent);
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  for (QWidget* c : widgets) {
    c->setParent(w);
    h->addWidget(c);
  }
  h->addStretch(1);
  return w;
}

}  // namespace

TCartera::TCartera(data::TEmpresa* empresa, QWidget* parent) : forms::TDocForm(empresa, parent) {}

void TCartera::Initialize() {
  nHelp = 41;
  setWindowTitle("Cartera de efectos");
  setObjectName("TCartera");
  oTable = oEmpresa->GetCartera();
  oBancos = oEmpresa->GetBancos();
  cPrefix = "C";
  // The scope is set before anything reads the table; the window opens on the collection page.
  if (oTable) oTable->SetScope(cPrefix);

  oFolder = new QTabBar(oBody);
  oFolder->addTab("Cobrar");
  oFolder->addTab("Pagar");
  // Without focus, Tab never stops on the tabs.
  oFolder->setFocusPolicy(Qt::NoFocus);
  oFolder->setExpanding(false);
  Place(QString(), oFolder);

  // Searches only records of the current prefix, which is passed as both bounds.
  DocKey("Nº Efecto", [this](kit::KButtonEdit*) {
    forms::Search2(Table(), oNumero, oPeriodo, "NUMERO", "PERIODO", cPrefix, cPrefix,
                   {"NUMERO", "PERIODO", "VTO", "SUJETO", "IMPORTE", "ESTADO"},
                   {"Número", "Periodo", "Vencimiento", "Librado/r", "Importe", "Estado"},
                   std::vector<std::string>{"NUMERO"});
  });
  oPeriodo->SetZeroFill(true);

  // The option order must match kTiposEfecto: Leer and LeerOpciones map between option index and
  // stored letter through it.
  oTipo = new TRadioMenu({"Contado", "Recibo", "Giro", "Talón", "Pagaré", "Ingreso", "Letra", "Otro"}, 3, oBody);
  Place("Tipo", oTipo);

  Row("Fecha");
  oFecha = DateField(QString(), "FECHA");
  oVto = DateField("F.Vto", "VTO");
  EndRow();
  Row("Nº Docum");
  oNFactura = Edit(QString(), "NFACTURA", 6, "@K");
  oPFactura = Edit("/", "PFACTURA", 2, "@K");
  oFFactura = DateField("Fecha Doc.", "FFACTURA");
  EndRow();
  oNFactura->SetZeroFill(true);
  oPFactura->SetZeroFill(true);

  // The subject's two lines: which controls stand on them depends on the page.
  oSujeto = new kit::KButtonEdit(oBody, 6, "@K");
  oSujeto->SetZeroFill(true);
  // The width of six zeros plus 40 pixels; the client bank code below takes the same width.
  oSujeto->setFixedWidth(oSujeto->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 40);
  oSujeto->onButtonClick = [this] { SujetoBtnClick(); };
  Bind(oSujeto, "SUJETO");
  oNombreSujeto = Nombre(oBody);
  oBancoCli = new kit::KButtonEdit(oBody, 6, "@K");
  oBancoCli->SetZeroFill(true);
  oBancoCli->setFixedWidth(oSujeto->width());
  oBancoCli->onButtonClick = [this] { BancoCliBtnClick(); };
  Bind(oBancoCli, "BANCOCLI");
  oNombreBancoCli = Nombre(oBody);
  // Only the payment page places it, where it says whose code the subject is.
  oTipoSujeto = new TRadioMenu({"Proveedor", "Conductor"}, 2, oBody);
  sujeto_ = Linea(oBody, {oSujeto, oNombreSujeto});
  bancoCli_ = Linea(oBody, {oBancoCli, oNombreBancoCli});
  // Two empty rows, each with its caption: Colocar decides what stands on each.
  fila1_ = new QWidget(oBody);
  (new QHBoxLayout(fila1_))->setContentsMargins(0, 0, 0, 0);
  fila2_ = new QWidget(oBody);
  (new QHBoxLayout(fila2_))->setContentsMargins(0, 0, 0, 0);
  Place("Cliente", fila1_);
  Place("Banco cliente", fila2_);
  // The captions are found by their text, so this must run before Colocar renames them; a label
  // not found stays null and every later use checks it.
  for (QLabel* l : oBody->findChildren<QLabel*>()) {
    if (l->text() == "Cliente") oLblSujeto = l;
    if (l->text() == "Banco cliente") lblFila2_ = l;
  }
  // The captions change with the page: the column keeps the width of the longest.
  for (QLabel* l : {oLblSujeto, lblFila2_})
    if (l != nullptr) l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("Banco cliente")));

  oImporte = Number("Importe", "IMPORTE", "@E 9,999,999,999.99");
  oEstado = Edit("Estado", "ESTADO", 1, "@K!");
  Row("Banco");
  oBanco = Lookup(QString(), "BANCO", 6, [this](kit::KButtonEdit*) { BancoBtnClick(); }, "@K");
  oBanco->SetZeroFill(true);
  oNombreBanco = Nombre(oBody);
  Place(QString(), oNombreBanco);
  EndRow();
  oObserva = Memo("Observac.", "OBSERVA");

  oSujeto->onExit = [this](QWidget*) { return SujetoExit(); };
  oBancoCli->onExit = [this](QWidget*) { return BancoCliExit(); };
  oBanco->onExit = [this](QWidget*) { return BancoExit(); };
  oTipo->onChange = [this] { ControlChange(); };
  oTipoSujeto->onChange = [this] {
    ControlChange();
    MostrarNombres();
  };
  // Re-checks the subject under the new kind, but always lets the focus leave the options.
  oTipoSujeto->onExit = [this](QWidget*) {
    SujetoExit();
    return true;
  };
  oTipo->SetValue(0);
  oTipoSujeto->SetValue(0);

  connect(oFolder, &QTabBar::currentChanged, this, [this](int index) { FolderChange(index); });
  Colocar();

  forms::TDocForm::Initialize();

  // The listing only for those who may list; the attached documents come with their
  // own part of the program.
  oBtnListado->setEnabled(Acceder('L', false));
  AddSeparator();
  oBtnDocumentos = AddButton("Clip", "Documentos  (F12)", [] {});
  oBtnDocumentos->setEnabled(false);
  oBtnDocumentos->setToolTip("Documentos  (F12)\nLos documentos adjuntos estarán disponibles más adelante.");
  wireKeys();

  // Opening shows the first record, or a new document when there is none.
  if (oTable) {
    oTable->GoTop();
    if (oTable->Eof()) Nuevo();
    else Load();
  }
}

void TCartera::CloseFiles() {
  // The bank table opened in Initialize is ended here, before the base class closes the rest.
  if (oBancos) {
    oBancos->End();
    oBancos.reset();
  }
  forms::TDocForm::CloseFiles();
}

// ---- pages -----------------------------------------------------------------------------

void TCartera::SetPage(int index) {
  // Setting the index emits currentChanged, so FolderChange runs only when the page actually
  // differs.
  if (oFolder->currentIndex() != index) oFolder->setCurrentIndex(index);
}

void TCartera::FolderChange(int index) {
  // Set while the tab is put back below, because that change would re-enter here.
  if (paging_) return;
  // What the page left holds is settled with the page's own CP; a save that was
  // wanted and refused keeps the page, with what was typed.
  CheckSave();
  // Still editing a modified record after CheckSave means a wanted save failed: the tab goes back
  // to the page of the shown record and nothing else changes.
  if (lEditing && lModificado) {
    paging_ = true;
    oFolder->setCurrentIndex(Pagar() ? 1 : 0);
    paging_ = false;
    return;
  }
  // Releases the lock on the record left before the scope moves to the other prefix.
  Unlock();
  // Index 1 is the payment page, prefix "P"; any other index gives "C".
  cPrefix = index == 1 ? "P" : "C";
  Table().SetScope(cPrefix);
  Colocar();
  Table().GoTop();
  if (Table().Eof()) {
    Nuevo();
    return;
  }
  Load();
  Reset();
}

void TCartera::Colocar() {
  auto* l1 = static_cast<QHBoxLayout*>(fila1_->layout());
  auto* l2 = static_cast<QHBoxLayout*>(fila2_->layout());
  // Takes all three out of both rows first, so each ends up in one row at most.
  for (QWidget* w : {sujeto_, bancoCli_, static_cast<QWidget*>(oTipoSujeto)}) {
    l1->removeWidget(w);
    l2->removeWidget(w);
  }
  if (Pagar()) {
    l1->addWidget(oTipoSujeto);
    l2->addWidget(sujeto_);
    // The widget this page does not use keeps a parent among the rows but stays out of its layout,
    // hidden.
    bancoCli_->setParent(fila2_);
    bancoCli_->setVisible(false);
    if (lblFila2_ != nullptr) lblFila2_->setText("Librado/r");
    if (oLblSujeto != nullptr) oLblSujeto->setText(QString());
  } else {
    l1->addWidget(sujeto_);
    l2->addWidget(bancoCli_);
    oTipoSujeto->setParent(fila1_);
    oTipoSujeto->setVisible(false);
    if (lblFila2_ != nullptr) lblFila2_->setText("Banco cliente");
    if (oLblSujeto != nullptr) oLblSujeto->setText("Cliente");
  }
  // Shows again only what sits in a layout; the hidden one has a parent but indexOf returns -1.
  for (QWidget* w : {sujeto_, bancoCli_, static_cast<QWidget*>(oTipoSujeto)})
    if (w->parentWidget() != nullptr && w->parentWidget()->layout()->indexOf(w) >= 0) w->setVisible(true);

  // Tab goes through the controls in the order they are seen.
  std::vector<QWidget*> orden = {oNumero, oPeriodo};
  for (int i = 0; i < oTipo->Count(); ++i) orden.push_back(oTipo->Option(i));
  for (QWidget* w : {static_cast<QWidget*>(oFecha), static_cast<QWidget*>(oVto), static_cast<QWidget*>(oNFactura),
                     static_cast<QWidget*>(oPFactura), static_cast<QWidget*>(oFFactura)})
    orden.push_back(w);
  if (Pagar()) {
    for (int i = 0; i < oTipoSujeto->Count(); ++i) orden.push_back(oTipoSujeto->Option(i));
    orden.push_back(oSujeto);
  } else {
    orden.push_back(oSujeto);
    orden.push_back(oBancoCli);
  }
  for (QWidget* w : {static_cast<QWidget*>(oImporte), static_cast<QWidget*>(oEstado), static_cast<QWidget*>(oBanco),
                     static_cast<QWidget*>(oObserva)})
    orden.push_back(w);
  // Chains every pair in the list, so Tab follows the order built above, each radio option in
  // turn.
  for (size_t i = 1; i < orden.size(); ++i) QWidget::setTabOrder(orden[i - 1], orden[i]);
}

// ---- the record ------------------------------------------------------------------------

std::string TCartera::TipoSujeto() const {
  // "CL" on the collection page; on the payment page option 1 gives "CO" and any other "PR".
  if (!Pagar()) return "CL";
  return oTipoSujeto->Value() == 1 ? "CO" : "PR";
}

Efecto TCartera::Leer() const {
  Efecto ef;
  ef.cCP = cPrefix;
  ef.cNumero = KeyValue();
  // The new-document marker is kept as typed; any other number is zero-filled to six.
  if (!forms::IsNewMarker(ef.cNumero)) ef.cNumero = kit::KEdit::zeroFill(ef.cNumero, 6);
  ef.cPeriodo = Codigo(oPeriodo, 2);
  const int tipo = oTipo->Value();
  // An index outside the eight options falls back to the first letter.
  ef.cTipo = std::string(1, operations::kTiposEfecto[tipo >= 0 && tipo < 8 ? tipo : 0]);
  ef.dFecha = oFecha->GetDate();
  ef.dVto = oVto->GetDate();
  ef.cNFactura = Codigo(oNFactura, 6);
  ef.cPFactura = Codigo(oPFactura, 2);
  ef.dFFactura = oFFactura->GetDate();
  ef.cTipoSujeto = TipoSujeto();
  ef.cSujeto = Codigo(oSujeto, 6);
  // The payment page has no client bank: stored empty.
  ef.cBancoCli = Pagar() ? std::string() : Codigo(oBancoCli, 6);
  ef.cBanco = Codigo(oBanco, 6);
  ef.nImporte = oImporte->Number();
  ef.cEstado = oEstado->Value();
  ef.cObserva = oObserva->Value();
  return ef;
}

void TCartera::LeerOpciones() {
  engine::TDbf& t = Table();
  int tipo = 0, sujeto = 0;
  // With the table closed or at its end, both options go to 0.
  if (t.lOpened && !t.Eof()) {
    const std::string letra = t.GetText("TIPO");
    // An empty or blank TIPO, or a letter not in kTiposEfecto, leaves option 0; a TIPOSUJETO other
    // than "CO" selects the first subject option.
    const char* p = letra.empty() || letra[0] == ' ' ? nullptr : std::strchr(operations::kTiposEfecto, letra[0]);
    if (p != nullptr) tipo = static_cast<int>(p - operations::kTiposEfecto);
    if (t.GetText("TIPOSUJETO") == "CO") sujeto = 1;
  }
  oTipo->SetValue(tipo);
  oTipoSujeto->SetValue(sujeto);
}

void TCartera::Init() {
  forms::TDocForm::Init();
  oTipo->SetValue(0);
  oTipoSujeto->SetValue(0);
  // A new document is dated today.
  oFecha->SetDate(Date::today());
  MostrarNombres();
}

void TCartera::Load() {
  forms::TDocForm::Load();
  LeerOpciones();
  MostrarNombres();
}

bool TCartera::Buscar(QWidget* next) {
  const bool editar = forms::TDocForm::Buscar(next);
  // The lock read the record afresh: the options too.
  if (editar && lLocked) {
    LeerOpciones();
    MostrarNombres();
  }
  return editar;
}

void TCartera::IrA(const std::string& numero, const std::string& periodo) {
  CheckSave();
  Unlock();
  oNumero->SetValue(numero);
  oPeriodo->SetValue(periodo);
  cOldValue.clear();  // a search, never the start of an edit
  Buscar(nullptr);
  Reset();  // the focus on the number, as after any search
}

bool TCartera::Save() {
  Efecto ef = Leer();
  // Decided before saving, since afterwards the seek would find the record: new when the number is
  // the marker or prefix, period and number are not in the table.
  const bool nuevo = forms::IsNewMarker(ef.cNumero) || !Table().Seek(cPrefix + ef.cPeriodo + ef.cNumero);
  const std::string m = operations::GuardarEfecto(*oEmpresa, Table(), ef);
  if (!m.empty()) {
    ui().alert(m);
    return false;
  }
  // Shows number and period as ef holds them after the save, and makes that the key of the edit.
  oNumero->SetValue(ef.cNumero);
  oPeriodo->SetValue(ef.cPeriodo);
  SetOldValue();
  lNewDoc = nuevo;
  return true;
}

void TCartera::Aceptar() {
  // A focused control that does not validate keeps the window as it is.
  if (!ValidateFocused()) return;
  // A refused save leaves what was typed on the screen, still being edited.
  if (lModificado && CurrentKey() == cOldValue && !Save()) return;
  Load();
  Reset();
}

void TCartera::Borrar(bool lSilent) {
  engine::TDbf& t = Table();
  if (!t.lOpened || t.Eof() || !InGroup()) return;
  // The table's PERIODO plus NUMERO must begin with cOldValue, so only the record the edit began
  // on is deleted.
  if ((t.GetText("PERIODO") + t.GetText("NUMERO")).compare(0, cOldValue.size(), cOldValue) != 0) return;
  if (!Acceder('B', true)) return;
  if (std::string m = operations::MotivoNoBorrar(t); !m.empty()) {
    ui().alert(m);
    return;
  }
  // Unless silent, both questions must be answered yes.
  if (!lSilent && !(ui().noYes("¿ Desea eliminar este documento ?") && ui().noYes("¿ Está seguro ?"))) return;
  // The lock is released and the form reset before deleting; a failed delete shows the record
  // again.
  Unlock();
  Reset(false);
  const std::string m = operations::BorrarEfecto(t, cPrefix, t.GetText("PERIODO"), t.GetText("NUMERO"));
  if (!m.empty()) {
    ui().alert(m);
    Load();
    Reset();
    return;
  }
  // After a delete the form moves on to the next record.
  Siguiente();
}

// ---- subject and banks -----------------------------------------------------------------

void TCartera::MostrarNombres() {
  const std::string sujeto = Codigo(oSujeto, 6);
  std::string nombre = operations::NombreSujeto(*oEmpresa, TipoSujeto(), sujeto);
  // A blank name counts as missing only when a code was typed and no such subject exists.
  if (nombre.empty() && !sujeto.empty() && !operations::ExisteSujeto(*oEmpresa, TipoSujeto(), sujeto))
    nombre = "\xA1 No existe !";  // Windows-1252, as the names
  oNombreSujeto->setText(Texto(nombre));
  // An empty code or no bank table gives no name; client banks are looked up as "C" under the
  // client's code, the company's own banks as "B" under none.
  auto banco = [this](const char* tipo, const std::string& cliente, const kit::KEdit* e) {
    const std::string codigo = Codigo(e, 6);
    if (codigo.empty() || !oBancos) return std::string();
    if (!operations::ExisteBanco(*oBancos, tipo, cliente, codigo)) return std::string("\xA1 No existe !");
    return operations::GETBANCO(*oBancos, tipo, cliente, codigo);
  };
  oNombreBancoCli->setText(Texto(banco("C", sujeto, oBancoCli)));
  oNombreBanco->setText(Texto(banco("B", "", oBanco)));
}

bool TCartera::SujetoExit() {
  MostrarNombres();
  const std::string codigo = Codigo(oSujeto, 6);
  // An empty subject puts the matching prompt where the name goes and refuses the exit.
  if (codigo.empty()) {
    oNombreSujeto->setText(!Pagar() ? "Indique el cliente" : TipoSujeto() == "CO" ? "Indique el conductor"
                                                                                   : "Indique el proveedor");
    return false;
  }
  return operations::ExisteSujeto(*oEmpresa, TipoSujeto(), codigo);
}

bool TCartera::BancoCliExit() {
  MostrarNombres();
  const std::string codigo = Codigo(oBancoCli, 6);
  // An empty client bank is accepted; otherwise it must exist among the client's banks.
  return codigo.empty() || (oBancos && operations::ExisteBanco(*oBancos, "C", Codigo(oSujeto, 6), codigo));
}

bool TCartera::BancoExit() {
  MostrarNombres();
  const std::string codigo = Codigo(oBanco, 6);
  return codigo.empty() || (oBancos && operations::ExisteBanco(*oBancos, "B", "", codigo));
}

void TCartera::SujetoBtnClick() {
  if (!Pagar()) {
    auto t = oEmpresa->GetClientes();
    forms::BUSCACLIENTE(oSujeto, t.get());
  } else if (TipoSujeto() == "CO") {
    auto t = oEmpresa->GetConductor();
    forms::BUSCACONDUCTOR(oSujeto, t.get());
  } else {
    auto t = oEmpresa->GetProveed();
    forms::BUSCAPROVEEDOR(oSujeto, t.get());
  }
}

void TCartera::BancoCliBtnClick() {
  auto t = oEmpresa->GetBancos();
  // On the collection page the list shows the client's banks ("C" and the client code); otherwise
  // the company's.
  if (!Pagar()) forms::BUSCABANCO(oBancoCli, t.get(), "C" + kit::KEdit::zeroFill(oSujeto->Value(), 6));
  else forms::BUSCABANCO(oBancoCli, t.get(), "B");
}

void TCartera::BancoBtnClick() {
  auto t = oEmpresa->GetBancos();
  forms::BUSCABANCO(oBanco, t.get(), "B");
}

void TCartera::Listado() {
  if (Acceder('L', false)) listados::LSTCARTERA(oEmpresa, this);
}

bool TCartera::WMKeyDown(int key, Qt::KeyboardModifiers mods) {
  // The documents are not there yet: their key does nothing.
  if (key == Qt::Key_F12 && QApplication::focusWidget() == oNumero) return true;
  return forms::TDocForm::WMKeyDown(key, mods);
}

TCartera* CARTERA(data::TEmpresa* empresa) {
  if (empresa == nullptr) return nullptr;
  auto* w = new TCartera(empresa);
  // The window is returned only when Show succeeds; otherwise the result is null.
  return w->Show() ? w : nullptr;
}

}  // namespace korvex::portfolio
