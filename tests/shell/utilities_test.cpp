/*
 * Tests for the shell's small utilities: building map links, the calculator and pasting its result
 * into a field, Enter-key navigation in forms and editable grids, help keyword lookup, keeping
 * windows on the monitor, and finding add-on libraries. Tests that need Qt first call
 * testing::app() to get the shared offscreen application. None of them uses the ShellTest fixture,
 * so no temporary data folder or ScriptedUi is set up here.
 */
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "kit/browse.h"

#include "shell/conventions.h"
#include "shell/modules.h"
#include "shell/procs.h"
#include "shell_fixture.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace korvex::shell {
namespace {

TEST(Maps, PlacesArePercentEncodedAsAWhole) {
  testing::app();
  EXPECT_EQ(mapsUrl("Calle Mayor 1, Zaragoza"),
            "https://www.google.com/maps/search/?api=1&query=Calle+Mayor+1%2C+Zaragoza");
  // Text from a record cannot add parameters of its own.
  EXPECT_EQ(mapsUrl("Huesca&destination=x", "Jaca#y"),
            "https://www.google.com/maps/dir/?api=1&origin=Huesca%26destination%3Dx&destination=Jaca%23y");
  // Input that is only spaces is expected to be refused.
  EXPECT_FALSE(GOOGLEMAPS("   "));
}

TEST(Calculator, ArithmeticWithDecimalCommaAndErrors) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"125,50 * 3 - 10", "366.5"}, {"(1+2)*3", "9"}, {"10/4", "2.5"}, {"7/0", "0"}, {"-2*-3", "6"}};
  for (const auto& c : cases) EXPECT_EQ(calculate(c.in).value_or("?"), c.out) << c.in;
  // Each input is malformed (empty, trailing operator, unclosed bracket, letters, two decimal
  // points), so calculate must return an empty optional.
  for (const char* bad : {"", "2+", "(3", "abc", "1..2"}) EXPECT_FALSE(calculate(bad)) << bad;
}

TEST(Calculator, PastesIntoTheFieldThatHadTheFocus) {
  testing::app();
  QLineEdit field;
  field.setText("viejo");
  // The first argument is the field that receives the result, so paste replaces "viejo" with 42.
  TCalculadora calc(&field, nullptr);
  calc.expression()->setText("2*21");
  EXPECT_TRUE(calc.paste());
  EXPECT_EQ(field.text().toStdString(), "42");
  // With no target field, paste has nowhere to write and reports false.
  TCalculadora orphan(nullptr, nullptr);
  orphan.expression()->setText("1");
  EXPECT_FALSE(orphan.paste());
}

// Enter moves on like Tab in the fields, but a grid's cell editor is left to the grid,
// which passes over its read-only columns (Qt's Tab would stop on them).
TEST(Conventions, EnterMovesOnInFieldsAndCellByCellInGrids) {
  testing::app();
  installWindowConventions();
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* a = new QLineEdit(&window);
  auto* b = new QLineEdit(&window);
  kit::ArraySource src({"Código", "Nombre", "Importe"}, {});
  // The middle column is read-only, so Enter after typing in Código should move straight to
  // Importe.
  src.aEditable = {true, false, true};
  auto* grid = new kit::KBrowse(&window);
  grid->lEditable = true;
  std::vector<QString> saved;
  grid->onSave = [&](kit::KBrowse& g, int) {
    saved = {g.Value(0), g.Value(2)};
    src.aRows.push_back({g.Value(0), "", g.Value(2)});
    return true;
  };
  grid->SetSource(&src);
  for (QWidget* w : {static_cast<QWidget*>(a), static_cast<QWidget*>(b), static_cast<QWidget*>(grid)})
    layout->addWidget(w);
  window.show();
  window.activateWindow();
  // Key clicks only act on focus once the window is really active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  a->setFocus();
  QTest::keyClick(a, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), b);

  grid->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == grid; }));
  for (const char* t : {"7", "12"}) {
    // Keys go to whatever holds focus, which after the first key may be the grid's cell editor
    // rather than the grid.
    for (const char* c = t; *c; ++c) QTest::keyClick(QApplication::focusWidget(), *c);
    const QModelIndex before = grid->currentIndex();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Waiting for the current cell to change confirms that Enter moved on before the next value is
    // typed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->currentIndex() != before; }));
  }
  EXPECT_EQ(saved, (std::vector<QString>{"7", "12"}));
}

TEST(Help, KeywordsFindPagesAndMissingOnesOpenTheContents) {
  testing::app();
  EXPECT_TRUE(helpPageExists("Usuarios"));
  // Lookup ignores case: "USUARIOS" finds the lowercase page, and unknown keywords fall back to
  // the index page.
  EXPECT_EQ(helpPageFor("USUARIOS").toStdString(), ":/help/usuarios.html");
  EXPECT_EQ(helpPageFor("NO EXISTE").toStdString(), ":/help/index.html");
  QWidget win;
  win.setWindowTitle("Crear empresa");
  QLineEdit edit(&win);
  // Without a helpId, the keyword is the window title in upper case.
  EXPECT_EQ(helpKeywordFor(&edit).toStdString(), "CREAR EMPRESA");
  edit.setProperty("helpId", "Calculadora");
  EXPECT_EQ(helpKeywordFor(&edit).toStdString(), "CALCULADORA");
}

TEST(Monitor, WindowsArePulledInsideTheMonitor) {
  const QRect monitor(0, 0, 1000, 800);
  // The right edge is 900+300=1200 > 1000, so x becomes 1000-300=700. The bottom edge is
  // 700+200=900 > 800, so y becomes 600.
  EXPECT_EQ(keptOnMonitor(QRect(900, 700, 300, 200), monitor), QRect(700, 600, 300, 200));
  EXPECT_EQ(keptOnMonitor(QRect(10, 10, 300, 200), monitor), QRect(10, 10, 300, 200));
  // A window wider than the monitor is pinned to its left edge.
  EXPECT_EQ(keptOnMonitor(QRect(-50, 700, 1200, 200), monitor).topLeft(), QPoint(0, 600));
}

TEST(Addons, OnlyPatternFilesOthersCannotWriteOutsideTheDataFolder) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("korvex-addons-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  ::chmod(dir.c_str(), 0755);
  for (const char* n : {"korvex-addon-a.so", "korvex-addon-b.so", "otro.so", "korvex-addon-c.txt"})
    std::ofstream(dir / n) << "x";
  ::chmod((dir / "korvex-addon-a.so").c_str(), 0644);
  ::chmod((dir / "korvex-addon-b.so").c_str(), 0666);  // anyone could replace it
  auto found = addonCandidates(dir.string());
  // Only a.so qualifies: b.so is writable by anyone, otro.so lacks the prefix, and c.txt is not a
  // .so.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(fs::path(found[0]).filename(), "korvex-addon-a.so");
  // Not a real library: loading it fails and is skipped without a word.
  EXPECT_EQ(CARGARMODULOS(dir.string()), 0);
  // The data folder is never searched.
  fs::path old = fs::current_path();
  fs::current_path(dir);
  // The same folder yields nothing once it is the current (data) folder.
  EXPECT_TRUE(addonCandidates(dir.string()).empty());
  fs::current_path(old);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korvex::shell
