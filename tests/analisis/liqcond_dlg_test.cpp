// The driver settlement window under the offscreen platform: its defaults, the month
// check, and the three formats printed to a PDF read back with pdftotext.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "analisis/explotacion_dlg.h"
#include "analisis/liqcond_dlg.h"
#include "forms/forms_fixture.h"
#include "kit/controls.h"
#include "operations/conductor_rules.h"
#include "operations/partes_rules.h"
#include "operations/portes_rules.h"
#include "reports/reports_fixture.h"
#include "shell/dispatch.h"

namespace korvex::analisis {
namespace {

// Drives the driver settlement dialog TLiqCond offscreen over a company seeded with one truck,
// three drivers, two places and a cash concept. Juan has a sheet as first driver with a note
// between the two places, a second sheet as second driver, a payroll record and cash lines added
// through caja; Luis drives that second sheet, and Ana has only a cash expense. print checks one
// format's radio button, sets March 2025, prints to pdf_ through Imprimir, checks the count
// Imprimir reports, and returns the PDF's text. The tests cover defaults, an invalid month, the
// detailed form with worked totals, an empty month, page breaks, and the summary and allowance
// receipts.
Date Ymd(int y, int m, int d) { return Date::fromYmd(y, m, d).value(); }
// value() is taken without a check, so only literals that parse may be passed.
Decimal D(const char* t) { return Decimal::parse(t).value(); }

class LiqCondDlg : public forms::test::FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    auto cam = emp_->GetCamiones();
    addRecord(*cam, {{"TIPO", "C"}, {"CODIGO", "0001"}, {"MATRICULA", "1234-BBB"}});
    auto con = emp_->GetConductor();
    // All three drivers share one NIF; only code and name tell them apart in the output.
    for (auto [c, n] : {std::pair{"000001", "JUAN PEREZ"}, {"000002", "LUIS GOMEZ"}, {"000003", "ANA RUIZ"}})
      addRecord(*con, {{"CODIGO", c}, {"NOMBRE", n}, {"NIF", "12345678Z"}});
    auto tab = emp_->GetTablas();
    addRecord(*tab, {{"TIPO", "RU"}, {"CODIGO", "000010"}, {"NOMBRE", "ZARAGOZA"}});
    addRecord(*tab, {{"TIPO", "RU"}, {"CODIGO", "000011"}, {"NOMBRE", "VALENCIA"}});
    // Every cash line written by caja uses this concept.
    addRecord(*emp_->GetConceptos(), {{"CODIGO", "000001"}, {"NOMBRE", "PEAJES"}, {"EXPLOT", "03"}, {"CONTADO", "S"}});
    // Juan: a trip as first driver with a note, one as second driver, his payroll.
    operations::ParteDatos p;
    p.cPeriodo = "25";
    p.dFecha = Ymd(2025, 3, 5);
    p.cCamion = "0001";
    p.nKmSal = 1000;
    p.nKmLleg = 1500;
    p.cConductor = "000001";
    p.nKmcSal = 1000;
    p.nKmcLleg = 1500;
    // 500 km at 0.1 gives the 50.00 in Juan's total.
    p.nKmCond = 500;
    p.nEurKm = D("0.1");
    ASSERT_TRUE(operations::GuardarParte(*emp_, p));
    operations::PorteDatos n;
    n.cPeriodo = p.cPeriodo;
    n.cNumero = p.cNumero;
    n.cPAlbaran = "25";
    n.dFAlbaran = p.dFecha;
    n.cOrigen = "000010";
    n.cDestino = "000011";
    // The note runs from ZARAGOZA to VALENCIA, which is how both place names reach the printout.
    n.nPrecio = 800;
    ASSERT_TRUE(operations::GuardarPorte(*emp_, n));
    operations::ParteDatos s;
    s.cPeriodo = "25";
    s.dFecha = Ymd(2025, 3, 12);
    s.cCamion = "0001";
    s.cConductor = "000002";
    s.cConducto2 = "000001";
    // Juan is second driver here: 200 km at 0.05 gives the 10.00 in his total.
    s.nKmCond2 = 200;
    s.nEurKm2 = D("0.05");
    ASSERT_TRUE(operations::GuardarParte(*emp_, s));
    operations::DatoConductor x;
    x.cConductor = "000001";
    x.dFecha = Ymd(2025, 3, 31);
    x.nNomina = 1200;
    x.nPrimas = 100;
    // 4 days at 25 gives the 100 allowance; with payroll 1200, bonuses 100 and advance 300 this
    // makes the 1,100.00 of the summary.
    x.nDias = 4;
    x.nEurDia = 25;
    x.nAnticipo = 300;
    ASSERT_TRUE(operations::GuardarDatoConductor(*emp_, x));
    // Juan's cash: a foreign-currency advance in March, an expense in February.
    caja("GC", "000001", Ymd(2025, 3, 6), "1000", "0.09155", "REC1");
    caja("GA", "000001", Ymd(2025, 2, 20), "50", "1", "REC0");
    // Ana: a cash expense in March and nothing else.
    caja("GA", "000003", Ymd(2025, 3, 9), "12.40", "1", "REC3");
    pdf_ = (std::filesystem::current_path() / "liqcond.pdf").string();
  }
  void caja(const char* tipo, const char* driver, const Date& d, const char* importe, const char* cambio,
            const char* recibo) {
    // Each call appends a new line, fills it, and releases it with RegUnlock; number, period,
    // concept and cash flag are the same for every line.
    auto l = emp_->GetLineas();
    ASSERT_TRUE(l->Append());
    for (auto [f, v] : {std::pair{"TIPO", tipo}, {"NUMERO", "000001"}, {"PERIODO", "25"}, {"CONDUCTOR", driver},
                        {"CONTADO", "S"}, {"RECIBO", recibo}, {"DESCRI", "ENTREGA EN RUTA"}, {"CONCEPTO", "000001"}})
      l->PutText(f, v);
    l->PutDate("FECHA", d);
    l->PutNumber("IMPORTE", D(importe));
    l->PutNumber("CAMBIO", D(cambio));
    l->RegUnlock();
  }
  // Takes a pointer to a radio button member so each test can pick its format; expected is the
  // count Imprimir reports, 3 in the detailed form, where every driver prints.
  std::string print(QRadioButton* (TLiqCond::*format), int expected) {
    TLiqCond dlg(emp_);
    dlg.oMes->SetValue("03/2025");
    (dlg.*format)->setChecked(true);
    dlg.cPdf = pdf_;
    int n = -1;
    EXPECT_TRUE(dlg.Imprimir(&n));
    EXPECT_EQ(n, expected);
    return reports::testing::pdfText(pdf_);
  }
  std::string pdf_;
};

TEST_F(LiqCondDlg, DefaultsAndTheChequesHint) {
  TLiqCond dlg(emp_);
  EXPECT_EQ(dlg.oDesde->Value(), "");
  EXPECT_EQ(dlg.oHasta->Value(), "999999");
  // The default month drops the day from today's text, so "15/03/2025" becomes "03/2025".
  EXPECT_EQ(dlg.oMes->Value(), Date::today().toText().substr(3));
  EXPECT_TRUE(dlg.oDetallada->isChecked());
  // The cheques option is disabled but carries a tooltip as a hint.
  EXPECT_FALSE(dlg.oCheques->isEnabled());
  EXPECT_FALSE(dlg.oCheques->toolTip().isEmpty());
  EXPECT_EQ(dlg.nHelp, 75);
  registerAnalisisWindows();
  EXPECT_TRUE(shell::isRegistered("LIQCOND"));
}

TEST_F(LiqCondDlg, AMonthThatIsNotOneIsRefused) {
  TLiqCond dlg(emp_);
  dlg.oMes->SetValue("13/2025");
  dlg.cPdf = pdf_;
  // Month 13 is refused with a stop message containing "mes", and no PDF is written.
  ui_.expectStop("mes");
  QTest::mouseClick(dlg.oAceptar, Qt::LeftButton);
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  EXPECT_FALSE(std::filesystem::exists(pdf_));
}

TEST_F(LiqCondDlg, DetailedPrintsEveryDriverWithSomethingInTheMonth) {
  const std::string text = print(&TLiqCond::oDetallada, 3);
  // Juan: his two trips (the second as second driver), the note's places, his cash in
  // euros to the cent, and what he has to collect:
  // 50.00 + 10.00 + 1200 + 100 + 100 - 300 - (-50 + 91.55) = 1118.45.
  EXPECT_NE(text.find("LIQUIDACION DEL CONDUCTOR"), std::string::npos) << text;
  EXPECT_NE(text.find("JUAN PEREZ"), std::string::npos);
  EXPECT_NE(text.find("1234-BBB"), std::string::npos);
  EXPECT_NE(text.find("ZARAGOZA"), std::string::npos);
  EXPECT_NE(text.find("VALENCIA"), std::string::npos);
  EXPECT_NE(text.find("(2º)"), std::string::npos);
  EXPECT_NE(text.find("ENTREGAS DE DINERO"), std::string::npos);
  EXPECT_NE(text.find("91,55"), std::string::npos) << "1000 x 0.09155 to the cent";
  EXPECT_NE(text.find("-50,00"), std::string::npos) << "the February expense brought forward";
  EXPECT_NE(text.find("1.118,45"), std::string::npos) << text;
  // Ana has only a cash expense: printed. Luis drove but earns nothing by kilometre and
  // has no payroll: his trip prints too.
  EXPECT_NE(text.find("ANA RUIZ"), std::string::npos);
  EXPECT_NE(text.find("LUIS GOMEZ"), std::string::npos);
}

TEST_F(LiqCondDlg, AMonthWithNothingToSettleOpensNoDocument) {
  TLiqCond dlg(emp_);
  dlg.oMes->SetValue("07/2025");
  dlg.cPdf = pdf_;
  // July has no records, so Imprimir shows an info message, returns false and writes no file.
  ui_.expectInfo("nada que liquidar");
  EXPECT_FALSE(dlg.Imprimir());
  EXPECT_FALSE(std::filesystem::exists(pdf_));
}

TEST_F(LiqCondDlg, ALongMonthBreaksPagesAndEveryPageCarriesItsHeadings) {
  // 28 April sheets for Luis, each 100 km at 0.1 with a note of 100, make more rows than one page
  // holds.
  for (int day = 1; day <= 28; ++day) {
    operations::ParteDatos p;
    p.cPeriodo = "25";
    p.dFecha = Ymd(2025, 4, day);
    p.cCamion = "0001";
    p.cConductor = "000002";
    p.nKmCond = 100;
    p.nEurKm = D("0.1");
    ASSERT_TRUE(operations::GuardarParte(*emp_, p));
    operations::PorteDatos n;
    n.cPeriodo = p.cPeriodo;
    n.cNumero = p.cNumero;
    n.cPAlbaran = "25";
    n.dFAlbaran = p.dFecha;
    n.cOrigen = "000010";
    n.cDestino = "000011";
    n.nPrecio = 100;
    ASSERT_TRUE(operations::GuardarPorte(*emp_, n));
  }
  TLiqCond dlg(emp_);
  dlg.oMes->SetValue("04/2025");
  // Limiting both ends to 000002 prints Luis alone.
  dlg.oDesde->SetValue("000002");
  dlg.oHasta->SetValue("000002");
  dlg.cPdf = pdf_;
  ASSERT_TRUE(dlg.Imprimir());
  const int pages = reports::testing::pdfPages(pdf_);
  ASSERT_GE(pages, 2);
  const std::string text = reports::testing::pdfText(pdf_);
  size_t from = 0;
  for (int page = 1; page <= pages; ++page) {
    // pdftotext separates pages with form feeds and the last page ends without one, so std::min
    // turns npos into the end of the text.
    const size_t end = std::min(text.find('\f', from), text.size());
    const std::string one = text.substr(from, end - from);
    SCOPED_TRACE(page);
    EXPECT_NE(one.find("LIQUIDACION DEL CONDUCTOR"), std::string::npos) << one;
    EXPECT_NE(one.find("LUIS GOMEZ"), std::string::npos);
    // Only pages before the last must repeat the trips' headings.
    if (page < pages) EXPECT_NE(one.find("Matrícula"), std::string::npos) << "the trips' headings again";
    // Steps past the form feed to the start of the next page.
    from = end + 1;
  }
  // 28 trips of 100 km at 0.1: 2,800 km and 280.00 to collect.
  EXPECT_NE(text.find("2800"), std::string::npos);
  EXPECT_NE(text.find("280,00"), std::string::npos);
}

TEST_F(LiqCondDlg, SummaryAndAllowanceReceiptsSkipDriversWithoutThem) {
  // Only Juan has a summary to print, so the count is 1 and Ana, with nothing but cash, is left
  // out.
  std::string text = print(&TLiqCond::oResumida, 1);
  EXPECT_NE(text.find("JUAN PEREZ"), std::string::npos) << text;
  EXPECT_EQ(text.find("ANA RUIZ"), std::string::npos);
  EXPECT_NE(text.find("TOTAL A PERCIBIR:"), std::string::npos);
  EXPECT_NE(text.find("1.100,00"), std::string::npos) << "1200 + 100 + 100 - 300";
  text = print(&TLiqCond::oDietas, 1);
  EXPECT_NE(text.find("RECIBO DE GASTOS DE VIAJE"), std::string::npos) << text;
  EXPECT_NE(text.find("TOTAL LIQUIDO:"), std::string::npos);
  // 100.00 is Juan's 4 days at 25.
  EXPECT_NE(text.find("100,00"), std::string::npos);
}

}  // namespace
}  // namespace korvex::analisis
