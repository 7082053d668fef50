// The receivables generation window driven under the offscreen platform: the typed
// range reaches the run, a blank first number means the period's first invoice, and
// the user is told what was generated and what was not.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "factwnd/gencarte_wnd.h"
#include "forms/forms_fixture.h"
#include "operations/facturacion.h"
#include "operations/factura_fixture.h"

namespace korvex::factwnd {
namespace {

using testfix::Ymd;

// Payment form 003 has three instalments, so each of invoices 000121 to 000123 yields three
// receivables.
class GenCarte : public testfix::FacturaTest {
 protected:
  static void SetUpTestSuite() { forms::test::ensureApp(); }
  void SetUp() override {
    FacturaTest::SetUp();
    forms::setFormHost(&host_);
    fpago("001", 1, 30, 0);
    fpago("003", 3, 30, 30);
    serie("001", "24", "000120");
    cliente("000001", "5", "003");  // one invoice per note, three instalments
    porte(1, Nota{});
    porte(2, Nota{});
    porte(3, Nota{});
    operations::ParamsFacturar p;
    p.dEmision = Ymd(2024, 3, 31);
    ASSERT_EQ(operations::FacturarPortes(*e_, p).aFacturas.size(), 3u);  // 000121 to 000123
  }
  void TearDown() override {
    TGenCarte::ExecHook() = [](TGenCarte& d) { return d.exec(); };
    forms::setFormHost(nullptr);
    FacturaTest::TearDown();
  }
  void ejecutar(const std::function<void(TGenCarte&)>& fill, bool aceptar = true) {
    TGenCarte::ExecHook() = [&](TGenCarte& d) {
      fill(d);
      QTest::mouseClick(aceptar ? d.oOk : d.oCancel, Qt::LeftButton);
      return d.result();
    };
    GENCARTE(e_);
  }
  // The text is always typed here; an empty text types nothing after the clear.
  static void teclear(kit::KEdit* e, const char* texto) {
    e->clear();
    QTest::keyClicks(e, QString::fromUtf8(texto));
  }
  // The invoice numbers of the receivables, in order.
  std::vector<std::string> efectos() {
    std::vector<std::string> v;
    // Walks the CARTER clone in NUMERO order.
    auto c = e_->GetClone("CARTER", "NUMERO");
    for (c->GoTop(); !c->Eof(); c->Skip()) v.push_back(c->GetText("NFACTURA"));
    return v;
  }
  forms::test::TestHost host_;
};

TEST_F(GenCarte, RangoTecleadoYRepetir) {
  TGenCarte d(e_);
  const std::string anio = Date::today().toText().substr(8, 2);
  // The period defaults to this year's two digits and the to number to 999999, while the from
  // number starts empty.
  EXPECT_EQ(d.oDePeriodo->Value(), anio) << "this year's invoices by default";
  EXPECT_EQ(d.oAPeriodo->Value(), anio);
  EXPECT_EQ(d.oAFactura->Value(), "999999");

  // A blank first number starts at the period's first invoice.
  ui_.expectInfo("Se han generado 6 efectos de 2 facturas.");
  ejecutar([&](TGenCarte& w) {
    teclear(w.oSerie, "1");
    teclear(w.oDePeriodo, "24");
    teclear(w.oAFactura, "122");
    teclear(w.oAPeriodo, "24");
  });
  EXPECT_EQ(efectos(), (std::vector<std::string>{"000121", "000121", "000121", "000122", "000122", "000122"}));

  // Done once; again only with "Repetir".
  ui_.expectInfo("No se ha generado cartera de ninguna factura.");
  ejecutar([&](TGenCarte& w) {
    teclear(w.oSerie, "1");
    teclear(w.oDeFactura, "121");
    teclear(w.oDePeriodo, "24");
    teclear(w.oAFactura, "122");
    teclear(w.oAPeriodo, "24");
  });
  EXPECT_EQ(efectos().size(), 6u);
  // With Repetir, invoice 000121 gets three more receivables, bringing the total to 9.
  ui_.expectInfo("Se han generado 3 efectos de 1 factura.");
  ejecutar([&](TGenCarte& w) {
    teclear(w.oSerie, "1");
    teclear(w.oDeFactura, "121");
    teclear(w.oDePeriodo, "24");
    teclear(w.oAFactura, "121");
    teclear(w.oAPeriodo, "24");
    w.oRepetir->SetValue(true);
  });
  EXPECT_EQ(efectos().size(), 9u);
}

TEST_F(GenCarte, ErroresYCancelar) {
  ui_.expectStop("Indique la serie y las facturas desde y hasta");
  // Only the period is typed, so the missing series stops the run.
  ejecutar([](TGenCarte& w) { teclear(w.oDePeriodo, "24"); });  // no series

  // Cancelar with a partial range shows no message.
  ejecutar([](TGenCarte& w) { teclear(w.oSerie, "1"); teclear(w.oDePeriodo, "24"); teclear(w.oAPeriodo, "24"); },
           false);

  host_.rights['C'] = false;
  ui_.expectAlert("Acceso no autorizado");
  ejecutar([](TGenCarte&) { ADD_FAILURE() << "the dialog opened without the right"; });
  // Nothing was generated anywhere in this test.
  EXPECT_TRUE(efectos().empty());
}

// The report gives the receivables and invoice counts, then lists each invoice without receivables
// by number/period, series and reason, with lines ending in \r\n.
TEST(InformeCartera, HechasYRechazadas) {
  operations::ResultadoCartera r;
  r.aHechas.push_back({{"001", "24", "000121"}, "000001", 3});
  r.aRechazadas.push_back({{"001", "24", "000122"}, "Sin forma de pago"});
  EXPECT_EQ(InformeCartera(r),
            "Se han generado 3 efectos de 1 factura.\r\n"
            "\r\nFacturas sin cartera:\r\n"
            "  Factura 000122/24 (serie 001): Sin forma de pago\r\n");
}

}  // namespace
}  // namespace korvex::factwnd
