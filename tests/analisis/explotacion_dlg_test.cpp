// The profitability analysis dialogs under the offscreen platform: defaults, the
// period check, a run to a spreadsheet read back, a run stopped from its progress
// window, their registration, and the settlement window's F9.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "analisis/explotacion_dlg.h"
#include "core/codepage.h"
#include "forms/forms_fixture.h"
#include "kit/controls.h"
#include "operations/partes_rules.h"
#include "operations/portes_rules.h"
#include "opwindows/liquidac_wnd.h"
#include "reports/listado.h"
#include "reports/xlsx_reader.h"
#include "shell/dispatch.h"

namespace korvex::analisis {
namespace {

// Drives the profitability analysis dialogs offscreen, over a company seeded for each test with
// trucks 0001 and 0002, trailer 0011, and two route sheets on 3 and 17 March 2025 for truck 0001,
// each with a freight note of 1000. Runs write spreadsheets that the open hook records instead of
// opening, and sheetText reads back the cell values plus the shared strings. The tests cover
// defaults, a reversed period, a run cancelled through ProgresoListado::CancelAfter, the driver
// dialog's two forms, and registration together with F9 from the settlement window. TearDown
// clears the open hook and the cancel setting so neither carries over into the next test.
Date Ymd(int y, int m, int d) { return Date::fromYmd(y, m, d).value(); }

class Analisis : public forms::test::FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    auto cam = emp_->GetCamiones();
    // Types C and R separate trucks from trailers; the plate is "M-" plus the code, as in M-0001.
    for (auto [t, c] : {std::pair{"C", "0001"}, {"C", "0002"}, {"R", "0011"}})
      addRecord(*cam, {{"TIPO", t}, {"CODIGO", c}, {"MATRICULA", std::string("M-") + c}});
    for (int day : {3, 17}) {
      operations::ParteDatos p;
      p.cPeriodo = "25";
      p.dFecha = Ymd(2025, 3, day);
      p.cCamion = "0001";
      p.cRemolque = "0011";
      // Each sheet covers 1400 - 1000 = 400 km.
      p.nKmSal = 1000;
      p.nKmLleg = 1400;
      // Splits each sheet's income 80 % to the truck and 20 % to the trailer.
      p.nPorCam = 80;
      p.nPorRem = 20;
      ASSERT_TRUE(operations::GuardarParte(*emp_, p));
      operations::PorteDatos n;
      n.cPeriodo = p.cPeriodo;
      // The note is tied to the sheet by its period and number, read after the sheet is saved.
      n.cNumero = p.cNumero;
      n.cPAlbaran = "25";
      n.dFAlbaran = p.dFecha;
      n.nUnds = 1;
      n.nPrecio = 1000;
      ASSERT_TRUE(operations::GuardarPorte(*emp_, n));
    }
    // Records each file a listing would open, so no viewer starts and the test can check which
    // file was produced.
    reports::TListado::SetOpenHook([this](const std::string& f) { opened_.push_back(f); });
  }
  void TearDown() override {
    reports::TListado::SetOpenHook(nullptr);
    // nullopt turns the cancel off again, so the next test's runs go to the end.
    ProgresoListado::CancelAfter(std::nullopt);
    FormsTest::TearDown();
  }
  std::string path(const char* name) { return (std::filesystem::current_path() / name).string(); }
  // Every text and number of the first sheet, in cell order.
  std::string sheetText(const std::string& file) {
    // Cell values come from the sheet XML, and text stored as shared strings comes from its own
    // entry.
    const std::string xml = reports::testing::zipEntry(file, "xl/worksheets/sheet1.xml");
    std::string shared = reports::testing::zipEntry(file, "xl/sharedStrings.xml");
    std::string all;
    // A "|" after each value keeps neighbouring cells from merging into a false match.
    for (const auto& [ref, c] : reports::testing::sheetCells(xml)) all += c.value + "|";
    return all + shared;
  }
  std::vector<std::string> opened_;
};

TEST_F(Analisis, TruckAnalysisDefaultsAndARunToASpreadsheet) {
  TExpCami dlg(emp_);
  EXPECT_EQ(dlg.oHasta->Value(), "9999");
  EXPECT_EQ(dlg.oFormato->Value(), "R");
  EXPECT_TRUE(dlg.oReducir->Value());
  EXPECT_EQ(dlg.oHastaFecha->GetDate(), Date::today());
  EXPECT_EQ(dlg.nHelp, 741);

  dlg.oDesdeFecha->SetDate(Ymd(2025, 3, 10));
  dlg.oHastaFecha->SetDate(Ymd(2025, 3, 10));
  dlg.oFormato->SetValue("D");
  // lExcel selects spreadsheet output, and expectChooseFile answers the save dialog with this
  // file.
  dlg.lExcel = true;
  const std::string file = path("explotacion.xlsx");
  ui_.expectChooseFile("", file);
  QTest::mouseClick(dlg.oAceptar, Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // Exactly one file was produced and handed to the open hook.
  ASSERT_EQ(opened_, std::vector<std::string>{file});
  const std::string text = sheetText(file);
  // The whole month (moved to its first and last day), truck 0001's two sheets and its
  // closing row; 0002 has nothing and is not listed.
  EXPECT_NE(text.find(cp1252::toUtf8(cp1252::fromUtf8("Camión: 0001 M-0001"))), std::string::npos) << text;
  EXPECT_NE(text.find("000002/25"), std::string::npos);
  EXPECT_NE(text.find("[ Final ]"), std::string::npos);
  EXPECT_NE(text.find("Totales Mes"), std::string::npos);
  EXPECT_NE(text.find("1600"), std::string::npos);  // income: 2 x 1000 x 80 %
  EXPECT_EQ(text.find("0002 M-0002"), std::string::npos);
  EXPECT_FALSE(dlg.Cancelado());
}

TEST_F(Analisis, DesdeAfterHastaIsRefusedAndTheDialogStays) {
  TExpRemo dlg(emp_);
  dlg.oDesdeFecha->SetDate(Ymd(2025, 4, 1));
  dlg.oHastaFecha->SetDate(Ymd(2025, 3, 1));
  dlg.lExcel = true;
  // expectStop requires a stop message containing "posterior", and the dialog must not close as
  // accepted.
  ui_.expectStop("posterior");
  QTest::mouseClick(dlg.oAceptar, Qt::LeftButton);
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  EXPECT_TRUE(opened_.empty());
}

TEST_F(Analisis, StoppedFromTheProgressWindowListsWhatItHad) {
  TExpResumen dlg(emp_);
  EXPECT_TRUE(dlg.oFacturas->Value());
  dlg.oDesdeFecha->SetDate(Ymd(2025, 1, 1));
  dlg.lExcel = true;
  const std::string file = path("resumen.xlsx");
  ui_.expectChooseFile("", file);
  // Set before Listar, so the run is cancelled through its progress window; Listar still returns
  // true and the partial file is opened.
  ProgresoListado::CancelAfter(0);
  EXPECT_TRUE(dlg.Listar());
  EXPECT_TRUE(dlg.Cancelado());
  ASSERT_EQ(opened_, std::vector<std::string>{file});
  EXPECT_EQ(sheetText(file).find("Mar/2025"), std::string::npos);  // stopped before March
}

TEST_F(Analisis, DriversOfferThePayrollFormOrTheSheetsForm) {
  TExpCond dlg(emp_);
  ASSERT_NE(dlg.oLiquidacion, nullptr);
  EXPECT_TRUE(dlg.oLiquidacion->Value());
  // With the payroll form checked the format control is disabled, and unchecking it enables the
  // control again.
  EXPECT_FALSE(dlg.oFormato->isEnabled()) << "the payroll form has no format to choose";
  EXPECT_TRUE(dlg.Peticion().liquidacion);
  dlg.oLiquidacion->setChecked(false);
  EXPECT_TRUE(dlg.oFormato->isEnabled());
  dlg.oFormato->SetValue("D");
  EXPECT_FALSE(dlg.Peticion().liquidacion);
  EXPECT_TRUE(dlg.Peticion().detallado);
  // By sheet: the two sheets of truck 0001 without a driver are listed as not assigned.
  dlg.oDesdeFecha->SetDate(Ymd(2025, 3, 1));
  dlg.lExcel = true;
  const std::string file = path("conductores.xlsx");
  ui_.expectChooseFile("", file);
  EXPECT_TRUE(dlg.Listar());
  const std::string text = sheetText(file);
  EXPECT_NE(text.find("Camiones y Remolques no Asignados"), std::string::npos) << text;
  // 2000 is 2 × 1000, the income of both sheets with no split between drivers.
  EXPECT_NE(text.find("2000"), std::string::npos) << "the income of both sheets";
}

TEST_F(Analisis, TheFiveAnalysesAreRegisteredAndTheSettlementOffersTheListing) {
  registerAnalisisWindows();
  for (const char* f : {"EXPCAMI", "EXPREMO", "EXPCAMIREM", "EXPCOND", "EXPRESUMEN"})
    EXPECT_TRUE(shell::isRegistered(f)) << f;

  // Opens the settlement for truck 'C' 0001 and sets the month to March 2025.
  auto* liq = opwindows::abrirLiquidacion(emp_, 'C', "0001");
  ASSERT_NE(liq, nullptr);
  liq->SetMes("202503");
  QString from, to, code;
  // The zero-delay timer fires once the modal dialog opened by F9 runs its event loop. It reads
  // the dialog's fields and rejects the dialog so keyClick returns; if no modal dialog is active,
  // the fields stay empty and the checks fail.
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<TExplotacion*>(QApplication::activeModalWidget());
    if (!dlg) return;
    code = QString::fromStdString(dlg->oDesde->Value() + "-" + dlg->oHasta->Value());
    from = QString::fromStdString(dlg->oDesdeFecha->GetDate().dtos());
    to = QString::fromStdString(dlg->oHastaFecha->GetDate().dtos());
    dlg->reject();
  });
  QTest::keyClick(liq->oMes, Qt::Key_F9);
  // F9 passes the settlement's own code as both ends of the range and widens the month to its
  // first and last days.
  EXPECT_EQ(code, "0001-0001");
  EXPECT_EQ(from, "20250301");
  EXPECT_EQ(to, "20250331");
}

}  // namespace
}  // namespace korvex::analisis
