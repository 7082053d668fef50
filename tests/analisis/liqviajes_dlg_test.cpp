// The trip settlement window under the offscreen platform: its defaults, the date
// check, and the three formats printed to a PDF read back with pdftotext.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "analisis/explotacion_dlg.h"
#include "analisis/liqviajes_dlg.h"
#include "forms/forms_fixture.h"
#include "kit/controls.h"
#include "operations/gastos_rules.h"
#include "operations/partes_rules.h"
#include "operations/portes_rules.h"
#include "reports/reports_fixture.h"
#include "shell/dispatch.h"

namespace korvex::analisis {
namespace {

// Drives the trip settlement dialog TLiqViajes offscreen over a company with two trucks, a
// trailer, one driver and a fuel concept that carries an account number. A single sheet in period
// 25 runs truck 0001 with only a departure reading and truck 0002 for 400 km, carries a freight
// note of 1500, and has an expense header with a fuel line of 120 units costing 150 on truck 0002.
// print selects a format, limits the periods to 25 through 25, expects Imprimir to report one
// settlement, and returns the PDF's text. The tests cover defaults and registration, a reversed
// date range, and the normal, summary and accounting formats.
Date Ymd(int y, int m, int d) { return Date::fromYmd(y, m, d).value(); }
Decimal D(const char* t) { return Decimal::parse(t).value(); }

class LiqViajesDlg : public forms::test::FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    auto cam = emp_->GetCamiones();
    addRecord(*cam, {{"TIPO", "C"}, {"CODIGO", "0001"}, {"MATRICULA", "1111-AAA"}});
    addRecord(*cam, {{"TIPO", "C"}, {"CODIGO", "0002"}, {"MATRICULA", "2222-BBB"}});
    addRecord(*cam, {{"TIPO", "R"}, {"CODIGO", "0011"}, {"MATRICULA", "R-3333"}});
    addRecord(*emp_->GetConductor(), {{"CODIGO", "000001"}, {"NOMBRE", "JUAN PEREZ"}});
    addRecord(*emp_->GetConceptos(),
              {{"CODIGO", "000001"}, {"NOMBRE", "GASOIL"}, {"EXPLOT", "01"}, {"CONTADO", "S"}, {"CONTA", "6280001"}});
    // A sheet on two trucks whose first truck has no arrival reading.
    operations::ParteDatos p;
    p.cPeriodo = "25";
    p.dFecha = Ymd(2025, 3, 5);
    p.cCamion = "0001";
    // Truck 0001 has no arrival reading, so its kilometres count as 0 in the consumption figure.
    p.nKmSal = 1000;
    p.cCamion2 = "0002";
    p.nKmSal2 = 5000;
    // 5400 - 5000 gives the 400 km of the second truck.
    p.nKmLleg2 = 5400;
    p.cRemolque = "0011";
    p.cConductor = "000001";
    p.nKmCond = 400;
    // 400 km at 0.1 is the driver's bonus per kilometre.
    p.nEurKm = D("0.1");
    ASSERT_TRUE(operations::GuardarParte(*emp_, p));
    operations::PorteDatos n;
    n.cPeriodo = p.cPeriodo;
    n.cNumero = p.cNumero;
    n.cPAlbaran = "25";
    n.dFAlbaran = p.dFecha;
    n.nPrecio = 1500;
    ASSERT_TRUE(operations::GuardarPorte(*emp_, n));
    operations::GastoCab h;
    h.cPeriodo = "25";
    h.cConductor = "000001";
    h.cPParte = p.cPeriodo;
    // The expense header points to the sheet by its period and number, which ties its lines to
    // this trip.
    h.cNParte = p.cNumero;
    ASSERT_TRUE(operations::GuardarGasto(*emp_, h));
    operations::LineaGasto l;
    l.dFecha = p.dFecha;
    // The fuel line is charged to truck 0002, which brings the second truck's line into the
    // printout.
    l.cCamion = "0002";
    l.cConcepto = "000001";
    l.cDescri = "REPOSTAJE";
    // 120 litres over 0 + 400 km gives 30.00 per 100 km in the normal format.
    l.nCantidad = 120;
    l.nImporte = 150;
    ASSERT_TRUE(operations::GuardarLineaGasto(*emp_, h, l));
    pdf_ = (std::filesystem::current_path() / "liqviajes.pdf").string();
  }
  std::string print(QRadioButton* (TLiqViajes::*format)) {
    TLiqViajes dlg(emp_);
    dlg.oDesdePeriodo->SetValue("25");
    // Periods 25 to 25 take in the one seeded sheet.
    dlg.oHastaPeriodo->SetValue("25");
    (dlg.*format)->setChecked(true);
    dlg.cPdf = pdf_;
    int n = -1;
    EXPECT_TRUE(dlg.Imprimir(&n));
    EXPECT_EQ(n, 1);
    return reports::testing::pdfText(pdf_);
  }
  std::string pdf_;
};

TEST_F(LiqViajesDlg, DefaultsAndRegistration) {
  TLiqViajes dlg(emp_);
  EXPECT_EQ(dlg.oDesdeNumero->Value(), "");
  EXPECT_EQ(dlg.oHastaNumero->Value(), "999999");
  // dtos gives yyyymmdd, so "20250315" yields the two-digit year "25".
  EXPECT_EQ(dlg.oHastaPeriodo->Value(), Date::today().dtos().substr(2, 2));
  // An empty from-date leaves the lower bound open.
  EXPECT_TRUE(dlg.oDesdeFecha->GetDate().isEmpty());
  EXPECT_EQ(dlg.oHastaFecha->GetDate(), Date::today());
  EXPECT_TRUE(dlg.oNormal->isChecked());
  EXPECT_EQ(dlg.nHelp, 76);
  registerAnalisisWindows();
  EXPECT_TRUE(shell::isRegistered("LIQVIAJES"));
}

TEST_F(LiqViajesDlg, DesdeAfterHastaIsRefused) {
  TLiqViajes dlg(emp_);
  dlg.oDesdeFecha->SetDate(Ymd(2025, 4, 1));
  dlg.oHastaFecha->SetDate(Ymd(2025, 3, 1));
  dlg.cPdf = pdf_;
  // Requires a stop message containing "posterior"; no PDF may be written.
  ui_.expectStop("posterior");
  QTest::mouseClick(dlg.oAceptar, Qt::LeftButton);
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  EXPECT_FALSE(std::filesystem::exists(pdf_));
}

TEST_F(LiqViajesDlg, TheThreeFormats) {
  std::string text = print(&TLiqViajes::oNormal);
  EXPECT_NE(text.find("LIQUIDACION DE VIAJES"), std::string::npos) << text;
  EXPECT_NE(text.find("PORTES"), std::string::npos);
  EXPECT_NE(text.find("REPOSTAJE"), std::string::npos);
  EXPECT_NE(text.find("GRATIFICACION POR KMTS."), std::string::npos);
  EXPECT_NE(text.find("2222-BBB"), std::string::npos) << "the second truck's line";
  // 120 litres over km1 + km2 = 0 + 400: 30 per 100 km.
  EXPECT_NE(text.find("30,00"), std::string::npos) << text;
  // The normal format prints detail lines and no expense summary.
  EXPECT_EQ(text.find("RESUMEN DE GASTOS"), std::string::npos);

  text = print(&TLiqViajes::oResumido);
  EXPECT_NE(text.find("RESUMEN DE GASTOS"), std::string::npos) << text;
  EXPECT_NE(text.find("TOTAL EUR/KM"), std::string::npos);
  // The summary format drops the individual expense lines.
  EXPECT_EQ(text.find("REPOSTAJE"), std::string::npos) << "no expense detail";

  text = print(&TLiqViajes::oContable);
  EXPECT_NE(text.find("6280001"), std::string::npos) << text;
  EXPECT_NE(text.find("DIETAS DEL VIAJE"), std::string::npos);
  // The accounting format shows the account and the allowances but no income, so the 1500 note
  // does not appear.
  EXPECT_EQ(text.find("1.500,00"), std::string::npos) << "no freight notes, no income";
}

}  // namespace
}  // namespace korvex::analisis
