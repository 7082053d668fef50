// The tax QR code on the printed invoice: the PDF's pages rendered and read back with a
// QR reader, as the invoice's recipient would read the paper.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "factwnd/impr_fact.h"
#include "forms/forms_fixture.h"
#include "invoicing/verifactu_config.h"
#include "operations/factura_fixture.h"
#include "operations/facturacion.h"
#include "operations/verifactu_facturas.h"
#include "reports/formatos_entregados.h"
#include "reports/fto.h"
#include "reports/fto_texto.h"
#include "reports/reports_fixture.h"

namespace korvex::factwnd {
namespace {

using testfix::Ymd;
namespace fs = std::filesystem;

// Fixture that issues two invoices from series 001, period 24, whose counter stands at 000120, so
// the tests read back invoices 000121 and 000122.
class QrFactura : public testfix::FacturaTest {
 protected:
  static void SetUpTestSuite() { forms::test::ensureApp(); }
  void SetUp() override {
    FacturaTest::SetUp();
    // Installs the shipped formats into the current folder, so imprimir can open FACT___1.FTO by
    // file name alone.
    ASSERT_TRUE(reports::InstalarFormatos(std::string(KORVEX_SOURCE_DIR) + "/formats", ".").isOk());
    fpago("001", 1, 30, 0);
    serie("001", "24", "000120");
    cliente("000001", "1");
    cliente("000002", "1");
    // 000121: seventy notes, more than one page; 000122: one note.
    Nota x;
    for (int n = 1; n <= 70; ++n) porte(n, x);
    // The 71st note goes to the second client at a price of 250, so the one invoicing run below
    // yields two invoices, one per client.
    x.cliente = "000002";
    x.precio = 250;
    porte(71, x);
    operations::ParamsFacturar p;
    p.dEmision = Ymd(2024, 3, 31);
    // The issue date becomes the fecha=31-03-2024 part of every expected address.
    ASSERT_EQ(operations::FacturarPortes(*e_, p).aFacturas.size(), 2u);
  }
  // What a reader finds on each page of `pdf` ("" where it finds no code).
  std::vector<std::string> leer(const std::string& pdf) {
    std::vector<std::string> out;
    const int paginas = reports::testing::pdfPages(pdf);
    for (int i = 1; i <= paginas; ++i) {
      // The same image file is rewritten for each page; -singlefile makes pdftoppm write
      // "pagina.png" with no page-number suffix, which is the name zbarimg then reads.
      const std::string png = (fs::current_path() / "pagina").string();
      reports::testing::run("pdftoppm -r 150 -gray -png -singlefile -f " + std::to_string(i) + " -l " +
                            std::to_string(i) + " '" + pdf + "' '" + png + "'");
      // --raw prints only the decoded data, with no symbology prefix, and stderr is discarded, so
      // a page without a code gives an empty string rather than an error text.
      std::string t = reports::testing::run("zbarimg --raw -q '" + png + ".png' 2>/dev/null");
      while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
      out.push_back(t);
    }
    return out;
  }
  // Prints both invoices, `copias` copies of each, into one PDF and returns what the reader finds
  // page by page.
  std::vector<std::string> imprimir(const std::string& formato, int copias) {
    const std::string pdf = (fs::current_path() / "facturas.pdf").string();
    {
      TImprFact imp(*e_);
      EXPECT_TRUE(imp.BEGINFACT(formato, pdf));
      // This order fixes the page order: all copies of 000121 come before those of 000122.
      for (const char* n : {"000121", "000122"}) {
        auto f = operations::LeerFactura(*e_, "001", "24", n);
        EXPECT_TRUE(f);
        EXPECT_TRUE(imp.IMPR_FACT(*f, copias));
      }
      EXPECT_TRUE(imp.ENDFACT());
    }
    return leer(pdf);
  }
};

TEST_F(QrFactura, TheFirstPageOfEveryCopyCarriesTheInvoicesAddress) {
  const std::string url122 =
      "https://prewww2.aeat.es/wlpl/TIKE-CONT/ValidarQR?nif=B50123454&numserie=001%20000122%2F24"
      "&fecha=31-03-2024&importe=302.50";
  // The address for 000121 is built by the program and also checked literally, so the page
  // comparison below uses a known value.
  auto f121 = operations::LeerFactura(*e_, "001", "24", "000121");
  const std::string url121 = operations::UrlQrFactura(*e_, *f121, true);
  EXPECT_EQ(url121,
            "https://prewww2.aeat.es/wlpl/TIKE-CONT/ValidarQR?nif=B50123454&numserie=001%20000121%2F24"
            "&fecha=31-03-2024&importe=8470.00");
  const auto paginas = imprimir("FACT___1.FTO", 2);
  // 000121 takes two pages a copy; 000122 one.
  EXPECT_EQ(paginas, (std::vector<std::string>{url121, "", url121, "", url122, url122}));

  // The production environment has its own host.
  auto a = invoicing::LeerAjustes(*e_->oDB).value();
  // Turning test mode off in the stored settings changes the host in the next printout's code.
  a.lPruebas = false;
  ASSERT_TRUE(invoicing::GuardarAjustes(*e_->oDB, a).isOk());
  const auto prod = imprimir("FACT___1.FTO", 1);
  // One copy gives three pages: two for 000121 and one for 000122, so index 2 is 000122.
  ASSERT_EQ(prod.size(), 3u);
  EXPECT_EQ(prod[2], "https://www2.agenciatributaria.gob.es/wlpl/TIKE-CONT/ValidarQR?nif=B50123454&numserie=001%20000122%2F24"
                     "&fecha=31-03-2024&importe=302.50");
}

// A user's own format without the field still prints the code on each copy's first page.
TEST_F(QrFactura, AFormatWithoutTheFieldStillGetsTheCode) {
  // Reads the text source of the shipped format; the field's block is cut out, the text is
  // compiled to a format and written as FACTMIA.FTO in the current folder.
  auto texto = reports::testing::run("cat '" + std::string(KORVEX_SOURCE_DIR) + "/formats/FACT___1.txt'");
  const std::string campo = "  campo QR tributario\n    ancho 1\n";
  // Checked first so that erase is never called with npos when the shipped text changes.
  ASSERT_NE(texto.find(campo), std::string::npos);
  texto.erase(texto.find(campo), campo.size());
  auto fto = reports::FtoDesdeTexto(texto);
  ASSERT_TRUE(fto.isOk()) << fto.message();
  std::ofstream("FACTMIA.FTO", std::ios::binary) << reports::EscribirFto(*fto).value();
  const auto paginas = imprimir("FACTMIA.FTO", 1);
  ASSERT_EQ(paginas.size(), 3u);
  EXPECT_NE(paginas[0].find("numserie=001%20000121%2F24"), std::string::npos);
  // The second page of the long invoice stays without a code, as with the shipped format.
  EXPECT_EQ(paginas[1], "");
  EXPECT_NE(paginas[2].find("numserie=001%20000122%2F24"), std::string::npos);
}

}  // namespace
}  // namespace korvex::factwnd
