#include "shell/empresa_dlg.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/codepage.h"
#include "core/ui.h"
#include "data/catalogue.h"
#include "data/empresa.h"
#include "engine/file.h"
#include "shell/accesos.h"
#include "shell/icons.h"
#include "shell/principal.h"

namespace korvex::shell {

namespace {

QString fromCp(const std::string& s) { return QString::fromStdString(cp1252::toUtf8(s)); }
std::string toCp(const QString& s) { return cp1252::fromUtf8(s.toStdString()); }

bool autoContinue = false;
// Non-zero while a progress window lets pending events run in the middle of the work:
// a timer that fires then has not really returned to the event loop.
int inWork = 0;

void keepResponsive() {
  ++inWork;
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  --inWork;
}

// Finishes a window opened outside any ProgressScope once the work is really over.
void finishLater(QDialog* dlg) {
  QTimer::singleShot(0, dlg, [dlg] {
    if (inWork) {
      finishLater(dlg);
      return;
    }
    if (auto* log = qobject_cast<TLogWindow*>(dlg))
      log->finish();
    else
      dlg->deleteLater();
  });
}
std::function<void(QDialog*)> observer;

struct ScopeState {
  int depth = 0;
  std::vector<QDialog*> windows;
};
ScopeState& scope() {
  static ScopeState s;
  return s;
}

QWidget* owner() { return oPrincipal(); }

bool companyFileExists(const std::string& code) {
  return data::companyExists(engine::FileSystem::get(), "", code);
}

void removeFromList(data::TEmpresa* e) {
  auto& list = data::openCompanies();
  list.erase(std::remove_if(list.begin(), list.end(), [e](auto& p) { return p.get() == e; }), list.end());
}

data::ProgressSink* makeProgress(const std::string& title) {
  const QString t = QString::fromStdString(title);
  QDialog* dlg;
  data::ProgressSink* sink;
  if (title == "Indexar ficheros") {
    auto* w = new TProgressWindow(t, "Indexando ficheros. Por favor, espere...", owner());
    dlg = w;
    sink = w;
  } else if (title == "Compactar ficheros") {
    auto* w = new TProgressWindow(t, "compactando ficheros. Por favor, espere...", owner());
    dlg = w;
    sink = w;
  } else {
    auto* w = new TLogWindow(t, owner());
    dlg = w;
    sink = w;
  }
  dlg->setWindowModality(Qt::ApplicationModal);
  dlg->show();
  keepResponsive();
  if (scope().depth > 0)
    scope().windows.push_back(dlg);
  else
    finishLater(dlg);  // nobody else will: it goes when the work returns to the event loop
  return sink;
}

}  // namespace

void setAutoContinue(bool on) { autoContinue = on; }
void setProgressWindowObserver(std::function<void(QDialog*)> o) { observer = std::move(o); }

ProgressScope::ProgressScope() { ++scope().depth; }

ProgressScope::~ProgressScope() {
  if (--scope().depth > 0) return;
  auto windows = std::move(scope().windows);
  scope().windows.clear();
  for (QDialog* d : windows) {
    if (auto* log = qobject_cast<TLogWindow*>(d)) log->finish();
    if (observer) observer(d);
    if (qobject_cast<TLogWindow*>(d) && !autoContinue) d->exec();
    delete d;
  }
}

void installCompanyHooks() {
  auto& h = data::companyHooks();
  h.chooseCompany = [](const std::string& title, bool borrar) { return SELEMPRESA(title, borrar); };
  h.closeWindows = [](data::TEmpresa& e) {
    TPrincipal* p = oPrincipal();
    return p ? p->CloseWnd(e) : true;
  };
  h.login = [](data::TEmpresa& e) { return IDENTIFICACION(e); };
  h.refresh = [] {
    if (TPrincipal* p = oPrincipal()) p->refreshCompany();
  };
  h.progress = [](const std::string& title) { return makeProgress(title); };
}

// ---------------------------------------------------------------------------------------
// Chooser

TSelEmpresa::TSelEmpresa(const std::string& title, bool borrar, QWidget* parent)
    : QDialog(parent), borrar_(borrar) {
  setWindowTitle(QString::fromStdString(title));
  setObjectName("TSelEmpresa");
  auto* lay = new QVBoxLayout(this);
  oList = new QListWidget(this);
  oList->setObjectName("oList");
  lines_ = data::GETALLEMPRESAS();
  for (const auto& l : lines_) oList->addItem(fromCp(l));
  lay->addWidget(oList);
  auto* row = new QHBoxLayout;
  std::string first = title.substr(0, title.find(' '));
  oOk = new QPushButton(shellIcon(borrar ? "BBorrar" : "Abrir"), QString::fromStdString(first), this);
  oOk->setIconSize(QSize(16, 16));
  oOk->setDefault(true);
  oOk->setEnabled(false);
  auto* cancel = new QPushButton(shellIcon("Cancel"), "Cancelar", this);
  row->addStretch();
  row->addWidget(oOk);
  row->addWidget(cancel);
  lay->addLayout(row);
  connect(oList, &QListWidget::currentRowChanged, this, [this](int r) { oOk->setEnabled(r >= 0); });
  connect(oList, &QListWidget::itemDoubleClicked, this, [this] { okClicked(); });
  connect(oOk, &QPushButton::clicked, this, [this] { okClicked(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  if (!lines_.empty()) oList->setCurrentRow(0);
  resize(420, 320);
}

void TSelEmpresa::okClicked() {
  if (oList->currentRow() < 0) return;
  if (borrar_ && !ui().noYes("¿ Desea borrar completamente esta empresa ?\r\n\r\nAviso: si borra la empresa no se podrá "
                             "recuperar.", windowTitle().toStdString()))
    return;
  accept();
}

std::string TSelEmpresa::code() const {
  int r = oList->currentRow();
  if (r < 0 || static_cast<size_t>(r) >= lines_.size()) return "  ";
  return lines_[r].substr(0, 2);
}

std::string SELEMPRESA(const std::string& title, bool borrar) {
  TSelEmpresa dlg(title, borrar, owner());
  if (dlg.exec() != QDialog::Accepted) return "  ";
  return dlg.code();
}

// ---------------------------------------------------------------------------------------
// Create

TCrearEmpresa::TCrearEmpresa(data::TEmpresa& empresa, QWidget* parent) : QDialog(parent), empresa_(empresa) {
  setWindowTitle("Crear empresa");
  setObjectName("TCrearEmpresa");
  auto* lay = new QVBoxLayout(this);
  auto* frame = new QGroupBox("Datos de la nueva empresa", this);
  auto* form = new QFormLayout(frame);
  oCodigo = new QLineEdit(frame);
  oCodigo->setObjectName("oCodigo");
  oCodigo->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,2}"), oCodigo));
  oCodigo->setMaxLength(2);
  oCodigo->setFixedWidth(48);
  oNombre = new QLineEdit(frame);
  oNombre->setObjectName("oNombre");
  oNombre->setMaxLength(40);
  oNombre->setMinimumWidth(300);
  form->addRow("Código", oCodigo);
  form->addRow("Nombre", oNombre);
  lay->addWidget(frame);
  auto* row = new QHBoxLayout;
  oCrear = new QPushButton(shellIcon("Ejecutar"), "Crear", this);
  oCrear->setDefault(true);
  oCrear->setEnabled(false);
  oCancel = new QPushButton(shellIcon("Cancel"), "Cancelar", this);
  row->addStretch();
  row->addWidget(oCrear);
  row->addWidget(oCancel);
  lay->addLayout(row);
  connect(oCodigo, &QLineEdit::textEdited, this, [this] {
    empresa_.lReCrear = false;
    CrearUpdate();
  });
  connect(oNombre, &QLineEdit::textChanged, this, [this] { CrearUpdate(); });
  connect(oCrear, &QPushButton::clicked, this, [this] {
    if (crear()) accept();
  });
  connect(oCancel, &QPushButton::clicked, this, &QDialog::reject);
  oCodigo->installEventFilter(this);
}

std::string TCrearEmpresa::code() const {
  QString t = oCodigo->text().trimmed();
  if (t.size() == 1) t.prepend('0');
  return t.toStdString();
}

void TCrearEmpresa::CrearUpdate() {
  const std::string c = code();
  oCrear->setEnabled(c.size() == 2 && !oNombre->text().trimmed().isEmpty() &&
                     (empresa_.lReCrear || !companyFileExists(c)));
}

bool TCrearEmpresa::codeExit(bool shift) {
  const std::string c = code();
  if (QString::fromStdString(c) != oCodigo->text()) oCodigo->setText(QString::fromStdString(c));
  if (c.size() != 2) return true;
  std::string existingName;
  if (!empresa_.ChkEmpresa(c, shift, &existingName)) return false;
  if (empresa_.lReCrear) {
    oNombre->setText(fromCp(existingName));
    CrearUpdate();
    oCrear->setEnabled(true);
    oCrear->setFocus();
  }
  CrearUpdate();
  return true;
}

bool TCrearEmpresa::eventFilter(QObject* o, QEvent* e) {
  if (o == oCodigo && e->type() == QEvent::FocusOut) {
    // Leaving for "Cancelar" or another window is no reason to complain.
    QWidget* next = QApplication::focusWidget();
    if (next == oCancel || !isActiveWindow() || (next && next->window() != this)) return false;
    const bool shift = QApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    if (!codeExit(shift)) QTimer::singleShot(0, oCodigo, [this] { oCodigo->setFocus(); oCodigo->selectAll(); });
  }
  return QDialog::eventFilter(o, e);
}

bool TCrearEmpresa::crear() {
  const std::string c = code();
  ProgressScope progress;
  if (!empresa_.Crear(c, toCp(oNombre->text().trimmed()))) return false;
  return true;
}

bool EMPCREAR() {
  if (!ACCEDER(11, 'C', true)) return false;
  auto e = std::make_unique<data::TEmpresa>();
  bool created = false;
  {
    TCrearEmpresa dlg(*e, owner());
    created = dlg.exec() == QDialog::Accepted && e->lOpened;
  }
  if (created) data::openCompanies().insert(data::openCompanies().begin(), std::move(e));
  data::SETEMPRESA();
  return created;
}

// ---------------------------------------------------------------------------------------
// Delete, change code, reindex, compact

bool EMPBORRAR() {
  if (!ACCEDER(12, 'C', true)) return false;
  std::string code = SELEMPRESA("Borrar empresa", true);
  bool done = false;
  if (code != "  " && !code.empty()) done = data::BorrarEmpresa(code, true);
  data::SETEMPRESA();
  return done;
}

TCambiarCodigo::TCambiarCodigo(data::TEmpresa& empresa, QWidget* parent) : QDialog(parent), empresa_(empresa) {
  setWindowTitle("Cambiar código");
  setObjectName("TCambiarCodigo");
  auto* lay = new QVBoxLayout(this);
  auto* frame = new QGroupBox("Introduzca el nuevo código para la empresa", this);
  auto* form = new QFormLayout(frame);
  auto* name = new QLineEdit(fromCp(empresa.cNombre), frame);
  name->setReadOnly(true);
  name->setMinimumWidth(300);
  oCodigo = new QLineEdit(frame);
  oCodigo->setObjectName("oCodigo");
  oCodigo->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,2}"), oCodigo));
  oCodigo->setMaxLength(2);
  oCodigo->setFixedWidth(48);
  form->addRow("Empresa", name);
  form->addRow("Nuevo código", oCodigo);
  lay->addWidget(frame);
  auto* row = new QHBoxLayout;
  oCambiar = new QPushButton(shellIcon("Cambiar"), "Cambiar", this);
  oCambiar->setDefault(true);
  oCambiar->setEnabled(false);
  auto* cancel = new QPushButton(shellIcon("Cancel"), "Cancelar", this);
  row->addStretch();
  row->addWidget(oCambiar);
  row->addWidget(cancel);
  lay->addLayout(row);
  connect(oCodigo, &QLineEdit::textChanged, this, [this] { update(); });
  connect(oCambiar, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TCambiarCodigo::update() {
  const std::string c = oCodigo->text().trimmed().toStdString();
  oCambiar->setEnabled(c.size() == 2 && !companyFileExists(c));
}

bool EMPCAMBIAR() {
  if (!ACCEDER(13, 'C', true)) return false;
  data::TEmpresa* e = data::OEMPRE();
  if (!e) return false;
  TCambiarCodigo dlg(*e, owner());
  bool ok = false;
  if (dlg.exec() == QDialog::Accepted) {
    ProgressScope progress;
    ok = e->Cambiar(dlg.codeEdit()->text().trimmed().toStdString());
  }
  data::SETEMPRESA();
  return ok;
}

bool EMPINDEXAR() {
  if (!ACCEDER(16, 'C', true)) return false;
  data::TEmpresa* e = data::OEMPRE();
  if (!e) return false;
  if (!ui().yesNo("Esta opción reconstruye todos los ficheros de índices\r\nde la aplicación.\r\n\r\n¿ Desea continuar ?",
                  "Indexar ficheros"))
    return false;
  bool ok = false;
  std::vector<std::string> sinIndexar;
  {
    ProgressScope progress;
    if (e->Indexar(&sinIndexar)) {
      ok = e->Open();
      if (!ok) removeFromList(e);
    }
  }
  data::SETEMPRESA();
  if (!sinIndexar.empty()) {
    std::string names;
    for (const auto& n : sinIndexar) names += (names.empty() ? "" : ", ") + n;
    ui().alert("No se han reconstruido los índices de " + names +
                   ": se han dejado como estaban. Vuelva a indexar cuando no estén en uso en otro puesto.",
               "Indexar ficheros");
  }
  return ok;
}

bool EMPCOMPACTAR() {
  if (!ACCEDER(17, 'C', true)) return false;
  data::TEmpresa* e = data::OEMPRE();
  if (!e) return false;
  if (!ui().yesNo("Esta opción compacta los ficheros de datos de\r\nla aplicación.\r\n\r\n¿ Desea continuar ?",
                  "Compactar ficheros"))
    return false;
  bool ok;
  {
    ProgressScope progress;
    ok = e->Compactar();
    if (!ok && !e->lOpened) removeFromList(e);
  }
  data::SETEMPRESA();
  return ok;
}

// ---------------------------------------------------------------------------------------
// Progress windows

TLogWindow::TLogWindow(const QString& title, QWidget* parent) : QDialog(parent) {
  setWindowTitle(title);
  setObjectName("TLogWindow");
  auto* lay = new QVBoxLayout(this);
  oLog = new QPlainTextEdit(this);
  oLog->setReadOnly(true);
  QFont f("Courier New", 9);
  f.setStyleHint(QFont::TypeWriter);
  if (!QFontDatabase::families().contains("Courier New")) f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  oLog->setFont(f);
  lay->addWidget(oLog);
  oContinuar = new QPushButton("Continuar", this);
  oContinuar->setEnabled(false);
  connect(oContinuar, &QPushButton::clicked, this, &QDialog::accept);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(oContinuar);
  lay->addLayout(row);
  resize(560, 420);
}

void TLogWindow::log(std::string text) {
  QString t = QString::fromStdString(text);
  t.replace("\r\n", "\n");
  oLog->moveCursor(QTextCursor::End);
  if (highlight_) {
    oLog->appendHtml("<span style='color:#b00000'>" + t.toHtmlEscaped() + "</span>");
  } else {
    oLog->insertPlainText(t);
  }
  oLog->moveCursor(QTextCursor::End);
  keepResponsive();
}

void TLogWindow::highlight(bool on) { highlight_ = on; }

void TLogWindow::finish() {
  oContinuar->setEnabled(true);
  oContinuar->setDefault(true);
  oContinuar->setFocus();
}

QString TLogWindow::text() const { return oLog->toPlainText(); }

TProgressWindow::TProgressWindow(const QString& title, const QString& frameText, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setWindowTitle(title);
  setObjectName("TProgressWindow");
  auto* lay = new QVBoxLayout(this);
  auto* frame = new QGroupBox(frameText, this);
  auto* fl = new QVBoxLayout(frame);
  oLabel = new QLabel(frame);
  oBar = new QProgressBar(frame);
  oBar->setMinimumWidth(360);
  fl->addWidget(oLabel);
  fl->addWidget(oBar);
  lay->addWidget(frame);
}

void TProgressWindow::log(std::string text) {
  oLabel->setText(QString::fromStdString(text));
  keepResponsive();
}

void TProgressWindow::progress(int done, int total) {
  oBar->setMaximum(total);
  oBar->setValue(done);
  keepResponsive();
}

}  // namespace korvex::shell
