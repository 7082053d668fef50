// Every element of the expression language evaluated over one hand-built record.
#include <gtest/gtest.h>

#include <string>

#include "engine/expr.h"
#include "expr_fixture.h"

namespace korvex::engine {
namespace {

using testing::FakeAliases;
using testing::FakeTable;

FakeTable sampleTable() {
  FakeTable t{{"NOMBRE", 'C', 20}, {"CODIGO", 'C', 6},  {"IMPORTE", 'N', 10, 2},
              {"CANT", 'N', 5},    {"FECHA", 'D', 8},   {"FVACIA", 'D', 8},
              {"PAGADO", 'L', 1},  {"NOTAS", 'M', 10},  {"ENTERO", 'I', 4},
              {"CUOTA", 'Y', 8}};
  t.set("NOMBRE", "Garc\xED" "a \xD1\xFA\xF1" "ez")  // García Ñúñez
      .set("CODIGO", "000123")
      .set("IMPORTE", "1234.50")
      .set("CANT", "3")
      .set("FECHA", "20240315")
      .set("PAGADO", "T")
      .set("NOTAS", "Entregar por la ma\xF1" "ana");
  t.setRaw("ENTERO", std::string("\xF9\xFF\xFF\xFF", 4));                  // -7
  t.setRaw("CUOTA", std::string("\x40\xE2\x01\x00\x00\x00\x00\x00", 8));  // 123456 / 10^4
  return t;
}

struct Case {
  const char* text;
  ValueType type;
  const char* expected;  // text; number or date as Decimal / DTOS text; logical "T"/"F"
};

void checkCase(const FakeTable& t, const Case& c, const AliasResolver* aliases = nullptr) {
  SCOPED_TRACE(c.text);
  auto e = Expression::compile(c.text, t, aliases);
  ASSERT_TRUE(e.isOk()) << e.message();
  ASSERT_EQ(static_cast<int>(e->type()), static_cast<int>(c.type));
  const Value v = e->eval(t.recordData());
  switch (c.type) {
    case ValueType::Character:
      EXPECT_EQ(v.asText(), c.expected);
      break;
    case ValueType::Numeric:
      EXPECT_EQ(v.asNumber(), *Decimal::parse(c.expected)) << v.asNumber().toString();
      break;
    case ValueType::Date:
      EXPECT_EQ(v.asDate().dtos(), c.expected);
      break;
    case ValueType::Logical:
      EXPECT_EQ(v.asLogical() ? "T" : "F", std::string(c.expected));
      EXPECT_EQ(e->evalBool(t.recordData()), v.asLogical());
      break;
  }
}

constexpr ValueType C = ValueType::Character, N = ValueType::Numeric, D = ValueType::Date,
                    L = ValueType::Logical;

TEST(ExprEval, FieldsAndConstants) {
  const FakeTable t = sampleTable();
  const Case cases[] = {
      {"CODIGO", C, "000123"},
      {"nombre", C, "Garc\xED" "a \xD1\xFA\xF1" "ez        "},
      {"FIELD->Codigo", C, "000123"},
      {"IMPORTE", N, "1234.5"},
      {"CANT", N, "3"},
      {"ENTERO", N, "-7"},
      {"CUOTA", N, "12.3456"},
      {"FECHA", D, "20240315"},
      {"FVACIA", D, "        "},
      {"PAGADO", L, "T"},
      {"NOTAS", C, "Entregar por la ma\xF1" "ana"},
      {"'abc'", C, "abc"},
      {"\"it's\"", C, "it's"},
      {"''", C, ""},
      {"12.50", N, "12.5"},
      {".5", N, "0.5"},
      {".T.", L, "T"},
      {".f.", L, "F"},
  };
  for (const Case& c : cases) checkCase(t, c);
}

TEST(ExprEval, ArithmeticAndConcatenation) {
  const FakeTable t = sampleTable();
  const Case cases[] = {
      {"CODIGO+'X'", C, "000123X"},
      {"'AB  '-'CD'", C, "ABCD  "},  // '-' moves the left blanks to the end
      {"IMPORTE+CANT", N, "1237.5"},
      {"IMPORTE-CANT*2", N, "1228.5"},
      {"(IMPORTE-CANT)*2", N, "2463"},
      {"IMPORTE/4", N, "308.625"},
      {"IMPORTE/(CANT-3)", N, "0"},  // division by zero is 0
      {"-CANT+1", N, "-2"},
      {"- -CANT", N, "3"},
      {"FECHA+17", D, "20240401"},
      {"17+FECHA", D, "20240401"},
      {"FECHA-15", D, "20240229"},
      {"FECHA-CTOD('01/01/2024')", N, "74"},
      {"FVACIA+1", D, "        "},
  };
  for (const Case& c : cases) checkCase(t, c);
}

TEST(ExprEval, TextComparisonsArePrefixAndByteOrdered) {
  const FakeTable t = sampleTable();
  const Case cases[] = {
      // = : the left value begins with the right one
      {"'ABC'='AB'", L, "T"},
      {"'AB'='ABC'", L, "F"},
      {"'x'=''", L, "T"},
      {"CODIGO='0001'", L, "T"},
      {"CODIGO='000123'", L, "T"},
      {"CODIGO='000123 '", L, "F"},  // trailing blanks of the right value count
      {"CODIGO=''", L, "T"},
      // == : exact
      {"CODIGO=='000123'", L, "T"},
      {"'ABC'=='AB'", L, "F"},
      {"'AB '=='AB'", L, "F"},
      // != <> # : not =
      {"'ABC'!='AB'", L, "F"},
      {"'ABC'<>'ABD'", L, "T"},
      {"'ABC'#'ABC'", L, "F"},
      // orderings compare the left value cut to the right one's length
      {"'ABC'<'ABD'", L, "T"},
      {"'AB'<'ABC'", L, "T"},
      {"'ABC'>'AB'", L, "F"},
      {"'ABC'>='AB'", L, "T"},
      {"'ABC'<='AB'", L, "T"},
      {"'B'>'ABC'", L, "T"},
      {"'ABD'>'ABC'", L, "T"},
      // code-page byte order, not the collation
      {"'\xD1'>'O'", L, "T"},  // Ñ (0xD1) after O
      {"'a'>'Z'", L, "T"},
      {"'\xC1'>'B'", L, "T"},  // Á (0xC1) after B
      {"DTOS(FECHA)>='20240101' .AND. DTOS(FECHA)<='20241231'", L, "T"},
      {"DTOS( FECHA ) >= '20240316'", L, "F"},
  };
  for (const Case& c : cases) checkCase(t, c);
}

TEST(ExprEval, NumberDateAndLogicalComparisons) {
  const FakeTable t = sampleTable();
  const Case cases[] = {
      {"IMPORTE=1234.5", L, "T"},
      {"IMPORTE==1234.50", L, "T"},
      {"IMPORTE>1234.49", L, "T"},
      {"IMPORTE<=1000", L, "F"},
      {"CANT!=3", L, "F"},
      {"ENTERO<0", L, "T"},
      {"FECHA>CTOD('14/03/2024')", L, "T"},
      {"FECHA=CTOD('15/03/2024')", L, "T"},
      {"FECHA<>CTOD('15/03/2024')", L, "F"},
      {"FVACIA<FECHA", L, "T"},  // the empty date sorts first
      {"FECHA<=CTOD('1/1/2024')", L, "F"},
      {"PAGADO=.T.", L, "T"},
      {"PAGADO!=.F.", L, "T"},
      {"!PAGADO", L, "F"},
      {".NOT. PAGADO .OR. CANT=3", L, "T"},
      {".T. .AND. .F.", L, "F"},
      {"PAGADO .and. !(CANT>5)", L, "T"},
      {"!!PAGADO", L, "T"},
      {".F. .OR. .T. .AND. .F.", L, "F"},  // .AND. binds tighter
  };
  for (const Case& c : cases) checkCase(t, c);
}

TEST(ExprEval, Containment) {
  const FakeTable t = sampleTable();
  const Case cases[] = {
      {"'arc' $ NOMBRE", L, "T"},
      {"'ARC' $ NOMBRE", L, "F"},
      {"'ARC' $ UPPER(NOMBRE)", L, "T"},
      {"'' $ 'abc'", L, "T"},
      {"'abcd' $ 'abc'", L, "F"},
      {"'ma\xF1" "ana' $ NOTAS", L, "T"},
      {"'23 ' $ CODIGO", L, "F"},
  };
  for (const Case& c : cases) checkCase(t, c);
}

TEST(ExprEval, Functions) {
  const FakeTable t = sampleTable();
  const Case cases[] = {
      {"DTOS(FECHA)", C, "20240315"},
      {"DTOS(FVACIA)", C, "        "},
      {"DTOS(FECHA+1)", C, "20240316"},
      {"DTOC(FECHA)", C, "15/03/2024"},
      {"CTOD('29/02/2024')", D, "20240229"},
      {"CTOD('31/02/2025')", D, "        "},  // impossible: empty date
      {"CTOD('  /  /    ')", D, "        "},
      {"CTOD('1/2/24')", D, "20240201"},
      {"LEFT(CODIGO,3)", C, "000"},
      {"LEFT(CODIGO,0)", C, ""},
      {"LEFT(CODIGO,99)", C, "000123"},
      {"LEFT(CODIGO,-1)", C, ""},
      {"LEFT(NOMBRE,CANT)", C, "Gar"},
      {"RIGHT(CODIGO,2)", C, "23"},
      {"SUBSTR(CODIGO,4)", C, "123"},
      {"SUBSTR(CODIGO,2,3)", C, "001"},
      {"SUBSTR(CODIGO,9,2)", C, ""},
      {"SUBSTR(CODIGO,0,2)", C, "00"},
      {"UPPER(NOMBRE)", C, "GARC\xCD" "A \xD1\xDA\xD1" "EZ        "},
      {"Upper('\xE7" "a va')", C, "\xC7" "A VA"},  // ça va
      {"LOWER('\xC1" "B')", C, "\xE1" "b"},
      {"TRIM(NOMBRE)", C, "Garc\xED" "a \xD1\xFA\xF1" "ez"},
      {"RTRIM('  a  ')", C, "  a"},
      {"LTRIM('  a  ')", C, "a  "},
      {"ALLTRIM('  a  ')", C, "a"},
      {"SPACE(3)", C, "   "},
      {"SPACE(0)", C, ""},
      {"SPACE(CANT)", C, "   "},
      {"STR(IMPORTE,10,2)", C, "   1234.50"},
      {"STR(CANT)", C, "         3"},
      {"STR(IMPORTE,3)", C, "***"},
      {"STR(2.675,5,2)", C, " 2.68"},
      {"VAL('  12.5xyz')", N, "12.5"},
      {"VAL('abc')", N, "0"},
      {"VAL(CODIGO)", N, "123"},
      {"VAL('-3')", N, "-3"},
      {"EMPTY(CODIGO)", L, "F"},
      {"EMPTY(SPACE(4))", L, "T"},
      {"EMPTY('')", L, "T"},
      {"EMPTY(CANT-3)", L, "T"},
      {"EMPTY(IMPORTE)", L, "F"},
      {"EMPTY(FVACIA)", L, "T"},
      {"EMPTY(FECHA)", L, "F"},
      {"EMPTY(.F.)", L, "T"},
      {"EMPTY(PAGADO)", L, "F"},
      {"EMPTY(NOTAS)", L, "F"},
      {"DELETED()", L, "F"},
      {"!DELETED()", L, "T"},
  };
  for (const Case& c : cases) checkCase(t, c);
}

TEST(ExprEval, DeletedReadsTheFlagOfTheGivenRecord) {
  FakeTable t = sampleTable();
  auto e = Expression::compile("!DELETED()", t);
  ASSERT_TRUE(e.isOk()) << e.message();
  EXPECT_TRUE(e->evalBool(t.recordData()));
  t.setDeleted(true);
  EXPECT_FALSE(e->evalBool(t.recordData()));
}

TEST(ExprEval, EmptyOfBlankRecord) {
  FakeTable t = sampleTable();
  t.blank();
  t.setRaw("ENTERO", std::string(4, '\0'));
  t.setRaw("CUOTA", std::string(8, '\0'));
  for (const char* f : {"NOMBRE", "CODIGO", "IMPORTE", "CANT", "FECHA", "PAGADO", "NOTAS",
                        "ENTERO", "CUOTA"}) {
    auto e = Expression::compile(std::string("EMPTY(") + f + ")", t);
    ASSERT_TRUE(e.isOk()) << e.message();
    EXPECT_TRUE(e->evalBool(t.recordData())) << f;
  }
}

TEST(ExprEval, AliasFieldsReadTheBoundCursorsCurrentRecord) {
  FakeTable t = sampleTable();
  FakeTable clientes{{"CODIGO", 'C', 6}, {"NOMBRE", 'C', 30}, {"OBSERVA", 'M', 10}};
  clientes.set("CODIGO", "000123").set("NOMBRE", "TRANSPORTES ABAD").set("OBSERVA", "moroso");
  FakeAliases aliases;
  aliases.bind("CLIENTES", &clientes);

  auto e = Expression::compile("Clientes->CODIGO == CODIGO .AND. 'ABAD' $ CLIENTES->NOMBRE", t, &aliases);
  ASSERT_TRUE(e.isOk()) << e.message();
  EXPECT_TRUE(e->evalBool(t.recordData()));
  clientes.set("NOMBRE", "OTRO");  // the cursor moved: the filter sees its new record
  EXPECT_FALSE(e->evalBool(t.recordData()));

  checkCase(t, {"CLIENTES->OBSERVA + '!'", C, "moroso!"}, &aliases);
  checkCase(t, {"LEFT(CLIENTES->NOMBRE,2)+CODIGO", C, "OT000123"}, &aliases);
}

TEST(ExprEval, EvalTextPadsToTheWidth) {
  const FakeTable t = sampleTable();
  struct {
    const char* text;
    uint32_t width;
    const char* key;
  } cases[] = {
      {"TRIM(CODIGO)+'X'", 7, "000123X"},
      {"ALLTRIM(NOMBRE)", 20, "Garc\xED" "a \xD1\xFA\xF1" "ez        "},
      {"LEFT(NOMBRE,CANT)", 20, "Gar                 "},
      {"FECHA", 8, "20240315"},
      {"PAGADO", 1, "T"},
      {"CANT > 2", 1, "T"},
      {"IMPORTE", 10, "   1234.50"},
      {"STR(CANT*2,4)", 4, "   6"},
  };
  std::string out;
  for (const auto& c : cases) {
    auto e = Expression::compile(c.text, t);
    ASSERT_TRUE(e.isOk()) << c.text << ": " << e.message();
    EXPECT_EQ(e->width(), c.width) << c.text;
    e->evalText(t.recordData(), out);
    EXPECT_EQ(out, c.key) << c.text;
  }
  auto memo = Expression::compile("NOTAS", t);
  ASSERT_TRUE(memo.isOk());
  EXPECT_FALSE(memo->hasFixedWidth());
  memo->evalText(t.recordData(), out);
  EXPECT_EQ(out, "Entregar por la ma\xF1" "ana");
}

TEST(ExprEval, CopiesAreIndependent) {
  const FakeTable t = sampleTable();
  auto e = Expression::compile("'arc' $ NOMBRE .AND. UPPER(CODIGO) = '0001'", t);
  ASSERT_TRUE(e.isOk());
  Expression copy = *e;
  Expression moved = std::move(copy);
  EXPECT_TRUE(moved.evalBool(t.recordData()));
  EXPECT_TRUE(e->evalBool(t.recordData()));
  EXPECT_EQ(moved.source(), "'arc' $ NOMBRE .AND. UPPER(CODIGO) = '0001'");
}

}  // namespace
}  // namespace korvex::engine
