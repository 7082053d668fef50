// Due dates: the payable date of a client's payment rules, the due dates of a payment
// form, and the display texts of the rules.
#include "operations/vencimientos.h"

#include <gtest/gtest.h>

#include "settlements/company_fixture.h"

namespace korvex::operations {
namespace {

using testfix::Ymd;

// Fills the slots of aDias and aPeriodos in list order from index 0, so a rule's position in the
// list is its slot: the fifth entry of {"", "", "", "", "L"} is the fifth slot. Slots not listed
// keep their defaults, and the index is not checked, so each list must fit its array.
ReglasPago reglas(std::initializer_list<const char*> dias, const char* excepto = "",
                  std::initializer_list<const char*> periodos = {}) {
  ReglasPago r;
  int i = 0;
  for (const char* d : dias) r.aDias[i++] = d;
  r.cExcepto = excepto;
  i = 0;
  for (const char* p : periodos) r.aPeriodos[i++] = p;
  return r;
}

// One row of the table; an esperado of nullopt means DIAPAGO must find no payable date at all.
struct CasoDia {
  const char* nombre;
  ReglasPago r;
  Date desde;
  std::optional<Date> esperado;
};

// Worked cases: from 21/03/2024 the 5th and 20th have both passed, so the answer is 05/04; a day
// 31 falls back to the month's last day (30/04, 29/02 in 2024, 28/02 in 2023); "L" in the first
// slot from 10/03/2024 misses Monday 4 March and lands on Monday 1 April.
TEST(DiaPago, TablaDeCasos) {
  const CasoDia casos[] = {
      {"sin reglas, la fecha se queda", reglas({}), Ymd(2024, 3, 10), Ymd(2024, 3, 10)},
      {"fecha vacía", reglas({"5"}), Date(), Date()},
      {"5 y 20 desde el 10", reglas({"5", "20"}), Ymd(2024, 3, 10), Ymd(2024, 3, 20)},
      {"5 y 20 desde el 20", reglas({"5", "20"}), Ymd(2024, 3, 20), Ymd(2024, 3, 20)},
      {"5 y 20 desde el 21", reglas({"5", "20"}), Ymd(2024, 3, 21), Ymd(2024, 4, 5)},
      {"5 y 20 en diciembre pasa de año", reglas({"5", "20"}), Ymd(2024, 12, 25), Ymd(2025, 1, 5)},
      {"día 31 en abril", reglas({"31"}), Ymd(2024, 4, 10), Ymd(2024, 4, 30)},
      {"día 31 en febrero bisiesto", reglas({"31"}), Ymd(2024, 2, 10), Ymd(2024, 2, 29)},
      {"día 31 en febrero normal", reglas({"31"}), Ymd(2023, 2, 10), Ymd(2023, 2, 28)},
      {"un día 0 nunca es día de pago", reglas({"0", "15"}), Ymd(2024, 3, 20), Ymd(2024, 4, 15)},
      {"lunes de la primera semana", reglas({"L"}), Ymd(2024, 3, 10), Ymd(2024, 4, 1)},
      {"lunes de la primera semana, mismo mes", reglas({"L"}), Ymd(2024, 3, 2), Ymd(2024, 3, 4)},
      {"quinta semana hace de última", reglas({"", "", "", "", "L"}), Ymd(2024, 3, 10), Ymd(2024, 3, 25)},
      {"quinta semana puede retroceder", reglas({"", "", "", "", "L"}), Ymd(2024, 3, 26), Ymd(2024, 3, 25)},
      {"quinta semana en diciembre", reglas({"", "", "", "", "L"}), Ymd(2024, 12, 31), Ymd(2024, 12, 30)},
      {"semana de diciembre a enero", reglas({"L"}), Ymd(2024, 12, 10), Ymd(2025, 1, 6)},
      {"T: cualquier día de la semana", reglas({"", "T"}), Ymd(2024, 3, 2), Ymd(2024, 3, 8)},
      {"sábado exceptuado", reglas({"5", "20"}, "S"), Ymd(2024, 4, 20), Ymd(2024, 5, 5)},
      {"agosto exceptuado", reglas({"5"}, "", {"01/08", "31/08"}), Ymd(2024, 8, 5), Ymd(2024, 9, 5)},
      {"periodo sin fin no se aplica", reglas({"5"}, "", {"01/08", ""}), Ymd(2024, 8, 5), Ymd(2024, 8, 5)},
      {"periodo que cruza el fin de año", reglas({"20"}, "", {"15/12", "15/01"}), Ymd(2024, 12, 18), Ymd(2025, 1, 20)},
      {"todo el año exceptuado", reglas({}, "", {"01/01", "31/12"}), Ymd(2024, 3, 1), std::nullopt},
      {"letras que no son días", reglas({"Z", "Z", "Z", "Z", "Z"}), Ymd(2024, 3, 1), std::nullopt},
  };
  // Presence is compared with ASSERT first, so esperado is dereferenced only when both sides hold
  // a date.
  for (const auto& c : casos) {
    const auto d = DIAPAGO(c.r, c.desde);
    ASSERT_EQ(d.has_value(), c.esperado.has_value()) << c.nombre;
    if (d) {
      // Dates are compared as texts, which also covers the empty Date() of the "fecha vacía" row.
      EXPECT_EQ(d->toText(), c.esperado->toText()) << c.nombre;
    }
  }
}

// Checks every day of 2024 and 2025 against four rules at once: a date is always found, it never
// comes before the start, it never falls in August or on Saturday or Sunday (dayOfWeek 6 or 7),
// and feeding the answer back in returns it unchanged.
TEST(DiaPago, CadaFechaCumpleTodasLasReglas) {
  // Payment days 10 and 25, never on Saturday or Sunday, nothing in August: every
  // answer over two years is a payable date and a fixed point.
  const ReglasPago r = reglas({"10", "25"}, "SD", {"01/08", "31/08"});
  for (Date d = Ymd(2024, 1, 1); d < Ymd(2026, 1, 1); d = d.addDays(1)) {
    const auto p = DIAPAGO(r, d);
    ASSERT_TRUE(p) << d.toText();
    EXPECT_GE(*p, d);
    EXPECT_NE(p->month(), 8) << d.toText();
    EXPECT_LT(p->dayOfWeek(), 6) << d.toText();
    EXPECT_EQ(DIAPAGO(r, *p), p) << d.toText();
  }
}

// lExiste is set so the form counts as found; the default FormaPago{} used further down lacks it
// and is refused.
FormaPago forma(int envios, int d1, int entre) {
  FormaPago f;
  f.lExiste = true;
  f.cCodigo = "001";
  f.nEnvios = envios;
  f.nD1Ven = d1;
  f.nDEntre = entre;
  return f;
}

// Worked: 31/01/2024 plus 30 days is 01/03 (2024 has a 29 February), then +30 gives 31/03 and +30
// gives 30/04; with no rules each date stands as computed.
TEST(Vencimientos, PlazosYErrores) {
  auto v = CalcularVencimientos(reglas({}), forma(3, 30, 30), Ymd(2024, 1, 31));
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v.aFechas, (std::vector<Date>{Ymd(2024, 3, 1), Ymd(2024, 3, 31), Ymd(2024, 4, 30)}));

  // With payment days 5 and 20, 01/03 moves to 05/03 and 31/03, past the 20th, moves to 05/04.
  v = CalcularVencimientos(reglas({"5", "20"}), forma(2, 30, 30), Ymd(2024, 1, 31));
  EXPECT_EQ(v.aFechas, (std::vector<Date>{Ymd(2024, 3, 5), Ymd(2024, 4, 5)}));

  // A first due date given overrides D1VEN but still falls on a payment day.
  v = CalcularVencimientos(reglas({"5", "20"}), forma(1, 30, 0), Ymd(2024, 1, 31), Ymd(2024, 6, 6));
  // The given 06/06 is past the 5th, so it moves to the 20th.
  EXPECT_EQ(v.aFechas, (std::vector<Date>{Ymd(2024, 6, 20)}));

  // A negative D1VEN still succeeds, with one empty date per shipment.
  v = CalcularVencimientos(reglas({"5"}), forma(2, -1, 30), Ymd(2024, 1, 31));
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v.aFechas, (std::vector<Date>{Date(), Date()})) << "a negative D1VEN gives empty due dates";

  // Zero shipments, a form that does not exist, and rules that exclude the whole year each fail;
  // the last leaves no dates.
  EXPECT_FALSE(CalcularVencimientos(reglas({}), forma(0, 30, 0), Ymd(2024, 1, 31)).ok());
  EXPECT_FALSE(CalcularVencimientos(reglas({}), FormaPago{}, Ymd(2024, 1, 31)).ok());
  v = CalcularVencimientos(reglas({}, "", {"01/01", "31/12"}), forma(2, 30, 30), Ymd(2024, 1, 31));
  EXPECT_FALSE(v.ok());
  EXPECT_TRUE(v.aFechas.empty());
}

TEST(Vencimientos, TextosDeLasReglas) {
  // Day texts are trimmed and joined by single spaces; a week letter is prefixed by its slot
  // number and the byte shown, and empty slots are skipped.
  EXPECT_EQ(_DIASDEPAGO("5  ", "20 ", "", "", ""), "5 20");
  EXPECT_EQ(_DIASDEPAGO("L", "", "L", "", ""), "1\xBAL 3\xBAL");
  EXPECT_EQ(_DIASDEPAGO("", "", "", "", ""), "");
  // Exception periods are written as start "al" end, pairs joined by "; ", with empty pairs left
  // out.
  EXPECT_EQ(_EXCEPTOFECHASDEPAGO("01/08", "31/08", "", "", "24/12", "31/12"), "01/08 al 31/08; 24/12 al 31/12");
  EXPECT_EQ(_EXCEPTOFECHASDEPAGO("", "", "", "", "", ""), "");
}

}  // namespace
}  // namespace korvex::operations
