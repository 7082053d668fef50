// The invoicing run window driven under the offscreen platform: what is typed reaches
// the run, and the user is told what was invoiced and what was not, and why.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <regex>

#include "factwnd/factalba_wnd.h"
#include "forms/forms_fixture.h"
#include "operations/factura_fixture.h"
#include "reports/formatos_entregados.h"
#include "reports/reports_fixture.h"

namespace korvex::factwnd {
namespace {

using testfix::Ymd;

// Each test invoices with series 001, whose counter starts at 000120, so the first invoice issued
// is 000121.
class FactAlba : public testfix::FacturaTest {
 protected:
  static void SetUpTestSuite() { forms::test::ensureApp(); }
  void SetUp() override {
    FacturaTest::SetUp();
    forms::setFormHost(&host_);
    fpago("001", 1, 30, 0);
    serie("001", "24", "000120");
    // No printer here: the runs invoice without a document unless a test begins one.
    TFactAlba::ComenzarHook() = [](TImprFact&) { return true; };
  }
  // All the hooks are static, so they go back to their defaults. Otherwise the exec lambda, which
  // captures a finished test's `fill` by reference, would outlive that test.
  void TearDown() override {
    TFactAlba::ExecHook() = [](TFactAlba& d) { return d.exec(); };
    TFactAlba::ComenzarHook() = [](TImprFact& p) { return p.BEGINFACT(); };
    forms::setFormHost(nullptr);
    FacturaTest::TearDown();
  }
  // Runs FACTALBA with the dialog filled in by `fill`, then "Aceptar" (or "Cancelar").
  void ejecutar(const std::function<void(TFactAlba&)>& fill, bool aceptar = true) {
    // Fills the dialog and clicks OK or Cancel. The dialog's result tells FACTALBA whether to run.
    TFactAlba::ExecHook() = [&](TFactAlba& d) {
      fill(d);
      QTest::mouseClick(aceptar ? d.oOk : d.oCancel, Qt::LeftButton);
      return d.result();
    };
    FACTALBA(e_);
  }
  static void teclear(kit::KEdit* e, const char* texto) {
    e->clear();
    QTest::keyClicks(e, QString::fromUtf8(texto));
  }
  // Counts the invoicing runs recorded so far. It returns -1 when the query gives no value, so a
  // failed query is not mistaken for zero runs.
  int64_t procesos() {
    auto v = e_->oDB->QueryValue("SELECT count(*) FROM HistorialFact");
    return v ? v->toInt() : -1;
  }
  forms::test::TestHost host_;
};

// Only client 000002 is in range, and it invoices one note per invoice. Its notes 2 and 3 become
// 000121 and 000122, while note 4, dated after the To date, stays pending.
TEST_F(FactAlba, LosRangosTecleadosLleganALaFacturacionYSeInforma) {
  cliente("000001", "1");
  cliente("000002", "5");
  cliente("000003", "1");
  Nota a;
  porte(1, a);
  a.cliente = "000002";
  porte(2, a);
  porte(3, a);
  a.fecha = Ymd(2024, 4, 2);  // after "Hasta  fecha"
  porte(4, a);
  a.cliente = "000003";
  a.fecha = Ymd(2024, 3, 1);
  porte(5, a);  // above "Hasta  cliente"
  ui_.expectInfo(
      "Se han emitido 2 facturas:\r\n"
      "  Factura 000121/24 (serie 001), cliente 000002: 1 albarán\r\n"
      "  Factura 000122/24 (serie 001), cliente 000002: 1 albarán\r\n");
  ejecutar([](TFactAlba& d) {
    teclear(d.oDeCliente, "2");  // typed codes count zero-filled, left or not
    teclear(d.oACliente, "2");
    d.oAFecha->SetDate(Ymd(2024, 3, 31));
    d.oFEmision->SetDate(Ymd(2024, 3, 31));
  });
  // factura(n) gives series, period and number. An uninvoiced note keeps its series padded with
  // blanks.
  EXPECT_EQ(factura(1), "001        ");
  EXPECT_EQ(factura(2), "00124000121");
  EXPECT_EQ(factura(3), "00124000122");
  EXPECT_EQ(factura(4), "001        ") << "outside the note dates";
  EXPECT_EQ(factura(5), "001        ") << "outside the clients";
  EXPECT_EQ(contador("001"), "000122");
}

// One group is rejected, so the report comes as an alert instead of an info message, listing the
// issued invoice and then the rejection with its reason.
TEST_F(FactAlba, GruposRechazadosConSuMotivo) {
  cliente("000001", "1");
  Nota a;
  porte(1, a);
  a.serie = "002";  // no such series
  porte(2, a);
  ui_.expectAlert(
      "Se ha emitido 1 factura:\r\n"
      "  Factura 000121/24 (serie 001), cliente 000001: 1 albarán\r\n"
      "\r\n"
      "No se han facturado:\r\n"
      "  Serie 002, cliente 000001, albaranes 000002/24: No existe la serie de facturas 002.\r\n");
  ejecutar([](TFactAlba& d) { d.oFEmision->SetDate(Ymd(2024, 3, 31)); });
  EXPECT_EQ(factura(1), "00124000121");
  EXPECT_EQ(factura(2), "002        ");
}

// Each step leaves the history count at 1. Only the accepted run that found nothing to invoice
// records a row; cancelling, a missing date and a missing right record none.
TEST_F(FactAlba, NadaQueFacturarCancelarYErrores) {
  cliente("000001", "0");  // never invoiced by the run
  porte(1, Nota{});
  ui_.expectInfo("No hay portes para facturar con ese rango.");
  ejecutar([](TFactAlba&) {});
  EXPECT_EQ(procesos(), 1) << "the run leaves its history row even with no invoice";

  ejecutar([](TFactAlba&) {}, false);
  EXPECT_EQ(procesos(), 1) << "\"Cancelar\" runs nothing";

  ui_.expectStop("Indique la fecha de emisión de las facturas.");
  ejecutar([](TFactAlba& d) { d.oFEmision->clear(); });
  EXPECT_EQ(procesos(), 1);

  // Without right 'C' the run stops before the dialog opens, which the failing fill would reveal.
  host_.rights['C'] = false;
  ui_.expectAlert("Acceso no autorizado");
  ejecutar([](TFactAlba&) { ADD_FAILURE() << "the dialog opened without the right"; });
  EXPECT_EQ(factura(1), "001        ");
}

// Notes 1 and 2 share a type and form invoice 000121, and note 3 with type "2" forms 000122. Two
// copies each give 4 pages.
TEST_F(FactAlba, CadaFacturaSeImprimeConSusCopias) {
  ASSERT_TRUE(reports::InstalarFormatos(std::string(KORVEX_SOURCE_DIR) + "/formats", ".").isOk());
  cliente("000001", "1");
  Nota a;
  porte(1, a);
  porte(2, a);
  a.tipo = "2";  // another note type: another invoice
  porte(3, a);
  // Other charges of note 1: one printed, one kept out of the invoice by its "*".
  for (auto [linea, descri] : {std::pair{"01", "PEAJE AUTOPISTA"}, {"02", "*COSTE INTERNO"}})
    add("LINEAS", "NUMERO", [&](engine::TDbf& t) {
      t.PutText("TIPO", "OC");
      t.PutText("PERIODO", "24");
      t.PutText("NUMERO", "000001");
      t.PutText("NLINEA", linea);
      t.PutText("DESCRI", descri);
      t.PutNumber("IMPORTE", testfix::D("12.5"));
    });
  const std::string pdf = (std::filesystem::current_path() / "facturas.pdf").string();
  TFactAlba::ComenzarHook() = [&](TImprFact& p) { return p.BEGINFACT("FACT___1.FTO", pdf); };
  // The company's shared cursors, as a window left them.
  e_->oClientes->OrdSetFocus("NOMBRE");
  e_->oLineas->OrdSetFocus("");
  ui_.expectInfo("Se han emitido 2 facturas");
  ejecutar([](TFactAlba& d) {
    d.oFEmision->SetDate(Ymd(2024, 3, 31));
    d.oNCopias->setValue(2);
  });
  EXPECT_EQ(reports::testing::pdfPages(pdf), 4) << "two invoices, two copies each";
  const std::string text = reports::testing::pdfText(pdf);
  auto veces = [&](const std::string& what) {
    size_t n = 0;
    for (size_t i = text.find(what); i != std::string::npos; i = text.find(what, i + 1)) ++n;
    return n;
  };
  EXPECT_EQ(veces("000121/24"), 2u) << text;
  EXPECT_EQ(veces("000122/24"), 2u) << text;
  EXPECT_EQ(veces("000001/24"), 2u) << "each note on both copies of its invoice";
  EXPECT_EQ(veces("000003/24"), 2u);
  EXPECT_EQ(veces("Base imponible"), 4u);
  EXPECT_EQ(veces("PEAJE AUTOPISTA"), 2u);
  EXPECT_EQ(veces("COSTE INTERNO"), 0u);
  EXPECT_EQ(e_->oClientes->OrdSetFocus(), "NOMBRE") << "the shared cursors keep their order";
  EXPECT_EQ(e_->oLineas->OrdSetFocus(), "");
  EXPECT_EQ(veces("242,00"), 2u) << "the total of the two-note invoice, on each copy\n" << text;

  // No format chosen: nothing is invoiced.
  porte(4, Nota{});
  // A begin hook that fails stands for no format chosen, and the run then leaves note 4
  // uninvoiced.
  TFactAlba::ComenzarHook() = [](TImprFact&) { return false; };
  ejecutar([](TFactAlba& d) { d.oFEmision->SetDate(Ymd(2024, 3, 31)); });
  EXPECT_EQ(factura(4), "001        ");
}

// Sixty notes for one client make a single invoice that does not fit on one page. The checks below
// rely on the order of the extracted text.
TEST_F(FactAlba, UnaFacturaLargaSigueEnOtraPagina) {
  ASSERT_TRUE(reports::InstalarFormatos(std::string(KORVEX_SOURCE_DIR) + "/formats", ".").isOk());
  cliente("000001", "1");
  for (int i = 1; i <= 60; ++i) porte(i, Nota{});
  const std::string pdf = (std::filesystem::current_path() / "larga.pdf").string();
  TFactAlba::ComenzarHook() = [&](TImprFact& p) { return p.BEGINFACT("FACT___1.FTO", pdf); };
  ui_.expectInfo("Se ha emitido 1 factura");
  ejecutar([](TFactAlba& d) { d.oFEmision->SetDate(Ymd(2024, 3, 31)); });
  ASSERT_EQ(reports::testing::pdfPages(pdf), 2);
  const std::string text = reports::testing::pdfText(pdf);
  // (the columns pdftotext finds move with what the first page carries beside its header)
  std::smatch m;
  // The regex allows any run of spaces, because pdftotext spacing varies. The carry-over line must
  // come before page 2's header, and the last note and the total must come after it.
  const size_t suma = text.find("Suma y sigue"),
               pagina2 = std::regex_search(text, m, std::regex("Pagina: +2")) ? static_cast<size_t>(m.position(0))
                                                                              : std::string::npos;
  ASSERT_NE(suma, std::string::npos) << text;
  ASSERT_NE(pagina2, std::string::npos) << text;
  EXPECT_LT(suma, pagina2);
  EXPECT_LT(pagina2, text.find("000060/24")) << "the last notes on the second page";
  EXPECT_LT(text.find("000060/24"), text.find("6.000,00")) << "the footer closes the invoice:\n" << text;
}

// With a limit of 2, only two of the three invoices are listed, followed by a count of the rest,
// while every rejection is listed with its notes joined by ", ". An empty result gives an empty
// report.
TEST(InformeFacturacion, LasFacturasSeResumenLosRechazosNo) {
  operations::ResultadoFacturacion r;
  for (const char* n : {"000001", "000002", "000003"}) r.aFacturas.push_back({{"001", "24", n}, "000009", 2});
  r.aRechazos.push_back({"001", "000010", {"000004/24", "000005/24"}, "Bloqueada"});
  EXPECT_EQ(InformeFacturacion(r, 2),
            "Se han emitido 3 facturas:\r\n"
            "  Factura 000001/24 (serie 001), cliente 000009: 2 albaranes\r\n"
            "  Factura 000002/24 (serie 001), cliente 000009: 2 albaranes\r\n"
            "  ... y 1 factura más.\r\n"
            "\r\n"
            "No se han facturado:\r\n"
            "  Serie 001, cliente 000010, albaranes 000004/24, 000005/24: Bloqueada\r\n");
  EXPECT_EQ(InformeFacturacion({}), "");
}

}  // namespace
}  // namespace korvex::factwnd
