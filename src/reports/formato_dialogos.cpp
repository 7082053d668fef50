/*
 * Qt dialogs for print formats: a chooser that lists the files matching the format's mask, with
 * their descriptions, and can modify, create or delete them; a save-as dialog that asks only for
 * the middle of a file name; and an editor working on its own TFormato. The editor's tree items
 * each carry a (section, line, field) index triple, with -1 for levels they lack. Every control
 * writes straight into the format as it changes. Structural edits rebuild the tree through
 * Rellenar, and cargando_ keeps the handlers quiet while controls are refilled. Each dialog class
 * has an ExecHook that, when set, runs in place of exec and supplies the dialog's result.
 */
#include "reports/formato_dialogos.h"

#include <QComboBox>
#include <QDropEvent>
#include <QFont>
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
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/codepage.h"
#include "core/ui.h"
#include "engine/file.h"
#include "reports/ficheros.h"
#include "reports/formato_reglas.h"

namespace korvex::reports {

namespace {

// Format text is held as cp1252 bytes, while Qt works in UTF-16, so both directions go through
// UTF-8.
QString qs(const std::string& cp1252Text) { return QString::fromStdString(cp1252::toUtf8(cp1252Text)); }
std::string cp(const QString& s) { return cp1252::fromUtf8(s.toStdString()); }

// The keyboard is read when the function is called, not from an event, so menu actions and button
// clicks see the keys held at that moment.
bool ctrlShiftHeld() {
  const auto m = QGuiApplication::queryKeyboardModifiers();
  return (m & Qt::ControlModifier) && (m & Qt::ShiftModifier);
}
bool ctrlHeld() { return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier; }

// The range starts at 0, so negative values cannot be typed.
QSpinBox* spin(int max) {
  auto* s = new QSpinBox;
  s->setRange(0, max);  // a one-byte value never wraps: the edit stops at the limit
  return s;
}

// The tree whose drops the editor's drag rules decide: Qt moves nothing by itself.
class ArbolFormato : public QTreeWidget {
 public:
  std::function<void(QTreeWidgetItem* dragged, QTreeWidgetItem* target)> onDrop;

 protected:
  // The drop is marked as ignored but accepted, so Qt's own move never runs. The dragged item is
  // the current one. Drops on empty space, or on the dragged item itself, reach no handler.
  void dropEvent(QDropEvent* e) override {
    QTreeWidgetItem* target = itemAt(e->position().toPoint());
    QTreeWidgetItem* dragged = currentItem();
    e->setDropAction(Qt::IgnoreAction);
    e->accept();
    if (onDrop && dragged && target && dragged != target) onDrop(dragged, target);
  }
};

// The paper sizes offered, as the printer drivers number them.
const std::pair<int, const char*> kPapeles[] = {
    {9, "A4"}, {8, "A3"}, {11, "A5"}, {1, "Carta"}, {5, "Legal"}, {13, "B5 (JIS)"}, {7, "Ejecutivo"},
};

}  // namespace

// ---- Chooser --------------------------------------------------------------------------

void InstalarDialogosFormato() { TFormato::ElegirPorDefecto() = ElegirFormato; }

// One hook per dialog class, shared by every instance. While it is empty, the callers use exec().
std::function<int(TEligeFormato&)>& TEligeFormato::ExecHook() {
  static std::function<int(TEligeFormato&)> hook;
  return hook;
}

// The list uses a fixed-pitch font because Cargar pads the names so that the descriptions line up.
// The context menu enables Modify and Delete only while an item is selected.
TEligeFormato::TEligeFormato(TFormato& formato, QWidget* parent) : QDialog(parent), fmt_(formato) {
  setWindowTitle(QStringLiteral("Impresión"));
  auto* v = new QVBoxLayout(this);
  v->addWidget(new QLabel(QStringLiteral("Elija un formato de impresión:")));
  oLista = new QListWidget;
  QFont mono(QStringLiteral("Courier New"), 9);
  mono.setStyleHint(QFont::Monospace);
  oLista->setFont(mono);
  oLista->setMinimumWidth(520);
  oLista->setContextMenuPolicy(Qt::CustomContextMenu);
  v->addWidget(oLista);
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
    menu.addAction(QStringLiteral("&Modificar el formato"), [this] { Modificar(); })->setEnabled(sel);
    menu.addAction(QStringLiteral("&Crear un nuevo formato"), [this] { Crear(); });
    // Ctrl+Shift is read when the action fires, so holding it while clicking lets Eliminar delete
    // protected names.
    menu.addAction(QStringLiteral("&Eliminar el formato"), [this] { Eliminar(ctrlShiftHeld()); })->setEnabled(sel);
    menu.exec(oLista->mapToGlobal(at));
  });
  Cargar();
}

// Rebuilds the list from the folder and keeps the previous selection when that name still exists.
// Otherwise it selects the first row, or nothing when no file matches.
void TEligeFormato::Cargar() {
  const std::optional<std::string> keep = Seleccionado();
  oLista->clear();
  for (const std::string& name : FicherosQueCumplen(fmt_.cCarpeta, fmt_.cMascara)) {
    std::string head;
    // Only the first 81 bytes of the file are handed to DescripcionFto. An unreadable file shows
    // the description of an empty head.
    if (auto bytes = LeerEntero(EnCarpeta(fmt_.cCarpeta, name)); bytes) head = bytes->substr(0, 81);
    std::string shown = name;
    // Names shorter than 12 characters are padded, so every " -> " falls in the same column.
    if (shown.size() < 12) shown.resize(12, ' ');
    auto* item = new QListWidgetItem(qs(shown + " -> " + DescripcionFto(head)));
    item->setData(Qt::UserRole, QString::fromStdString(name));
    oLista->addItem(item);
    if (keep && *keep == name) oLista->setCurrentItem(item);
  }
  if (!oLista->currentItem() && oLista->count() > 0) oLista->setCurrentRow(0);
}

// Answers the bare file name stored under UserRole, not the shown text with its description.
std::optional<std::string> TEligeFormato::Seleccionado() const {
  const QListWidgetItem* item = oLista->currentItem();
  if (!item) return std::nullopt;
  return item->data(Qt::UserRole).toString().toStdString();
}

// After the editor closes, the list is reloaded, because the editor may have saved new files or
// changed descriptions.
void TEligeFormato::Modificar() {
  auto name = Seleccionado();
  if (!name) return;
  EditarFormato(fmt_.cFormato, fmt_.cCarpeta, fmt_.cPrefijo, *name);
  Cargar();
}

void TEligeFormato::Crear() {
  EditarFormato(fmt_.cFormato, fmt_.cCarpeta, fmt_.cPrefijo, {});
  Cargar();
}

void TEligeFormato::Eliminar(bool lCtrlShift) {
  auto name = Seleccionado();
  if (!name) return;
  // A name containing '_' is protected: it is refused unless Ctrl+Shift is held.
  if (name->find('_') != std::string::npos && !lCtrlShift) {
    ui().stop("No se puede eliminar este formato");
    return;
  }
  // Two separate confirmations are needed; declining either one leaves the file in place.
  if (!ui().noYes("¿Desea eliminar este formato?")) return;
  if (!ui().noYes("¿Está completamente seguro?")) return;
  // A failed removal is shown to the user. The list is reloaded in both cases.
  if (Status s = engine::FileSystem::get().remove(EnCarpeta(fmt_.cCarpeta, *name)); !s) ui().stop(s.message());
  Cargar();
}

// Ctrl+Enter modifies, Ctrl+Insert creates, Ctrl+Delete deletes, and Ctrl+Shift+Delete also
// deletes protected names. Every other key, including plain Enter and Escape, goes to QDialog.
void TEligeFormato::keyPressEvent(QKeyEvent* e) {
  if (e->modifiers() & Qt::ControlModifier) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return Modificar();
    if (e->key() == Qt::Key_Insert) return Crear();
    if (e->key() == Qt::Key_Delete) return Eliminar(e->modifiers() & Qt::ShiftModifier);
  }
  QDialog::keyPressEvent(e);
}

// Answers nothing when the dialog is not accepted. Accepting an empty list also answers nothing,
// because Seleccionado finds no current item.
std::optional<std::string> ElegirFormato(TFormato& formato) {
  TEligeFormato dlg(formato);
  const int r = TEligeFormato::ExecHook() ? TEligeFormato::ExecHook()(dlg) : dlg.exec();
  if (r != QDialog::Accepted) return std::nullopt;
  return dlg.Seleccionado();
}

// ---- Save as ---------------------------------------------------------------------------

std::function<int(TGuardarComo&)>& TGuardarComo::ExecHook() {
  static std::function<int(TGuardarComo&)> hook;
  return hook;
}

// Only the middle of the name can be edited. The prefix and the extension are fixed labels, and
// Fichero joins the three parts.
TGuardarComo::TGuardarComo(std::string texto, std::string carpeta, std::string prefijo, int longitud, std::string ext,
                           std::string propuesta, bool avanzado, bool lSobrescribir, QWidget* parent)
    : QDialog(parent),
      carpeta_(std::move(carpeta)),
      prefijo_(std::move(prefijo)),
      ext_(std::move(ext)),
      longitud_(longitud),
      avanzado_(avanzado),
      sobrescribir_(lSobrescribir) {
  setWindowTitle(QStringLiteral("Guardar como..."));
  auto* v = new QVBoxLayout(this);
  v->addWidget(new QLabel(QString::fromStdString(texto)));
  auto* h = new QHBoxLayout;
  h->addWidget(new QLabel(qs(prefijo_)));
  oNombre = new QLineEdit(qs(propuesta));
  oNombre->setMaxLength(longitud_);
  // Without advanced mode, the mask allows only digits, with '_' as the blank character.
  if (!avanzado_) oNombre->setInputMask(QString(longitud_, QLatin1Char('9')) + QStringLiteral(";_"));
  h->addWidget(oNombre);
  h->addWidget(new QLabel(qs(ext_)));
  v->addLayout(h);
  auto* b = new QHBoxLayout;
  b->addStretch();
  oGuardar = new QPushButton(QStringLiteral("Guardar"));
  oGuardar->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancelar"));
  b->addWidget(oGuardar);
  b->addWidget(cancel);
  v->addLayout(b);
  connect(oGuardar, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // The check runs on every change and once at the start, so the Save button reflects the proposed
  // name right away.
  connect(oNombre, &QLineEdit::textChanged, this, &TGuardarComo::Comprobar);
  Comprobar();
}

std::string TGuardarComo::Fichero() const { return prefijo_ + cp(oNombre->text().trimmed()) + ext_; }

void TGuardarComo::Comprobar() {
  const QString t = oNombre->text().trimmed();
  // The trimmed name must be exactly longitud_ characters long and contain no folder separator.
  // For example, with a length of 4, "12" is rejected and "0012" is accepted.
  bool ok = t.size() == longitud_ && !t.contains(QLatin1Char('/')) && !t.contains(QLatin1Char('\\'));
  if (ok && !sobrescribir_) {
    auto& fs = engine::FileSystem::get();
    // When overwriting is not allowed, a name whose full path findFileAnyCase resolves to an
    // existing file disables saving.
    ok = !fs.exists(engine::findFileAnyCase(fs, EnCarpeta(carpeta_, Fichero())));
  }
  oGuardar->setEnabled(ok);
}

// ---- Editor ----------------------------------------------------------------------------

std::function<int(TFormatoEdit&)>& TFormatoEdit::ExecHook() {
  static std::function<int(TFormatoEdit&)> hook;
  return hook;
}

// Ctrl+Shift held when the editor opens turns on advanced mode for the whole session.
void EditarFormato(const std::string& cFormato, const std::string& carpeta, const std::string& prefijo,
                   const std::string& cFichero) {
  TFormatoEdit dlg(cFormato, carpeta, prefijo, cFichero, ctrlShiftHeld());
  if (TFormatoEdit::ExecHook())
    TFormatoEdit::ExecHook()(dlg);
  else
    dlg.exec();
}

// The editor works on its own TFormato built for the same kind and folder, not on the caller's.
TFormatoEdit::TFormatoEdit(std::string cFormato, std::string carpeta, std::string prefijo, std::string cFichero,
                           bool avanzado, QWidget* parent)
    : QDialog(parent), fmt_(cFormato, carpeta), prefijo_(std::move(prefijo)), avanzado_(avanzado) {
  setWindowTitle(QStringLiteral("Diseño de impresos"));
  // A new format is the kind's sections without lines; an existing one is loaded.
  Status loaded = Status::ok();
  if (!cFichero.empty()) {
    fichero_ = cFichero;
    loaded = fmt_.Cargar(EnCarpeta(carpeta, cFichero));
  } else {
    loaded = fmt_.Nuevo();
  }
  // When loading fails, the user is told why and the editor falls back to a new format with no
  // file name. The next save then takes the name from oNombre.
  if (!loaded) {
    ui().stop("No se puede abrir el formato:\r\n\r\n" + cFichero + "\r\n\r\nError: " + loaded.message());
    fichero_.clear();
    (void)fmt_.Nuevo();
  }

  auto* main = new QVBoxLayout(this);
  auto* top = new QGridLayout;
  top->addWidget(new QLabel(QStringLiteral("Formato")), 0, 0);
  auto* nameRow = new QHBoxLayout;
  oPrefijo = new QLineEdit(qs(prefijo_));
  oPrefijo->setReadOnly(true);
  oPrefijo->setMaximumWidth(70);
  oNombre = new QLineEdit;
  // The four-character limit matches the length check in Guardar.
  oNombre->setMaxLength(4);
  oNombre->setMaximumWidth(60);
  nameRow->addWidget(oPrefijo);
  nameRow->addWidget(oNombre);
  nameRow->addWidget(new QLabel(QStringLiteral(".FTO")));
  nameRow->addStretch();
  top->addLayout(nameRow, 0, 1);
  top->addWidget(new QLabel(QStringLiteral("Descripción")), 1, 0);
  oDescri = new QLineEdit;
  oDescri->setMaxLength(255);
  top->addWidget(oDescri, 1, 1);
  main->addLayout(top);

  auto* doc = new QGroupBox(QStringLiteral("Documento"));
  auto* dl = new QGridLayout(doc);
  oPapel = new QComboBox;
  // Each paper entry carries the driver's number as item data. Rellenar selects an entry by that
  // number.
  for (const auto& [id, name] : kPapeles) oPapel->addItem(QString::fromUtf8(name), id);
  oOrient = new QComboBox;
  oOrient->addItems({QStringLiteral("Vertical"), QStringLiteral("Apaisado")});
  // One-byte values: heights and margins range from 0 to 255.
  oAltura = spin(255);
  oMargenSup = spin(255);
  oMargenInf = spin(255);
  oMargenIzq = spin(255);
  oMembrete = spin(255);
  dl->addWidget(new QLabel(QStringLiteral("Papel")), 0, 0);
  dl->addWidget(oPapel, 0, 1);
  dl->addWidget(new QLabel(QStringLiteral("Orientación")), 0, 2);
  dl->addWidget(oOrient, 0, 3);
  dl->addWidget(new QLabel(QStringLiteral("Altura en líneas")), 1, 0);
  dl->addWidget(oAltura, 1, 1);
  dl->addWidget(new QLabel(QStringLiteral("Altura membrete")), 1, 2);
  dl->addWidget(oMembrete, 1, 3);
  dl->addWidget(new QLabel(QStringLiteral("Margen superior")), 2, 0);
  dl->addWidget(oMargenSup, 2, 1);
  dl->addWidget(new QLabel(QStringLiteral("Margen inferior")), 2, 2);
  dl->addWidget(oMargenInf, 2, 3);
  dl->addWidget(new QLabel(QStringLiteral("Margen izquierdo")), 3, 0);
  dl->addWidget(oMargenIzq, 3, 1);
  main->addWidget(doc);

  auto* mid = new QHBoxLayout;
  auto* arbol = new ArbolFormato;
  // Decodes the index triples stored on the dragged item and the target item, then lets Soltar
  // decide whether anything moves.
  arbol->onDrop = [this](QTreeWidgetItem* a, QTreeWidgetItem* d) {
    auto pos = [](QTreeWidgetItem* it) {
      const QList<QVariant> v = it->data(0, Qt::UserRole).toList();
      return v.size() == 3 ? Pos{v[0].toInt(), v[1].toInt(), v[2].toInt()} : Pos{};
    };
    Soltar(pos(a), pos(d));
  };
  oArbol = arbol;
  oArbol->setHeaderHidden(true);
  oArbol->setMinimumSize(320, 260);
  oArbol->setDragDropMode(QAbstractItemView::DragDrop);
  oArbol->setDragEnabled(true);
  oArbol->setAcceptDrops(true);
  mid->addWidget(oArbol, 1);
  auto* right = new QVBoxLayout;
  auto* gl = new QGroupBox(QStringLiteral("Líneas"));
  auto* gll = new QHBoxLayout(gl);
  oLinAnadir = new QPushButton(QStringLiteral("Añadir"));
  oLinInsertar = new QPushButton(QStringLiteral("Insertar"));
  oLinEliminar = new QPushButton(QStringLiteral("Eliminar"));
  gll->addWidget(oLinAnadir);
  gll->addWidget(oLinInsertar);
  gll->addWidget(oLinEliminar);
  right->addWidget(gl);
  auto* gc = new QGroupBox(QStringLiteral("Campos"));
  auto* gcl = new QHBoxLayout(gc);
  oCamAnadir = new QPushButton(QStringLiteral("Añadir"));
  oCamInsertar = new QPushButton(QStringLiteral("Insertar"));
  oCamEliminar = new QPushButton(QStringLiteral("Eliminar"));
  gcl->addWidget(oCamAnadir);
  gcl->addWidget(oCamInsertar);
  gcl->addWidget(oCamEliminar);
  right->addWidget(gc);
  oGrupoLinea = new QGroupBox(QStringLiteral("Línea"));
  auto* lf = new QFormLayout(oGrupoLinea);
  oCondLinea = new QComboBox;
  oCondLinea->setEditable(true);
  oCondLinea->lineEdit()->setMaxLength(255);
  lf->addRow(QStringLiteral("Condición"), oCondLinea);
  right->addWidget(oGrupoLinea);
  oGrupoCampo = new QGroupBox(QStringLiteral("Campo"));
  auto* cf = new QFormLayout(oGrupoCampo);
  oExpresion = new QComboBox;
  oExpresion->setEditable(true);
  oExpresion->lineEdit()->setMaxLength(255);
  // Width and spacing range from 0 to 999 and decimals from 0 to 99. ExpresionElegida clamps its
  // defaults to the same limits.
  oAnchura = spin(999);
  oDecimales = spin(99);
  oLetra = new QComboBox;
  oLetra->addItems({QStringLiteral("Normal"), QStringLiteral("Expandida"), QStringLiteral("Comprimida"),
                    QStringLiteral("Paso 12")});
  oAntes = spin(999);
  oDespues = spin(999);
  oPicture = new QLineEdit;
  oPicture->setMaxLength(255);
  oCondCampo = new QComboBox;
  oCondCampo->setEditable(true);
  oCondCampo->lineEdit()->setMaxLength(255);
  cf->addRow(QStringLiteral("Expresión"), oExpresion);
  cf->addRow(QStringLiteral("Anchura"), oAnchura);
  cf->addRow(QStringLiteral("Dec"), oDecimales);
  cf->addRow(QStringLiteral("Tipo de letra"), oLetra);
  cf->addRow(QStringLiteral("Esp.antes"), oAntes);
  cf->addRow(QStringLiteral("Esp.después"), oDespues);
  cf->addRow(QStringLiteral("Formato"), oPicture);
  cf->addRow(QStringLiteral("Condición"), oCondCampo);
  right->addWidget(oGrupoCampo);
  right->addStretch();
  mid->addLayout(right);
  main->addLayout(mid);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  oGuardar = new QPushButton(QStringLiteral("&Guardar"));
  oGuardarComo = new QPushButton(QStringLiteral("Guardar &como..."));
  oSalir = new QPushButton(QStringLiteral("&Salir"));
  buttons->addWidget(oGuardar);
  buttons->addWidget(oGuardarComo);
  buttons->addWidget(oSalir);
  main->addLayout(buttons);

  // The name: characters 5 to 8 of an existing file, read-only; a new one the first free.
  if (!fichero_.empty()) {
    // The stem is the name without its extension. The prefix is removed only when the stem is
    // longer than it.
    std::string stem = fichero_.substr(0, fichero_.rfind('.'));
    oNombre->setText(qs(stem.size() > prefijo_.size() ? stem.substr(prefijo_.size()) : stem));
    oNombre->setReadOnly(true);
    // Outside advanced mode, a protected name cannot be saved over. Only "Guardar como" remains.
    if (!avanzado_ && fichero_.find('_') != std::string::npos) oGuardar->setEnabled(false);
  } else {
    // A new format starts with the first free name that PrimerNombreLibre proposes for this
    // prefix.
    oNombre->setText(qs(PrimerNombreLibre(carpeta, prefijo_, avanzado_)));
  }

  Rellenar();

  // Every control writes into the format as it changes.
  connect(oDescri, &QLineEdit::textEdited, this, [this](const QString& t) { fmt_.cDescri = cp(t); });
  // cargando_ stops Rellenar's own setCurrentIndex and setValue calls from writing back into the
  // format.
  connect(oPapel, &QComboBox::currentIndexChanged, this, [this] {
    if (!cargando_) fmt_.nPaperType = oPapel->currentData().toInt();
  });
  connect(oOrient, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!cargando_) fmt_.cOrient = i == 1 ? "H" : "V";
  });
  // The target points into fmt_, which is a member of the dialog, so it stays valid for as long as
  // the connection exists.
  auto bindSpin = [this](QSpinBox* s, int* target) {
    connect(s, &QSpinBox::valueChanged, this, [this, target](int v) {
      if (!cargando_) *target = v;
    });
  };
  bindSpin(oAltura, &fmt_.nPaperLen);
  bindSpin(oMargenSup, &fmt_.nMargenSup);
  bindSpin(oMargenInf, &fmt_.nMargenInf);
  bindSpin(oMargenIzq, &fmt_.nMargenIzq);
  bindSpin(oMembrete, &fmt_.nMembrete);
  connect(oArbol, &QTreeWidget::currentItemChanged, this, [this] { MostrarSeleccion(); });
  connect(oLinAnadir, &QPushButton::clicked, this, [this] { AnadirLinea(false); });
  connect(oLinInsertar, &QPushButton::clicked, this, [this] { AnadirLinea(true); });
  connect(oLinEliminar, &QPushButton::clicked, this, [this] { EliminarLinea(); });
  connect(oCamAnadir, &QPushButton::clicked, this, [this] { AnadirCampo(false); });
  connect(oCamInsertar, &QPushButton::clicked, this, [this] { AnadirCampo(true); });
  connect(oCamEliminar, &QPushButton::clicked, this, [this] { EliminarCampo(); });
  // The condition is part of the line's label in the tree, so the tree is rebuilt. Rellenar
  // restores the current selection. Without the cargando_ guard, the clear() in MostrarSeleccion
  // would blank the condition.
  connect(oCondLinea, &QComboBox::currentTextChanged, this, [this](const QString& t) {
    if (cargando_) return;
    if (TFmtLinea* l = Linea(Actual())) {
      l->cCondicion = cp(t);
      Rellenar();
    }
  });
  connect(oExpresion, &QComboBox::currentTextChanged, this, [this](const QString& t) {
    if (cargando_) return;
    if (TFmtCampo* c = Campo(Actual())) {
      c->cExpresion = cp(t);
      // Only the label of the current item changes, so the tree is not rebuilt while the user
      // types.
      if (QTreeWidgetItem* it = oArbol->currentItem()) it->setText(0, t);
    }
  });
  // Picking an entry from the list, or finishing an edit, fills the field's width, decimals and
  // picture with the defaults for that expression.
  connect(oExpresion, &QComboBox::activated, this, [this] { ExpresionElegida(); });
  connect(oExpresion->lineEdit(), &QLineEdit::editingFinished, this, [this] { ExpresionElegida(); });
  // The member pointer lets one lambda write the chosen field of whatever item is selected when
  // the value changes. Width and decimals also rebuild the picture.
  auto bindField = [this](QSpinBox* s, int TFmtCampo::*member, bool picture) {
    connect(s, &QSpinBox::valueChanged, this, [this, member, picture](int v) {
      if (cargando_) return;
      if (TFmtCampo* c = Campo(Actual())) {
        c->*member = v;
        if (picture) AnchuraCambiada();
      }
    });
  };
  bindField(oAnchura, &TFmtCampo::nAnchura, true);
  bindField(oDecimales, &TFmtCampo::nDecimales, true);
  bindField(oAntes, &TFmtCampo::nEspAntes, false);
  bindField(oDespues, &TFmtCampo::nEspDespues, false);
  connect(oLetra, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (cargando_) return;
    // Maps index 0–3 to N, E, C or P. The clamp covers -1, which the combo reports when it is
    // empty.
    if (TFmtCampo* c = Campo(Actual())) c->cTipoLetra = "NECP"[std::clamp(i, 0, 3)];
  });
  // textEdited fires only on user edits, so AnchuraCambiada's setText does not come back here.
  connect(oPicture, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (TFmtCampo* c = Campo(Actual())) c->cFormato = cp(t);
  });
  connect(oCondCampo, &QComboBox::currentTextChanged, this, [this](const QString& t) {
    if (cargando_) return;
    if (TFmtCampo* c = Campo(Actual())) c->cCondicion = cp(t);
  });
  // Ctrl held while saving keeps the editor open after the save.
  connect(oGuardar, &QPushButton::clicked, this, [this] { Guardar(ctrlHeld()); });
  connect(oGuardarComo, &QPushButton::clicked, this, [this] { GuardarComo(); });
  connect(oSalir, &QPushButton::clicked, this, &QDialog::reject);
}

// Refills every control from the format and rebuilds the tree. Section rows carry {s,-1,-1}, line
// rows {s,l,-1} and field rows {s,l,c}. The previous selection is restored by its indices; with
// none, the first section is selected.
void TFormatoEdit::Rellenar() {
  const Pos keep = Actual();
  cargando_ = true;
  oDescri->setText(qs(fmt_.cDescri));
  int paper = oPapel->findData(fmt_.nPaperType);
  // A paper number missing from kPapeles is added as "Papel N", so it survives the edit and the
  // save.
  if (paper < 0) {
    oPapel->addItem(QStringLiteral("Papel %1").arg(fmt_.nPaperType), fmt_.nPaperType);
    paper = oPapel->count() - 1;
  }
  oPapel->setCurrentIndex(paper);
  oOrient->setCurrentIndex(fmt_.cOrient == "H" ? 1 : 0);
  oAltura->setValue(fmt_.nPaperLen);
  oMargenSup->setValue(fmt_.nMargenSup);
  oMargenInf->setValue(fmt_.nMargenInf);
  oMargenIzq->setValue(fmt_.nMargenIzq);
  oMembrete->setValue(fmt_.nMembrete);
  oArbol->clear();
  for (size_t s = 0; s < fmt_.aSecciones.size(); ++s) {
    const TFmtSeccion& sec = fmt_.aSecciones[s];
    auto* si = new QTreeWidgetItem(oArbol, {qs(sec.cNombre)});
    si->setData(0, Qt::UserRole, QList<QVariant>{int(s), -1, -1});
    for (size_t l = 0; l < sec.aLineas.size(); ++l) {
      const TFmtLinea& line = sec.aLineas[l];
      // Line labels are 1-based, followed by the condition when there is one. For example, the
      // third line with condition X reads "3: X".
      std::string text = std::to_string(l + 1);
      if (!line.cCondicion.empty()) text += ": " + line.cCondicion;
      auto* li = new QTreeWidgetItem(si, {qs(text)});
      li->setData(0, Qt::UserRole, QList<QVariant>{int(s), int(l), -1});
      for (size_t c = 0; c < line.aCampos.size(); ++c) {
        auto* ci = new QTreeWidgetItem(li, {qs(line.aCampos[c].cExpresion)});
        ci->setData(0, Qt::UserRole, QList<QVariant>{int(s), int(l), int(c)});
      }
    }
  }
  oArbol->expandAll();
  cargando_ = false;
  Seleccionar(keep.s >= 0 ? keep : Pos{0, -1, -1});
}

// Answers an empty Pos when no item is current or the item carries no triple.
TFormatoEdit::Pos TFormatoEdit::Actual() const {
  const QTreeWidgetItem* it = oArbol ? oArbol->currentItem() : nullptr;
  if (!it) return {};
  const QList<QVariant> v = it->data(0, Qt::UserRole).toList();
  if (v.size() != 3) return {};
  return {v[0].toInt(), v[1].toInt(), v[2].toInt()};
}

// A linear search for the item with the same triple. With no match, the current item is left as it
// is. MostrarSeleccion always runs, so the panels match whatever ends up selected.
void TFormatoEdit::Seleccionar(Pos p) {
  for (QTreeWidgetItemIterator it(oArbol); *it; ++it) {
    const QList<QVariant> v = (*it)->data(0, Qt::UserRole).toList();
    if (v.size() == 3 && v[0].toInt() == p.s && v[1].toInt() == p.l && v[2].toInt() == p.c) {
      oArbol->setCurrentItem(*it);
      break;
    }
  }
  MostrarSeleccion();
}

// Answers nullptr on section rows (l = -1) and on any index out of range.
TFmtLinea* TFormatoEdit::Linea(Pos p) {
  if (p.s < 0 || p.s >= static_cast<int>(fmt_.aSecciones.size())) return nullptr;
  auto& lines = fmt_.aSecciones[static_cast<size_t>(p.s)].aLineas;
  if (p.l < 0 || p.l >= static_cast<int>(lines.size())) return nullptr;
  return &lines[static_cast<size_t>(p.l)];
}

TFmtCampo* TFormatoEdit::Campo(Pos p) {
  TFmtLinea* l = Linea(p);
  if (!l || p.c < 0 || p.c >= static_cast<int>(l->aCampos.size())) return nullptr;
  return &l->aCampos[static_cast<size_t>(p.c)];
}

// The drop-downs offer the catalogue's conditions and fields for the selected row's section.
// Clearing them fires currentTextChanged with empty text, which cargando_ turns into a no-op.
void TFormatoEdit::MostrarSeleccion() {
  const Pos p = Actual();
  cargando_ = true;
  // The section's catalogue entries fill the drop-downs.
  oCondLinea->clear();
  oCondCampo->clear();
  oExpresion->clear();
  if (p.s >= 0) {
    if (const CnfSeccion* cs = fmt_.SeccionCatalogo(fmt_.aSecciones[static_cast<size_t>(p.s)].cNombre)) {
      for (const CnfCondicion& c : cs->aCondiciones) {
        oCondLinea->addItem(qs(c.cNombre));
        oCondCampo->addItem(qs(c.cNombre));
      }
      for (const CnfCampo& c : cs->aCampos) oExpresion->addItem(qs(c.cNombre));
    }
  }
  TFmtLinea* l = Linea(p);
  oGrupoLinea->setEnabled(l != nullptr);
  oCondLinea->setEditText(l ? qs(l->cCondicion) : QString());
  TFmtCampo* c = Campo(p);
  // The field panel is hidden unless a field row is selected. The line panel stays visible but is
  // disabled away from line and field rows.
  oGrupoCampo->setVisible(c != nullptr);
  if (c) {
    oExpresion->setEditText(qs(c->cExpresion));
    oAnchura->setValue(c->nAnchura);
    oDecimales->setValue(c->nDecimales);
    // A letter outside "NECP" gives a negative index after the cast and falls back to Normal.
    oLetra->setCurrentIndex(std::max<int>(0, static_cast<int>(std::string_view("NECP").find(c->cTipoLetra))));
    oAntes->setValue(c->nEspAntes);
    oDespues->setValue(c->nEspDespues);
    oPicture->setText(qs(c->cFormato));
    oCondCampo->setEditText(qs(c->cCondicion));
  }
  oLinInsertar->setEnabled(l != nullptr);
  // A line can be deleted only from its own row, not from one of its fields.
  oLinEliminar->setEnabled(l != nullptr && p.c < 0);
  oCamAnadir->setEnabled(l != nullptr);
  oCamInsertar->setEnabled(c != nullptr);
  oCamEliminar->setEnabled(c != nullptr);
  cargando_ = false;
}

void TFormatoEdit::AnadirLinea(bool insertar) {
  Pos p = Actual();
  if (p.s < 0) return;
  auto& lines = fmt_.aSecciones[static_cast<size_t>(p.s)].aLineas;
  // A section holds at most 255 lines.
  if (lines.size() >= 255) return ui().alert("Una sección no puede tener más de 255 líneas");
  // With a line selected, Insertar places the new line before it, and p.l then points at the new
  // line. Otherwise the line is appended and becomes the selection.
  if (insertar && p.l >= 0) {
    lines.insert(lines.begin() + p.l, TFmtLinea{});
  } else {
    lines.push_back(TFmtLinea{});
    p.l = static_cast<int>(lines.size()) - 1;
  }
  p.c = -1;
  Rellenar();
  Seleccionar(p);
}

void TFormatoEdit::EliminarLinea() {
  Pos p = Actual();
  // Only works on a line row. After deletion, the section row is selected.
  if (!Linea(p) || p.c >= 0) return;
  auto& lines = fmt_.aSecciones[static_cast<size_t>(p.s)].aLineas;
  lines.erase(lines.begin() + p.l);
  Rellenar();
  Seleccionar({p.s, -1, -1});
}

void TFormatoEdit::AnadirCampo(bool insertar) {
  Pos p = Actual();
  TFmtLinea* l = Linea(p);
  if (!l) return;
  // A line holds at most 255 fields.
  if (l->aCampos.size() >= 255) return ui().alert("Una línea no puede tener más de 255 campos");
  // Like AnadirLinea: a new field goes before the selected field, or after the last one.
  if (insertar && p.c >= 0) {
    l->aCampos.insert(l->aCampos.begin() + p.c, TFmtCampo{});
  } else {
    l->aCampos.push_back(TFmtCampo{});
    p.c = static_cast<int>(l->aCampos.size()) - 1;
  }
  Rellenar();
  Seleccionar(p);
}

void TFormatoEdit::EliminarCampo() {
  Pos p = Actual();
  TFmtLinea* l = Linea(p);
  // The Campo check also guarantees that l is not null.
  if (!Campo(p)) return;
  l->aCampos.erase(l->aCampos.begin() + p.c);
  Rellenar();
  Seleccionar({p.s, p.l, -1});
}

// Moves lines and fields only within one section. Drops on a section row, or from one, are
// refused. Answers whether anything moved.
bool TFormatoEdit::Soltar(Pos a, Pos d) {
  if (a.s < 0 || a.s != d.s || a.l < 0 || d.l < 0) return false;  // nothing crosses sections
  TFmtSeccion& s = fmt_.aSecciones[static_cast<size_t>(a.s)];
  Pos now;
  if (a.c < 0) {
    if (d.c >= 0) return false;  // a line drops on a line
    MoverLinea(s, a.l, d.l);
    now = {a.s, d.l > a.l ? d.l : d.l + 1, -1};
  } else {
    const int after = d.c;  // on a line: to its front; on a field: after it
    MoverCampo(s, a.l, a.c, d.l, after);
    // A field dropped on a line row has after = -1 and lands at index 0. Dropped on a field, it
    // lands just after that field, one place lower when it came from earlier in the same line. For
    // example, on one line, dragging field 1 onto field 3 selects 3, and dragging field 3 onto
    // field 1 selects 2.
    int at = after + 1;
    if (a.l == d.l && after > a.c) at = after;
    now = {a.s, d.l, at};
  }
  Rellenar();
  Seleccionar(now);
  return true;
}

void TFormatoEdit::ExpresionElegida() {
  const Pos p = Actual();
  TFmtCampo* c = Campo(p);
  // Fields with no expression, and expressions without defaults, are left untouched.
  if (!c || c->cExpresion.empty()) return;
  auto d = DefectosDeExpresion(fmt_, fmt_.aSecciones[static_cast<size_t>(p.s)].cNombre, c->cExpresion);
  if (!d) return;
  // The defaults are clamped to the spin boxes' ranges, so the shown value and the stored value
  // agree.
  c->nAnchura = std::min(d->nAnchura, 999);
  c->nDecimales = std::min(d->nDecimales, 99);
  c->cFormato = d->cFormato;
  MostrarSeleccion();
}

void TFormatoEdit::AnchuraCambiada() {
  const Pos p = Actual();
  TFmtCampo* c = Campo(p);
  // A picture starting with '=' is left as it is. Any other picture is rebuilt from the type,
  // width and decimals, and type L always gets "!".
  if (!c || (!c->cFormato.empty() && c->cFormato[0] == '=')) return;
  auto d = DefectosDeExpresion(fmt_, fmt_.aSecciones[static_cast<size_t>(p.s)].cNombre, c->cExpresion);
  if (!d) return;
  c->cFormato = d->tipo == 'L' ? std::string("!") : PictureDeCampo(d->tipo, c->nAnchura, c->nDecimales);
  cargando_ = true;
  oPicture->setText(qs(c->cFormato));
  cargando_ = false;
}

bool TFormatoEdit::Escribir(const std::string& file) {
  // A description that is empty or made only of spaces blocks saving.
  if (fmt_.cDescri.find_first_not_of(' ') == std::string::npos) {
    ui().alert("La descripción del formato no puede quedar vacía");
    return false;
  }
  // Empty fields are removed before saving. The tree is rebuilt on both outcomes, so its index
  // triples still match the lines.
  QuitarCamposVacios(fmt_);
  const std::string path = EnCarpeta(fmt_.cCarpeta, file);
  if (Status s = fmt_.Save(path); !s) {
    ui().stop("No se puede guardar el formato:\r\n\r\n" + file + "\r\n\r\nError: " + s.message());
    Rellenar();
    return false;
  }
  // On success, the file becomes the editor's file, so later Guardar calls write to it.
  fichero_ = file;
  Rellenar();
  return true;
}

bool TFormatoEdit::Guardar(bool lCtrl) {
  // A disabled Save button, for example on a protected file outside advanced mode, makes this a
  // no-op, even from code.
  if (!oGuardar->isEnabled()) return false;
  // A new format is named prefix + the four typed characters + ".FTO". An existing one keeps its
  // file.
  const std::string file = fichero_.empty() ? prefijo_ + cp(oNombre->text().trimmed()) + ".FTO" : fichero_;
  if (fichero_.empty() && oNombre->text().trimmed().size() != 4) {
    ui().alert("El nombre del formato ha de tener cuatro caracteres");
    return false;
  }
  if (!Escribir(file)) return false;
  if (!lCtrl) accept();
  return true;
}

// Proposes the first free name and never allows overwriting an existing file.
bool TFormatoEdit::GuardarComo() {
  TGuardarComo dlg("Guardar formato de documento", fmt_.cCarpeta, prefijo_, 4, ".FTO",
                   PrimerNombreLibre(fmt_.cCarpeta, prefijo_, avanzado_), avanzado_, false, this);
  const int r = TGuardarComo::ExecHook() ? TGuardarComo::ExecHook()(dlg) : dlg.exec();
  // An accepted answer counts only while the dialog's own check still allows saving.
  if (r != QDialog::Accepted || !dlg.oGuardar->isEnabled()) return false;
  const std::string file = dlg.Fichero();
  // NombreSimple rejects any name that points into another folder.
  if (!NombreSimple(file) || !Escribir(file)) return false;
  // The name field then shows the four characters after the prefix and is locked, like a loaded
  // file. Save stays enabled unless the name is protected outside advanced mode.
  oNombre->setText(qs(file.substr(prefijo_.size(), 4)));
  oNombre->setReadOnly(true);
  oGuardar->setEnabled(avanzado_ || file.find('_') == std::string::npos);
  return true;
}

}  // namespace korvex::reports
