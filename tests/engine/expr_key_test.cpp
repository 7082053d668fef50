// The index key expressions of the table catalogue: their widths, their values over
// records taken from a real company's indexes, and the flat copy path agreeing with
// the general evaluator.
#include <gtest/gtest.h>

#include <string>

#include "engine/expr.h"
#include "expr_fixture.h"

namespace korvex::engine {
namespace {

using testing::FakeTable;

struct KeyCase {
  const char* expression;
  uint32_t width;
};

// Compiles each key, checks its width, that it runs as flat copies, and that the flat
// result equals the tree evaluator's text for the current record.
void checkKeys(const FakeTable& t, std::initializer_list<KeyCase> keys) {
  std::string out;
  for (const KeyCase& k : keys) {
    SCOPED_TRACE(k.expression);
    auto e = Expression::compile(k.expression, t);
    ASSERT_TRUE(e.isOk()) << e.message();
    EXPECT_EQ(e->type(), ValueType::Character);
    EXPECT_EQ(e->width(), k.width);
    EXPECT_TRUE(e->hasFixedWidth());
    EXPECT_TRUE(e->isFlatKey());
    e->evalText(t.recordData(), out);
    EXPECT_EQ(out.size(), k.width);
    EXPECT_EQ(out, e->eval(t.recordData()).asText());
  }
}

std::string key(const FakeTable& t, const char* expression) {
  auto e = Expression::compile(expression, t);
  EXPECT_TRUE(e.isOk()) << e.message();
  std::string out;
  if (e) e->evalText(t.recordData(), out);
  return out;
}

TEST(ExprKey, FreightNoteTags) {
  // Record 78 of a company's freight notes, as its index keys show it.
  FakeTable t = testing::portesTable();
  t.set("SERIEF", "X10").set("PFACTURA", "23").set("NFACTURA", "000555")
      .set("CODCLI", "000553").set("TIPOALBA", "S").set("FALBARAN", "20230320")
      .set("PALBARAN", "23").set("NALBARAN", "000555").set("CAMION", "0005")
      .set("REMOLQUE", "0005").set("ORIGEN", "000553").set("DESTINO", "000554")
      .set("MATERIAL", "\xD3" "RBITA 78").set("PERIODO", "23").set("NUMERO", "000553")
      .set("CONDUCTOR", "000556");
  checkKeys(t, {{"PERIODO+NUMERO+PALBARAN+NALBARAN", 16},
                {"PALBARAN+NALBARAN", 8},
                {"SERIEF+PALBARAN+NALBARAN", 11},
                {"SERIEF+PFACTURA+NFACTURA+CODCLI+TIPOALBA+DTOS(FALBARAN)", 26},
                {"SERIEF+PFACTURA+NFACTURA+CODCLI+TIPOALBA+ORIGEN+DESTINO+MATERIAL+DTOS(FALBARAN)", 88},
                {"SERIEF+PFACTURA+NFACTURA+CODCLI+TIPOALBA+CAMION+REMOLQUE+DTOS(FALBARAN)", 34},
                {"CAMION+DTOS(FALBARAN)", 12},
                {"REMOLQUE+DTOS(FALBARAN)", 12},
                {"CODCLI+DTOS(FALBARAN)", 14},
                {"CONDUCTOR+DTOS(FALBARAN)", 14},
                {"ORIGEN+DESTINO+DTOS(FALBARAN)", 20},
                {"DESTINO+DTOS(FALBARAN)", 14}});
  EXPECT_EQ(key(t, "SERIEF+PFACTURA+NFACTURA+CODCLI+TIPOALBA+DTOS(FALBARAN)"),
            "X1023000555000553S20230320");
  EXPECT_EQ(key(t, "SERIEF+PALBARAN+NALBARAN"), "X1023000555");
  EXPECT_EQ(key(t, "SERIEF+PFACTURA+NFACTURA+CODCLI+TIPOALBA+CAMION+REMOLQUE+DTOS(FALBARAN)"),
            "X1023000555000553S0005000520230320");
  EXPECT_EQ(key(t, "SERIEF+PFACTURA+NFACTURA+CODCLI+TIPOALBA+ORIGEN+DESTINO+MATERIAL+DTOS(FALBARAN)"),
            "X1023000555000553S000553000554\xD3" "RBITA 78" + std::string(41, ' ') + "20230320");
}

TEST(ExprKey, LineTags) {
  FakeTable t = testing::lineasTable();
  t.set("TIPO", "AN").set("CONTADO", " ").set("CONDUCTOR", "000123").set("FECHA", "20230623")
      .set("PAIS", "X37").set("PPARTE", "25").set("NPARTE", "000120").set("PERIODO", "23")
      .set("NUMERO", "000064").set("NLINEA", "000064").set("C_R", "R").set("CAMION", "0017")
      .set("CONCEPTO", "000066").set("CODPRO", "000001").set("PFACTURA", "23")
      .set("NFACTURA", "000003").set("FLINEA", "X37128");
  checkKeys(t, {{"TIPO+PERIODO+NUMERO+NLINEA", 16},
                {"TIPO+PPARTE+NPARTE+C_R+CAMION+DTOS(FECHA)+CONDUCTOR", 29},
                {"TIPO+PPARTE+NPARTE+PAIS+CONCEPTO", 19},
                {"TIPO+PPARTE+NPARTE+PAIS+CONDUCTOR", 19},
                {"TIPO+C_R+CAMION+DTOS(FECHA)", 15},
                {"LEFT(TIPO,1)+CONTADO+CONDUCTOR+DTOS(FECHA)", 16},
                {"LEFT(TIPO,1)+CONTADO+CONDUCTOR+PAIS+DTOS(FECHA)", 19},
                {"LEFT(TIPO,1)+CONTADO+PPARTE+NPARTE+DTOS(FECHA)", 18},
                {"TIPO+PAIS+DTOS(FECHA)+CONCEPTO+CONDUCTOR", 25},
                {"TIPO+CONDUCTOR+DTOS(FECHA)", 16},
                {"CODPRO+DTOS(FECHA)", 14},
                {"CODPRO+PFACTURA+NFACTURA+FLINEA+DTOS(FECHA)", 28},
                {"CONCEPTO+DTOS(FECHA)", 14},
                {"DTOS(FFACTURA)+PFACTURA+NFACTURA+CODPRO", 22}});
  EXPECT_EQ(key(t, "LEFT(TIPO,1)+CONTADO+CONDUCTOR+DTOS(FECHA)"), "A 00012320230623");
  EXPECT_EQ(key(t, "LEFT(TIPO,1)+CONTADO+CONDUCTOR+PAIS+DTOS(FECHA)"), "A 000123X3720230623");
  EXPECT_EQ(key(t, "LEFT(TIPO,1)+CONTADO+PPARTE+NPARTE+DTOS(FECHA)"), "A 2500012020230623");
  EXPECT_EQ(key(t, "DTOS(FFACTURA)+PFACTURA+NFACTURA+CODPRO"), "        23000003000001");
  EXPECT_EQ(key(t, "TIPO+PPARTE+NPARTE+C_R+CAMION+DTOS(FECHA)+CONDUCTOR"),
            "AN25000120R001720230623000123");
}

TEST(ExprKey, UpperCaseTags) {
  FakeTable client{{"CODIGO", 'C', 6}, {"NOMBRE", 'C', 40}, {"NIF", 'C', 14}};
  client.set("CODIGO", "000029").set("NOMBRE", "\xE7" "a va sl, a\xF1" "o \xFF").set("NIF", "x1001b");
  checkKeys(client, {{"CODIGO", 6}, {"UPPER(NOMBRE)", 40}, {"Upper(NIF)", 14}});
  // ç ñ become Ç Ñ; ÿ has no capital in the code page and stays.
  EXPECT_EQ(key(client, "UPPER(NOMBRE)"), "\xC7" "A VA SL, A\xD1" "O \xFF" + std::string(25, ' '));
  EXPECT_EQ(key(client, "Upper(NIF)"), "X1001B        ");

  FakeTable camion{{"TIPO", 'C', 1}, {"CODIGO", 'C', 4}, {"MATRICULA", 'C', 12}};
  camion.set("TIPO", "C").set("CODIGO", "0014").set("MATRICULA", "x104");
  checkKeys(camion, {{"TIPO+CODIGO", 5}, {"TIPO+UPPER(MATRICULA)", 13}});
  EXPECT_EQ(key(camion, "TIPO+UPPER(MATRICULA)"), "CX104        ");

  FakeTable agenda{{"FECHA", 'D', 8}, {"HORA", 'C', 5}, {"CONCEPTO", 'C', 50}};
  agenda.set("HORA", "X143");
  checkKeys(agenda, {{"DTOS(FECHA)+HORA", 13}});
  EXPECT_EQ(key(agenda, "DTOS(FECHA)+HORA"), "        X143 ");
}

TEST(ExprKey, FlatPathCoversCutsAndConstants) {
  FakeTable t{{"A", 'C', 5}, {"B", 'C', 4}, {"F", 'D', 8}, {"N", 'N', 5}};
  t.set("A", "abcde").set("B", "wxyz").set("F", "20240102");
  struct {
    const char* expression;
    bool flat;
    const char* key;
  } cases[] = {
      {"LEFT(A+B,7)", true, "abcdewx"},
      {"UPPER(LEFT(B+'q',6))+'-'", true, "WXYZQ-"},
      {"SUBSTR(A+B,4,3)", true, "dew"},
      {"RIGHT(A+B,2)", true, "yz"},
      {"SPACE(2)+A", true, "  abcde"},
      {"LEFT(DTOS(F),6)", true, "202401"},
      {"'k'+UPPER('\xF1')+B", true, "k\xD1wxyz"},
      {"LOWER(A)", false, "abcde"},
      {"DTOS(F+1)", false, "20240103"},
      {"A+STR(N,3)", false, "abcde  0"},
  };
  std::string out;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    auto e = Expression::compile(c.expression, t);
    ASSERT_TRUE(e.isOk()) << e.message();
    EXPECT_EQ(e->isFlatKey(), c.flat);
    e->evalText(t.recordData(), out);
    EXPECT_EQ(out, c.key);
    EXPECT_EQ(out, e->eval(t.recordData()).asText());
  }
}

TEST(ExprKey, EvaluationReusesTheCallersBuffer) {
  FakeTable t = testing::portesTable();
  auto e = Expression::compile("CODCLI+DTOS(FALBARAN)+PERIODO+NUMERO+UPPER(MATERIAL)", t);
  ASSERT_TRUE(e.isOk());
  std::string out;
  out.reserve(e->width());
  const char* buffer = out.data();
  for (int i = 0; i < 3; ++i) {
    t.set("CODCLI", std::to_string(100000 + i));
    e->evalText(t.recordData(), out);
    EXPECT_EQ(out.data(), buffer);
    EXPECT_EQ(out.substr(0, 6), std::to_string(100000 + i));
  }
}

}  // namespace
}  // namespace korvex::engine
