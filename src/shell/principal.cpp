#include "shell/principal.h"

#include "invoicing/verifactu_envio.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "core/codepage.h"
#include "core/date.h"
#include "data/empresa.h"
#include "shell/acercade.h"
#include "shell/config_dlg.h"
#include "shell/configlocal.h"
#include "shell/copias_dlg.h"
#include "shell/conventions.h"
#include "shell/dispatch.h"
#include "shell/empresa_dlg.h"
#include "shell/icons.h"
#include "shell/menus.h"
#include "shell/modules.h"
#include "shell/parametros.h"
#include "shell/usuarios_dlg.h"

namespace korvex::shell {

namespace {

TPrincipal* gPrincipal = nullptr;
constexpr char kEmpresaProperty[] = "korvexEmpresa";

// A label that reacts to a click (the date and time of the status bar, the logo).
class ClickLabel : public QLabel {
 public:
  ClickLabel(std::function<void()> onClick, QWidget* parent) : QLabel(parent), onClick_(std::move(onClick)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mousePressEvent(QMouseEvent*) override {
    if (onClick_) onClick_();
  }

 private:
  std::function<void()> onClick_;
};

QString fromCp(const std::string& s) { return QString::fromStdString(cp1252::toUtf8(s)); }

}  // namespace

TPrincipal* oPrincipal() { return gPrincipal; }

void ADDERASEQUEUE(const std::string& file) {
  if (gPrincipal) gPrincipal->eraseQueue().add(file, EraseQueue::secondsNow());
}

TPrincipal::TPrincipal(bool showSplash, QWidget* parent) : QMainWindow(parent) {
  gPrincipal = this;
  setWindowTitle("Korvex");
  setWindowIcon(QIcon(logoPixmap(64)));
  setMinimumSize(640, 450);
  setObjectName("TPrincipal");
  setProperty("helpId", "KORVEX");

  oMdi = new QMdiArea(this);
  oMdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  oMdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(oMdi);
  oMdi->viewport()->installEventFilter(this);

  registerAction("EMPABRIR", [] {
    ProgressScope progress;
    data::EMPABRIR();
  });
  registerAction("EMPCERRAR", [] { data::EMPCERRAR(); });
  registerAction("EMPCREAR", [] { EMPCREAR(); });
  registerAction("EMPBORRAR", [] { EMPBORRAR(); });
  registerAction("EMPCAMBIAR", [] { EMPCAMBIAR(); });
  registerAction("EMPCONFIG", [] { EMPCONFIG(); });
  registerAction("EMPINDEXAR", [] { EMPINDEXAR(); });
  registerAction("EMPCOMPACTAR", [] { EMPCOMPACTAR(); });
  registerAction("CONFIGLOCAL", [] { CONFIGLOCAL(); });
  registerAction("COPIAS", [] { COPIAS(); });
  registerAction("RESTAURAR", [] { RESTAURAR(); });
  registerAction("USUARIOS", [] { USUARIOS(); });
  registerAction("SALIR", [this] { close(); });
  registerAction("MOSAICO", [this] { oMdi->tileSubWindows(); });
  registerAction("CASCADA", [this] { oMdi->cascadeSubWindows(); });
  registerAction("SIGUIENTE", [this] { oMdi->activateNextSubWindow(); });
  registerAction("CERRARTODO", [this] { oMdi->closeAllSubWindows(); });
  registerAction("AYUDA", [] { AYUDA(); });
  registerAction("ACERCADE", [] { ACERCADE(); });

  buildMenus();
  buildToolbar();
  buildStatusBar();
  installCompanyHooks();
  LOADFONDO();

  oTimer1 = new QTimer(this);
  oTimer1->setInterval(5000);
  connect(oTimer1, &QTimer::timeout, this, [this] { TIMER1TIMER(); });
  TIMER1TIMER();
  oTimer1->start();
  UPDATETOOLBAR();

  if (showSplash) {
    auto* s = new TAcercade(true, nullptr);
    splash_ = s;
    setEnabled(false);
    connect(s, &QDialog::finished, this, [this] { splashClosed(); });
    s->show();
  } else {
    QTimer::singleShot(0, this, [this] { postStart(); });
  }
}

TPrincipal::~TPrincipal() {
  if (splash_) delete splash_.data();
  auto& h = data::companyHooks();
  h.closeWindows = nullptr;
  h.refresh = nullptr;
  if (gPrincipal == this) gPrincipal = nullptr;
}

void TPrincipal::splashClosed() {
  setEnabled(true);
  if (splash_) splash_->deleteLater();
  // Posted, so the tasks run once the frame is back in the event loop.
  QTimer::singleShot(0, this, [this] { postStart(); });
}

void TPrincipal::postStart() {
  if (!lActualizar) return;
  lActualizar = false;
  ++postStartRuns_;
  CARGARMODULOS();
  if (auto& f = configMailHooks().actualizacionesAlIniciar) f(this);
}

// ---------------------------------------------------------------------------------------
// Menus, toolbar, status bar

void TPrincipal::buildMenus() {
  QMenuBar* bar = menuBar();
  std::function<void(QMenu*, const std::vector<MenuEntry>&)> fill = [&](QMenu* menu, const std::vector<MenuEntry>& items) {
    for (const MenuEntry& e : items) {
      if (e.kind == MenuEntry::kSeparator) {
        menu->addSeparator();
      } else if (e.kind == MenuEntry::kSubmenu) {
        QMenu* sub = menu->addMenu(shellIcon(e.image), QString::fromStdString(e.caption));
        if (e.caption == "S&eleccionar...") oMenuEmpresas = sub;
        fill(sub, e.children);
      } else {
        QString text = QString::fromStdString(e.caption);
        if (!e.shortcut.empty()) text += "\t" + QString::fromStdString(e.shortcut);
        QAction* a = menu->addAction(shellIcon(e.image), text);
        a->setStatusTip(QString::fromStdString(e.hint));
        a->setObjectName(QString::fromStdString(e.function));
        if (e.function == "SIGUIENTE") {
          a->setShortcut(QKeySequence("Ctrl+F6"));
          a->setShortcutContext(Qt::ApplicationShortcut);
        }
        const std::string fn = e.function;
        connect(a, &QAction::triggered, this, [fn] { DISPATCH(fn); });
        actions_.emplace(e.function, a);
        entries_[a] = &e;
      }
    }
  };
  for (const MenuEntry& top : menuTree()) {
    QMenu* m = bar->addMenu(QString::fromStdString(top.caption));
    if (!top.hint.empty()) m->menuAction()->setStatusTip(QString::fromStdString(top.hint));
    fill(m, top.children);
    topMenus_.push_back(m);
    if (top.caption == "E&xtractos") oMenuExtractos = m;
    if (top.caption == "&Ventana") oMDIMenu = m;
  }
  mdiMenuFixed_ = static_cast<int>(oMDIMenu->actions().size());
  // The window list follows the menu's own items, as the frame's window menu.
  connect(oMDIMenu, &QMenu::aboutToShow, this, [this] {
    auto acts = oMDIMenu->actions();
    for (int i = static_cast<int>(acts.size()) - 1; i >= mdiMenuFixed_; --i) {
      oMDIMenu->removeAction(acts[i]);
      acts[i]->deleteLater();
    }
    auto subs = oMdi->subWindowList();
    if (subs.isEmpty()) return;
    oMDIMenu->addSeparator();
    int n = 1;
    for (QMdiSubWindow* sw : subs) {
      QAction* a = oMDIMenu->addAction(QString("&%1 %2").arg(n++).arg(sw->windowTitle()));
      a->setCheckable(true);
      a->setChecked(sw == oMdi->activeSubWindow());
      connect(a, &QAction::triggered, this, [this, sw] { oMdi->setActiveSubWindow(sw); });
    }
  });
}

void TPrincipal::buildToolbar() {
  oToolbar1 = addToolBar("Herramientas");
  oToolbar1->setObjectName("oToolbar1");
  oToolbar1->setMovable(false);
  oToolbar1->setIconSize(QSize(32, 32));
  oToolbar1->setMinimumHeight(64);
  auto button = [&](const char* fn, const char* image, const char* tip) {
    QAction* a = oToolbar1->addAction(shellIcon(image), tip);
    a->setToolTip(tip);
    a->setStatusTip(tip);
    a->setObjectName(QString("tb_") + fn);
    a->setProperty("function", fn);
    const std::string f = fn;
    connect(a, &QAction::triggered, this, [f] { DISPATCH(f); });
    toolEntries_.push_back(a);
  };
  auto dropdown = [&](QMenu* menu, const char* image, const char* tip) {
    auto* b = new QToolButton(oToolbar1);
    b->setIcon(shellIcon(image));
    b->setIconSize(QSize(32, 32));
    b->setToolTip(tip);
    b->setStatusTip(tip);
    b->setMenu(menu);
    b->setPopupMode(QToolButton::InstantPopup);
    b->setFixedSize(52, 44);
    toolEntries_.push_back(oToolbar1->addWidget(b));
  };
  auto separator = [&] { toolEntries_.push_back(oToolbar1->addSeparator()); };
  button("EMPABRIR", "Abrir", "Abrir empresa");
  button("EMPCERRAR", "Cerrar", "Cerrar empresa");
  dropdown(oMenuEmpresas, "Empresas", "Empresas abiertas");
  separator();
  button("EMPINDEXAR", "Indexar", "Indexar ficheros de empresa");
  button("EMPCONFIG", "Config", "Configuración de la empresa");
  separator();
  button("PARTES", "Ruta", "Partes de ruta");
  separator();
  dropdown(oMenuExtractos, "Extractos", "Extractos");
  separator();
  button("EDITOR", "Editor", "Editor de textos");
  for (QAction* a : oToolbar1->actions())
    if (QWidget* w = oToolbar1->widgetForAction(a); w && !a->isSeparator()) w->setMinimumSize(44, 44);

  // The logo in a band of its own at the right; a click opens the About window.
  QToolBar* band = addToolBar("Logo");
  band->setObjectName("oRebarLogo");
  band->setMovable(false);
  auto* spacer = new QWidget(band);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  band->addWidget(spacer);
  auto* logo = new ClickLabel([] { ACERCADE(); }, band);
  logo->setPixmap(logoPixmap(44));
  logo->setFixedSize(44, 44);
  logo->setToolTip("Acerca de Korvex");
  band->addWidget(logo);
}

void TPrincipal::buildStatusBar() {
  QStatusBar* sb = statusBar();
  oEmpresaPanel = new QLabel(sb);
  oEmpresaPanel->setObjectName("oEmpresaPanel");
  oEmpresaPanel->setMinimumWidth(300);
  sb->addWidget(oEmpresaPanel, 1);
  oFecha = new ClickLabel([this] { HORACLICK(); }, sb);
  oFecha->setObjectName("oFecha");
  oFecha->setMinimumWidth(130);
  oHora = new ClickLabel([this] { HORACLICK(); }, sb);
  oHora->setObjectName("oHora");
  oHora->setMinimumWidth(40);
  oVerifactuPanel = new QLabel(sb);
  oVerifactuPanel->setObjectName("oVerifactuPanel");
  oVerifactuPanel->hide();
  sb->addPermanentWidget(oVerifactuPanel);
  auto* icon = new QLabel(sb);
  icon->setPixmap(drawIcon("Terminal", 16));
  icon->setFixedWidth(24);
  sb->addPermanentWidget(oFecha);
  sb->addPermanentWidget(oHora);
  sb->addPermanentWidget(icon);
}

QAction* TPrincipal::actionFor(const std::string& function) const {
  auto it = actions_.find(function);
  return it == actions_.end() ? nullptr : it->second;
}

std::vector<QAction*> TPrincipal::toolbarEntries() const { return toolEntries_; }

void TPrincipal::UPDATETOOLBAR() {
  data::TEmpresa* current = data::OEMPRE();
  const bool open = current != nullptr;
  for (auto& [action, entry] : entries_) action->setEnabled(entryEnabled(*entry, current));
  for (size_t i = 0; i < topMenus_.size(); ++i)
    if (topLevelNeedsCompany(i)) topMenus_[i]->menuAction()->setEnabled(open);
  for (size_t i = 0; i < toolEntries_.size(); ++i) {
    QAction* a = toolEntries_[i];
    const std::string fn = a->property("function").toString().toStdString();
    const bool exists = fn.empty() || isShellFunction(fn) || isRegistered(fn);
    if (i == 0)
      a->setEnabled(true);
    else if (i == 11)
      a->setEnabled(exists);
    else
      a->setEnabled(open && exists);
  }
}

void TPrincipal::refreshCompany() {
  setUpdatesEnabled(false);
  UPDATETOOLBAR();
  oMenuEmpresas->clear();
  for (auto& e : data::openCompanies()) {
    const std::string text = e->cCodigo + " - " + e->cNombre;
    QAction* a = oMenuEmpresas->addAction(fromCp(text));
    connect(a, &QAction::triggered, this, [text] { data::SETEMPRESA(text); });
  }
  data::TEmpresa* current = data::OEMPRE();
  oEmpresaPanel->setText(current ? fromCp(current->cCodigo + " - " + current->cNombre) : QString());
  setUpdatesEnabled(true);
}

void TPrincipal::resizeEvent(QResizeEvent* e) { QMainWindow::resizeEvent(e); }

bool TPrincipal::eventFilter(QObject* o, QEvent* e) {
  // The background is drawn to the client area's size, so it follows its resizes.
  if (oMdi && o == oMdi->viewport() && e->type() == QEvent::Resize) LOADFONDO();
  return QMainWindow::eventFilter(o, e);
}

void TPrincipal::LOADFONDO() {
  if (!oMdi) return;
  QSize size = oMdi->viewport()->size();
  const std::string& file = oParametros().Fondo;
  QPixmap pm;
  if (!file.empty() && QFileInfo::exists(QString::fromStdString(file))) pm.load(QString::fromStdString(file));
  if (pm.isNull())
    pm = builtinBackground(size);
  else if (!size.isEmpty())
    pm = pm.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  oMdi->setBackground(QBrush(pm));
  oMdi->viewport()->update();
}

// ---------------------------------------------------------------------------------------
// Clock, erase queue, closing

void TPrincipal::TIMER1TIMER() {
  Date today = Date::today();
  oFecha->setText(QString::fromStdString(Date::dayName(today.dayOfWeek()) + ", " + today.toText()));
  oHora->setText(QTime::currentTime().toString("HH:mm:ss").left(5));
  queue_.tick(EraseQueue::secondsNow());
  int64_t pendientes = 0;
  if (data::TEmpresa* e = data::OEMPRE(); e && e->oDB && e->oDB->Connected())
    if (auto n = invoicing::ContarPendientes(*e->oDB)) pendientes = *n;
  oVerifactuPanel->setText(pendientes == 1 ? QStringLiteral("VERI*FACTU: 1 registro pendiente de enviar")
                                           : QStringLiteral("VERI*FACTU: %1 registros pendientes de enviar").arg(pendientes));
  oVerifactuPanel->setVisible(pendientes > 0);
}

void TPrincipal::HORACLICK() {
  // The desktop's own date and time settings, whichever desktop this is.
  struct Candidate {
    const char* program;
    QStringList args;
  };
  const Candidate candidates[] = {
      {"control.exe", {"timedate.cpl"}},
      {"gnome-control-center", {"datetime"}},
      {"systemsettings", {"kcm_clock"}},
      {"kcmshell6", {"kcm_clock"}},
      {"kcmshell5", {"clock"}},
      {"xfce4-datetime-settings", {}},
      {"timeadmin", {}},
  };
  for (const auto& c : candidates) {
    QString exe = QStandardPaths::findExecutable(c.program);
    if (!exe.isEmpty() && QProcess::startDetached(exe, c.args)) return;
  }
}

bool TPrincipal::CLOSEAPP() {
  while (data::HAYEMPRESAS())
    if (!data::EMPCERRAR()) return false;
  queue_.flush();
  return true;
}

void TPrincipal::closeEvent(QCloseEvent* e) {
  oTimer1->stop();
  if (!CLOSEAPP()) {
    // A company's windows refused: the program stays, with its clock.
    e->ignore();
    oTimer1->start();
    return;
  }
  e->accept();
}

// ---------------------------------------------------------------------------------------
// Child windows

QPoint TPrincipal::nextCascadePosition(QSize window, QSize client, QSize monitor) {
  int x = cascadeX_ + monitor.width() / 25;
  int y = cascadeY_ + monitor.height() / 25;
  if (x + window.width() > client.width()) x = 0;
  if (y + window.height() > client.height()) y = 0;
  cascadeX_ = x;
  cascadeY_ = y;
  return {x, y};
}

QMdiSubWindow* TPrincipal::AddChild(QWidget* w, data::TEmpresa* empresa) {
  QMdiSubWindow* sub = oMdi->addSubWindow(w);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  // A window that closes itself (Esc, its own close button) deletes itself on close;
  // its frame goes with it instead of staying behind empty. Queued, so that a frame
  // being deleted together with its window is never called half destroyed.
  connect(w, &QObject::destroyed, sub, [sub] { sub->close(); }, Qt::QueuedConnection);
  const auto tag = QVariant::fromValue(reinterpret_cast<quintptr>(empresa));
  sub->setProperty(kEmpresaProperty, tag);
  w->setProperty(kEmpresaProperty, tag);
  sub->adjustSize();
  QScreen* scr = screen() ? screen() : QGuiApplication::primaryScreen();
  QSize monitor = scr ? scr->availableGeometry().size() : QSize(1024, 768);
  sub->move(nextCascadePosition(sub->size(), oMdi->viewport()->size(), monitor));
  sub->show();
  // The keyboard goes straight to the window's own field: the one it chose, else its
  // first, so a clerk types the code the moment the window opens.
  QWidget* target = w->focusWidget();
  if (target == nullptr || target == w) {
    target = nullptr;
    for (QWidget* c = w->nextInFocusChain(); c != nullptr && c != w; c = c->nextInFocusChain())
      if (w->isAncestorOf(c) && (c->focusPolicy() & Qt::TabFocus) && c->isVisibleTo(w) && c->isEnabled()) {
        target = c;
        break;
      }
  }
  (target != nullptr ? target : w)->setFocus(Qt::OtherFocusReason);
  return sub;
}

data::TEmpresa* TPrincipal::companyOf(const QWidget* w) {
  for (const QObject* o = w; o; o = o->parent()) {
    QVariant v = o->property(kEmpresaProperty);
    if (v.isValid()) return reinterpret_cast<data::TEmpresa*>(v.value<quintptr>());
  }
  return nullptr;
}

bool TPrincipal::CloseWnd(data::TEmpresa& empresa) {
  bool all = true;
  for (QMdiSubWindow* sub : oMdi->subWindowList()) {
    if (companyOf(sub) != &empresa) continue;
    if (!sub->close()) all = false;
  }
  return all;
}

void AYUDA() { openHelp(""); }

void ACERCADE() {
  TAcercade dlg(false, oPrincipal());
  dlg.exec();
}

}  // namespace korvex::shell
