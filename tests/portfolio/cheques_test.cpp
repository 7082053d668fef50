// Cheques and receipts: which effects a run takes, the page they share, the amount in
// words, and the hand-off of printed cheques to the accounting exporter.
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>

#include "forms/forms_fixture.h"
#include "operations/remesas_impresos.h"
#include "portfolio/remesa_fixture.h"
#include "portfolio/cheques.h"
#include "portfolio/remesas_impr.h"
#include "reports/formatos_entregados.h"
#include "reports/reports_fixture.h"

namespace korvex::portfolio {
namespace {

using operations::RangoImpresos;
using testfix::D;
using testfix::Ymd;

// Extends the remittance fixture with a form host, the installed print formats, a PDF destination
// and one supplier and one driver, both coded 000001. Because every payable made by pago has
// subject 000001, the payee's name depends only on the subject type.
class Impresos : public testfix::RemesaTest {
 protected:
  static void SetUpTestSuite() { forms::test::ensureApp(); }
  void SetUp() override {
    RemesaTest::SetUp();
    forms::setFormHost(&host_);
    // The shipped formats are installed from the source tree into the working directory; the test
    // stops here if that fails, since no cheque or receipt can print without them.
    ASSERT_TRUE(reports::InstalarFormatos(std::string(KORVEX_SOURCE_DIR) + "/formats", ".").isOk());
    // Printing goes to salida.pdf, and pdf_ keeps the path so the tests can read back the text and
    // count the pages.
    DestinoPdf() = pdf_ = (std::filesystem::current_path() / "salida.pdf").string();
    auto cfg = e_->GetConfig();
    cfg->GoTop();
    // The configuration row must be locked before the receipt and cheque formats are written into
    // it, and committed before it is unlocked.
    ASSERT_TRUE(cfg->RegLock());
    cfg->PutText("FTO_RECI", "RECI___1.FTO");
    cfg->PutText("FTO_CHEQ", "CHEQ___1.FTO");
    cfg->Commit();
    cfg->RegUnlock();
    add("PROVEE", "CODIGO", [](engine::TDbf& t) {
      t.PutText("CODIGO", "000001");
      t.PutText("NOMBRE", "GASOLEOS DEL NORTE");
    });
    add("CONDUC", "CODIGO", [](engine::TDbf& t) {
      t.PutText("CODIGO", "000001");
      t.PutText("NOMBRE", "JUAN CONDUCTOR");
    });
  }
  void TearDown() override {
    // Puts back the exporter without an accounting package and the real dialog exec, so a fake
    // exporter or hook set by one test does not carry into the next.
    operations::TContaFactory() = [](data::TEmpresa&) {
      return std::unique_ptr<operations::TConta>(std::make_unique<operations::TNoConta>());
    };
    TImpCheques::ExecHook() = [](TImpCheques& d) { return d.exec(); };
    DestinoPdf().clear();
    forms::setFormHost(nullptr);
    RemesaTest::TearDown();
  }
  // Payable n of period 24 to a supplier ("PR") or a driver ("CO").
  uint32_t pago(int n, const char* importe, const char* quien = "PR", const char* tipo = "T") {
    Efecto x;
    x.cp = "P";
    // Zero-pads the number to six digits: n = 7 gives "000007".
    x.numero = std::string(6 - std::to_string(n).size(), '0') + std::to_string(n);
    x.vto = Ymd(2024, 3, 10);
    x.importe = importe;
    x.tipo = tipo;
    x.tiposujeto = quien;
    return efecto(x);
  }
  std::vector<std::string> numeros(const std::vector<uint32_t>& recs) {
    std::vector<std::string> out;
    for (uint32_t r : recs) out.push_back(numeroDe(r));
    return out;
  }
  // Covers period 24 and invoice periods from "" to "99"; the first case below shows that the
  // empty lower bound still takes receipts without an invoice.
  RangoImpresos todo() {
    RangoImpresos r;
    r.cDePeriodo = "24";
    r.cAPeriodo = "24";
    r.cDePFactura = "";
    r.cAPFactura = "99";
    return r;
  }
  // Runs the cheque dialog as a clerk who ticks "Contabilizar" (or not) and accepts.
  int cheques(bool contabilizar, const std::function<void(TImpCheques&)>& fill = {}) {
    TImpCheques d(e_);
    d.oDePeriodo->SetValue("24");
    d.oAPeriodo->SetValue("24");
    // The upper emission date is left empty, and the expected counts show that every effect issued
    // on 1 March 2024 is still taken. The posting date of 31 March 2024 is the one that reaches
    // the exporter as 20240331.
    d.oAEmision->SetDate(Date());
    d.oConta->setChecked(contabilizar);
    d.oFecha->SetDate(Ymd(2024, 3, 31));
    // Runs after the defaults, so it can override any of them, as the last test does with the
    // subject bound.
    if (fill) fill(d);
    return d.Cheque();
  }
  forms::test::TestHost host_;
  std::string pdf_;
};

// An exporter that records what it is given and refuses from a given cheque on.
class ContaFalsa : public operations::TConta {
 public:
  explicit ContaFalsa(std::vector<std::string>* log, int refusesFrom = 0) : log_(log), refusesFrom_(refusesFrom) {}
  bool ContaCheque(engine::TDbf& c, const Date& fecha) override {
    // With refusesFrom_ at 0 the counter never moves and nothing is refused. With 2, the first
    // cheque makes n_ 1 and is logged; the second makes n_ 2 and is refused.
    if (refusesFrom_ > 0 && ++n_ >= refusesFrom_) return false;
    log_->push_back("cheque " + c.GetText("NUMERO") + " " + fecha.dtos());
    return true;
  }
  bool ContaCheques(const Date& fecha, const Decimal& total) override {
    // The closing line carries the total with two decimals, e.g. 100.00 + 50.25 + 1.00 gives
    // "151.25".
    log_->push_back("cierre " + fecha.dtos() + " " + total.toString(2));
    return true;
  }

 private:
  std::vector<std::string>* log_;
  int refusesFrom_;
  int n_ = 0;
};

TEST_F(Impresos, QueEfectosTomaCadaRelacion) {
  pago(1, "10.00", "PR", "T");
  pago(2, "10.00", "CO", "P");
  pago(3, "10.00", "PR", " ");  // no type
  Efecto cl;
  cl.cp = "P";
  cl.numero = "000004";
  cl.tiposujeto = "CL";  // a payable to a client is no cheque
  efecto(cl);
  // Receivables 5, 6 and 7 fall due on 1, 2 and 3 March; 6 is of type G, and 7 has no invoice.
  efecto(5, 1, "10.00", "R");
  efecto(6, 2, "10.00", "G");
  Efecto sinFactura;
  sinFactura.numero = "000007";
  sinFactura.vto = Ymd(2024, 3, 3);
  sinFactura.nfactura = "";
  sinFactura.pfactura = "";
  efecto(sinFactura);

  struct Caso {
    const char* nombre;
    std::function<void(RangoImpresos&)> ajuste;
    std::vector<std::string> cheques, recibos;
  };
  const Caso casos[] = {
      {"every type ticked takes any type, a blank one too; an empty invoice bound takes receipts without invoice",
       [](RangoImpresos&) {},
       {"000001", "000002", "000003"},
       {"000005", "000006", "000007"}},
      {"some types unticked: only the ticked letters",
       [](RangoImpresos& r) { r.cTipos = "TR"; },
       {"000001"},
       {"000005", "000007"}},
      {"an invoice range from period 24 leaves out receipts without invoice",
       [](RangoImpresos& r) { r.cDePFactura = "24"; },
       {"000001", "000002", "000003"},
       {"000005", "000006"}},
      {"effect range",
       [](RangoImpresos& r) {
         // The payables in this range are 2, 3 and 4, but 4 is a client's payable, so only 2 and 3
         // become cheques.
         r.cDeEfecto = "000002";
         r.cAEfecto = "000005";
       },
       {"000002", "000003"},
       {"000005"}},
      {"due dates (receipts)",
       [](RangoImpresos& r) {
         // Only the receipts are narrowed to 2–3 March, which leaves out 5. The payables, due on
         // 10 March, are all still taken, so the cheque selection does not filter on these bounds.
         r.dDeVto = Ymd(2024, 3, 2);
         r.dAVto = Ymd(2024, 3, 3);
       },
       {"000001", "000002", "000003"},
       {"000006", "000007"}},
      {"subject range",
       [](RangoImpresos& r) { r.cDeCliente = "000002"; },
       {},
       {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    RangoImpresos r = todo();
    c.ajuste(r);
    EXPECT_EQ(numeros(operations::SeleccionCheques(*e_, r)), c.cheques);
    EXPECT_EQ(numeros(operations::SeleccionRecibos(*e_, r)), c.recibos);
  }
}

TEST_F(Impresos, ChequesConSuBeneficiarioYSuImporteEnLetra) {
  pago(1, "1234.50", "PR");
  // 21000000.00 has no cents, and its expected words end after "EUROS" with no cents clause.
  pago(2, "21000000.00", "CO");
  EXPECT_EQ(cheques(false), 2);
  const std::string text = reports::testing::pdfText(pdf_);
  EXPECT_NE(text.find("GASOLEOS DEL NORTE"), std::string::npos) << text;
  EXPECT_NE(text.find("MIL DOSCIENTOS TREINTA Y CUATRO EUROS Y"), std::string::npos);
  EXPECT_NE(text.find("CINCUENTA CÉNTIMOS."), std::string::npos);
  EXPECT_NE(text.find("JUAN CONDUCTOR"), std::string::npos) << "a driver's payable is paid to the driver";
  EXPECT_NE(text.find("VEINTIÚN MILLONES EUROS."), std::string::npos);
}

TEST_F(Impresos, VariosChequesPorPaginaMientrasCaben) {
  // The shipped cheque is 10 lines on a 66-line page with a top margin of 1: six fit.
  for (int n = 1; n <= 6; ++n) pago(n, "1.00");
  EXPECT_EQ(cheques(false), 6);
  EXPECT_EQ(reports::testing::pdfPages(pdf_), 1);
  pago(7, "1.00");
  // The run prints all seven and not just the new one: printing does not take an effect out of the
  // selection.
  EXPECT_EQ(cheques(false), 7);
  EXPECT_EQ(reports::testing::pdfPages(pdf_), 2) << "the seventh would not fit";
}

TEST_F(Impresos, ContabilizarCadaChequeYElCierre) {
  pago(1, "100.00");
  pago(2, "50.25");
  pago(3, "1.00");
  std::vector<std::string> log;
  operations::TContaFactory() = [&](data::TEmpresa&) {
    return std::unique_ptr<operations::TConta>(std::make_unique<ContaFalsa>(&log));
  };
  EXPECT_EQ(cheques(true), 3);
  EXPECT_EQ(log, (std::vector<std::string>{"cheque 000001 20240331", "cheque 000002 20240331",
                                           "cheque 000003 20240331", "cierre 20240331 151.25"}));

  // Not ticked: nothing posted.
  log.clear();
  // A second run still finds all three cheques, so posting does not mark them either.
  EXPECT_EQ(cheques(false), 3);
  EXPECT_TRUE(log.empty());

  // An exporter that cannot write stops posting; the cheques still print; no closing.
  log.clear();
  operations::TContaFactory() = [&](data::TEmpresa&) {
    return std::unique_ptr<operations::TConta>(std::make_unique<ContaFalsa>(&log, 2));
  };
  // The second cheque is refused, so only the first is logged and no closing follows; all three
  // still print on one page.
  EXPECT_EQ(cheques(true), 3);
  EXPECT_EQ(log, (std::vector<std::string>{"cheque 000001 20240331"}));
  EXPECT_EQ(reports::testing::pdfPages(pdf_), 1);
}

TEST_F(Impresos, SinPaqueteContableSeDiceUnaVezYSeImprimen) {
  pago(1, "100.00");
  pago(2, "100.00");
  // No fake exporter is installed, so posting meets the exporter without a package. Its stop
  // message is expected once for the two cheques, and both still print.
  ui_.expectStop("Sin Implementar.");
  EXPECT_EQ(cheques(true), 2);
}

TEST_F(Impresos, RecibosDesdeElDialogo) {
  efecto(1, 1, "10.29");
  efecto(2, 2, "0.05");
  TImpReci d(e_);
  // These are the dialog's defaults: an upper invoice bound of 999999 and an upper due date 30
  // days from today.
  EXPECT_EQ(d.oAFactura->Value(), "999999");
  EXPECT_EQ(d.oAVto->GetDate(), Date::today().addDays(30));
  d.oDePeriodo->SetValue("24");
  d.oAPeriodo->SetValue("24");
  d.oDePFactura->SetValue("24");
  d.oAPFactura->SetValue("24");
  d.oAEmision->SetDate(Date());
  d.oAVto->SetDate(Date());
  // Only "Giro" is unticked; both receivables are of type R, so both still print.
  d.oTipos.oGiro->setChecked(false);
  EXPECT_EQ(d.Recibo(), 2);
  const std::string text = reports::testing::pdfText(pdf_);
  // 10.29 is written as ten euros and twenty-nine cents, and 0.05 keeps a zero euro part.
  EXPECT_NE(text.find("DIEZ EUROS Y VEINTINUEVE CÉNTIMOS."), std::string::npos) << text;
  EXPECT_NE(text.find("CERO EUROS Y CINCO CÉNTIMOS."), std::string::npos);
}

}  // namespace
}  // namespace korvex::portfolio

namespace korvex::portfolio {
namespace {

TEST_F(Impresos, SinNadaQueImprimirSeDiceAntesDeElegirFormato) {
  pago(1, "10.00");
  ui_.expectInfo("no hay cheques que imprimir");
  // The subject bound 000002 leaves out the only payable, which is subject 000001. The message
  // comes before any format is opened, so no PDF file is created.
  EXPECT_EQ(cheques(false, [](TImpCheques& d) { d.oDeCliente->SetValue("000002"); }), 0);
  EXPECT_FALSE(std::filesystem::exists(pdf_)) << "no document begun";
  // There are no receivables at all, so the receipt dialog with its defaults finds nothing to
  // print.
  TImpReci r(e_);
  ui_.expectInfo("no hay recibos que imprimir");
  EXPECT_EQ(r.Recibo(), 0);
  EXPECT_FALSE(std::filesystem::exists(pdf_));
}

}  // namespace
}  // namespace korvex::portfolio
