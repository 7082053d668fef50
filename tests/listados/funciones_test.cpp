// The functions the listing formats call: PARCIAL (the statements') over fuel lines of
// several vehicles in one run, and _SUJETO naming a portfolio's drawee.
#include <gtest/gtest.h>

#include "data/empresa.h"
#include "engine/expr.h"
#include "listados/listados_fixture.h"
#include "extractos/parcial.h"
#include "listados/funciones.h"

namespace korvex::listados::test {
namespace {

class Funciones : public ListadosTest {};

TEST_F(Funciones, ParcialComparesEachReadingWithTheSameVehiclesPrevious) {
  auto lineas = emp_->GetLineas();
  // Listed in this order: truck 0001 and 0002 interleaved, a refuel without reading, a
  // lower reading (a new odometer).
  const struct {
    const char* camion;
    int kmts, litros;
    const char* km;      // PARCIAL(1)
    const char* cien;    // PARCIAL(2)
  } casos[] = {
      {"0001", 100, 30, "0", "0"},       // first reading of 0001
      {"0002", 5000, 40, "0", "0"},      // first of 0002, never against 0001's
      {"0001", 0, 20, "0", "0"},         // no reading
      {"0001", 950, 400, "850", "47.06"}, // 400 / 850 x 100
      {"0002", 5500, 100, "500", "20"},
      {"0001", 10, 5, "0", "0"},         // lower than its previous
      {"0001", 110, 50, "100", "50"},
  };
  for (const auto& c : casos)
    add(*lineas, {{"TIPO", "GA"}, {"C_R", "C"}, {"CAMION", c.camion}, {"KMTS", c.kmts}, {"CANTIDAD", c.litros}});
  for (int run = 0; run < 2; ++run) {
    // One scope per run: a second run starts with no reading.
    engine::ExprScope scope;
    extractos::DefinirParcial(scope, *lineas);
    auto km = engine::Expression::compile("PARCIAL(1)", *lineas, nullptr, &scope);
    auto cien = engine::Expression::compile("ROUND(PARCIAL(2), 2)", *lineas, nullptr, &scope);
    ASSERT_TRUE(km.isOk()) << km.message();
    ASSERT_TRUE(cien.isOk()) << cien.message();
    size_t i = 0;
    lineas->OrdSetFocus("");
    for (lineas->GoTop(); !lineas->Eof(); lineas->Skip(), ++i) {
      SCOPED_TRACE(i);
      auto is = [](const engine::Value& v, const char* expected) { return v.asNumber() == *Decimal::parse(expected); };
      EXPECT_TRUE(is(cien->eval(lineas->recordData()), casos[i].cien));
      // Asked again on the same line (the format's total asks once more): the same.
      EXPECT_TRUE(is(km->eval(lineas->recordData()), casos[i].km));
      EXPECT_TRUE(is(km->eval(lineas->recordData()), casos[i].km));
    }
    EXPECT_EQ(i, std::size(casos));
  }
}

TEST_F(Funciones, PortfolioListingsNameTheirDrawee) {
  auto clientes = emp_->GetClientes();
  add(*clientes, {{"CODIGO", "000001"}, {"NOMBRE", "TRANSPORTES LOPEZ"}});
  auto proveedores = emp_->GetProveed();
  add(*proveedores, {{"CODIGO", "000001"}, {"NOMBRE", "GASOLEOS DEL NORTE"}});
  auto cartera = emp_->GetCartera();
  const std::string yy = PeriodoActual();
  add(*cartera, {{"CP", "C"}, {"NUMERO", "000001"}, {"PERIODO", yy}, {"TIPO", "R"}, {"FECHA", Date::today()},
                 {"VTO", Date::today()}, {"TIPOSUJETO", "CL"}, {"SUJETO", "000001"}});
  add(*cartera, {{"CP", "C"}, {"NUMERO", "000002"}, {"PERIODO", yy}, {"TIPO", "R"}, {"FECHA", Date::today()},
                 {"VTO", Date::today()}, {"TIPOSUJETO", "PR"}, {"SUJETO", "000001"}});
  add(*cartera, {{"CP", "C"}, {"NUMERO", "000003"}, {"PERIODO", yy}, {"TIPO", "R"}, {"FECHA", Date::today()},
                 {"VTO", Date::today()}, {"TIPOSUJETO", "CL"}, {"SUJETO", "000099"}});
  ASSERT_TRUE(ListarCartera(*emp_, ParamsCartera{}, xlsx("cartera.xlsx", "CARTEC_1.FRN")).isOk());
  const std::string rows = filas("cartera.xlsx");
  EXPECT_NE(rows.find("CL 000001|TRANSPORTES LOPEZ"), std::string::npos) << rows;
  EXPECT_NE(rows.find("PR 000001|GASOLEOS DEL NORTE"), std::string::npos) << rows;
  EXPECT_NE(rows.find("CL 000099|" + std::string(40, ' ') + "|"), std::string::npos) << rows;
}

}  // namespace
}  // namespace korvex::listados::test
