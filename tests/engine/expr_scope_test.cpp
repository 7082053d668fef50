// The values and functions a caller lends to expressions, the built-ins the print and
// listing formats use, and the type letters the format editors ask for.
#include <gtest/gtest.h>

#include <string>

#include "core/scripted_ui.h"
#include "core/scripted_ui_gtest.h"
#include "engine/expr.h"
#include "engine/typeexpr.h"
#include "expr_fixture.h"

namespace korvex::engine {
namespace {

using testing::FakeTable;

FakeTable table() {
  FakeTable t{{"NOMBRE", 'C', 10}, {"IMPORTE", 'N', 10, 2}, {"FECHA", 'D', 8},
              {"FVACIA", 'D', 8},  {"NOTAS", 'M', 10},      {"TOTAL", 'N', 8, 2}};
  t.set("NOMBRE", "Ana").set("IMPORTE", "-1234.56").set("FECHA", "20240315");
  t.set("NOTAS", "uno dos").set("TOTAL", "5");
  return t;
}

std::string text(const FakeTable& t, const char* src, const ExprScope* scope = nullptr) {
  auto e = Expression::compile(src, t, nullptr, scope);
  EXPECT_TRUE(e.isOk()) << src << ": " << e.message();
  if (!e) return "<error>";
  const Value v = e->eval(t.recordData());
  switch (v.type()) {
    case ValueType::Numeric: return v.asNumber().toString();
    case ValueType::Date: return v.asDate().dtos();
    case ValueType::Logical: return v.asLogical() ? ".T." : ".F.";
    default: return v.asText();
  }
}

TEST(ExprBuiltins, EachFunctionOfTheClosedList) {
  const FakeTable t = table();
  const struct {
    const char* expr;
    const char* expected;
  } cases[] = {
      {"IIF(IMPORTE < 0, 'debe', 'haber')", "debe"},
      {"IIF(.F., 1, 2.5)", "2.5"},
      {"TRANSFORM(IMPORTE, '@E 999,999.99')", " -1.234,56"},
      {"TRANSFORM(NOMBRE, '@!')", "ANA       "},
      {"TRANSFORM(FECHA, '99/99/9999')", "15/03/2024"},
      {"ROUND(IMPORTE, 1)", "-1234.6"},
      {"ROUND(2.345, 2)", "2.35"},
      {"INT(-7.9)", "-7"},
      {"ABS(IMPORTE)", "1234.56"},
      {"MAX(3, TOTAL)", "5"},
      {"MIN(3, TOTAL)", "3"},
      {"MAX(FECHA, FVACIA)", "20240315"},
      {"MIN('b', 'a')", "a"},
      {"LEN(TRIM(NOMBRE))", "3"},
      {"LEN(NOTAS)", "7"},
      {"AT('dos', NOTAS)", "5"},
      {"AT('tres', NOTAS)", "0"},
      {"AT('', NOTAS)", "0"},
      {"PADL(TRIM(NOMBRE), 5)", "  Ana"},
      {"PADR('Ana', 5, '.')", "Ana.."},
      {"PADC('Ana', 6, '*')", "*Ana**"},
      {"PADL('abcdef', 3)", "def"},
      {"PADR('abcdef', 3)", "abc"},
      {"PADL(42, 4, '0')", "0042"},
      {"REPLICATE('-=', 3)", "-=-=-="},
      {"REPLICATE('x', 0)", ""},
      {"STRZERO(42, 6)", "000042"},
      {"STRZERO(-5, 4)", "-005"},
      {"STRZERO(3.5, 6, 2)", "003.50"},
      {"STRZERO(123456, 3)", "***"},
      {"CHR(65) + CHR(321)", "AA"},
      {"YEAR(FECHA)", "2024"},
      {"MONTH(FECHA)", "3"},
      {"DAY(FECHA)", "15"},
      {"YEAR(FVACIA)", "0"},
      {"CMES(FECHA)", "Marzo"},
      {"CMES(12)", "Diciembre"},
      {"CMES(13)", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(text(t, c.expr), c.expected) << c.expr;
  EXPECT_EQ(text(t, "DATE()"), Date::today().dtos());
}

TEST(ExprBuiltins, AnythingOutsideTheListIsRefused) {
  const FakeTable t = table();
  const struct {
    const char* expr;
    const char* message;
  } cases[] = {
      {"MEMOREAD('/etc/passwd')", "función desconocida 'MEMOREAD'"},
      {"FILE('x')", "función desconocida 'FILE'"},
      {"RUN('ls')", "función desconocida 'RUN'"},
      {"&NOMBRE", "carácter no válido '&'"},
      {"IIF(.T., 'a', 1)", "se esperaba un texto"},
      {"IIF(1, 'a', 'b')", "se esperaba una condición"},
      {"MAX(.T., .F.)", "no se pueden ordenar"},
      {"CMES('x')", "se esperaba un número o una fecha"},
      {"PADL('a')", "faltan argumentos de PADL"},
      {"ROUND(1, 2, 3)", "sobran argumentos"},
      {"REPLICATE('ab', 40000)", "texto demasiado largo"},
      {"columna[1]", "campo desconocido 'columna'"},
  };
  for (const auto& c : cases) {
    auto e = Expression::compile(c.expr, t);
    ASSERT_FALSE(e.isOk()) << c.expr;
    EXPECT_NE(e.message().find(c.message), std::string::npos) << c.expr << ": " << e.message();
  }
}

TEST(ExprBuiltins, IifRunsOnlyTheChosenBranch) {
  const FakeTable t = table();
  ExprScope scope;
  int calls = 0;
  scope.define("CUENTA", ValueType::Numeric, {}, 0, [&](const std::vector<Value>&) {
    ++calls;
    return Value::number(Decimal(1));
  });
  auto e = Expression::compile("IIF(IMPORTE > 0, CUENTA(), 0)", t, nullptr, &scope);
  ASSERT_TRUE(e.isOk()) << e.message();
  EXPECT_EQ(e->eval(t.recordData()).asNumber(), Decimal(0));
  EXPECT_EQ(calls, 0);
  // A division by zero in the branch not taken, or taken, is no error either.
  EXPECT_EQ(text(t, "IIF(TOTAL > 0, 10 / (TOTAL - 5), 1)"), "0");
}

TEST(ExprScope, PublishedValuesAreReadWhenEvaluated) {
  const FakeTable t = table();
  ExprScope scope;
  scope.set("cCliente", Value::text("Transportes Sur"));
  scope.set("nBase", Value::number(*Decimal::parse("100.00")));
  scope.set("dFecha", Value::date(*Date::fromYmd(2024, 1, 31)));
  scope.set("lIva", Value::logical(true));
  auto e = Expression::compile("TRIM(cCliente) + ' ' + STR(nBase * 1.21, 8, 2) + ' ' + DTOS(dFecha) + IIF(lIva, '*', '')",
                               t, nullptr, &scope);
  ASSERT_TRUE(e.isOk()) << e.message();
  EXPECT_EQ(e->eval(t.recordData()).asText(), "Transportes Sur   121.00 20240131*");

  scope.set("cCliente", Value::text("Otro"));
  scope.set("nBase", Value::number(Decimal(10)));
  scope.set("lIva", Value::logical(false));
  EXPECT_EQ(e->eval(t.recordData()).asText(), "Otro    12.10 20240131");

  // A value of another type than the one compiled reads as that type's neutral value.
  scope.set("nBase", Value::text("mil"));
  EXPECT_EQ(e->eval(t.recordData()).asText(), "Otro     0.00 20240131");
}

TEST(ExprScope, TableFieldsWinAndValuesAreNeverParsed) {
  const FakeTable t = table();
  ExprScope scope;
  scope.set("NOMBRE", Value::text("publicado"));
  scope.set("cFormula", Value::text("CHR(27) + NOMBRE"));
  EXPECT_EQ(text(t, "NOMBRE", &scope), "Ana       ");
  EXPECT_EQ(text(t, "cFormula", &scope), "CHR(27) + NOMBRE");
}

TEST(ExprScope, ListElementsCountFromOne) {
  const FakeTable t = table();
  ExprScope scope;
  scope.setList("columna", ValueType::Numeric,
                {Value(), Value::number(Decimal(50)), Value::number(Decimal(200))});
  scope.set("suma", Value::number(Decimal(50)));
  auto e = Expression::compile("suma / columna[3] * 100", t, nullptr, &scope);
  ASSERT_TRUE(e.isOk()) << e.message();
  EXPECT_EQ(e->eval(t.recordData()).asNumber(), Decimal(25));
  // Outside the list, or an element that is not a number: zero, so the division gives 0.
  for (const char* src : {"columna[0]", "columna[4]", "columna[1]", "columna[-1]", "suma / columna[9]"}) {
    auto x = Expression::compile(src, t, nullptr, &scope);
    ASSERT_TRUE(x.isOk()) << src << ": " << x.message();
    EXPECT_EQ(x->eval(t.recordData()).asNumber(), Decimal(0)) << src;
  }
  // The list is read when evaluated: a constant index is not folded at compile time.
  auto third = Expression::compile("columna[3]", t, nullptr, &scope);
  ASSERT_TRUE(third.isOk());
  scope.setList("columna", ValueType::Numeric, {Value(), Value(), Value::number(Decimal(7))});
  EXPECT_EQ(third->eval(t.recordData()).asNumber(), Decimal(7));

  for (const char* bad : {"suma[1]", "columna", "columna['a']", "columna[1"}) {
    auto x = Expression::compile(bad, t, nullptr, &scope);
    EXPECT_FALSE(x.isOk()) << bad;
  }
}

TEST(ExprScope, RegisteredFunctionsTakeTypedArguments) {
  const FakeTable t = table();
  ExprScope scope;
  scope.define("PRINT_CH", ValueType::Character, {ValueType::Numeric, ValueType::Character}, 1,
               [](const std::vector<Value>& a) {
                 std::string s = "[" + a[0].asNumber().toString();
                 if (a.size() > 1) s += "|" + a[1].asText();
                 return Value::text(s + "]");
               });
  EXPECT_EQ(text(t, "PRINT_CH(TOTAL)", &scope), "[5]");
  EXPECT_EQ(text(t, "print_ch(2, TRIM(NOMBRE))", &scope), "[2|Ana]");
  EXPECT_FALSE(Expression::compile("PRINT_CH('x')", t, nullptr, &scope).isOk());
  EXPECT_FALSE(Expression::compile("PRINT_CH()", t, nullptr, &scope).isOk());
  EXPECT_FALSE(Expression::compile("PRINT_CH(1)", t).isOk());  // not registered here

  // A function answering another type than declared reads as the neutral value.
  scope.define("MAL", ValueType::Numeric, {}, 0, [](const std::vector<Value>&) { return Value::text("x"); });
  EXPECT_EQ(text(t, "MAL() + 1", &scope), "1");
}

TEST(TypeExpr, LettersAndTheErrorMessage) {
  const FakeTable t = table();
  ExprScope scope;
  scope.set("nTotal", Value::number(Decimal(1)));
  const struct {
    const char* expr;
    char letter;
  } cases[] = {
      {"NOMBRE", 'C'}, {"IMPORTE", 'N'}, {"FECHA", 'D'},     {"IMPORTE > 0", 'L'},
      {"NOTAS", 'M'},  {"TRIM(NOTAS)", 'C'}, {"nTotal", 'N'}, {"1 / 0", 'N'},
      {"NOEXISTE", 'U'}, {"IIF(", 'U'},
  };
  for (const auto& c : cases) EXPECT_EQ(TypeOfExpression(c.expr, t, &scope, false), c.letter) << c.expr;

  ScriptedUi ui;
  setUi(&ui);
  ui.expectStop("Hay un error en la expresión.\r\n\r\nExpresión incorrecta en la posición 1: campo desconocido 'NOEXISTE'\r\nNOEXISTE");
  EXPECT_EQ(TypeOfExpression("NOEXISTE", t, &scope, true), 'U');
  ui.verify();
  setUi(nullptr);
}

}  // namespace
}  // namespace korvex::engine
