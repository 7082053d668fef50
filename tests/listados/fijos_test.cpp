// The listings laid out in code, on small fixtures read back from PDF and workbook:
// consumption per truck (second-truck sheets, fuel outside any sheet), the route and
// trip cross-tabs (column sets, national and international trips) and the driver
// advances (cash amounts rounded line by line, when totals print).
#include <gtest/gtest.h>

#include "data/empresa.h"
#include "listados/listados_fixture.h"

namespace korvex::listados::test {
namespace {

// Fixture with two trucks of type C and one of type R. The R vehicle (0011) serves as the trailer.
// cam_ stays open so tests can add more trucks.
class Fijos : public ListadosTest {
 protected:
  void SetUp() override {
    ListadosTest::SetUp();
    cam_ = emp_->GetCamiones();
    add(*cam_, {{"TIPO", "C"}, {"CODIGO", "0001"}, {"MATRICULA", "M-0001"}});
    add(*cam_, {{"TIPO", "C"}, {"CODIGO", "0002"}, {"MATRICULA", "M-0002"}});
    add(*cam_, {{"TIPO", "R"}, {"CODIGO", "0011"}, {"MATRICULA", "R-0011"}});
  }
  // Every 2025 date, 1 January to 31 December.
  Fechas year2025() const { return {Ymd(2025, 1, 1), Ymd(2025, 12, 31)}; }
  std::unique_ptr<engine::TDbf> cam_;
};

TEST_F(Fijos, ConsumptionCountsSecondTruckSheetsAndFuelOutsideAnySheet) {
  auto partes = emp_->GetPartes();
  // Sheet 000001: truck 0001 runs from 1000 to 1400, 400 km, with 0011 as trailer.
  add(*partes, {{"NUMERO", "000001"}, {"PERIODO", "25"}, {"FECHA", Ymd(2025, 1, 10)}, {"CAMION", "0001"},
                {"REMOLQUE", "0011"}, {"KM_SAL", 1000}, {"KM_LLEG", 1400}});
  // Truck 0002 first (300 km, no fuel), truck 0001 second (200 km).
  add(*partes, {{"NUMERO", "000002"}, {"PERIODO", "25"}, {"FECHA", Ymd(2025, 1, 20)}, {"CAMION", "0002"},
                {"KM_SAL", 0}, {"KM_LLEG", 300}, {"CAMION2", "0001"}, {"KM_SAL2", 5000}, {"KM_LLEG2", 5200}});
  auto conceptos = emp_->GetConceptos();
  // Only GASOIL's line may count as fuel; the PEAJE line's 999 must not appear anywhere in the
  // listing.
  add(*conceptos, {{"CODIGO", "000001"}, {"NOMBRE", "GASOIL"}, {"EXPLOT", "01"}});
  add(*conceptos, {{"CODIGO", "000002"}, {"NOMBRE", "PEAJE"}, {"EXPLOT", "05"}});
  auto lineas = emp_->GetLineas();
  // 100 litres tied to sheet 000001 through PPARTE and NPARTE.
  add(*lineas, {{"TIPO", "GA"}, {"NUMERO", "000001"}, {"PERIODO", "25"}, {"PPARTE", "25"}, {"NPARTE", "000001"},
                {"C_R", "C"}, {"CAMION", "0001"}, {"CONCEPTO", "000001"}, {"CANTIDAD", 100}, {"FECHA", Ymd(2025, 1, 10)}});
  add(*lineas, {{"TIPO", "GA"}, {"NUMERO", "000002"}, {"PERIODO", "25"}, {"PPARTE", "25"}, {"NPARTE", "000001"},
                {"C_R", "C"}, {"CAMION", "0001"}, {"CONCEPTO", "000002"}, {"CANTIDAD", 999}, {"FECHA", Ymd(2025, 1, 10)}});
  // No PPARTE or NPARTE: 50 litres bought in February outside any sheet.
  add(*lineas, {{"TIPO", "GA"}, {"NUMERO", "000003"}, {"PERIODO", "25"}, {"C_R", "C"}, {"CAMION", "0001"},
                {"CONCEPTO", "000001"}, {"CANTIDAD", 50}, {"FECHA", Ymd(2025, 2, 3)}});

  ParamsConsumos p;
  p.fechas = year2025();
  p.formato = FormatoConsumo::PorViajes;
  ASSERT_TRUE(ListarConsumos(*emp_, p, pdf("viajes.pdf")).isOk());
  std::string text = pdfText("viajes.pdf");
  EXPECT_NE(text.find("Consumos por cami\xc3\xb3n (Del 01/01/2025 al 31/12/2025)"), std::string::npos) << text;
  EXPECT_NE(text.find("Mes: Enero/2025"), std::string::npos) << text;
  EXPECT_NE(text.find("000002/25"), std::string::npos) << text;  // as second truck
  EXPECT_NE(text.find("[ Final ]"), std::string::npos) << text;
  // The text must hold 28/02/2025, the last day of February.
  EXPECT_NE(text.find("28/02/2025"), std::string::npos) << text;
  // The trailer is printed with its code and plate.
  EXPECT_NE(text.find("0011 R-0011"), std::string::npos) << text;
  EXPECT_EQ(text.find("999"), std::string::npos) << text;  // not fuel

  p.formato = FormatoConsumo::PorMeses;
  ASSERT_TRUE(ListarConsumos(*emp_, p, xlsx("meses.xlsx")).isOk());
  const std::string meses = filas("meses.xlsx");
  // February's fuel bought outside any sheet has no kilometres: no ratio.
  EXPECT_NE(meses.find("0001 M-0001|Enero/2025|600|100|16.67\nFebrero/2025|0|50\nTotales cami\xc3\xb3n...\n600|150|25\n"),
            std::string::npos)
      << meses;

  p.formato = FormatoConsumo::Totales;
  ASSERT_TRUE(ListarConsumos(*emp_, p, xlsx("totales.xlsx")).isOk());
  const std::string rows = filas("totales.xlsx");
  // 0001: 400 + 200 km, 100 + 50 litres, 25 l/100 km; 0002: 300 km, no fuel, 0.
  EXPECT_NE(rows.find("0001 M-0001|600|150|25\n"), std::string::npos) << rows;
  EXPECT_NE(rows.find("0002 M-0002|300|0|0\n"), std::string::npos) << rows;
}

TEST_F(Fijos, RoutesPrintNineTrucksPerColumnSetAndAllInOneSheet) {
  // Adds trucks 0003 to 0020, twenty of type C in all. At nine per column set they split 9 + 9 +
  // 2, which the test checks as three PDF pages.
  for (int i = 3; i <= 20; ++i) {
    // Four digits plus the terminator.
    char code[5];
    std::snprintf(code, sizeof code, "%04d", i);
    add(*cam_, {{"TIPO", "C"}, {"CODIGO", code}, {"MATRICULA", std::string("M-") + code}});
  }
  auto tablas = emp_->GetTablas();
  // Places 000001 and 000002 have country 000, place 000003 has 001.
  add(*tablas, {{"TIPO", "RU"}, {"CODIGO", "000001"}, {"NOMBRE", "MADRID"}, {"PAIS", "000"}});
  add(*tablas, {{"TIPO", "RU"}, {"CODIGO", "000002"}, {"NOMBRE", "SEVILLA"}, {"PAIS", "000"}});
  add(*tablas, {{"TIPO", "RU"}, {"CODIGO", "000003"}, {"NOMBRE", "LYON"}, {"PAIS", "001"}});
  auto portes = emp_->GetPortes();
  auto note = [&](const char* truck, const char* o, const char* d) {
    add(*portes, {{"CAMION", truck}, {"ORIGEN", o}, {"DESTINO", d}, {"FALBARAN", Ymd(2025, 3, 1)}});
  };
  // Two national trips (Madrid to Sevilla, twice) and two that are not national, four in all.
  note("0001", "000001", "000002");
  note("0001", "000001", "000003");
  note("0020", "000001", "000002");
  note("0020", "000002", "000009");  // a place the table lacks: not national

  ParamsRutas p;
  p.fechas = year2025();
  ASSERT_TRUE(ListarRutas(*emp_, p, pdf("rutas.pdf")).isOk());
  EXPECT_EQ(pdfPages("rutas.pdf"), 3);
  const std::string text = pdfText("rutas.pdf");
  EXPECT_NE(text.find("M-0020"), std::string::npos);
  // Trucks are laid out in code order.
  EXPECT_LT(text.find("M-0009"), text.find("M-0010"));
  // The totals column closes the last set only.
  EXPECT_GT(text.rfind("Totales"), text.find("M-0019")) << text;

  ASSERT_TRUE(ListarRutas(*emp_, p, xlsx("rutas.xlsx")).isOk());
  const std::string sheet = filas("rutas.xlsx");
  // In the workbook every truck sits in one header row, followed by the totals column.
  EXPECT_NE(sheet.find("Origen|Destino|M-0001|M-0002|"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("|M-0020|Totales\n"), std::string::npos) << sheet;

  const struct {
    TipoViajes tipo;
    const char* total;
  } casos[] = {{TipoViajes::Nacionales, "2"}, {TipoViajes::Internacionales, "2"}, {TipoViajes::Todos, "4"}};
  for (const auto& c : casos) {
    ASSERT_TRUE(ListarViajes(*emp_, p, c.tipo, xlsx("viajes.xlsx")).isOk());
    const auto cs = cells("viajes.xlsx");
    // The grand total: the last cell of the totals column (V: B, C, then 20 trucks).
    std::string last;
    int lastRow = 0;
    for (const auto& [ref, v] : cs)
      if (ref[0] == 'X' && std::stoi(ref.substr(1)) > lastRow) lastRow = std::stoi(ref.substr(1)), last = v;
    EXPECT_EQ(last, c.total) << static_cast<int>(c.tipo) << " " << sheetText("viajes.xlsx");
  }
}

TEST_F(Fijos, RoutesKeepTheFirst200TrucksAndSaySo) {
  // Trucks 0003 to 0201 make 201 of type C, one more than the 200 that can be listed.
  for (int i = 3; i <= 201; ++i) {
    char code[5];
    std::snprintf(code, sizeof code, "%04d", i);
    add(*cam_, {{"TIPO", "C"}, {"CODIGO", code}, {"MATRICULA", std::string("M-") + code}});
  }
  auto portes = emp_->GetPortes();
  // The same route for truck 0001 and truck 0201; only 0001's trip may count.
  add(*portes, {{"CAMION", "0001"}, {"ORIGEN", "000001"}, {"DESTINO", "000002"}, {"FALBARAN", Ymd(2025, 3, 1)}});
  add(*portes, {{"CAMION", "0201"}, {"ORIGEN", "000001"}, {"DESTINO", "000002"}, {"FALBARAN", Ymd(2025, 3, 1)}});
  ParamsRutas p;
  p.fechas = year2025();
  // The alert must be shown before the run goes on with the first 200 trucks.
  ui_.expectAlert("Hay demasiados camiones para listar. Se imprimir\xc3\xa1n los 200 primeros camiones solamente.");
  ASSERT_TRUE(ListarRutas(*emp_, p, xlsx("rutas.xlsx")).isOk());
  const std::string rows = filas("rutas.xlsx");
  EXPECT_NE(rows.find("|M-0200|Totales\n"), std::string::npos) << rows;
  EXPECT_EQ(rows.find("M-0201"), std::string::npos);
  // The route's total counts only the trucks listed.
  EXPECT_NE(rows.find("|1\n"), std::string::npos) << rows;
  EXPECT_EQ(rows.find("|2\n"), std::string::npos) << rows;
}

TEST_F(Fijos, AdvancesRoundEachCashLineBeforeSumming) {
  auto conductores = emp_->GetConductor();
  add(*conductores, {{"CODIGO", "000001"}, {"NOMBRE", "JUAN"}});
  add(*conductores, {{"CODIGO", "000002"}, {"NOMBRE", "PEDRO"}});
  auto tablas = emp_->GetTablas();
  add(*tablas, {{"TIPO", "PA"}, {"CODIGO", "001"}, {"NOMBRE", "FRANCIA"}});
  auto lineas = emp_->GetLineas();
  // Each line is paid in cash unless contado is given as "N".
  auto line = [&](const char* tipo, const char* driver, const char* pais, int day, Decimal importe, Decimal cambio,
                  const char* contado = "S") {
    add(*lineas, {{"TIPO", tipo}, {"CONDUCTOR", driver}, {"PAIS", pais}, {"FECHA", Ymd(2025, 3, day)},
                  {"IMPORTE", importe}, {"CAMBIO", cambio}, {"CONTADO", contado}, {"DESCRI", "LINEA"}});
  };
  // Two advances of 1 at 0.125: 0.13 each, 0.26 together (0.25 if the sum were rounded).
  line("GC", "000001", "001", 1, Decimal(1), Decimal::parse("0.125").value());
  line("GC", "000001", "001", 2, Decimal(1), Decimal::parse("0.125").value());
  line("GA", "000001", "000", 3, Decimal(50), Decimal());  // euros: CAMBIO 0 read as 1
  line("GA", "000001", "000", 4, Decimal(70), Decimal(), "N");  // not paid in cash
  // Driver 2 has a single cash line of 30 at rate 1.
  line("GC", "000002", "000", 5, Decimal(30), Decimal(1));

  ParamsEntregas p;
  p.fechas = year2025();
  ASSERT_TRUE(ListarEntregas(*emp_, p, xlsx("entregas.xlsx")).isOk());
  std::string sheet = filas("entregas.xlsx");
  EXPECT_NE(sheet.find("Totales Conductor"), std::string::npos) << sheet;
  EXPECT_EQ(count(sheet, "Totales Conductor"), 1) << sheet;  // driver 2 has one line
  EXPECT_NE(sheet.find("Totales Listado"), std::string::npos) << sheet;
  // The first column sums the GC lines (0.13 + 0.13) and the second the GA lines (50). The listing
  // adds driver 2's 30: 30.26.
  EXPECT_NE(sheet.find("Totales Conductor\n0.26|50\n"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("Totales Listado\n30.26|50\n"), std::string::npos) << sheet;
  // The line not paid in cash (CONTADO "N") is left out.
  EXPECT_EQ(sheet.find("|70|"), std::string::npos) << sheet;

  p.porPaises = true;
  // Only driver 1, typed unpadded.
  p.conductores = {"1", "1"};
  ASSERT_TRUE(ListarEntregas(*emp_, p, pdf("paises.pdf")).isOk());
  const std::string text = pdfText("paises.pdf");
  EXPECT_NE(text.find("Pais: 001 FRANCIA"), std::string::npos) << text;
  EXPECT_EQ(count(text, "Totales Pais"), 1) << text;  // the euro country has one line
  // The rate prints with six decimals and a decimal comma.
  EXPECT_NE(text.find("0,125000"), std::string::npos) << text;
  EXPECT_NE(text.find("Totales Conductor"), std::string::npos) << text;  // two countries
  // With the range cut to driver 1, no listing total may be printed.
  EXPECT_EQ(text.find("Totales Listado"), std::string::npos) << text;
}

}  // namespace
}  // namespace korvex::listados::test
