/*
 * Drives the main window offscreen through companies opened by the ShellTest fixture. It checks
 * the menu tree against a golden text file and which menu entries and toolbar buttons are enabled
 * as companies open and rights change. It also checks the timed erase queue, cascade placement,
 * focus and frames of child windows, and stopping the program at a window that refuses to close.
 * The rest covers the splash and the tasks posted after it, dispatch of registered windows, and
 * the workstation dialog with printer selection. Helpers turn the menus into text so that one
 * string comparison covers a whole state.
 */
#include "shell/principal.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <set>
#include <fstream>
#include <sstream>

#include "data/sql_datasource.h"
#include "shell/configlocal.h"
#include "shell/dispatch.h"
#include "shell/menus.h"
#include "shell/parametros.h"
#include "shell_fixture.h"

namespace korvex::shell {
namespace {

using testing::ShellTest;

// The menu tree as built in the main window: one line per entry, indented by depth,
// with its caption, function, image, access code and hint as shown.
void describe(const std::vector<MenuEntry>& items, QMenu* menu, int depth, std::ostringstream& out) {
  auto actions = menu->actions();
  // Index i pairs each tree entry with its action, so the counts must match exactly.
  ASSERT_EQ(static_cast<size_t>(actions.size()), items.size()) << menu->title().toStdString();
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuEntry& e = items[i];
    QAction* a = actions[static_cast<qsizetype>(i)];
    // The indent is two spaces per level: the entries directly under a top menu are indented by
    // two.
    out << std::string(depth * 2, ' ');
    if (e.kind == MenuEntry::kSeparator) {
      EXPECT_TRUE(a->isSeparator());
      out << "-\n";
      continue;
    }
    std::string text = a->text().toStdString();
    if (e.kind == MenuEntry::kSubmenu) {
      out << text << " >\n";
      ASSERT_NE(a->menu(), nullptr);
      // A submenu without children is printed without recursing.
      if (!e.children.empty()) describe(e.children, a->menu(), depth + 1, out);
      continue;
    }
    out << text << " | " << e.function << " | " << e.image << " | " << e.code << (e.needsCompany ? "+empresa" : "")
        << " | " << a->statusTip().toStdString() << "\n";
  }
}

// Builds one line per top menu: "+" or "-" for the menu itself, then the objectName of every
// enabled leaf action, walking submenus depth-first. Separators and unnamed actions are skipped. A
// last line lists the toolbar buttons numbered from 1, each marked "+" or "-".
std::string enabledFunctions(TPrincipal& w) {
  std::ostringstream out;
  for (size_t i = 0; i < menuTree().size(); ++i) {
    QMenu* m = w.topMenus()[i];
    out << (m->menuAction()->isEnabled() ? "+" : "-") << m->title().toStdString() << ":";
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
      for (QAction* a : menu->actions()) {
        if (a->menu())
          walk(a->menu());
        else if (!a->isSeparator() && !a->objectName().isEmpty() && a->isEnabled())
          out << " " << a->objectName().toStdString();
      }
    };
    walk(m);
    out << "\n";
  }
  out << "toolbar:";
  auto tb = w.toolbarEntries();
  for (size_t i = 0; i < tb.size(); ++i) out << (tb[i]->isEnabled() ? " +" : " -") << (i + 1);
  return out.str();
}

TEST_F(ShellTest, MenuTreeMatchesGolden) {
  TPrincipal w(false);
  std::ostringstream out;
  // The main window must build exactly nine top menus.
  ASSERT_EQ(w.topMenus().size(), 9u);
  for (size_t i = 0; i < menuTree().size(); ++i) {
    out << w.topMenus()[i]->title().toStdString() << "\n";
    describe(menuTree()[i].children, w.topMenus()[i], 1, out);
  }
  const std::string golden = std::string(KORVEX_SOURCE_DIR) + "/tests/shell/menu_tree.golden";
  // With the update variable set, the golden file is rewritten before it is read, so the
  // comparison then matches by construction.
  if (std::getenv("KORVEX_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << out.str();
  std::ifstream in(golden, std::ios::binary);
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(out.str(), expected.str());
}

TEST_F(ShellTest, EnabledStatesFollowCompanyRightsAndRegisteredWindows) {
  registerWindow("CLIENTES", [](data::TEmpresa*) { return new QWidget; });
  TPrincipal w(false);
  EXPECT_EQ(enabledFunctions(w),
            "+&Archivo: EMPABRIR EMPCREAR EMPBORRAR CONFIGLOCAL COPIAS RESTAURAR SALIR\n"
            "-C&ompras:\n-&Partes:\n-&Efectos:\n-&Maestros:\n-E&xtractos:\n-&Listados:\n"
            "+&Ventana: MOSAICO CASCADA SIGUIENTE CERRARTODO\n+A&yuda: AYUDA ACERCADE\n"
            "toolbar: +1 -2 -3 -4 -5 -6 -7 -8 -9 -10 -11 -12");

  data::TEmpresa* e = company("01", "PRIMERA");
  data::SETEMPRESA();
  EXPECT_EQ(w.companyLabel()->text().toStdString(), "01 - PRIMERA");
  EXPECT_EQ(w.menuEmpresas()->actions().size(), 1);
  // With a company open and no user set, the whole Archivo menu is available and CLIENTES appears
  // under Maestros. Toolbar buttons 8 and 12 stay disabled.
  EXPECT_EQ(enabledFunctions(w),
            "+&Archivo: EMPABRIR EMPCERRAR EMPCREAR EMPBORRAR EMPCAMBIAR EMPCONFIG CONFIGLOCAL USUARIOS EMPINDEXAR "
            "EMPCOMPACTAR COPIAS RESTAURAR SALIR\n"
            "+C&ompras:\n+&Partes:\n+&Efectos:\n+&Maestros: CLIENTES\n+E&xtractos:\n+&Listados:\n"
            "+&Ventana: MOSAICO CASCADA SIGUIENTE CERRARTODO\n+A&yuda: AYUDA ACERCADE\n"
            "toolbar: +1 +2 +3 +4 +5 +6 +7 -8 +9 +10 +11 -12");

  // A user who may see clients but nothing of the company's administration.
  Rights r = lowered(templateRights());
  // The rights row for option 501 gets five 'S' flags. The administration entries leave Archivo,
  // while Maestros and the toolbar stay the same.
  r[optionRow(501)] = "SSSSS";
  e->cUsuario = "Pepe";
  e->aDerechos = r;
  data::SETEMPRESA();
  EXPECT_EQ(enabledFunctions(w),
            "+&Archivo: EMPABRIR EMPCERRAR CONFIGLOCAL COPIAS RESTAURAR SALIR\n"
            "+C&ompras:\n+&Partes:\n+&Efectos:\n+&Maestros: CLIENTES\n+E&xtractos:\n+&Listados:\n"
            "+&Ventana: MOSAICO CASCADA SIGUIENTE CERRARTODO\n+A&yuda: AYUDA ACERCADE\n"
            "toolbar: +1 +2 +3 +4 +5 +6 +7 -8 +9 +10 +11 -12");
  // Lower-case 'n' flags in the same row disable CLIENTES.
  r[optionRow(501)] = "nnnnn";
  e->aDerechos = r;
  data::SETEMPRESA();
  EXPECT_FALSE(w.actionFor("CLIENTES")->isEnabled());

  ASSERT_TRUE(data::EMPCERRAR());
  // After the company closes, the fifth top menu, Maestros, is disabled again.
  EXPECT_FALSE(w.topMenus()[4]->menuAction()->isEnabled());
  EXPECT_TRUE(w.companyLabel()->text().isEmpty());
  unregisterFunction("CLIENTES");
}

TEST(EraseQueue, DueTimesAcrossMidnightAndRetries) {
  EraseQueue q;
  std::set<std::string> present = {"a.tmp", "b.tmp", "stuck.tmp", "c.tmp"};
  std::vector<std::string> erased;
  q.erase = [&](const std::string& f) {
    erased.push_back(f);
    if (f != "stuck.tmp") present.erase(f);
  };
  q.exists = [&](const std::string& f) { return present.count(f) > 0; };

  // A file is due 60 seconds after it is added, counted in seconds since midnight.
  q.add("c.tmp", 1000);  // due at 1060
  q.tick(1059);
  EXPECT_TRUE(erased.empty());
  q.tick(1061);
  EXPECT_EQ(erased, std::vector<std::string>({"c.tmp"}));
  erased.clear();

  q.add("a.tmp", 86370);  // 23:59:30: due at 86430, past midnight
  q.add("b.tmp", 86380);
  q.add("stuck.tmp", 86380);
  q.tick(86399);  // 23:59:59: not yet
  EXPECT_TRUE(erased.empty());
  q.tick(10);  // 00:00:10: the due times lie more than an hour ahead
  // After midnight, due times lying more than an hour ahead count as reached. Here the three files
  // are erased in the reverse of their adding order.
  EXPECT_EQ(erased, std::vector<std::string>({"stuck.tmp", "b.tmp", "a.tmp"}));
  ASSERT_EQ(q.entries().size(), 1u);  // the file that would not go stays queued...
  erased.clear();
  q.tick(15);
  EXPECT_EQ(erased, std::vector<std::string>({"stuck.tmp"}));  // ...and is retried
  // Flush leaves the queue empty, even though stuck.tmp could not be erased.
  q.flush();
  EXPECT_TRUE(q.entries().empty());
}

TEST(Cascade, FirstAtOriginThenStepsAndRestartsPerAxis) {
  TPrincipal* none = nullptr;
  (void)none;
  // This is a plain TEST without the fixture, so the application object is created explicitly
  // before any widget.
  testing::app();
  TPrincipal w(false);
  const QSize monitor(1250, 1000), client(600, 400), win(300, 200);
  EXPECT_EQ(w.nextCascadePosition(win, client, monitor), QPoint(0, 0));
  EXPECT_EQ(w.nextCascadePosition(win, client, monitor), QPoint(50, 40));
  QPoint p;
  for (int i = 0; i < 4; ++i) p = w.nextCascadePosition(win, client, monitor);
  // Each call steps 50 right and 40 down from the origin, so the sixth call gives (250, 200).
  EXPECT_EQ(p, QPoint(250, 200));  // x: 300 + 300 > 600 at the next step; y already at its edge
  // The seventh call restarts y at 0 because 240 + 200 exceeds the 400 client height, while x
  // carries on to 300.
  EXPECT_EQ(w.nextCascadePosition(win, client, monitor), QPoint(300, 0));
  // The eighth call restarts x because 350 + 300 exceeds 600, and y steps on to 40.
  EXPECT_EQ(w.nextCascadePosition(win, client, monitor), QPoint(0, 40));
}

// A child window that refuses to close while `refuse` is set.
class Stubborn : public QWidget {
 public:
  // Starts true, so every close is ignored until the test clears it.
  bool refuse = true;

 protected:
  void closeEvent(QCloseEvent* e) override {
    if (refuse)
      e->ignore();
    else
      e->accept();
  }
};

// A window opens with the keyboard in its first field (the toolbar takes no focus),
// or in the field it chose itself.
// The status bar says how many invoicing records of the current company wait to be sent.
TEST_F(ShellTest, TheStatusBarCountsTheRecordsWaitingToBeSent) {
  TPrincipal w(false);
  data::TEmpresa* e = company("01", "PRIMERA");
  data::SETEMPRESA();
  // TIMER1TIMER is called directly to refresh the status bar instead of waiting for the timer.
  w.TIMER1TIMER();
  EXPECT_TRUE(w.verifactuLabel()->isHidden()) << "nothing waits";
  for (const char* h : {"A", "B"})
    ASSERT_TRUE(e->oDB
                    ->Execute("INSERT INTO RegistrosFacturacion (Tipo, IDEmisor, NumSerie, Huella, HuellaAnterior) "
                              "VALUES ('Alta', 'B50123454', ?, ?, ?)",
                              {std::string("F-") + h, std::string(h), std::string(h) + "0"})
                    .isOk());
  w.TIMER1TIMER();
  EXPECT_FALSE(w.verifactuLabel()->isHidden());
  EXPECT_EQ(w.verifactuLabel()->text().toStdString(), "VERI*FACTU: 2 registros pendientes de enviar");
  // Records whose state is 'Correcto' no longer count as pending, so the label hides.
  ASSERT_TRUE(e->oDB->Execute("UPDATE RegistrosFacturacion SET Estado='Correcto'").isOk());
  w.TIMER1TIMER();
  EXPECT_TRUE(w.verifactuLabel()->isHidden());
}

TEST_F(ShellTest, AWindowOpensWithTheKeyboardInItsField) {
  TPrincipal w(false);
  data::TEmpresa* a = company("01", "PRIMERA");
  w.show();
  auto* form = new QWidget;
  auto* lay = new QVBoxLayout(form);
  auto* button = new QToolButton(form);
  // The tool button takes no focus, so the first line edit is the first field that can take the
  // keyboard.
  button->setFocusPolicy(Qt::NoFocus);
  auto* first = new QLineEdit(form);
  auto* second = new QLineEdit(form);
  for (QWidget* x : {static_cast<QWidget*>(button), static_cast<QWidget*>(first), static_cast<QWidget*>(second)})
    lay->addWidget(x);
  w.AddChild(form, a);
  EXPECT_EQ(form->focusWidget(), first);

  auto* chooser = new QWidget;
  auto* lay2 = new QVBoxLayout(chooser);
  auto* one = new QLineEdit(chooser);
  auto* chosen = new QLineEdit(chooser);
  lay2->addWidget(one);
  lay2->addWidget(chosen);
  // Focus is set before AddChild, and the window keeps this choice instead of moving to its first
  // field.
  chosen->setFocus();
  w.AddChild(chooser, a);
  EXPECT_EQ(chooser->focusWidget(), chosen);
}

// A window closing itself (Esc in its key field) takes its frame along: no empty frame
// is left in the main window, and the other windows stay.
TEST_F(ShellTest, AWindowThatClosesItselfTakesItsFrameAlong) {
  TPrincipal w(false);
  data::TEmpresa* a = company("01", "PRIMERA");
  w.show();
  auto* closing = new QLineEdit;
  closing->setAttribute(Qt::WA_DeleteOnClose);
  auto* staying = new QLineEdit;
  w.AddChild(closing, a);
  QMdiSubWindow* kept = w.AddChild(staying, a);
  ASSERT_EQ(w.mdiArea()->subWindowList().size(), 2);
  closing->close();
  // Deferred deletes are flushed before and after processing events, so the child's deletion and
  // the removal of its frame have both run before counting.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const auto left = w.mdiArea()->subWindowList();
  ASSERT_EQ(left.size(), 1);
  EXPECT_EQ(left.front(), kept);
  EXPECT_EQ(kept->widget(), staying);
}

TEST_F(ShellTest, CloseAppStopsAtTheCompanyWhoseWindowsRefuse) {
  TPrincipal w(false);
  data::TEmpresa* c = company("03", "TERCERA");
  data::TEmpresa* b = company("02", "SEGUNDA");
  // Companies are opened in the order 03, 02, 01.
  data::TEmpresa* a = company("01", "PRIMERA");
  w.AddChild(new QWidget, a);
  auto* stubborn = new Stubborn;
  w.AddChild(stubborn, b);
  EXPECT_EQ(TPrincipal::companyOf(stubborn), b);
  w.eraseQueue().add("nada.tmp", EraseQueue::secondsNow());

  w.show();
  // Closing ends 01, then stops at 02 because of the stubborn window. 02 becomes the current
  // company, 03 stays open, and the timer keeps running.
  EXPECT_FALSE(w.close());
  ASSERT_EQ(data::openCompanies().size(), 2u);
  EXPECT_EQ(data::OEMPRE(), b);
  EXPECT_EQ(data::openCompanies()[1].get(), c);
  EXPECT_TRUE(w.timer()->isActive());
  EXPECT_EQ(w.eraseQueue().entries().size(), 1u);  // nothing flushed while the program stays

  stubborn->refuse = false;
  // Once the window accepts, CLOSEAPP closes every company and flushes the erase queue.
  EXPECT_TRUE(w.CLOSEAPP());
  EXPECT_FALSE(data::HAYEMPRESAS());
  EXPECT_TRUE(w.eraseQueue().entries().empty());
}

TEST_F(ShellTest, SplashClosesBeforeThePostStartTasksWhichRunOnce) {
  TPrincipal w(true);
  ASSERT_NE(w.splash(), nullptr);
  // While the splash is up, the main window stays disabled.
  EXPECT_FALSE(w.isEnabled());
  QApplication::processEvents();
  EXPECT_FALSE(w.postStartDone());
  static_cast<QDialog*>(w.splash())->accept();
  EXPECT_TRUE(w.isEnabled());
  EXPECT_FALSE(w.postStartDone());  // posted, not run inside the splash's close
  QApplication::processEvents();
  EXPECT_TRUE(w.postStartDone());
  // A second explicit postStart call runs nothing more: the run count stays at 1.
  w.postStart();
  QApplication::processEvents();
  EXPECT_EQ(w.postStartRuns(), 1);
}

TEST_F(ShellTest, DispatchAddsTheWindowToTheCurrentCompany) {
  TPrincipal w(false);
  data::TEmpresa* e = company("01", "PRIMERA");
  registerWindow("PAISES", [](data::TEmpresa*) {
    auto* wdg = new QWidget;
    wdg->setWindowTitle("Países");
    return wdg;
  });
  // DISPATCH builds the registered window and attaches it to the current company, 01, in one
  // subwindow.
  QWidget* opened = DISPATCH("PAISES");
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(TPrincipal::companyOf(opened), e);
  EXPECT_EQ(w.mdiArea()->subWindowList().size(), 1);
  EXPECT_TRUE(w.CloseWnd(*e));
  unregisterFunction("PAISES");
}

TEST_F(ShellTest, WorkstationDialogSnapsTheScaleAndRemovesEmptyValues) {
  setPrinterListForTesting(std::vector<std::string>{"Laser", "Matricial"}, 0);
  TParametros p;
  p.Load();
  p.Fondo = "/tmp/fondo.png";
  p.Impresora = "Matricial";
  p.Save();
  {
    std::ifstream in(TParametros::settingsFile());
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_NE(s.str().find("Impresora=Matricial"), std::string::npos);
  }
  TConfigLocal dlg(p, nullptr);
  // A saved printer name selects the own-printer option and enables the list.
  EXPECT_TRUE(dlg.ownPrinter()->isChecked());
  EXPECT_TRUE(dlg.printerList()->isEnabled());
  dlg.slider()->setValue(93);
  // The slider snaps to a multiple of five: 93 gives 95, and 112 gives 110.
  EXPECT_EQ(dlg.slider()->value(), 95);
  EXPECT_EQ(dlg.percentLabel()->text().toStdString(), "95 %");
  dlg.slider()->setValue(112);
  EXPECT_EQ(dlg.percentLabel()->text().toStdString(), "110 %");
  dlg.windowsDefault()->setChecked(true);
  EXPECT_FALSE(dlg.printerList()->isEnabled());
  dlg.background()->clear();
  // The background is cleared and the Windows default is chosen, so the save drops both keys
  // instead of writing empty values.
  dlg.Save();

  std::ifstream in(TParametros::settingsFile());
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str().find("Impresora"), std::string::npos);
  EXPECT_EQ(s.str().find("Fondo"), std::string::npos);
  EXPECT_NE(s.str().find("Scale=110"), std::string::npos);
  TParametros back;
  back.Load();
  EXPECT_EQ(back.Scale, 110);
  EXPECT_TRUE(back.Impresora.empty());

  // Printer selection: the workstation's, an explicit empty name, an unknown one.
  back.Impresora = "Matricial";
  oParametros() = back;
  SELECTPRINTER();
  EXPECT_EQ(currentPrinterName(), "Matricial");
  // An empty name leaves Matricial selected.
  SELECTPRINTER(std::string());
  EXPECT_EQ(currentPrinterName(), "Matricial");
  SELECTPRINTER(std::string("Otra"));
  // An unknown name falls back to index 0.
  EXPECT_EQ(currentPrinterIndex(), 0);
  RESTOREPRINTER();
  // RESTOREPRINTER returns to the list's default printer.
  EXPECT_EQ(currentPrinterName(), "Laser");
  setPrinterListForTesting(std::nullopt);
}

}  // namespace
}  // namespace korvex::shell
