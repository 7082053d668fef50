// The record windows open their listings: the trip sheet (sheets and, from the notes'
// bar, notes; F9), the expenses and the store entries (with their list right).
#include <gtest/gtest.h>

#include <QAction>
#include <QToolBar>

#include "listados/dialogos.h"
#include "listados/listados_fixture.h"
#include "master/conceptos.h"
#include "opwindows/gastos_wnd.h"
#include "opwindows/partes_wnd.h"

namespace korvex::listados::test {
namespace {

class Ventanas : public ListadosTest {
 protected:
  void SetUp() override {
    ListadosTest::SetUp();
    // Every list dialog opened while a test runs comes here instead of running: its title is
    // recorded in opened_ and it answers Rejected, so no listing is produced and no modal dialog
    // blocks the test.
    TLstDialogo::ExecHook() = [this](TLstDialogo& d) {
      opened_.push_back(d.windowTitle().toStdString());
      return int(QDialog::Rejected);
    };
  }
  void TearDown() override {
    // Puts back a hook that runs the dialog for real, so tests outside this fixture see normal
    // dialogs.
    TLstDialogo::ExecHook() = [](TLstDialogo& d) { return d.exec(); };
    ListadosTest::TearDown();
  }
  // Returns the first QAction child of w whose text or tool tip matches, or nullptr when none
  // does.
  static QAction* action(QWidget* w, const QString& text) {
    for (QAction* a : w->findChildren<QAction*>())
      if (a->text() == text || a->toolTip() == text) return a;
    return nullptr;
  }
  std::vector<std::string> opened_;
};

TEST_F(Ventanas, TripSheetListsSheetsAndNotesExpensesListTheirLines) {
  auto* partes = new opwindows::TPartes(emp_);
  ASSERT_TRUE(partes->Show());
  // F9 on the number field opens the sheets' listing, while the notes' listing comes from the
  // action on the notes' bar.
  QTest::keyClick(partes->oNumero, Qt::Key_F9);
  QAction* notas = action(partes->oBarPortes, "Listado de albaranes  (F9)");
  ASSERT_NE(notas, nullptr);
  notas->trigger();
  auto* gastos = new opwindows::TGastos(emp_);
  ASSERT_TRUE(gastos->Show());
  QAction* lineas = action(gastos, "Listado de gastos  (F9)");
  ASSERT_NE(lineas, nullptr);
  lineas->trigger();
  EXPECT_EQ(opened_, (std::vector<std::string>{"Listado de partes", "Listado de albaranes", "Listado de gastos"}));
}

TEST_F(Ventanas, StoreEntriesListWithTheirListRightOnly) {
  auto* w = new master::TAlmacen(emp_);
  ASSERT_TRUE(w->Show());
  ASSERT_TRUE(w->oBtnListado->isEnabled());
  w->ClickListado();
  EXPECT_EQ(opened_, (std::vector<std::string>{"List. albaranes de compra"}));
  // With the 'L' right turned off, the same click raises the alert and opens nothing, so only the
  // first title stays recorded.
  host_.rights['L'] = false;
  ui_.expectAlert("Acceso no autorizado");
  w->ClickListado();
  EXPECT_EQ(opened_.size(), 1u);
}

}  // namespace
}  // namespace korvex::listados::test
