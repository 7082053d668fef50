// Malformed expressions: each is refused with the position and what was expected, and
// no input, however deep or strange, takes the compiler down.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/expr.h"
#include "expr_fixture.h"

namespace korvex::engine {
namespace {

using testing::FakeTable;

FakeTable smallTable() {
  FakeTable t{{"CODIGO", 'C', 6}, {"FECHA", 'D', 8}, {"CANT", 'N', 5}, {"OK", 'L', 1}};
  t.set("CODIGO", "ABC").set("FECHA", "20240101").set("CANT", "2").set("OK", "T");
  return t;
}

TEST(ExprError, NamesThePositionAndWhatWasExpected) {
  const FakeTable t = smallTable();
  struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"UPPER(CODIGO", "Expresión incorrecta en la posición 13: se esperaba ')'"},
      {"(CODIGO='A'", "Expresión incorrecta en la posición 12: se esperaba ')'"},
      {"CODIGO)", "Expresión incorrecta en la posición 7: sobra ')'"},
      {"XCODIGO='A'", "Expresión incorrecta en la posición 1: campo desconocido 'XCODIGO'"},
      {"FOO(CODIGO)", "Expresión incorrecta en la posición 1: función desconocida 'FOO'"},
      {"CLI->NOMBRE", "Expresión incorrecta en la posición 1: alias desconocido 'CLI'"},
      {"DTOS(CODIGO)", "Expresión incorrecta en la posición 6: se esperaba una fecha"},
      {"LEFT(CODIGO,'3')", "Expresión incorrecta en la posición 13: se esperaba un número"},
      {"LEFT(CODIGO)", "Expresión incorrecta en la posición 12: faltan argumentos de LEFT"},
      {"LEFT(CODIGO 3)", "Expresión incorrecta en la posición 13: se esperaba ','"},
      {"UPPER(CODIGO, 2)", "Expresión incorrecta en la posición 15: sobran argumentos; se esperaba ')'"},
      {"DELETED(1)", "Expresión incorrecta en la posición 9: se esperaba ')'"},
      {"CODIGO+CANT", "Expresión incorrecta en la posición 8: se esperaba un texto"},
      {"FECHA < 'x'", "Expresión incorrecta en la posición 9: se esperaba una fecha"},
      {"OK < .F.", "Expresión incorrecta en la posición 4: los valores lógicos no se pueden ordenar"},
      {"CODIGO .AND. OK", "Expresión incorrecta en la posición 1: se esperaba una condición (valor lógico)"},
      {"CODIGO='A' CANT", "Expresión incorrecta en la posición 12: se esperaba el final de la expresión"},
      {"CODIGO='abc", "Expresión incorrecta en la posición 8: falta la comilla de cierre del texto"},
      {"", "Expresión incorrecta en la posición 1: se esperaba un valor"},
      {"CODIGO='A' .AND.", "Expresión incorrecta en la posición 17: se esperaba un valor"},
      {"CODIGO = )", "Expresión incorrecta en la posición 10: se esperaba un valor en lugar de ')'"},
      {"OK .XOR. OK", "Expresión incorrecta en la posición 4: se esperaba '.T.', '.F.', '.AND.', '.OR.' o '.NOT.'"},
      {"CODIGO = ?", "Expresión incorrecta en la posición 10: carácter no válido '?'"},
      {"CANT > 12abc", "Expresión incorrecta en la posición 10: número mal escrito"},
      {"SPACE(70000)", "Expresión incorrecta en la posición 7: se esperaba un número entre 0 y 65535"},
      {"CODIGO->CANT", "Expresión incorrecta en la posición 1: alias desconocido 'CODIGO'"},
      {"FIELD->NADA", "Expresión incorrecta en la posición 1: campo desconocido 'FIELD->NADA'"},
  };
  for (const auto& c : cases) {
    auto e = Expression::compile(c.text, t);
    ASSERT_FALSE(e.isOk()) << c.text;
    EXPECT_EQ(e.message(), c.message) << c.text;
  }
}

TEST(ExprError, NestingIsCappedWithoutExhaustingTheStack) {
  const FakeTable t = smallTable();
  const int deep = Expression::kMaxDepth + 100;
  struct {
    std::string text;
    const char* fragment;
  } cases[] = {
      {std::string(deep, '(') + "CODIGO" + std::string(deep, ')'), "demasiado anidada"},
      {std::string(100000, '(') + "CODIGO", "demasiado anidada"},
      {std::string(100000, '!') + "OK", "demasiado anidada"},
      {std::string(100000, '-') + "CANT", "demasiado anidada"},
      {"LEFT(" + std::string(100000, '(') , "demasiado anidada"},
  };
  for (const auto& c : cases) {
    auto e = Expression::compile(c.text, t);
    ASSERT_FALSE(e.isOk());
    EXPECT_NE(e.message().find(c.fragment), std::string::npos) << e.message();
  }
  // A long left-leaning chain has no nesting but a deep tree; it is bounded too.
  std::string chain = "CANT";
  for (int i = 0; i < deep; ++i) chain += "+CANT";
  auto e = Expression::compile(chain, t);
  ASSERT_FALSE(e.isOk());
  EXPECT_NE(e.message().find("demasiado compleja"), std::string::npos) << e.message();

  // Depths the program really writes are far from the cap.
  const int fine = Expression::kMaxDepth / 2;
  auto ok = Expression::compile(std::string(fine, '(') + "CODIGO='A'" + std::string(fine, ')'), t);
  ASSERT_TRUE(ok.isOk()) << ok.message();
  EXPECT_TRUE(ok->evalBool(t.recordData()));
}

// Random token soup and random bytes: compilation either fails with a positioned
// message or yields an expression that evaluates without harm.
TEST(ExprError, ArbitraryInputNeverCrashes) {
  const FakeTable t = smallTable();
  const char* pieces[] = {"CODIGO", "FECHA", "CANT", "OK", "'a'", "\"\"", "1", ".5", ".T.",
                          ".F.", "+", "-", "*", "/", "=", "==", "!=", "<", ">=", "#", "$",
                          "(", ")", ",", ".AND.", ".OR.", "!", "->", "DTOS(", "CTOD(",
                          "LEFT(", "UPPER(", "EMPTY(", "SPACE(", "DELETED(", "SUBSTR(",
                          "STR(", "VAL(", "ALLTRIM(", "'", " "};
  std::mt19937 rng(12345);
  std::string out;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int n = 1 + static_cast<int>(rng() % 12);
    for (int k = 0; k < n; ++k) text += pieces[rng() % (sizeof pieces / sizeof *pieces)];
    if (round % 4 == 0) text[rng() % text.size()] = static_cast<char>(rng() % 256);
    auto e = Expression::compile(text, t);
    if (!e) {
      EXPECT_EQ(e.message().rfind("Expresión incorrecta en la posición ", 0), 0u) << text;
      continue;
    }
    e->evalText(t.recordData(), out);
    if (e->hasFixedWidth()) {
      EXPECT_EQ(out.size(), e->width()) << text;
    }
    (void)e->evalBool(t.recordData());
    (void)e->eval(t.recordData());
  }
}

}  // namespace
}  // namespace korvex::engine
