/*
 * Dialogs for choosing and editing listing formats. TEligeFrn lists the files matching a mask with
 * their descriptions, and opens EDITFRN to modify or create one, reloading the list afterwards.
 * TSeleccionarCampo offers the fields of an open alias. TFrnEdit loads a TFrn into its controls
 * and shows one column at a time; on each control left it applies the column rules, first writing
 * the shown column back with GuardarColumna. Saving copies every control into the format and
 * writes it with TFrn::Save, and each dialog runs through its ExecHook instead of exec when one is
 * set.
 */
#include "reports/frn_dialogos.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/codepage.h"
#include "core/ui.h"
#include "engine/aliases.h"
#include "engine/file.h"
#include "engine/tdbf.h"
#include "engine/typeexpr.h"
#include "reports/ficheros.h"
#include "reports/formato_dialogos.h"
#include "reports/frn_reglas.h"

namespace korvex::reports {

namespace {

// Texts are stored in Windows-1252; these convert to and from the UTF-8 QStrings the widgets hold.
QString qs(const std::string& cp1252Text) { return QString::fromStdString(cp1252::toUtf8(cp1252Text)); }
std::string cp(const QString& s) { return cp1252::fromUtf8(s.toStdString()); }

// Asked at the moment of the action, not taken from a key event.
bool ctrlShiftHeld() {
  const auto m = QGuiApplication::queryKeyboardModifiers();
  return (m & Qt::ControlModifier) && (m & Qt::ShiftModifier);
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  return s;
}

// A multi-line field as lines of at most 250 characters (longer ones split), the first
// `max` kept.
std::vector<std::string> lineasDe(const QPlainTextEdit* e, size_t max) {
  std::vector<std::string> out;
  for (const QString& l : e->toPlainText().split(QLatin1Char('\n'))) {
    std::string t = cp(l);
    // The do loop keeps an empty line as one empty entry; a 600-character line gives 250, 250 and
    // 100.
    do {
      out.push_back(t.substr(0, 250));
      t = t.size() > 250 ? t.substr(250) : std::string();
    } while (!t.empty());
  }
  while (!out.empty() && trimmed(out.back()).empty()) out.pop_back();
  // Trailing blank lines were dropped first; then only the first `max` remain, so text beyond them
  // is not kept.
  if (out.size() > max) out.resize(max);
  return out;
}

QString unirLineas(const std::array<std::string, 4>& a) {
  // Only exactly empty trailing entries are dropped, so the box shows no blank lines after the
  // last text.
  std::vector<std::string> l(a.begin(), a.end());
  while (!l.empty() && l.back().empty()) l.pop_back();
  QStringList out;
  for (const std::string& s : l) out << qs(s);
  return out.join(QLatin1Char('\n'));
}

QSpinBox* spin(int max) {
  auto* s = new QSpinBox;
  s->setRange(0, max);
  return s;
}

// The mask up to its first wildcard: "LIS*.FRN" gives "LIS", and a mask without one is used whole.
std::string prefijoDe(const std::string& mascara) { return mascara.substr(0, mascara.find_first_of("*?")); }

}  // namespace

// ---- Chooser ---------------------------------------------------------------------------

std::function<int(TEligeFrn&)>& TEligeFrn::ExecHook() {
  static std::function<int(TEligeFrn&)> hook;
  return hook;
}

TEligeFrn::TEligeFrn(std::string mascara, bool lExcel, QWidget* parent)
    : QDialog(parent), mascara_(std::move(mascara)) {
  setWindowTitle(QStringLiteral("Listado"));
  auto* v = new QVBoxLayout(this);
  v->addWidget(new QLabel(QStringLiteral("Elija un formato de listado:")));
  oLista = new QListWidget;
  QFont mono(QStringLiteral("Courier New"), 9);
  mono.setStyleHint(QFont::Monospace);
  oLista->setFont(mono);
  oLista->setMinimumWidth(520);
  oLista->setContextMenuPolicy(Qt::CustomContextMenu);
  v->addWidget(oLista);
  oExcel = new QCheckBox(QStringLiteral("Enviar a Excel"));
  oExcel->setChecked(lExcel);
  v->addWidget(oExcel);
  auto* h = new QHBoxLayout;
  h->addStretch();
  oAceptar = new QPushButton(QStringLiteral("Aceptar"));
  oAceptar->setDefault(true);
  oCancelar = new QPushButton(QStringLiteral("Cancelar"));
  h->addWidget(oAceptar);
  h->addWidget(oCancelar);
  v->addLayout(h);
  connect(oAceptar, &QPushButton::clicked, this, &QDialog::accept);
  connect(oCancelar, &QPushButton::clicked, this, &QDialog::reject);
  connect(oLista, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
  connect(oLista, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu;
    const bool sel = Seleccionado().has_value();
    menu.addAction(QStringLiteral("&Modificar el listado"), [this] { Modificar(); })->setEnabled(sel);
    menu.addAction(QStringLiteral("&Crear un nuevo listado"), [this] { Crear(); });
    // Entries that need a selection are disabled without one; deleting reads Ctrl+Shift as the
    // menu action runs.
    menu.addAction(QStringLiteral("&Eliminar el listado"), [this] { Eliminar(ctrlShiftHeld()); })->setEnabled(sel);
    menu.exec(oLista->mapToGlobal(at));
  });
  // Filled here as well as on show, so the list and selection exist even when an ExecHook runs the
  // dialog without showing it.
  Cargar();
}

void TEligeFrn::showEvent(QShowEvent* e) {
  // Reloads each time the dialog appears, keeping the selected name.
  Cargar();
  QDialog::showEvent(e);
}

void TEligeFrn::Cargar() {
  // The selection is kept by file name; when that file is gone, the first row is selected instead.
  const auto keep = Seleccionado();
  oLista->clear();
  for (const std::string& name : FicherosQueCumplen(".", mascara_)) {
    std::string desc;
    if (auto bytes = LeerEntero(name); bytes) desc = DescripcionFrn(*bytes);
    std::string shown = name;
    // Names are padded to 12 so the descriptions line up in the monospace font.
    if (shown.size() < 12) shown.resize(12, ' ');
    auto* item = new QListWidgetItem(qs(shown + " - " + desc));
    // The file name is kept in the item apart from the shown text, and Seleccionado reads it back
    // from there.
    item->setData(Qt::UserRole, QString::fromStdString(name));
    oLista->addItem(item);
    if (keep && *keep == name) oLista->setCurrentItem(item);
  }
  if (!oLista->currentItem() && oLista->count() > 0) oLista->setCurrentRow(0);
}

std::optional<std::string> TEligeFrn::Seleccionado() const {
  const QListWidgetItem* item = oLista->currentItem();
  if (!item) return std::nullopt;
  return item->data(Qt::UserRole).toString().toStdString();
}

void TEligeFrn::Modificar() {
  if (auto name = Seleccionado()) EDITFRN(*name, mascara_);
  // The list is reloaded after the editor closes, whether or not it saved.
  Cargar();
}

void TEligeFrn::Crear() {
  EDITFRN({}, mascara_);
  Cargar();
}

void TEligeFrn::Eliminar(bool lCtrlShift) {
  auto name = Seleccionado();
  if (!name) return;
  // A name with "_" is protected, and deleting it needs Ctrl+Shift.
  if (name->find('_') != std::string::npos && !lCtrlShift) {
    ui().stop("No se puede eliminar este listado");
    return;
  }
  // Two confirmations must both be answered yes.
  if (!ui().noYes("¿Desea eliminar este listado?")) return;
  if (!ui().noYes("¿Está completamente seguro?")) return;
  if (Status s = engine::FileSystem::get().remove(*name); !s) ui().stop(s.message());
  Cargar();
}

void TEligeFrn::keyPressEvent(QKeyEvent* e) {
  // Ctrl+Enter modifies, Ctrl+Insert creates and Ctrl+Delete deletes, with Shift allowing a
  // protected one; other keys go to QDialog.
  if (e->modifiers() & Qt::ControlModifier) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return Modificar();
    if (e->key() == Qt::Key_Insert) return Crear();
    if (e->key() == Qt::Key_Delete) return Eliminar(e->modifiers() & Qt::ShiftModifier);
  }
  QDialog::keyPressEvent(e);
}

std::string ELIGEFRN(const std::string& mascara, std::optional<bool>* lExcel) {
  // Without lExcel, or with it unset, the box starts unchecked.
  TEligeFrn dlg(mascara, lExcel && lExcel->value_or(false));
  const int r = TEligeFrn::ExecHook() ? TEligeFrn::ExecHook()(dlg) : dlg.exec();
  if (r != QDialog::Accepted) return {};
  auto name = dlg.Seleccionado();
  if (!name) return {};
  // lExcel is written only on an accepted choice, so a cancel leaves the caller's value.
  if (lExcel) *lExcel = dlg.oExcel->isChecked();
  return *name;
}

// ---- Field picker ----------------------------------------------------------------------

std::function<int(TSeleccionarCampo&)>& TSeleccionarCampo::ExecHook() {
  static std::function<int(TSeleccionarCampo&)> hook;
  return hook;
}

TSeleccionarCampo::TSeleccionarCampo(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Seleccionar campo"));
  auto* v = new QVBoxLayout(this);
  oAlias = new QComboBox;
  for (const std::string& a : engine::BoundAliases()) oAlias->addItem(qs(a));
  // The current alias is preselected, matched ignoring case.
  const int cur = oAlias->findText(qs(engine::CurrentAlias()), Qt::MatchFixedString);
  if (cur >= 0) oAlias->setCurrentIndex(cur);
  v->addWidget(oAlias);
  oCampos = new QListWidget;
  QFont mono(QStringLiteral("Courier New"), 9);
  mono.setStyleHint(QFont::Monospace);
  oCampos->setFont(mono);
  v->addWidget(oCampos);
  auto* h = new QHBoxLayout;
  h->addStretch();
  auto* ok = new QPushButton(QStringLiteral("Aceptar"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancelar"));
  h->addWidget(ok);
  h->addWidget(cancel);
  v->addLayout(h);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(oCampos, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
  connect(oAlias, &QComboBox::currentIndexChanged, this, [this] { CargarCampos(); });
  CargarCampos();
}

void TSeleccionarCampo::CargarCampos() {
  oCampos->clear();
  const engine::TDbf* t = engine::FindAlias(Alias());
  if (!t) return;
  for (const engine::FieldDesc& f : t->fieldDescs()) {
    // One line per field: the name padded to 13, the type letter, the width right-aligned in 4,
    // then a space and the decimals or a blank. "NOMBRE", C, 30, 0 reads "NOMBRE       C  30  ".
    std::string line = f.name;
    line.resize(13, ' ');
    line += f.type;
    std::string len = std::to_string(f.width);
    line += std::string(len.size() < 4 ? 4 - len.size() : 0, ' ') + len + " ";
    line += f.decimals ? std::to_string(f.decimals) : " ";
    oCampos->addItem(qs(line));
  }
  if (oCampos->count() > 0) oCampos->setCurrentRow(0);
}

std::string TSeleccionarCampo::Alias() const { return cp(oAlias->currentText()); }

std::optional<engine::FieldDesc> TSeleccionarCampo::Campo() const {
  const engine::TDbf* t = engine::FindAlias(Alias());
  const int row = oCampos->currentRow();
  // The list row is the field's index, since CargarCampos adds the fields in fieldDescs order; an
  // alias that is no longer open gives nothing.
  if (!t || row < 0 || row >= static_cast<int>(t->fieldDescs().size())) return std::nullopt;
  return t->fieldDescs()[static_cast<size_t>(row)];
}

// ---- Editor ----------------------------------------------------------------------------

std::function<int(TFrnEdit&)>& TFrnEdit::ExecHook() {
  static std::function<int(TFrnEdit&)> hook;
  return hook;
}

void EDITFRN(const std::string& cFile, const std::string& mascara) {
  // Holding Ctrl+Shift as the editor opens turns on advanced mode.
  TFrnEdit dlg(cFile, mascara, ctrlShiftHeld());
  if (TFrnEdit::ExecHook())
    TFrnEdit::ExecHook()(dlg);
  else
    dlg.exec();
}

TFrnEdit::TFrnEdit(const std::string& cFile, const std::string& mascara, bool avanzado, QWidget* parent)
    : QDialog(parent), prefijo_(prefijoDe(mascara)), avanzado_(avanzado) {
  setWindowTitle(QStringLiteral("Formato de listado"));
  // A name that does not exist opens a new format, as an empty name does.
  const bool existe = !cFile.empty() && engine::FileSystem::get().exists(cFile);
  if (existe) {
    fichero_ = cFile;
    frn_.Load(cFile);
  }
  // The editor always has at least one column to show, and Eliminar keeps it so.
  if (frn_.aColumns.empty()) frn_.aColumns.push_back(TFrnColumn{});

  auto* main = new QVBoxLayout(this);
  auto* top = new QGridLayout;
  top->addWidget(new QLabel(QStringLiteral("Fichero")), 0, 0);
  auto* nameRow = new QHBoxLayout;
  oPrefijo = new QLabel(qs(prefijo_));
  oNombre = new QLineEdit;
  // The suffix after the prefix may be at most LargoSufijo characters; Guardar requires exactly
  // that many.
  oNombre->setMaxLength(LargoSufijo(prefijo_));
  oNombre->setMaximumWidth(60);
  nameRow->addWidget(oPrefijo);
  nameRow->addWidget(oNombre);
  nameRow->addWidget(new QLabel(QStringLiteral(".FRN")));
  nameRow->addStretch();
  top->addLayout(nameRow, 0, 1);
  top->addWidget(new QLabel(QStringLiteral("Descripción")), 1, 0);
  oDescri = new QLineEdit;
  oDescri->setMaxLength(64);
  top->addWidget(oDescri, 1, 1);
  main->addLayout(top);

  auto* props = new QGroupBox(QStringLiteral("Propiedades"));
  auto* pl = new QGridLayout(props);
  oCabecera = new QPlainTextEdit;
  oCabecera->setMaximumHeight(80);
  pl->addWidget(new QLabel(QStringLiteral("Cabecera")), 0, 0);
  pl->addWidget(oCabecera, 0, 1, 1, 3);
  oAncho = spin(255);
  oLineas = spin(255);
  oMargenIzq = spin(255);
  oMargenDer = spin(255);
  pl->addWidget(new QLabel(QStringLiteral("Ancho del listado")), 1, 0);
  pl->addWidget(oAncho, 1, 1);
  pl->addWidget(new QLabel(QStringLiteral("Líneas por página")), 1, 2);
  pl->addWidget(oLineas, 1, 3);
  pl->addWidget(new QLabel(QStringLiteral("Margen Izquierdo")), 2, 0);
  pl->addWidget(oMargenIzq, 2, 1);
  pl->addWidget(new QLabel(QStringLiteral("Margen Derecho")), 2, 2);
  pl->addWidget(oMargenDer, 2, 3);
  main->addWidget(props);

  oPaginas = new QTabWidget;
  auto* grupos = new QWidget;
  auto* gv = new QVBoxLayout(grupos);
  auto* g1 = new QGroupBox(QStringLiteral("Grupos"));
  auto* g1l = new QFormLayout(g1);
  oGrupoExpr = new QPlainTextEdit;
  oGrupoExpr->setMaximumHeight(70);
  oGrupoCab = new QLineEdit;
  oGrupoCab->setMaxLength(255);
  oGrupoSalto = new QCheckBox(QStringLiteral("Saltar página en cada grupo"));
  g1l->addRow(QStringLiteral("Expresión"), oGrupoExpr);
  g1l->addRow(QStringLiteral("Cabecera"), oGrupoCab);
  g1l->addRow(oGrupoSalto);
  auto* g2 = new QGroupBox(QStringLiteral("Subgrupos"));
  auto* g2l = new QFormLayout(g2);
  oSubExpr = new QPlainTextEdit;
  oSubExpr->setMaximumHeight(70);
  oSubCab = new QLineEdit;
  oSubCab->setMaxLength(255);
  g2l->addRow(QStringLiteral("Expresión"), oSubExpr);
  g2l->addRow(QStringLiteral("Cabecera"), oSubCab);
  gv->addWidget(g1);
  gv->addWidget(g2);
  oPaginas->addTab(grupos, QStringLiteral("Grupos"));

  auto* columnas = new QWidget;
  auto* cv = new QVBoxLayout(columnas);
  oColumna = new QGroupBox;
  auto* cl = new QFormLayout(oColumna);
  oContenido = new QLineEdit;
  oContenido->setMaxLength(255);
  oAnchura = spin(255);
  oDecimales = spin(255);
  oTotalizar = new QCheckBox(QStringLiteral("Totalizar"));
  oSuma = new QLineEdit;
  oSuma->setMaxLength(255);
  oTotal = new QLineEdit;
  oTotal->setMaxLength(255);
  oPicture = new QLineEdit;
  oPicture->setMaxLength(255);
  oEncabezado = new QPlainTextEdit;
  oEncabezado->setMaximumHeight(80);
  auto* contenido = new QHBoxLayout;
  contenido->addWidget(oContenido);
  oBuscarCampo = new QPushButton(QStringLiteral("..."));
  oBuscarCampo->setToolTip(QStringLiteral("Seleccionar campo"));
  contenido->addWidget(oBuscarCampo);
  cl->addRow(QStringLiteral("Contenido"), contenido);
  cl->addRow(QStringLiteral("Anchura"), oAnchura);
  cl->addRow(QStringLiteral("Decimales"), oDecimales);
  cl->addRow(oTotalizar);
  cl->addRow(QStringLiteral("Suma"), oSuma);
  cl->addRow(QStringLiteral("Total"), oTotal);
  cl->addRow(QStringLiteral("Formato"), oPicture);
  cl->addRow(QStringLiteral("Encabezado"), oEncabezado);
  cv->addWidget(oColumna);
  auto* nav = new QHBoxLayout;
  oAnterior = new QPushButton(QStringLiteral("<"));
  oSiguiente = new QPushButton(QStringLiteral(">"));
  oAnadir = new QPushButton(QStringLiteral("&Añadir"));
  oInsertar = new QPushButton(QStringLiteral("&Insertar"));
  oEliminar = new QPushButton(QStringLiteral("&Eliminar"));
  for (auto* b : {oAnterior, oSiguiente, oAnadir, oInsertar, oEliminar}) nav->addWidget(b);
  cv->addLayout(nav);
  oPaginas->addTab(columnas, QStringLiteral("Columnas"));
  main->addWidget(oPaginas);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  oGuardar = new QPushButton(QStringLiteral("&Guardar"));
  oGuardarComo = new QPushButton(QStringLiteral("Guardar &como..."));
  oCancelar = new QPushButton(QStringLiteral("Cancelar"));
  bottom->addWidget(oGuardar);
  bottom->addWidget(oGuardarComo);
  bottom->addWidget(oCancelar);
  main->addLayout(bottom);

  // Fill the controls.
  cargando_ = true;
  oDescri->setText(qs(frn_.cTitle));
  oCabecera->setPlainText(unirLineas(frn_.aHeader));
  oAncho->setValue(frn_.nWidth);
  oLineas->setValue(frn_.nLines);
  oMargenIzq->setValue(frn_.nLMargin);
  oMargenDer->setValue(frn_.nRMargin);
  oGrupoExpr->setPlainText(unirLineas(frn_.oGroup.aText));
  oGrupoCab->setText(qs(frn_.oGroup.cHeader));
  oGrupoSalto->setChecked(frn_.oGroup.lEject);
  oSubExpr->setPlainText(unirLineas(frn_.oSubGroup.aText));
  oSubCab->setText(qs(frn_.oSubGroup.cHeader));
  cargando_ = false;
  if (existe) {
    std::string stem = cFile.substr(0, cFile.rfind('.'));
    // An existing file shows its name without prefix and extension and cannot be renamed here:
    // "LISAB.FRN" with prefix "LIS" shows "AB".
    oNombre->setText(qs(stem.size() > prefijo_.size() ? stem.substr(prefijo_.size()) : stem));
    oNombre->setEnabled(false);
    // Outside advanced mode, a name with "_" can only be saved under another name.
    if (!avanzado_ && cFile.find('_') != std::string::npos) oGuardar->setEnabled(false);
  } else {
    oNombre->setText(qs(PrimerSufijoLibre(".", prefijo_, avanzado_)));
  }
  MostrarColumna();
  // Reset after the first MostrarColumna, so opening never counts as a change.
  lModificado = false;

  auto mark = [this] {
    // Programmatic fills run with cargando_ set. textChanged and valueChanged fire for those too,
    // and this check keeps them from marking the format.
    if (!cargando_) lModificado = true;
  };
  for (QLineEdit* e : {oDescri, oGrupoCab, oSubCab, oContenido, oSuma, oTotal, oPicture})
    connect(e, &QLineEdit::textEdited, this, mark);
  for (QPlainTextEdit* e : {oCabecera, oGrupoExpr, oSubExpr, oEncabezado})
    connect(e, &QPlainTextEdit::textChanged, this, mark);
  for (QSpinBox* s : {oAncho, oLineas, oMargenIzq, oMargenDer, oAnchura, oDecimales})
    connect(s, &QSpinBox::valueChanged, this, mark);
  connect(oTotalizar, &QCheckBox::toggled, this, [this](bool on) {
    oSuma->setEnabled(on);
    oTotal->setEnabled(on);
    if (!cargando_) lModificado = true;
  });
  // The rules run when a control is left (editingFinished), not on each keystroke.
  connect(oDescri, &QLineEdit::editingFinished, this, [this] { DescripcionDejada(); });
  connect(oContenido, &QLineEdit::editingFinished, this, [this] { ContenidoDejado(); });
  connect(oAnchura, &QSpinBox::editingFinished, this, [this] { AnchuraDejada(); });
  connect(oDecimales, &QSpinBox::editingFinished, this, [this] { AnchuraDejada(); });
  connect(oPicture, &QLineEdit::editingFinished, this, [this] { FormatoDejado(); });
  connect(oBuscarCampo, &QPushButton::clicked, this, [this] { ElegirCampo(); });
  // IrAColumna ignores out-of-range targets, so these do nothing at either end.
  connect(oAnterior, &QPushButton::clicked, this, [this] { IrAColumna(actual_ - 1); });
  connect(oSiguiente, &QPushButton::clicked, this, [this] { IrAColumna(actual_ + 1); });
  connect(oAnadir, &QPushButton::clicked, this, [this] { Anadir(false); });
  connect(oInsertar, &QPushButton::clicked, this, [this] { Anadir(true); });
  connect(oEliminar, &QPushButton::clicked, this, [this] { Eliminar(); });
  connect(oGuardar, &QPushButton::clicked, this, [this] { Guardar(); });
  connect(oGuardarComo, &QPushButton::clicked, this, [this] { GuardarComo(); });
  connect(oCancelar, &QPushButton::clicked, this, &TFrnEdit::reject);
}

char TFrnEdit::Tipo() {
  const std::string text = cp(oContenido->text());
  // A blank expression counts as text, and so does one whose type cannot be told ("U").
  if (trimmed(text).empty()) return 'C';
  const char t = engine::TYPEEXPR(text, false);
  return t == 'U' ? 'C' : t;
}

void TFrnEdit::MostrarColumna() {
  // cargando_ is held while every control is refilled, so the refill does not mark the format.
  cargando_ = true;
  const TFrnColumn& c = frn_.aColumns[static_cast<size_t>(actual_)];
  oColumna->setTitle(QStringLiteral("Columna %1 de %2").arg(actual_ + 1).arg(frn_.aColumns.size()));
  oContenido->setText(qs(c.cText));
  contenidoAnterior_ = c.cText;
  oAnchura->setValue(c.nWidth);
  oDecimales->setValue(c.nDecimals);
  oTotalizar->setChecked(c.lTotal);
  oSuma->setText(qs(c.cSuma));
  oTotal->setText(qs(c.cTotal));
  oSuma->setEnabled(c.lTotal);
  oTotal->setEnabled(c.lTotal);
  oPicture->setText(qs(c.cPicture));
  oEncabezado->setPlainText(unirLineas(c.aHeader));
  // Totalizar is offered only for numeric content.
  oTotalizar->setEnabled(Tipo() == 'N');
  oAnterior->setEnabled(actual_ > 0);
  oSiguiente->setEnabled(actual_ + 1 < static_cast<int>(frn_.aColumns.size()));
  cargando_ = false;
}

void TFrnEdit::GuardarColumna() {
  TFrnColumn& c = frn_.aColumns[static_cast<size_t>(actual_)];
  c.cText = cp(oContenido->text());
  c.nWidth = oAnchura->value();
  c.nDecimals = oDecimales->value();
  // A total is kept only while Totalizar is enabled, so a column whose content stopped being
  // numeric loses its flag.
  c.lTotal = oTotalizar->isChecked() && oTotalizar->isEnabled();
  c.cSuma = cp(oSuma->text());
  c.cTotal = cp(oTotal->text());
  c.cPicture = cp(oPicture->text());
  // The heading keeps at most four lines, and missing ones are stored empty.
  const auto lines = lineasDe(oEncabezado, 4);
  for (size_t k = 0; k < 4; ++k) c.aHeader[k] = k < lines.size() ? lines[k] : std::string();
}

void TFrnEdit::IrAColumna(int i) {
  if (i < 0 || i >= static_cast<int>(frn_.aColumns.size())) return;
  // The shown column is stored before the index moves; otherwise its edits would be lost.
  GuardarColumna();
  actual_ = i;
  MostrarColumna();
}

void TFrnEdit::Anadir(bool insertar) {
  GuardarColumna();
  // The limit of 255 matches the file's one-byte column count.
  if (frn_.aColumns.size() >= 255) return ui().alert("Un listado no puede tener más de 255 columnas");
  if (insertar) {
    // Inserting puts the new column at the current index, which then shows it; adding appends it
    // and moves to the end.
    frn_.aColumns.insert(frn_.aColumns.begin() + actual_, TFrnColumn{});
  } else {
    frn_.aColumns.push_back(TFrnColumn{});
    actual_ = static_cast<int>(frn_.aColumns.size()) - 1;
  }
  lModificado = true;
  MostrarColumna();
}

void TFrnEdit::Eliminar() {
  if (frn_.aColumns.size() <= 1) return;  // never fewer than one column
  frn_.aColumns.erase(frn_.aColumns.begin() + actual_);
  // Deleting the last column moves to the new last one; otherwise the next column slides into the
  // same index.
  actual_ = std::min(actual_, static_cast<int>(frn_.aColumns.size()) - 1);
  lModificado = true;
  MostrarColumna();
}

void TFrnEdit::DescripcionDejada() {
  const std::string d = trimmed(cp(oDescri->text()));
  // An empty description changes nothing, the header included.
  if (d.empty()) return;
  std::vector<std::string> cab = lineasDe(oCabecera, 4);
  const auto nueva = CabeceraDeDescripcion(cab, frn_.cTitle, d);
  // The header box is rewritten only when the lines differ, since setPlainText would fire
  // textChanged and mark the format.
  if (nueva != cab) {
    QStringList out;
    for (const std::string& s : nueva) out << qs(s);
    oCabecera->setPlainText(out.join(QLatin1Char('\n')));
  }
  // cTitle takes the description and is passed as the earlier one on the next call.
  frn_.cTitle = d;
}

bool TFrnEdit::ContenidoDejado() {
  const std::string text = cp(oContenido->text());
  // Unchanged content returns at once, so leaving the box without editing keeps the column's
  // settings.
  if (text == contenidoAnterior_) return true;
  // A non-blank expression of unknown type returns false before anything is stored, leaving the
  // column as it was.
  if (!trimmed(text).empty() && engine::TYPEEXPR(text, true) == 'U') return false;
  GuardarColumna();
  TFrnColumn& c = frn_.aColumns[static_cast<size_t>(actual_)];
  const char tipo = Tipo();
  size_t largo = 0;
  // For text, the value on the current record of the current table gives the width hint; with no
  // table or a failed compile, the hint is 0.
  if (tipo == 'C') {
    if (const engine::TDbf* t = engine::CurrentTable()) {
      if (auto e = engine::Expression::compile(text, *t, &engine::Aliases()); e)
        largo = e->eval(t->recordData()).asText().size();
    }
  }
  AnchuraPorTipo(c, tipo, largo);
  ContenidoCambiado(c, contenidoAnterior_, tipo);
  // Non-numeric content cannot be totalled.
  if (tipo != 'N') c.lTotal = false;
  MostrarColumna();
  return true;
}

void TFrnEdit::AnchuraDejada() {
  GuardarColumna();
  AnchuraCambiada(frn_.aColumns[static_cast<size_t>(actual_)], Tipo());
  MostrarColumna();
}

void TFrnEdit::FormatoDejado() {
  GuardarColumna();
  TFrnColumn& c = frn_.aColumns[static_cast<size_t>(actual_)];
  if (!c.cPicture.empty() && c.cPicture[0] == '=') {
    // An "=" picture is an expression: it must yield a text.
    if (engine::TYPEEXPR(c.cPicture.substr(1), true) != 'C') return;
    // Only a text-yielding picture expression refills the controls from the stored column;
    // otherwise they are left as typed.
    MostrarColumna();
    return;
  }
  // Any other picture goes through the column rules for the content's type.
  FormatoCambiado(c, Tipo());
  MostrarColumna();
}

void TFrnEdit::EncabezadoDejado() {
  GuardarColumna();
  EncabezadoCambiado(frn_.aColumns[static_cast<size_t>(actual_)]);
  MostrarColumna();
}

void TFrnEdit::ElegirCampo() {
  TSeleccionarCampo dlg(this);
  const int r = TSeleccionarCampo::ExecHook() ? TSeleccionarCampo::ExecHook()(dlg) : dlg.exec();
  if (r != QDialog::Accepted) return;
  if (auto f = dlg.Campo()) InsertarCampo(dlg.Alias(), *f);
}

void TFrnEdit::InsertarCampo(const std::string& alias, const engine::FieldDesc& field) {
  std::string name = field.name;
  // A field of another alias is written as "ALIAS->FIELD"; the current alias is compared ignoring
  // case.
  if (!alias.empty() && cp1252::upper(alias) != cp1252::upper(engine::CurrentAlias())) name = alias + "->" + name;
  // insert places the name at the cursor, replacing any selection.
  oContenido->insert(qs(name));
  lModificado = true;
  // When the box held other text, the result is an expression of its own and goes through
  // ContenidoDejado like a typed one.
  if (cp(oContenido->text()) != name) {
    ContenidoDejado();
    return;
  }
  GuardarColumna();
  TFrnColumn& c = frn_.aColumns[static_cast<size_t>(actual_)];
  // Only when the box now holds just the field name do the width and decimals come from the field;
  // a memo gets 50 columns.
  c.nWidth = field.type == 'M' ? 50 : std::min<int>(field.width, 255);
  c.nDecimals = field.decimals;
  char tipo = field.type;
  if (tipo == 'F' || tipo == 'I' || tipo == 'Y') tipo = 'N';
  ContenidoCambiado(c, contenidoAnterior_, tipo);
  // Set again after ContenidoCambiado, so AnchuraCambiada starts from the field's width and
  // decimals whatever that call left.
  c.nWidth = field.type == 'M' ? 50 : std::min<int>(field.width, 255);
  c.nDecimals = field.decimals;
  AnchuraCambiada(c, tipo);
  if (tipo != 'N') c.lTotal = false;
  MostrarColumna();
}

void TFrnEdit::CopiarControles() {
  GuardarColumna();
  frn_.cTitle = trimmed(cp(oDescri->text()));
  const auto cab = lineasDe(oCabecera, 4);
  for (size_t k = 0; k < 4; ++k) frn_.aHeader[k] = k < cab.size() ? cab[k] : std::string();
  frn_.nWidth = oAncho->value();
  frn_.nLines = oLineas->value();
  frn_.nLMargin = oMargenIzq->value();
  frn_.nRMargin = oMargenDer->value();
  const auto g = lineasDe(oGrupoExpr, 4);
  const auto sg = lineasDe(oSubExpr, 4);
  // Both groups start fresh, so cleared expressions do not linger; lSummary, which has no control
  // here, goes back to false.
  frn_.oGroup = TFrnGroup{};
  frn_.oSubGroup = TFrnGroup{};
  // A subgroup is kept only under a group with text.
  if (!g.empty()) {
    for (size_t k = 0; k < g.size(); ++k) frn_.oGroup.aText[k] = g[k];
    frn_.oGroup.cHeader = trimmed(cp(oGrupoCab->text()));
    frn_.oGroup.lEject = oGrupoSalto->isChecked();
    if (!sg.empty()) {
      for (size_t k = 0; k < sg.size(); ++k) frn_.oSubGroup.aText[k] = sg[k];
      frn_.oSubGroup.cHeader = trimmed(cp(oSubCab->text()));
    }
  }
}

bool TFrnEdit::Escribir(const std::string& file) {
  if (trimmed(cp(oDescri->text())).empty()) {
    ui().alert("La descripción del listado no puede quedar vacía");
    return false;
  }
  // The printable width must stay positive: 80 with margins 4 and 4 leaves 72, while 8 with 4 and
  // 4 is refused.
  if (oAncho->value() - oMargenIzq->value() - oMargenDer->value() <= 0) {
    ui().alert("El ancho del listado ha de ser mayor que la suma de los márgenes");
    return false;
  }
  // Controls are copied only after both checks pass.
  CopiarControles();
  if (Status s = frn_.Save(file); !s) {
    ui().stop("No se puede guardar el listado:\r\n\r\n" + file + "\r\n\r\nError: " + s.message());
    return false;
  }
  // Later saves go to this file.
  fichero_ = file;
  lModificado = false;
  return true;
}

bool TFrnEdit::Guardar() {
  // Repeats the button's state for callers other than the button.
  if (!oGuardar->isEnabled()) return false;
  std::string file = fichero_;
  if (file.empty()) {
    const std::string suffix = cp(oNombre->text().trimmed());
    // A new format needs a suffix of exactly LargoSufijo characters; a shorter one returns false
    // with no message.
    if (static_cast<int>(suffix.size()) != LargoSufijo(prefijo_)) return false;  // no name yet
    file = prefijo_ + suffix + ".FRN";
  }
  if (!Escribir(file)) return false;
  // The dialog closes only after a successful write.
  accept();
  return true;
}

bool TFrnEdit::GuardarComo() {
  TGuardarComo dlg("Guardar formato de listado", ".", prefijo_, LargoSufijo(prefijo_), ".FRN",
                   PrimerSufijoLibre(".", prefijo_, avanzado_), avanzado_, avanzado_, this);
  const int r = TGuardarComo::ExecHook() ? TGuardarComo::ExecHook()(dlg) : dlg.exec();
  // A cancel, or a name the save-as dialog left unsavable, ends here.
  if (r != QDialog::Accepted || !dlg.oGuardar->isEnabled()) return false;
  const std::string file = dlg.Fichero();
  // A name with a path separator is refused, keeping the file in the current folder.
  if (file.find_first_of("/\\") != std::string::npos || !Escribir(file)) return false;
  accept();
  return true;
}

void TFrnEdit::reject() {
  // Both Cancel and Escape arrive here; with changes, the user must confirm.
  if (lModificado && !ui().yesNo("¿Desea cancelar la edición del listado?")) return;
  QDialog::reject();
}

void TFrnEdit::keyPressEvent(QKeyEvent* e) {
  // On the Columns tab, PageUp and PageDown without Ctrl move between columns.
  if (oPaginas->currentIndex() == 1 && !(e->modifiers() & Qt::ControlModifier)) {
    if (e->key() == Qt::Key_PageUp) return IrAColumna(actual_ - 1);
    if (e->key() == Qt::Key_PageDown) return IrAColumna(actual_ + 1);
  }
  QDialog::keyPressEvent(e);
}

}  // namespace korvex::reports
