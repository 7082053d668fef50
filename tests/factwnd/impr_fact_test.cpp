// The invoice printer's summary lines and its choice of format, read back from the PDF:
// mode 3 prints the whole invoice on one line listing every origin, mode 4 one line per
// origin, destination and material; the company's FTO_FACT is used without asking.
#include <gtest/gtest.h>

#include <filesystem>

#include "factwnd/impr_fact.h"
#include "forms/forms_fixture.h"
#include "operations/facturacion.h"
#include "operations/factura_fixture.h"
#include "reports/formatos_entregados.h"
#include "reports/reports_fixture.h"

namespace korvex::factwnd {
namespace {

using testfix::D;
using testfix::Ymd;

// Fixture printing invoice 000121 of series 001, period 24, into a PDF whose extracted text the
// tests search.
class ImprFact : public testfix::FacturaTest {
 protected:
  static void SetUpTestSuite() { forms::test::ensureApp(); }
  void SetUp() override {
    FacturaTest::SetUp();
    ASSERT_TRUE(reports::InstalarFormatos(std::string(KORVEX_SOURCE_DIR) + "/formats", ".").isOk());
    fpago("001", 1, 30, 0);
    serie("001", "24", "000120");
    // Routes of type "RU" give the codes 000001 to 000003 the names MADRID, VALENCIA and SEVILLA
    // that the printed lines show for the notes' origins.
    for (auto [codigo, nombre] : {std::pair{"000001", "MADRID"}, {"000002", "VALENCIA"}, {"000003", "SEVILLA"}})
      add("TABLAS", "CODIGO", [&](engine::TDbf& t) {
        t.PutText("TIPO", "RU");
        t.PutText("CODIGO", codigo);
        t.PutText("NOMBRE", nombre);
      });
    // The PDF goes into the fixture's temporary folder.
    pdf_ = dir_.path() + "/factura.pdf";
  }
  // Invoices everything on 31/03/2024 and prints invoice 000121 into the PDF; its text.
  std::string imprimir() {
    operations::ParamsFacturar p;
    p.dEmision = Ymd(2024, 3, 31);
    // All the client's notes have to land on one invoice, the 000121 printed below.
    EXPECT_EQ(operations::FacturarPortes(*e_, p).aFacturas.size(), 1u);
    TImprFact i(*e_);
    EXPECT_TRUE(i.BEGINFACT("FACT___1.FTO", pdf_));
    EXPECT_TRUE(i.IMPR_FACT(*operations::LeerFactura(*e_, "001", "24", "000121")));
    EXPECT_TRUE(i.ENDFACT());
    return reports::testing::pdfText(pdf_);
  }
  // Sets the MATERIAL of the note at `recno` through a clone of PORTES, holding the record lock
  // while it writes; porte() returns that record number.
  void material(uint32_t recno, const char* m) {
    auto t = e_->GetClone("PORTES", "NALBARAN");
    t->Goto(recno);
    ASSERT_TRUE(t->RegLock());
    t->PutText("MATERIAL", m);
    t->RegUnlock();
  }
  // Counts occurrences, overlapping ones included, because each search restarts one character
  // after the last match: "aa" is found twice in "aaa".
  static size_t veces(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t i = text.find(what); i != std::string::npos; i = text.find(what, i + 1)) ++n;
    return n;
  }
  std::string pdf_;
};

// A mode-3 client: the invoice is printed as one summary line whatever the number of notes.
TEST_F(ImprFact, Modo3UnaLineaConTodasLasRutasYLosOtrosConceptosDelUltimo) {
  cliente("000001", "3");
  Nota a;
  a.fecha = Ymd(2024, 3, 1);
  porte(1, a);
  // The second note: 3 units at 50, a base of 150, from VALENCIA.
  a.origen = "000002";
  a.unds = 3;
  a.precio = D("50");
  a.fecha = Ymd(2024, 3, 2);
  porte(2, a);
  a.origen = "000003";
  a.unds = 1;
  a.precio = D("20");
  a.fecha = Ymd(2024, 3, 3);
  porte(3, a);
  // Other charges ("OC") on the first and third notes, 10 each; only the last note's must reach
  // the summary.
  for (auto [numero, descri] : {std::pair{"000001", "PEAJE PRIMERO"}, {"000003", "PEAJE ULTIMO"}})
    add("LINEAS", "NUMERO", [&](engine::TDbf& t) {
      t.PutText("TIPO", "OC");
      t.PutText("PERIODO", "24");
      t.PutText("NUMERO", numero);
      t.PutText("NLINEA", "01");
      t.PutText("DESCRI", descri);
      t.PutNumber("IMPORTE", D("10"));
    });
  const std::string text = imprimir();
  // One detail line: 100 + 150 + 20 of bases, 5 units, the origins joined (3 units
  // before the second), the date of the last note.
  EXPECT_NE(text.find("03/03/2024"), std::string::npos) << text;
  // The first note's date would only appear if each note had its own line.
  EXPECT_EQ(veces(text, "01/03/2024"), 0u) << "no line per note\n" << text;
  EXPECT_NE(text.find("MADRID"), std::string::npos) << text;
  EXPECT_NE(text.find("3:VALENCIA"), std::string::npos) << text;
  EXPECT_NE(text.find("SEVIL"), std::string::npos) << text;
  // A note number would print as "000001/24"; the summary line carries none.
  EXPECT_EQ(veces(text, "000001/24"), 0u) << "a summary line names no note\n" << text;
  EXPECT_NE(text.find("5,00"), std::string::npos) << "units of the invoice\n" << text;
  EXPECT_NE(text.find("270,00"), std::string::npos) << "bases of the invoice\n" << text;
  EXPECT_EQ(veces(text, "PEAJE PRIMERO"), 0u) << "only the last note's other charges";
  EXPECT_EQ(veces(text, "PEAJE ULTIMO"), 1u);
  // The invoice's base, 100 + 150 + 20, is printed once on the line, once as gross amount and once
  // as base.
  EXPECT_EQ(veces(text, "270,00"), 3u) << "line, gross amount and base\n" << text;
}

// A mode-4 client: notes sharing origin, destination and material are summed into one line.
TEST_F(ImprFact, Modo4UnaLineaPorOrigenDestinoYMaterial) {
  cliente("000001", "4");
  struct Caso {
    const char* origen;
    const char* material;
    int unds;
  };
  // Printed in origin, destination, material order: MADRID ARENA (2 notes), MADRID
  // GRAVA, VALENCIA ARENA.
  const Caso casos[] = {{"000001", "ARENA", 2}, {"000002", "ARENA", 4}, {"000001", "GRAVA", 1}, {"000001", "ARENA", 3}};
  int n = 0;
  for (const Caso& c : casos) {
    Nota a;
    a.origen = c.origen;
    a.unds = c.unds;
    // porte() returns the new note's record number, which material() needs to find it again.
    material(porte(++n, a), c.material);
  }
  const std::string text = imprimir();
  // The invoice number is the only "/24 " left in the text.
  EXPECT_EQ(veces(text, "/24 "), 1u) << "only the invoice number, no note numbers\n" << text;
  // Three ARENA notes print as two lines, because two of them share origin, destination and
  // material.
  EXPECT_EQ(veces(text, "ARENA"), 2u) << text;
  EXPECT_EQ(veces(text, "GRAVA"), 1u) << text;
  EXPECT_NE(text.find("500,00"), std::string::npos) << "MADRID ARENA: 2 + 3 units at 100\n" << text;
  EXPECT_NE(text.find("400,00"), std::string::npos) << "VALENCIA ARENA\n" << text;
  EXPECT_NE(text.find("1.000,00"), std::string::npos) << "the gross amount\n" << text;
  EXPECT_EQ(veces(text, "VALENCIA - "), 0u) << "the route is the origin alone\n" << text;
}

// With no format given, the chooser is asked only while the company has none set in FTO_FACT.
TEST_F(ImprFact, ElFormatoDeLaEmpresaSeUsaSinPreguntar) {
  // A second name for the same format, so the test can tell which one the printer opened.
  std::filesystem::copy_file("FACT___1.FTO", "FACTPROP.FTO");
  int preguntas = 0;
  // A reference to the process-wide chooser: it is saved here and put back at the end so that
  // other tests get the original.
  auto& elegir = reports::TFormato::ElegirPorDefecto();
  const auto antes = elegir;
  // Counts how often the user would be asked and always picks the shipped format.
  elegir = [&](reports::TFormato&) -> std::optional<std::string> {
    ++preguntas;
    return std::string("FACT___1.FTO");
  };
  {
    TImprFact i(*e_);
    ASSERT_TRUE(i.BEGINFACT({}, pdf_));
    EXPECT_EQ(preguntas, 1) << "no format set: the user chooses";
    i.ENDFACT();
  }
  // FTO_FACT lives in the first record of the company's configuration table.
  auto cfg = e_->GetConfig();
  cfg->GoTop();
  ASSERT_TRUE(cfg->RegLock());
  cfg->PutText("FTO_FACT", "FACTPROP.FTO");
  cfg->RegUnlock();
  {
    TImprFact i(*e_);
    ASSERT_TRUE(i.BEGINFACT({}, pdf_));
    EXPECT_EQ(preguntas, 1) << "the company's format, without the chooser";
    // The printer reports the file it opened; its name shows the company's format was taken.
    EXPECT_EQ(std::filesystem::path(i.Formato()->cFileName).filename(), "FACTPROP.FTO");
    i.ENDFACT();
  }
  elegir = antes;
}

}  // namespace
}  // namespace korvex::factwnd
