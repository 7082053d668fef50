// TPrincipal: the main window. A maximised MDI frame with the menu tree, the toolbar,
// the status bar (company, date, time) and the five-second timer that refreshes the
// clock and erases the queued temporary files.
//
// Child windows belong to the company that was current when they opened; closing a
// company asks each of its windows to close (a window refuses by ignoring its close
// event). All of it runs on the GUI thread.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "shell/erase_queue.h"

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;
class QToolBar;
class QToolButton;

namespace korvex::data {
class TEmpresa;
}

namespace korvex::shell {

struct MenuEntry;

class TPrincipal : public QMainWindow {
  Q_OBJECT

 public:
  // showSplash: the About window as a splash over a disabled frame; the post-start
  // tasks run once when it closes. Without it (tests) they run on the first event loop
  // turn.
  explicit TPrincipal(bool showSplash = true, QWidget* parent = nullptr);
  ~TPrincipal() override;

  // Adds a window as an MDI child of a company (null: belongs to no company), placed
  // in cascade, and shows it. Returns its sub-window.
  QMdiSubWindow* AddChild(QWidget* w, data::TEmpresa* empresa);
  // The company a widget (or any of its parents) belongs to; null when none.
  static data::TEmpresa* companyOf(const QWidget* w);
  // Asks every child window of the company to close; false when one refuses.
  bool CloseWnd(data::TEmpresa& empresa);
  QMdiArea* mdiArea() const { return oMdi; }

  // Menu and toolbar follow whether a company is open and the rights of its user.
  void UPDATETOOLBAR();
  // UPDATETOOLBAR plus the company submenu and status panel 1 (SETEMPRESA's refresh).
  void refreshCompany();
  // Clock refresh and due deferred erases.
  void TIMER1TIMER();
  // Closes the companies one by one; stops (false) at one whose windows refuse. Only
  // when all closed is the erase queue flushed.
  bool CLOSEAPP();
  void HORACLICK();

  // Post-start tasks (add-on modules); they run once however often this is called.
  void postStart();
  bool postStartDone() const { return !lActualizar; }
  int postStartRuns() const { return postStartRuns_; }
  QWidget* splash() const { return splash_; }

  EraseQueue& eraseQueue() { return queue_; }
  QTimer* timer() const { return oTimer1; }
  QLabel* dateLabel() const { return oFecha; }
  QLabel* timeLabel() const { return oHora; }
  QLabel* companyLabel() const { return oEmpresaPanel; }
  // The invoicing records of the current company still waiting to go to the agency,
  // counted again on every tick of the clock; hidden when none waits.
  QLabel* verifactuLabel() const { return oVerifactuPanel; }
  QMenu* menuEmpresas() const { return oMenuEmpresas; }
  QMenu* menuExtractos() const { return oMenuExtractos; }
  QToolBar* toolbar() const { return oToolbar1; }
  // The actions of the menu tree by function name (first entry wins), and the
  // top-level menus in order.
  QAction* actionFor(const std::string& function) const;
  const std::vector<QMenu*>& topMenus() const { return topMenus_; }
  // Toolbar entries 1 to 12 (separators included), as the user sees them.
  std::vector<QAction*> toolbarEntries() const;

  // Where the next child window of that size goes (cascade placement in the MDI client
  // area): each one 1/25 of the monitor further right and down, starting again at 0 on
  // an axis where it would cross the client area's edge.
  QPoint nextCascadePosition(QSize window, QSize clientArea, QSize monitor);
  void resetCascade() { cascadeX_ = cascadeY_ = 999999; }

  void LOADFONDO();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void buildMenus();
  void buildToolbar();
  void buildStatusBar();
  void splashClosed();

  QMdiArea* oMdi = nullptr;
  QMenu* oMenuEmpresas = nullptr;
  QMenu* oMenuExtractos = nullptr;
  QMenu* oMDIMenu = nullptr;
  std::vector<QMenu*> topMenus_;
  std::multimap<std::string, QAction*> actions_;
  std::map<QAction*, const MenuEntry*> entries_;
  int mdiMenuFixed_ = 0;  // the Ventana menu's own items; the window list follows
  QToolBar* oToolbar1 = nullptr;
  std::vector<QAction*> toolEntries_;
  QLabel* oEmpresaPanel = nullptr;
  QLabel* oVerifactuPanel = nullptr;
  QLabel* oFecha = nullptr;
  QLabel* oHora = nullptr;
  QTimer* oTimer1 = nullptr;
  QPointer<QWidget> splash_;
  bool lActualizar = true;
  int postStartRuns_ = 0;
  EraseQueue queue_;
  int cascadeX_ = 999999, cascadeY_ = 999999;
};

// The main window, or null before it exists and after it is gone.
TPrincipal* oPrincipal();

// Erases a temporary file about a minute from now (another program may still read it).
void ADDERASEQUEUE(const std::string& file);

void AYUDA();
void ACERCADE();

}  // namespace korvex::shell
