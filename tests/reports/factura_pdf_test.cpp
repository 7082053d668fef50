// The shipped invoice format printed over a freight note of the demo company into a PDF,
// with the values the invoicing run publishes; the letterhead's rich text; the
// alignment grid.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/codepage.h"
#include "core/picture.h"
#include "data/data_test_util.h"
#include "data/empresa.h"
#include "engine/aliases.h"
#include "engine/tdbf.h"
#include "operations/demo.h"
#include "reports/formatos_entregados.h"
#include "reports/formato_impresion.h"
#include "reports/printer.h"
#include "reports_fixture.h"

namespace korvex::reports {
namespace {

using engine::Value;
using engine::ValueType;
namespace fs = std::filesystem;

// Removes trailing blanks only; leading blanks stay.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Works in a temporary current directory. It creates demo company 99 dated 14 March 2025, opens it
// first in the list of open companies, then takes OEMPRE and sets its aliases. The shipped formats
// are installed into that directory.
class FacturaPdf : public testing::ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    // The previous directory is restored in TearDown, because the demo company and the formats are
    // written relative to the current one.
    previous_ = fs::current_path();
    fs::current_path(dir_.path().toStdString());
    data::StringProgress log;
    ASSERT_TRUE(operations::crearEmpresaDemo("99", log, *Date::fromYmd(2025, 3, 14))) << log.text();
    auto e = std::make_unique<data::TEmpresa>();
    e->cCodigo = "99";
    ASSERT_TRUE(e->Open());
    data::openCompanies().insert(data::openCompanies().begin(), std::move(e));
    empresa_ = data::OEMPRE();
    empresa_->SetAliases();
    ASSERT_TRUE(InstalarFormatos((fs::path(KORVEX_SOURCE_DIR) / "formats").string(), ".").isOk());
  }
  void TearDown() override {
    data::openCompanies().clear();
    fs::current_path(previous_);
    ReportsTest::TearDown();
  }

  // The values the invoicing run publishes, for one freight note as a whole invoice.
  void publicar(TFormato& fmt, engine::TDbf& portes) {
    const Decimal base = portes.GetNumber("BASE").round(2);
    const Decimal tipoIva = portes.GetNumber("TIPOIVA");
    const Decimal iva = (base * tipoIva / Decimal(100)).round(2);
    const Decimal tipoIrpf = portes.GetNumber("TIPOIRPF");
    const Decimal irpf = (base * tipoIrpf / Decimal(100)).round(2);
    const Decimal importe = (portes.GetNumber("UNDS") * portes.GetNumber("PRECIO")).round(2);
    total_ = base + iva - irpf;
    auto n = [](Decimal d) { return Value::number(d); };
    fmt.Publicar("NCOPIA", n(Decimal(1)));
    fmt.Publicar("XPAGINA", n(Decimal(1)));
    // Pictures are published as text, for the format to apply to its numbers.
    fmt.Publicar("XPIMPORTE", Value::text("@EZ 999,999.99"));
    fmt.Publicar("XPPRECIO", Value::text("@EZ 99,999.999"));
    fmt.Publicar("XDECS", n(Decimal(3)));
    fmt.Publicar("XDECSI", n(Decimal(2)));
    fmt.Publicar("XIMPORTE", n(importe));
    fmt.Publicar("XDTOS", n(importe - base));
    fmt.Publicar("XBASE", n(base));
    fmt.Publicar("XTIPOIVA", n(tipoIva));
    fmt.Publicar("XIVA", n(iva));
    fmt.Publicar("XTIPOIRPF", n(tipoIrpf));
    fmt.Publicar("XIRPF", n(irpf));
    fmt.Publicar("XTOTAL", n(total_));
    fmt.Publicar("XEUROS", n(Decimal(0)));
    fmt.Publicar("XCAMBIO", n(Decimal(0)));
    fmt.Publicar("XVTOS", Value::text("14/04/2025  14/05/2025"));
    fmt.Publicar("MFPAGO", Value::text(portes.GetText("FPAGO")));
    // Memo values are published empty so that the format's references to them resolve.
    for (const char* name : {"MRUTA", "MRUTAS", "MDESTINO", "MMATERIAL"}) fmt.Publicar(name, Value::text(""));
    fmt.Publicar("MNUND", Value::text("     "));
    fmt.Publicar("MIMPORTE", n(Decimal(0)));
    fmt.Publicar("MMIMPORTE", n(Decimal(0)));
    fmt.Publicar("MCANTIDAD", n(Decimal(0)));
    // The route function captures portes by reference, so it reads whichever record the table is
    // on when the format calls it.
    fmt.Registrar("_FACT_RUTA", ValueType::Character, {}, 0, [&portes](const std::vector<Value>&) {
      return Value::text(trimmed(portes.GetText("NORIGEN")) + " - " + trimmed(portes.GetText("NDESTINO")));
    });
  }

  fs::path previous_;
  data::TEmpresa* empresa_ = nullptr;
  Decimal total_;
};

// Prints the heading, detail and footer sections of the invoice format for the first freight note.
// The PDF must have one page and show the letterhead, company, customer, note number, route and
// total, in that order down the page.
TEST_F(FacturaPdf, TheShippedInvoicePrintsOverADemoFreightNote) {
  engine::TDbf& portes = *empresa_->oPortes;
  portes.GoTop();
  ASSERT_FALSE(portes.Eof());
  engine::TDbf& clientes = *empresa_->oClientes;
  clientes.OrdSetFocus("CODIGO");
  // The customer is positioned for the format and for the customer name checked below.
  ASSERT_TRUE(clientes.Seek(portes.GetText("CODCLI")));
  // Makes PORTES the selected alias while the format is printed.
  engine::SelectAlias("PORTES");

  TFormato fmt("FACTURA", ".");
  ASSERT_TRUE(fmt.SelectFile("FACT___1.FTO"));
  publicar(fmt, portes);
  fmt.nMembrete = 3;
  fmt.cMembrete = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\qr\\b Membrete de prueba\\b0\\par}";
  const std::string pdf = path("factura.pdf");
  TDocumentoFormato doc(fmt);
  ASSERT_TRUE(doc.BeginDoc("", pdf));
  doc.BeginPage();
  for (const char* s : {"Cabecera", "Lineas de detalle", "Pie del documento"}) {
    // The second argument is true for every section except the footer.
    auto n = fmt.Seccion(s, std::string(s) != "Pie del documento");
    ASSERT_TRUE(n.isOk()) << s << ": " << n.message();
  }
  doc.EndPage();
  ASSERT_TRUE(doc.EndDoc());

  EXPECT_EQ(testing::pdfPages(pdf), 1);
  const std::string text = testing::pdfText(pdf);
  auto has = [&](const std::string& what) {
    EXPECT_NE(text.find(what), std::string::npos) << "missing \"" << what << "\" in:\n" << text;
  };
  has("Membrete de prueba");
  has(cp1252::toUtf8(trimmed(empresa_->oConfig->GetText("RAZON"))));
  has("FACTURA");
  // The customer's RAZON is checked, or NOMBRE when RAZON is blank.
  const std::string cliente = trimmed(clientes.GetText("RAZON")).empty() ? trimmed(clientes.GetText("NOMBRE"))
                                                                        : trimmed(clientes.GetText("RAZON"));
  has(cp1252::toUtf8(cliente));
  has(portes.GetText("NALBARAN") + "/" + portes.GetText("PALBARAN"));
  has(cp1252::toUtf8(trimmed(portes.GetText("NORIGEN"))) + " - ");
  has("Base imponible");
  has(korvex::transform(total_, "@E 9,999,999.99").substr(3));
  has("14/05/2025");
  // Lines laid out in order down the page.
  EXPECT_LT(text.find("Membrete de prueba"), text.find("Factura:"));
  EXPECT_LT(text.find("Factura:"), text.find(portes.GetText("NALBARAN") + "/"));
  EXPECT_LT(text.find(portes.GetText("NALBARAN") + "/"), text.find("Base imponible"));
}

// Converts RTF to HTML. The cp1252 escapes arrive as UTF-8, and the font table and the starred
// generator group are dropped. After \pard the alignment is left, \fs28 half-points become 14pt,
// and < and > are escaped. The hex picture becomes bytes with its width in twips, referenced as
// img:0.
TEST(RtfAHtml, TextStylesAlignmentAndPictures) {
  std::vector<ImagenRtf> pics;
  const std::string html = RtfAHtml(
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
      "\\qc\\b Transportes \\'d1and\\'fa\\b0\\par"
      "\\pard\\cf1\\fs28 rojo <14>\\par"
      "{\\*\\generator Editor 1.0;}{\\pict\\pngblip\\picwgoal1440\\pichgoal720 89504e47}}",
      &pics);
  EXPECT_NE(html.find("<p align=\"center\"><span style=\"font-weight:bold;\">Transportes \xC3\x91" "and\xC3\xBA"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("<p align=\"left\"><span style=\"font-size:14pt;color:#ff0000;\">rojo &lt;14&gt;"),
            std::string::npos)
      << html;
  EXPECT_EQ(html.find("Arial"), std::string::npos);
  EXPECT_EQ(html.find("Editor"), std::string::npos);
  ASSERT_EQ(pics.size(), 1u);
  EXPECT_EQ(pics[0].format, "png");
  EXPECT_EQ(pics[0].bytes, "\x89PNG");
  EXPECT_EQ(pics[0].widthTwips, 1440);
  EXPECT_NE(html.find("<img src=\"img:0\">"), std::string::npos);
}

class Rejilla : public testing::ReportsTest {};

TEST_F(Rejilla, TheAlignmentGridNumbersLinesAndColumns) {

  TFormato fmt("RECIBO", dir_.path().toStdString());
  fmt.nMembrete = 0;
  fmt.nMargenSup = 0;
  const std::string pdf = path("rejilla.pdf");
  TDocumentoFormato doc(fmt);
  ASSERT_TRUE(doc.BeginDoc("", pdf));
  doc.BeginPage();
  fmt.PrintLine("XYZ");
  // The grid is requested after the text and before EndPage closes the page.
  doc.lRejilla = true;
  doc.EndPage();
  ASSERT_TRUE(doc.EndDoc());
  const auto words = testing::pdfWords(pdf);
  const testing::Word* xyz = testing::findWord(words, "XYZ");
  const testing::Word* one = testing::findWord(words, "1");
  // "10" labels both the tenth line (left) and the tenth column (top): the column's is
  // the higher one.
  const testing::Word* ten = nullptr;
  // Of the two "10" labels, the one with the smallest yMin, the higher on the page, is the column
  // label.
  for (const auto& w : words)
    if (w.text == "10" && (!ten || w.yMin < ten->yMin)) ten = &w;
  ASSERT_TRUE(xyz && one && ten);
  // Line 1's number stands on the first text line, column 10's label above the text.
  EXPECT_NEAR(one->yMax, xyz->yMax, testing::pt(TPrinter::kLineHeight) / 2);
  EXPECT_LT(ten->yMax, xyz->yMax + 1);
  EXPECT_NEAR(ten->xMin, xyz->xMin + testing::pt(10 * kDpi / 10), testing::pt(kDpi / 10));
}

}  // namespace
}  // namespace korvex::reports
