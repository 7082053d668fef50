// The section catalogue of the print formats and the translation of line and field
// conditions.
#include "reports/impresos_cnf.h"

#include <gtest/gtest.h>

#include "../engine/temp_dir.h"
#include "reports/ficheros.h"

namespace korvex::reports {
namespace {

using namespace std::string_literals;

// Mixes CRLF and LF line ends, upper- and lower-case keywords and non-ASCII bytes inside the
// section keyword; the leading ";" line is ignored, since only two formats result.
const std::string kCatalogo =
    "; Catálogo de pruebas\r\n"
    "FORMATO: FACTURA\r\n"
    "esquema: si\r\n"
    "Secci\xF3n: Cabecera\r\n"
    "Campos:\r\n"
    "Cliente,C,40,0,cNombreCli\r\n"
    "Total,N,12,2,ROUND(nBase * (1 + nIva / 100), 2)\r\n"
    "Fecha,D,10,0,\r\n"
    "Linea corta,C,10\r\n"
    "Condiciones:\r\n"
    "Con descuento,nDto <> 0\r\n"
    "Descuento grande,nDto > 10, y raro\r\n"
    "SECCION: Lineas de detalle\r\n"
    "campos:\n"
    "Importe,N,10,2,nImporte\n"
    "Secci\xA2n: Pie del documento\n"
    "FORMATO: RECIBO\n"
    "seccion: Cuerpo\n";

// A field line needs five comma-separated items; a condition line splits at its first comma only.
// Formato looks names up without regard to case, and lEsquema is true only for the format that
// says "esquema: si".
TEST(ImpresosCnf, KindsSectionsFieldsAndConditions) {
  const CatalogoImpresos cat = LeerCatalogo(kCatalogo);
  ASSERT_EQ(cat.aFormatos.size(), 2u);
  const CnfFormato* fac = cat.Formato("factura");
  ASSERT_NE(fac, nullptr);
  EXPECT_TRUE(fac->lEsquema);
  ASSERT_EQ(fac->aSecciones.size(), 3u);
  EXPECT_EQ(fac->aSecciones[0].cNombre, "Cabecera");
  EXPECT_EQ(fac->aSecciones[1].cNombre, "Lineas de detalle");
  EXPECT_EQ(fac->aSecciones[2].cNombre, "Pie del documento");

  const CnfSeccion& cab = fac->aSecciones[0];
  ASSERT_EQ(cab.aCampos.size(), 3u);  // the line with three commas is ignored
  const CnfCampo* total = cab.Campo("Total");
  ASSERT_NE(total, nullptr);
  EXPECT_EQ(total->cTipo, 'N');
  EXPECT_EQ(total->nAnchura, 12);
  EXPECT_EQ(total->nDecimales, 2);
  EXPECT_EQ(total->cExpresion, "ROUND(nBase * (1 + nIva / 100), 2)");
  // An empty fifth item makes the field's expression its own name.
  EXPECT_EQ(cab.Campo("Fecha")->cExpresion, "Fecha");
  EXPECT_EQ(cab.Campo("Linea corta"), nullptr);
  // The third item of "Descuento grande" stays inside the expression because only the first comma
  // separates name from expression.
  ASSERT_EQ(cab.aCondiciones.size(), 2u);
  EXPECT_EQ(cab.aCondiciones[1].cNombre, "Descuento grande");
  EXPECT_EQ(cab.aCondiciones[1].cExpresion, "nDto > 10, y raro");
  EXPECT_EQ(fac->aSecciones[1].aCampos.size(), 1u);

  const CnfFormato* rec = cat.Formato("RECIBO");
  ASSERT_NE(rec, nullptr);
  EXPECT_FALSE(rec->lEsquema);
  ASSERT_EQ(rec->aSecciones.size(), 1u);
  EXPECT_EQ(cat.Formato("CHEQUE"), nullptr);
}

// With neither file present, loading fails. Impresos.cfg is read only while Impresos.cnf is
// absent; once the .cnf exists it is read instead, so the CHEQUE format from the .cfg disappears.
TEST(ImpresosCnf, TheCfgFileServesWhenTheCnfIsMissing) {
  enginetest::TempDir dir;
  EXPECT_FALSE(CargarCatalogo(dir.path().string()).isOk());
  ASSERT_TRUE(Sustituir(dir.file("Impresos.cfg"), "FORMATO: CHEQUE\nSeccion: Cuerpo\n").isOk());
  auto cfg = CargarCatalogo(dir.path().string());
  ASSERT_TRUE(cfg.isOk()) << cfg.message();
  EXPECT_NE(cfg->Formato("CHEQUE"), nullptr);
  ASSERT_TRUE(Sustituir(dir.file("Impresos.cnf"), "FORMATO: REMESA\n").isOk());
  auto cnf = CargarCatalogo(dir.path().string());
  ASSERT_TRUE(cnf.isOk());
  EXPECT_EQ(cnf->Formato("CHEQUE"), nullptr);
  EXPECT_NE(cnf->Formato("REMESA"), nullptr);
}

// Condition names, matched as whole words and outside quotes, become their expressions in
// parentheses. "&" becomes " .AND. " and "|" becomes " .OR. ", and a "No:" word in any case
// becomes " .NOT. ". For "IVA & Dto", each operator's own padding adds to the spaces already
// around it, which gives the double spaces in "(nIva <> 0)  .AND.  (nDto > 0)".
TEST(ImpresosCnf, ConditionsTranslateWholeWordsOutsideQuotes) {
  const std::vector<CnfCondicion> nombres = {
      {"IVA", "nIva <> 0"},
      {"Exento", "lExento"},
      {"Exento total", "lExento .AND. nIrpf = 0"},
      {"Dto", "nDto > 0"},
  };
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"IVA", "(nIva <> 0)"},
      {"IVA & Dto", "(nIva <> 0)  .AND.  (nDto > 0)"},
      {"No:Exento | Dto", " .NOT. (lExento)  .OR.  (nDto > 0)"},
      {"NO:IVA", " .NOT. (nIva <> 0)"},
      {"no:IVA", " .NOT. (nIva <> 0)"},
      {"Exento total", "(lExento .AND. nIrpf = 0)"},  // the longer name wins
      {"nIVA > 0", "nIVA > 0"},                          // not a whole word
      {"IVAS", "IVAS"},
      {"Dto2 = 1", "Dto2 = 1"},
      {"cTexto = 'IVA & Dto | No:x'", "cTexto = 'IVA & Dto | No:x'"},
      {"cTexto = \"Exento\" & Exento", "cTexto = \"Exento\"  .AND.  (lExento)"},
      {"Nota:IVA", "Nota:(nIva <> 0)"},  // "No:" only as a word of its own
      {"'sin cerrar & IVA", "'sin cerrar & IVA"},
  };
  // Each input is translated against the same four names; an unclosed quote leaves the rest of the
  // text untouched.
  for (const auto& c : cases) EXPECT_EQ(TraducirCondicion(c.in, nombres), c.out) << c.in;
  // An expression that names its own condition is not expanded again.
  EXPECT_EQ(TraducirCondicion("A", {{"A", "A .OR. A"}}), "(A .OR. A)");
}

}  // namespace
}  // namespace korvex::reports
