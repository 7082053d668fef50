// The invoice deletion window driven under the offscreen platform: the typed range is
// deleted after confirmation, the counter moves back, an invoice with receivables asks
// first, and the user is told what was deleted and what was not.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "factwnd/factbor_wnd.h"
#include "forms/forms_fixture.h"
#include "operations/cartera_rules.h"
#include "operations/facturacion.h"
#include "operations/factura_fixture.h"

namespace korvex::factwnd {
namespace {

using testfix::Ymd;

// Every test starts from the same data. Four notes are invoiced one per invoice, so series 001
// holds 000121 to 000123 with its counter at 000123, and series 002 holds 000201. The history
// table already holds the process that made them.
class FactBor : public testfix::FacturaTest {
 protected:
  // The Qt application has to exist once before any widget of the suite is built.
  static void SetUpTestSuite() { forms::test::ensureApp(); }
  void SetUp() override {
    FacturaTest::SetUp();
    // The window checks rights against host_, and the tests switch rights off through
    // host_.rights. TearDown detaches it again.
    forms::setFormHost(&host_);
    fpago("001", 1, 30, 0);
    serie("001", "24", "000120");
    serie("002", "24", "000200");
    cliente("000001", "5");  // one invoice per note
    porte(1, Nota{});
    porte(2, Nota{});
    porte(3, Nota{});
    Nota otra;
    otra.serie = "002";
    // Note 4 goes to series 002, so the tests can show that a series-001 range never touches the
    // other series.
    porte(4, otra);
    operations::ParamsFacturar p;
    p.dEmision = Ymd(2024, 3, 31);
    // 001: 000121 to 000123; 002: 000201.
    ASSERT_EQ(operations::FacturarPortes(*e_, p).aFacturas.size(), 4u);
  }
  void TearDown() override {
    // ExecHook is static, so the real modal loop is put back here; otherwise the hook set by
    // ejecutar would leak into the next test.
    TFactBor::ExecHook() = [](TFactBor& d) { return d.exec(); };
    forms::setFormHost(nullptr);
    FacturaTest::TearDown();
  }
  // Runs FACTBOR with the modal loop replaced. fill types into the fields, then Aceptar or
  // Cancelar is clicked and the dialog's result is returned as if exec had ended. Capturing fill
  // by reference holds only because FACTBOR finishes before ejecutar returns.
  void ejecutar(const std::function<void(TFactBor&)>& fill, bool aceptar = true) {
    TFactBor::ExecHook() = [&](TFactBor& d) {
      fill(d);
      QTest::mouseClick(aceptar ? d.oOk : d.oCancel, Qt::LeftButton);
      return d.result();
    };
    FACTBOR(e_);
  }
  // Typing key by key lets the field's own input handling run, for example "1" becoming series 001
  // and "122" becoming 000122. An empty text only clears the field.
  static void teclear(kit::KEdit* e, const char* texto) {
    e->clear();
    if (*texto) QTest::keyClicks(e, QString::fromUtf8(texto));
  }
  static std::function<void(TFactBor&)> rango(const char* serie, const char* de, const char* dp, const char* a,
                                              const char* ap) {
    return [=](TFactBor& d) {
      teclear(d.oSerie, serie);
      teclear(d.oDeFactura, de);
      teclear(d.oDePeriodo, dp);
      teclear(d.oAFactura, a);
      teclear(d.oAPeriodo, ap);
    };
  }
  // -1 tells a query that gave no value apart from a table with no rows.
  int64_t procesos() {
    auto v = e_->oDB->QueryValue("SELECT count(*) FROM HistorialFact");
    return v ? v->toInt() : -1;
  }
  // The highest Id is the most recently recorded process.
  std::string ultimoProceso() {
    auto v = e_->oDB->QueryValue("SELECT Descripcion FROM HistorialFact ORDER BY Id DESC LIMIT 1");
    return v ? v->toText() : "";
  }
  // Counts the receivable records by walking the cursor from the top to the end.
  size_t efectos() {
    size_t n = 0;
    auto c = e_->GetCartera();
    for (c->GoTop(); !c->Eof(); c->Skip()) ++n;
    return n;
  }
  // Joins the invoice fields of notes 1 to 4 with "|". A note without an invoice keeps its series
  // and a blank number, for example "001        ".
  std::string facturas() { return factura(1) + "|" + factura(2) + "|" + factura(3) + "|" + factura(4); }
  forms::test::TestHost host_;
};

// The range 000122/24 to 999999/24 of series 001 removes 000122 and 000123. The counter drops from
// 000123 to 000121, the highest invoice left, and series 002 stays at 000201.
TEST_F(FactBor, EliminaElRangoTecleadoYMueveElContador) {
  TFactBor d(e_);
  EXPECT_EQ(d.oSerie->Value(), "") << "nothing deleted by default";
  EXPECT_EQ(d.oDeFactura->Value(), "");
  EXPECT_EQ(d.oAPeriodo->Value(), "");

  // Expectations are queued before ejecutar and consumed in order: first the confirmation answered
  // yes, then the message with the count.
  ui_.expectNoYes("¿Está seguro de borrar las facturas seleccionadas?", true);
  ui_.expectInfo("Se han eliminado 2 facturas.");
  ejecutar(rango("1", "122", "24", "999999", "24"));
  EXPECT_EQ(facturas(), "00124000121|001        |001        |00224000201") << "the other series is untouched";
  EXPECT_EQ(contador("001"), "000121");
  EXPECT_EQ(contador("002"), "000201");
  EXPECT_EQ(ultimoProceso(), "Eliminar facturas. Serie: 001 Desde: 000122/24 Hasta: 999999/24");

  // Nothing left in the range: told so, and the process is still recorded.
  const int64_t antes = procesos();
  // The same range again finds nothing left to delete.
  ui_.expectNoYes("¿Está seguro", true);
  ui_.expectInfo("No hay facturas para borrar con ese rango.");
  ejecutar(rango("1", "122", "24", "999999", "24"));
  // The empty run still adds exactly one history row.
  EXPECT_EQ(procesos(), antes + 1);
  EXPECT_EQ(contador("001"), "000121");
}

// The declined confirmation, each incomplete range, the cancel and the missing right are all
// checked together at the end: invoices, history and counter are unchanged.
TEST_F(FactBor, SinConfirmarRangoIncompletoOSinDerecho) {
  const std::string todas = facturas();
  const int64_t antes = procesos();

  ui_.expectNoYes("¿Está seguro de borrar las facturas seleccionadas?", false);
  // The question is answered no, so nothing is deleted and nothing is recorded.
  ejecutar(rango("1", "1", "24", "999999", "24"));

  struct Caso {
    const char *serie, *de, *dp, *a, *ap;
  };
  // Each case blanks one of the five fields in turn: series, from number, from period, to number,
  // to period.
  for (const Caso& c : {Caso{"", "1", "24", "999999", "24"}, Caso{"1", "", "24", "999999", "24"},
                        Caso{"1", "1", "", "999999", "24"}, Caso{"1", "1", "24", "", "24"},
                        Caso{"1", "1", "24", "999999", ""}}) {
    SCOPED_TRACE(std::string(c.serie) + "|" + c.de + "|" + c.dp + "|" + c.a + "|" + c.ap);
    ui_.expectStop("Indique la serie y las facturas desde y hasta");  // and no question after it
    ejecutar(rango(c.serie, c.de, c.dp, c.a, c.ap));
  }

  // With Cancelar, no message is expected at all.
  ejecutar(rango("1", "1", "24", "999999", "24"), false);

  // Without right 'C', FACTBOR shows the alert and never reaches the hook.
  host_.rights['C'] = false;
  ui_.expectAlert("Acceso no autorizado");
  ejecutar([](TFactBor&) { ADD_FAILURE() << "the dialog opened without the right"; });

  EXPECT_EQ(facturas(), todas);
  EXPECT_EQ(procesos(), antes) << "no history row when nothing was run";
  // Still the counter left by SetUp.
  EXPECT_EQ(contador("001"), "000123");
}

// An invoice with generated receivables raises a second question for that invoice, after the
// general confirmation.
TEST_F(FactBor, FacturaConCarteraPideConfirmacion) {
  operations::ParamsCartera p;
  // Receivables are generated for invoice 000121 only, giving one record with this client's
  // payment form.
  p.rango = {"001", "24", "000121", "24", "000121"};
  ASSERT_EQ(operations::GenerarCartera(*e_, p).aHechas.size(), 1u);
  ASSERT_EQ(efectos(), 1u);

  // Declined: the invoice stays with its receivable and the user is told why.
  ui_.expectNoYes("¿Está seguro", true);
  // Declining the second question keeps the invoice, and the report lists it with the reason.
  ui_.expectNoYes("tiene cartera generada", false);
  ui_.expectAlert("No se han eliminado:\r\n  Factura 000121/24 (serie 001): No se ha confirmado");
  ejecutar(rango("1", "121", "24", "121", "24"));
  EXPECT_EQ(factura(1), "00124000121");
  EXPECT_EQ(efectos(), 1u);

  ui_.expectNoYes("¿Está seguro", true);
  ui_.expectNoYes("tiene cartera generada", true);
  ui_.expectInfo("Se ha eliminado 1 factura.");
  ejecutar(rango("1", "121", "24", "121", "24"));
  EXPECT_EQ(factura(1), "001        ");
  EXPECT_EQ(efectos(), 0u) << "its unremitted receivable went with it";
}

// The report gives the deleted count, with the singular "factura" for one, then a block of
// rejected invoices as number/period with series and reason. Each line ends in \r\n.
TEST(InformeEliminar, EliminadasYRechazadas) {
  operations::ResultadoEliminar r;
  r.aEliminadas.push_back({"001", "24", "000121"});
  r.aRechazadas.push_back({{"001", "24", "000122"}, "Tiene efectos remesados"});
  EXPECT_EQ(InformeEliminar(r),
            "Se ha eliminado 1 factura.\r\n"
            "\r\nNo se han eliminado:\r\n"
            "  Factura 000122/24 (serie 001): Tiene efectos remesados\r\n");
  // An empty result gives an empty report.
  EXPECT_EQ(InformeEliminar({}), "");
}

}  // namespace
}  // namespace korvex::factwnd
