// The listings' dialogs under the offscreen platform: what they start with, a run
// through the format chooser into a workbook, a refused range, a cancel, and the menu
// entries they answer.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QCheckBox>
#include <QRadioButton>

#include "data/empresa.h"
#include "kit/controls.h"
#include "listados/dialogos.h"
#include "listados/listados_fixture.h"
#include "reports/frn_dialogos.h"
#include "shell/dispatch.h"

namespace korvex::listados::test {
namespace {

// Fixture for tests that replace how the dialogs run. TearDown restores the dialog hook and clears
// the chooser and open hooks before the base teardown, so a test's lambda cannot accept or cancel
// dialogs in a later test.
class Dialogos : public ListadosTest {
 protected:
  void TearDown() override {
    TLstDialogo::ExecHook() = [](TLstDialogo& d) { return d.exec(); };
    reports::TEligeFrn::ExecHook() = nullptr;
    reports::TListado::SetOpenHook(nullptr);
    ListadosTest::TearDown();
  }
};

// Only builds the dialogs and reads their starting values; none of them is run.
TEST_F(Dialogos, TripSheetDialogStartsOnThisYearAndEveryTruck) {
  TLstPartes d(emp_);
  EXPECT_EQ(d.windowTitle(), "Listado de partes");
  EXPECT_EQ(d.oNumeros.desdeNumero->Value(), "");
  EXPECT_EQ(d.oNumeros.hastaNumero->Value(), "999999");
  EXPECT_EQ(d.oNumeros.desdePeriodo->Value(), PeriodoActual());
  EXPECT_EQ(d.oNumeros.hastaPeriodo->Value(), PeriodoActual());
  EXPECT_TRUE(d.oFechas.desde->GetDate().isEmpty());
  EXPECT_EQ(d.oFechas.hasta->GetDate(), Date::today());
  EXPECT_EQ(d.oCamiones.hasta->Value(), "9999");

  TLstPortes p(emp_);
  // The type set starts with a blank, so notes with a blank type are listed by default.
  EXPECT_EQ(p.oTipos->Value(), " 1234567890");
  EXPECT_EQ(p.oSerie->Value(), "001");
  EXPECT_TRUE(p.oFacturados[2]->isChecked());
  TLstCartera c(emp_);
  EXPECT_EQ(c.oEfectos.estados->Value(), "*");
  EXPECT_EQ(c.oEfectos.vto.hasta->GetDate(), Date::today().addDays(30));
  // Params() builds the effect types from the check boxes, one letter per checked box: clearing
  // the eighth (index 7) turns "CRGTPILO" into "CRGTPIL".
  EXPECT_EQ(c.Params().efectos.tipos, "CRGTPILO");
  c.oEfectos.tipos[7]->SetValue(false);
  EXPECT_EQ(c.Params().efectos.tipos, "CRGTPIL");
}

TEST_F(Dialogos, FreightNoteListingThroughTheChooserToAWorkbook) {
  const std::string yy = PeriodoActual();
  auto portes = emp_->GetPortes();
  for (const char* tipo : {"1", "2"})
    add(*portes, {{"NALBARAN", std::string("00000") + tipo}, {"PALBARAN", yy}, {"SERIEF", "001"}, {"TIPOALBA", tipo},
                  {"FALBARAN", Date::today()}});
  // Replaces running the dialog. It types a quoted "2", which is read as a set of characters, so
  // only the type 2 note is listed.
  TLstDialogo::ExecHook() = [](TLstDialogo& d) {
    static_cast<TLstPortes&>(d).oTipos->SetValue("\"2\"");
    return int(QDialog::Accepted);
  };
  std::string offered;
  // Records every format the chooser offers, then accepts the first one with the workbook option
  // checked.
  reports::TEligeFrn::ExecHook() = [&](reports::TEligeFrn& d) {
    for (int i = 0; i < d.oLista->count(); ++i) offered += d.oLista->item(i)->text().toStdString() + "\n";
    d.oLista->setCurrentRow(0);
    d.oExcel->setChecked(true);
    return int(QDialog::Accepted);
  };
  std::vector<std::string> opened;
  // Collects each path the listing would open, so the test can check it is opened exactly once.
  reports::TListado::SetOpenHook([&](const std::string& f) { opened.push_back(f); });
  ui_.expectChooseFile("hoja de c", file("portes.xlsx"));
  EXPECT_TRUE(LSTPORTES(emp_));
  EXPECT_NE(offered.find("PORTES_1.FRN"), std::string::npos) << offered;
  ASSERT_EQ(opened.size(), 1u);
  const std::string rows = filas("portes.xlsx");
  EXPECT_NE(rows.find("000002/" + yy), std::string::npos) << rows;
  EXPECT_EQ(rows.find("000001/" + yy), std::string::npos) << rows;
  // After the run the notes table must be back on its NUMERO order.
  EXPECT_EQ(emp_->oPortes->OrdSetFocus(), "NUMERO");
}

TEST_F(Dialogos, ARefusedRangeIsToldAndACancelListsNothing) {
  TLstDialogo::ExecHook() = [](TLstDialogo& d) {
    auto& g = static_cast<TLstGastos&>(d);
    // A from-date a day after the to-date: the run must stop with a message containing "posterior"
    // and return false.
    g.oFechas.desde->SetDate(Ymd(2026, 5, 2));
    g.oFechas.hasta->SetDate(Ymd(2026, 5, 1));
    return int(QDialog::Accepted);
  };
  ui_.expectStop("posterior");
  EXPECT_FALSE(LSTGASTOS(emp_));

  // Both dialogs are cancelled, and the chooser hook fails the test if it is reached at all.
  TLstDialogo::ExecHook() = [](TLstDialogo&) { return int(QDialog::Rejected); };
  reports::TEligeFrn::ExecHook() = [](reports::TEligeFrn&) -> int {
    ADD_FAILURE() << "a cancelled dialog must not offer the formats";
    return QDialog::Rejected;
  };
  EXPECT_FALSE(LSTPARTES(emp_));
  EXPECT_FALSE(LSTENTREGAS(emp_));
}

TEST_F(Dialogos, TheMenuEntriesAreRegistered) {
  // The entries are registered first, so each name can then be looked up.
  registerListadoWindows();
  for (const char* f : {"LSTPARTES", "LSTPORTES", "LSTFACTURAS", "LSTCONSUMOSCAMION", "LSTRUTASCAMION",
                        "LSTVIAJESCAMION"})
    EXPECT_TRUE(shell::isRegistered(f)) << f;
}

}  // namespace
}  // namespace korvex::listados::test
