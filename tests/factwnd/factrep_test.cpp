// The reprint window driven under the offscreen platform: the typed range is printed,
// copy after copy, without leaving its series, and an incomplete range prints nothing.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <filesystem>

#include "factwnd/factrep_wnd.h"
#include "factwnd/factwnd.h"
#include "forms/forms_fixture.h"
#include "operations/facturacion.h"
#include "operations/factura_fixture.h"
#include "reports/formatos_entregados.h"
#include "reports/reports_fixture.h"
#include "shell/dispatch.h"

namespace korvex::factwnd {
namespace {

using testfix::Ymd;

// Same four invoices as the deletion window. Each print job begins into reimpresas.pdf with format
// FACT___1.FTO, and comienzos_ counts the jobs begun.
class FactRep : public testfix::FacturaTest {
 protected:
  static void SetUpTestSuite() { forms::test::ensureApp(); }
  void SetUp() override {
    FacturaTest::SetUp();
    forms::setFormHost(&host_);
    // Installs the formats from the source tree into the working directory, so FACT___1.FTO is
    // found there.
    ASSERT_TRUE(reports::InstalarFormatos(std::string(KORVEX_SOURCE_DIR) + "/formats", ".").isOk());
    fpago("001", 1, 30, 0);
    serie("001", "24", "000120");
    serie("002", "24", "000200");
    cliente("000001", "5");  // one invoice per note
    porte(1, Nota{});
    porte(2, Nota{});
    porte(3, Nota{});
    Nota otra;
    otra.serie = "002";
    porte(4, otra);
    operations::ParamsFacturar p;
    p.dEmision = Ymd(2024, 3, 31);
    // 001: 000121 to 000123; 002: 000201.
    ASSERT_EQ(operations::FacturarPortes(*e_, p).aFacturas.size(), 4u);
    pdf_ = (std::filesystem::current_path() / "reimpresas.pdf").string();
    TFactRep::ComenzarHook() = [this](TImprFact& i) {
      ++comienzos_;
      return i.BEGINFACT("FACT___1.FTO", pdf_);
    };
  }
  void TearDown() override {
    TFactRep::ExecHook() = [](TFactRep& d) { return d.exec(); };
    // Puts back the default print begin, which takes no format or file.
    TFactRep::ComenzarHook() = [](TImprFact& p) { return p.BEGINFACT(); };
    forms::setFormHost(nullptr);
    FacturaTest::TearDown();
  }
  // Same pattern as elsewhere: fill, click, return the dialog's result in place of the modal loop.
  void ejecutar(const std::function<void(TFactRep&)>& fill, bool aceptar = true) {
    TFactRep::ExecHook() = [&](TFactRep& d) {
      fill(d);
      QTest::mouseClick(aceptar ? d.oOk : d.oCancel, Qt::LeftButton);
      return d.result();
    };
    FACTREP(e_);
  }
  static void teclear(kit::KEdit* e, const char* texto) {
    e->clear();
    if (*texto) QTest::keyClicks(e, QString::fromUtf8(texto));
  }
  // The five fields in order: series, from number, from period, to number, to period.
  static void rango(TFactRep& d, const char* serie, const char* de, const char* dp, const char* a, const char* ap) {
    teclear(d.oSerie, serie);
    teclear(d.oDeFactura, de);
    teclear(d.oDePeriodo, dp);
    teclear(d.oAFactura, a);
    teclear(d.oAPeriodo, ap);
  }
  // Searching again from i + 1 also counts overlapping occurrences.
  size_t veces(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t i = text.find(what); i != std::string::npos; i = text.find(what, i + 1)) ++n;
    return n;
  }
  forms::test::TestHost host_;
  std::string pdf_;
  int comienzos_ = 0;
};

TEST_F(FactRep, ValoresIniciales) {
  TFactRep d(e_);
  // The default period is the two-digit year of the date 30 days back, for example "31/03/2024"
  // giving "24".
  const std::string periodo = Date::today().addDays(-30).toText().substr(8, 2);
  EXPECT_EQ(d.oSerie->Value(), "001");
  EXPECT_EQ(d.oDeFactura->Value(), "000001");
  EXPECT_EQ(d.oAFactura->Value(), "999999");
  EXPECT_EQ(d.oDePeriodo->Value(), periodo) << "last month's invoices by default";
  EXPECT_EQ(d.oAPeriodo->Value(), periodo);
  EXPECT_EQ(d.oNCopias->value(), 1);
  EXPECT_FALSE(d.oEMail->isEnabled());
  EXPECT_FALSE(d.oEMail->Value());
}

TEST_F(FactRep, ImprimeElRangoConSusCopiasSinSalirDeLaSerie) {
  // Invoices 000122 and 000123 of series 001 at three copies each make six pages.
  ejecutar([](TFactRep& d) {
    rango(d, "1", "122", "24", "999999", "24");
    d.oNCopias->setValue(3);
  });
  EXPECT_EQ(reports::testing::pdfPages(pdf_), 6) << "two invoices, three copies each";
  const std::string text = reports::testing::pdfText(pdf_);
  EXPECT_EQ(veces(text, "000121/24"), 0u) << "below the range";
  EXPECT_EQ(veces(text, "000122/24"), 3u) << text;
  EXPECT_EQ(veces(text, "000123/24"), 3u);
  EXPECT_EQ(veces(text, "000201/24"), 0u) << "the next series' invoice is outside the range";
  EXPECT_EQ(factura(2), "00124000122") << "a reprint writes nothing";
  EXPECT_EQ(contador("001"), "000123");

  // A one-invoice range of the other series.
  ejecutar([](TFactRep& d) { rango(d, "2", "201", "24", "201", "24"); });
  EXPECT_EQ(reports::testing::pdfPages(pdf_), 1);
  EXPECT_EQ(veces(reports::testing::pdfText(pdf_), "000201/24"), 1u);
}

TEST_F(FactRep, RangoIncompletoVacioOCancelado) {
  // Every bound is required: the dialog refuses and nothing is begun.
  struct Caso {
    const char *serie, *de, *dp, *a, *ap;
  };
  for (const Caso& c : {Caso{"", "1", "24", "999999", "24"}, Caso{"1", "", "24", "999999", "24"},
                        Caso{"1", "1", "", "999999", "24"}, Caso{"1", "1", "24", "", "24"},
                        Caso{"1", "1", "24", "999999", ""}}) {
    SCOPED_TRACE(std::string(c.serie) + "|" + c.de + "|" + c.dp + "|" + c.a + "|" + c.ap);
    ui_.expectStop("Indique la serie y las facturas desde y hasta");
    ejecutar([&](TFactRep& d) { rango(d, c.serie, c.de, c.dp, c.a, c.ap); });
  }
  // No incomplete range began a print job.
  EXPECT_EQ(comienzos_, 0);

  ui_.expectInfo("No hay facturas para imprimir con ese rango.");
  // Period 23 has no invoices. The job is still begun, so comienzos_ reaches 1 before the message
  // appears.
  ejecutar([](TFactRep& d) { rango(d, "1", "1", "23", "999999", "23"); });
  EXPECT_EQ(comienzos_, 1);

  // Cancelar ends before anything is begun.
  ejecutar([](TFactRep& d) { rango(d, "1", "1", "24", "999999", "24"); }, false);
  EXPECT_EQ(comienzos_, 1) << "cancelled: nothing begun";

  // Without right 'C' the dialog never opens.
  host_.rights['C'] = false;
  ui_.expectAlert("Acceso no autorizado");
  ejecutar([](TFactRep&) { ADD_FAILURE() << "the dialog opened without the right"; });
}

// The menu reaches the windows only through the dispatch.
TEST(InvoicingWindows, RegistradasEnElDespacho) {
  registerInvoicingWindows();
  // Each of these function names must be reachable through the dispatch.
  for (const char* f : {"FACTALBA", "FACTREP", "FACTBOR", "HISTORIALFACT", "GENCARTE"}) EXPECT_TRUE(shell::isRegistered(f)) << f;
}

}  // namespace
}  // namespace korvex::factwnd
