// The profitability rows of trucks and trailers: one source of figures with the
// monthly settlement, on the demo company and on a small fleet built to reach every
// rule (two trucks on one sheet, drivers without readings, spread fuel, lines on
// another vehicle's sheet).
#include <gtest/gtest.h>

#include "core/codepage.h"
#include "core/scripted_ui_gtest.h"
#include "data/data_test_util.h"
#include "operations/conductor_rules.h"
#include "operations/demo.h"
#include "operations/explotacion_check.h"
#include "operations/fleet_fixture.h"
#include "operations/gastos_rules.h"
#include "operations/partes_rules.h"
#include "operations/portes_rules.h"
#include "settlements/informe_explotacion.h"

namespace korvex::operations {
namespace {

using settlements::Explotacion;
using settlements::FilaExplotacion;
using testfix::D;
using testfix::Ymd;

TEST(ExplotacionDemo, EveryVehicleAndMonthOfTheDemoCompanyEqualsItsSettlement) {
  data::testutil::TempDir dir;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  ScriptedUi ui;
  setUi(&ui);
  data::StringProgress log;
  ASSERT_TRUE(crearEmpresaDemo("99", log, Date::fromYmd(2025, 3, 14).value())) << log.text();
  {
    data::TEmpresa e;
    e.cCodigo = "99";
    ASSERT_TRUE(e.Open());
    // A month before and after the demo's three: empty months stay empty.
    EXPECT_GT(testfix::expectRowsMatchSettlement(e, "202411", "202504"), 12);
    e.Close();
  }
  ui.verify();
  setUi(nullptr);
  std::filesystem::current_path(previous);
}

class ExplotacionFlota : public testfix::FleetTest {
 protected:
  ExplotacionFlota() : FleetTest("10") {}

  void SetUp() override {
    FleetTest::SetUp();
    concepto("000004", "01", false, true);  // fuel on credit, spread over its period
    if (HasFailure()) return;
    build();
  }

  ParteDatos sheet(const Date& d, const char* camion, int km1, const char* camion2, int km2, const char* driver) {
    ParteDatos p;
    p.cPeriodo = "25";
    p.dFecha = d;
    p.cRemolque = "0011";
    p.cCamion = camion;
    p.nKmSal = 1000;
    p.nKmLleg = km1 ? Decimal(1000 + km1) : Decimal();
    p.cCamion2 = camion2;
    p.nKmSal2 = 5000;
    p.nKmLleg2 = km2 ? Decimal(5000 + km2) : Decimal();
    p.nPorRem = 20;
    p.nPorCam = 80;
    p.cConductor = driver;
    EXPECT_TRUE(GuardarParte(*e_, p));
    return p;
  }
  void note(const ParteDatos& s, const char* base) {
    PorteDatos n;
    n.cPeriodo = s.cPeriodo;
    n.cNumero = s.cNumero;
    n.cPAlbaran = "25";
    n.dFAlbaran = s.dFecha;
    n.nUnds = 1;
    n.nPrecio = D(base);
    EXPECT_TRUE(GuardarPorte(*e_, n));
  }
  void expense(const ParteDatos* on, const char* cr, const char* vehicle, const char* concepto_, const Date& d,
               const char* amount, const char* litres, const Date& from = Date(), const Date& to = Date()) {
    GastoCab h;
    h.cPeriodo = "25";
    if (on) {
      h.cPParte = on->cPeriodo;
      h.cNParte = on->cNumero;
    }
    ASSERT_TRUE(GuardarGasto(*e_, h));
    LineaGasto l;
    l.dFecha = d;
    l.cCR = cr;
    l.cCamion = vehicle;
    l.cConcepto = concepto_;
    l.nImporte = D(amount);
    l.nCantidad = D(litres);
    l.dDeFecha = from;
    l.dAFecha = to;
    ASSERT_TRUE(GuardarLineaGasto(*e_, h, l));
  }
  void payroll(const char* driver, const Date& d, const char* nomina) {
    DatoConductor x;
    x.cConductor = driver;
    x.dFecha = d;
    x.nNomina = D(nomina);
    ASSERT_TRUE(GuardarDatoConductor(*e_, x));
  }

  void build() {
    // March: a sheet whose first truck has no reading, and one with both trucks driven.
    a_ = sheet(Ymd(2025, 3, 10), "0001", 0, "0002", 100, "000001");
    note(a_, "1000");
    b_ = sheet(Ymd(2025, 3, 11), "0001", 300, "0002", 100, "000002");
    note(b_, "500");
    expense(&b_, "C", "0002", "000001", Ymd(2025, 3, 11), "150", "200");  // fuel of the second truck
    expense(&b_, "C", "0003", "000002", Ymd(2025, 3, 11), "70", "0");     // not 0003's sheet
    expense(nullptr, "R", "0011", "000002", Ymd(2025, 3, 20), "40", "0");
    payroll("000001", Ymd(2025, 3, 31), "900");
    // April: driver 000003 has two trips and no readings at all.
    sheet(Ymd(2025, 4, 2), "0003", 0, "", 0, "000003");
    sheet(Ymd(2025, 4, 5), "0001", 0, "0003", 0, "000003");
    payroll("000003", Ymd(2025, 4, 30), "1000");
    // Spread fuel: 310 litres for 20 January .. 19 February (31 days).
    expense(nullptr, "C", "0003", "000004", Ymd(2025, 1, 20), "310", "310", Ymd(2025, 1, 20), Ymd(2025, 2, 19));
  }

  std::vector<FilaExplotacion> rows(const char* tipo, const char* code, const char* from, const char* to) {
    Explotacion x(*e_);
    return x.Filas(tipo, code, from, to);
  }
  static const FilaExplotacion* find(const std::vector<FilaExplotacion>& r, const std::string& mes,
                                     const std::string& numero) {
    for (const auto& f : r)
      if (f.mes == mes && f.numero == numero) return &f;
    return nullptr;
  }

  ParteDatos a_, b_;
};

TEST_F(ExplotacionFlota, EveryVehicleAndMonthEqualsItsSettlement) {
  EXPECT_GT(testfix::expectRowsMatchSettlement(*e_, "202412", "202505"), 7);
}

TEST_F(ExplotacionFlota, TwoTrucksShareBySheetKilometresAndTheTrailerTakesBoth) {
  const auto c1 = rows("C", "0001", "202503", "202503"), c2 = rows("C", "0002", "202503", "202503"),
             r = rows("R", "0011", "202503", "202503");
  // Sheet A: km1 = 0, km2 = 100, base 1000 at 80 % / 20 %: the second truck's share is
  // its kilometres' (all of it), never the first truck's replaced ratio on top.
  const FilaExplotacion *a1 = find(c1, "202503", a_.cNumero), *a2 = find(c2, "202503", a_.cNumero),
                        *ar = find(r, "202503", a_.cNumero);
  ASSERT_TRUE(a1 && a2 && ar);
  EXPECT_EQ(a1->kms, D("0"));
  EXPECT_EQ(a1->ingresos, D("0"));
  EXPECT_EQ(a2->kms, D("100"));
  EXPECT_EQ(a2->ingresos, D("800"));
  EXPECT_EQ(ar->kms, D("100"));
  EXPECT_EQ(ar->ingresos, D("200"));
  // Sheet B: 300 + 100 km, base 500: 300 / 100 between trucks, trailer km1 + km2.
  const FilaExplotacion *b1 = find(c1, "202503", b_.cNumero), *br = find(r, "202503", b_.cNumero);
  ASSERT_TRUE(b1 && br);
  EXPECT_EQ(b1->ingresos, D("300"));
  EXPECT_EQ(br->kms, D("400"));
  EXPECT_EQ(br->ingresos, D("100"));
  // The trailer's sheet-less line closes its month.
  EXPECT_TRUE(r.back().Cierre());
  EXPECT_EQ(r.back().credito[10], D("40"));
  EXPECT_EQ(r.back().Parte(), "[ Final ]");
  EXPECT_EQ(b1->Parte(), "000002/25");
}

TEST_F(ExplotacionFlota, DriverMonthIsSharedAtExactlyAHundredPercent) {
  // 000001 drove only sheet A (100 km, all on the second truck): all his payroll there.
  EXPECT_EQ(rows("C", "0002", "202503", "202503").back().credito[10], D("900"));
  EXPECT_EQ(rows("C", "0001", "202503", "202503").back().credito[10], D("0"));
  // 000003 has trips in April but no kilometres: by trips, on their first trucks.
  const Decimal t3 = rows("C", "0003", "202504", "202504").back().credito[10];
  const Decimal t1 = rows("C", "0001", "202504", "202504").back().credito[10];
  EXPECT_EQ(t3, D("500"));
  EXPECT_EQ(t1, D("500"));
  EXPECT_EQ(settlements::LeerMes(*e_, "C", "0003", "202504").credito[10], D("500"));
}

TEST_F(ExplotacionFlota, FuelLitresFollowTheirAmountAndTheSecondTruck) {
  // Spread fuel: 120 of 310 in January (12 days), 190 in February, litres alike.
  const auto c3 = rows("C", "0003", "202501", "202502");
  ASSERT_EQ(c3.size(), 2u);
  EXPECT_EQ(c3[0].credito[1], D("120"));
  EXPECT_EQ(c3[0].litros, D("120"));
  EXPECT_EQ(c3[1].credito[1], D("190"));
  EXPECT_EQ(c3[1].litros, D("190"));
  // A fuel line on a sheet where the truck is second truck counts on that sheet's row.
  const auto c2 = rows("C", "0002", "202503", "202503");
  const FilaExplotacion* b2 = find(c2, "202503", b_.cNumero);
  ASSERT_NE(b2, nullptr);
  EXPECT_EQ(b2->litros, D("200"));
  EXPECT_EQ(b2->contado[1], D("150"));
  EXPECT_EQ(*settlements::LitrosCien(b2->litros, b2->kms), D("200"));
  // A line of 0003 on a sheet 0003 is not on closes 0003's month instead.
  const auto c3m = rows("C", "0003", "202503", "202503");
  ASSERT_EQ(c3m.size(), 1u);
  EXPECT_EQ(c3m[0].credito[10], D("70"));
}

// ---- the analyses as listings ---------------------------------------------------------

using settlements::Analisis;
using settlements::Informe;
using settlements::LineaInforme;
using settlements::PeticionExplotacion;

Decimal num(const LineaInforme& l, size_t col) {
  return col < l.celdas.size() && l.celdas[col] ? l.celdas[col]->asNumber() : Decimal();
}
std::string text(const LineaInforme& l, size_t col) {
  return col < l.celdas.size() && l.celdas[col] ? l.celdas[col]->asText() : std::string();
}
// Lines of a class whose label (or group text) contains `what`.
std::vector<const LineaInforme*> lines(const Informe& r, LineaInforme::Clase c, const std::string& what) {
  std::vector<const LineaInforme*> out;
  for (const auto& l : r.lineas) {
    if (l.clase != c) continue;
    std::string all;
    for (const auto& t : l.textos) all += t + "|";
    if (all.find(what) != std::string::npos) out.push_back(&l);
  }
  return out;
}
size_t column(const Informe& r, const std::string& heading) {
  for (size_t i = 0; i < r.columnas.size(); ++i)
    if (r.columnas[i].cabecera == heading) return i;
  ADD_FAILURE() << "no column " << heading;
  return 999;
}

class Cancelling : public data::NullProgress {
 public:
  bool cancelled() override { return true; }
};

class InformeFlota : public ExplotacionFlota {
 protected:
  Informe run(PeticionExplotacion p, data::ProgressSink* sink = nullptr) {
    data::NullProgress none;
    auto r = settlements::InformeExplotacion(*e_, p, sink ? *sink : none);
    EXPECT_TRUE(r.isOk()) << r.message();
    return r.isOk() ? std::move(r).value() : Informe();
  }
  static PeticionExplotacion request(Analisis a, bool detallado = false) {
    PeticionExplotacion p;
    p.tipo = a;
    p.dDesde = Ymd(2025, 3, 5);
    p.dHasta = Ymd(2025, 4, 2);
    p.detallado = detallado;
    return p;
  }
};

TEST_F(InformeFlota, VehicleAnalysesGiveEachMonthItsSettlement) {
  for (Analisis a : {Analisis::Camiones, Analisis::Remolques}) {
    const std::string tipo = a == Analisis::Camiones ? "C" : "R";
    const Informe r = run(request(a));
    ASSERT_FALSE(r.lineas.empty());
    const size_t kms = column(r, "Kmts"), gastos = column(r, "Total gastos"), ingresos = column(r, "Ingresos");
    std::string vehicle;
    int rows = 0;
    for (const auto& l : r.lineas) {
      if (l.clase == LineaInforme::Clase::Grupo && l.textos.size() == 2) vehicle = l.textos[1].substr(l.textos[1].find(": ") + 2, 4);
      if (l.clase != LineaInforme::Clase::Fila) continue;
      const std::string t = text(l, 0), mes = t.substr(4) + (t.substr(0, 3) == "Mar" ? "03" : "04");
      SCOPED_TRACE(tipo + vehicle + " " + mes);
      const settlements::LiqCifras kept = settlements::LeerMes(*e_, tipo, vehicle, mes);
      Decimal expenses;
      for (int g = 1; g <= 20; ++g) expenses += kept.contado[g] + kept.credito[g];
      EXPECT_EQ(num(l, kms), kept.kms);
      EXPECT_EQ(num(l, gastos), expenses);
      EXPECT_EQ(num(l, ingresos), kept.ingresos);
      ++rows;
    }
    EXPECT_GE(rows, 2);
  }
  // Per-kilometre totals only where there are kilometres: truck 0003 drove none in the
  // period (its only month is April, with a sheet without readings).
  const Informe r = run(request(Analisis::Camiones));
  EXPECT_EQ(r.titulo, cp1252::fromUtf8("Explotación de camiones  (Del 01/03/2025 al 30/04/2025)"));
  bool in3 = false;
  for (const auto& l : r.lineas) {
    if (l.clase == LineaInforme::Clase::Grupo && !l.textos.empty()) in3 = l.textos.back().find(": 0003 ") != std::string::npos;
    if (l.clase == LineaInforme::Clase::Total && l.textos.size() == 2) break;  // the grand total
    if (in3 && l.clase == LineaInforme::Clase::Total)
      EXPECT_EQ(l.textos.front().find("/Km"), std::string::npos) << l.textos.front();
  }
}

TEST_F(InformeFlota, DetailListsSheetsThenTheClosingRowWithMonthTotals) {
  const Informe r = run(request(Analisis::Camiones, true));
  // Truck 0002, March: sheets A and B and the closing row.
  std::vector<std::string> parts;
  bool in2 = false;
  for (const auto& l : r.lineas) {
    if (l.clase == LineaInforme::Clase::Grupo && l.textos.size() == 2) in2 = l.textos[1].find(": 0002 ") != std::string::npos;
    if (in2 && l.clase == LineaInforme::Clase::Fila) parts.push_back(text(l, 0));
  }
  EXPECT_EQ(parts, (std::vector<std::string>{a_.cNumero + "/25", b_.cNumero + "/25", "[ Final ]"}));
  const auto mes = lines(r, LineaInforme::Clase::Total, "Totales Mes");
  ASSERT_FALSE(mes.empty());
  const auto perKm = lines(r, LineaInforme::Clase::Total, "Totales/Km. Mes");
  ASSERT_FALSE(perKm.empty());
  // Litres per 100 km of 0002 in March: 200 litres over 200 km.
  bool found = false;
  for (const auto* l : perKm) found = found || text(*l, column(r, "Gasoil-Ltr")).find("100,00") != std::string::npos;
  EXPECT_TRUE(found);
}

TEST_F(InformeFlota, PeriodIsCheckedAndAnEmptyHastaHasNoBound) {
  PeticionExplotacion p = request(Analisis::Camiones);
  p.dDesde = Ymd(2025, 5, 1);
  p.dHasta = Ymd(2025, 4, 30);
  data::NullProgress none;
  auto bad = settlements::InformeExplotacion(*e_, p, none);
  ASSERT_FALSE(bad.isOk());
  EXPECT_NE(bad.message().find("posterior"), std::string::npos);
  // No "Hasta": April and everything after it are in.
  p.dDesde = Ymd(2025, 4, 1);
  p.dHasta = Date();
  const Informe r = run(p);
  EXPECT_FALSE(lines(r, LineaInforme::Clase::Grupo, ": 0003 ").empty());
  Cancelling stop;
  const Informe empty = run(p, &stop);
  EXPECT_TRUE(empty.cancelado);
  EXPECT_TRUE(lines(empty, LineaInforme::Clase::Grupo, ": 0003 ").empty());
}

TEST_F(InformeFlota, SummaryCountsEveryDriverCostOnceAndInvoicesWithoutVehicle) {
  payroll("000002", Ymd(2025, 4, 10), "333");  // no trip in April: reaches no truck
  add("LINEAS", "NUMERO", [](engine::TDbf& t) {
    t.PutText("TIPO", "FA");
    t.PutText("NUMERO", "000001");
    t.PutText("PERIODO", "25");
    t.PutDate("FECHA", Ymd(2025, 4, 15));
    t.PutText("CONCEPTO", "000002");
    t.PutNumber("IMPORTE", D("50"));
    t.PutNumber("CAMBIO", D("1"));
  });
  PeticionExplotacion p = request(Analisis::Resumen);
  const Informe with = run(p);
  p.incluirFacturas = false;
  const Informe without = run(p);
  const size_t g10 = column(with, "Total gastos");
  const auto rowOf = [&](const Informe& r, const char* m) -> const LineaInforme* {
    for (const auto& l : r.lineas)
      if (l.clase == LineaInforme::Clase::Fila && text(l, 0) == m) return &l;
    return nullptr;
  };
  const LineaInforme *aprW = rowOf(with, "Abr/2025"), *aprWo = rowOf(without, "Abr/2025"), *mar = rowOf(with, "Mar/2025");
  ASSERT_TRUE(aprW && aprWo && mar);
  // April: driver 000003's 1000 through the trucks, 000002's 333 directly, the invoice 50.
  EXPECT_EQ(num(*aprWo, g10), D("1333"));
  EXPECT_EQ(num(*aprW, g10), D("1383"));
  // March: trucks' kilometres only (0001 300, 0002 200), trucks' and trailer's costs.
  EXPECT_EQ(num(*mar, column(with, "Kmts")), D("500"));
  Decimal marchCosts;
  for (const char* v : {"0001", "0002", "0003"}) {
    const auto f = settlements::LeerMes(*e_, "C", v, "202503");
    for (int g = 1; g <= 20; ++g) marchCosts += f.contado[g] + f.credito[g];
  }
  const auto t = settlements::LeerMes(*e_, "R", "0011", "202503");
  for (int g = 1; g <= 20; ++g) marchCosts += t.contado[g] + t.credito[g];
  EXPECT_EQ(num(*mar, g10), marchCosts);
  EXPECT_FALSE(lines(with, LineaInforme::Clase::Grupo, cp1252::fromUtf8("Año: 2025")).empty());
}

TEST_F(InformeFlota, CombinedSidesAddUpToTheSingleAnalyses) {
  for (bool porRem : {false, true}) {
    SCOPED_TRACE(porRem ? "por remolque" : "por camion");
    PeticionExplotacion p = request(Analisis::CamionesRemolques);
    p.porRemolque = porRem;
    const Informe r = run(p);
    const auto grand = lines(r, LineaInforme::Clase::Total, "|Totales|");
    ASSERT_EQ(grand.size(), 1u);
    const auto sum = [&](Analisis a, const char* col) {
      const Informe single = run(request(a));
      const auto g = lines(single, LineaInforme::Clase::Total, "|Totales|");
      return g.empty() ? Decimal() : num(*g.front(), column(single, col));
    };
    EXPECT_EQ(num(*grand.front(), column(r, "Gastos Cam.")), sum(Analisis::Camiones, "Total gastos"));
    EXPECT_EQ(num(*grand.front(), column(r, "Ingr.Cam.")), sum(Analisis::Camiones, "Ingresos"));
    // One trailer only: its analysis has no grand total, but its vehicle total.
    const Informe rem = run(request(Analisis::Remolques));
    const auto tr = lines(rem, LineaInforme::Clase::Total, "Totales Remolque");
    ASSERT_EQ(tr.size(), 1u);
    EXPECT_EQ(num(*grand.front(), column(r, "Gastos Rem.")), num(*tr.front(), column(rem, "Total gastos")));
    EXPECT_EQ(num(*grand.front(), column(r, "Ingr.Rem.")), num(*tr.front(), column(rem, "Ingresos")));
  }
}

TEST_F(InformeFlota, DriversListTheirPayrollAndKilometrePay) {
  PeticionExplotacion p = request(Analisis::Conductores);
  const Informe r = run(p);
  const size_t nomina = column(r, "Nomina"), total = column(r, "Total gastos");
  std::map<std::string, Decimal> byDriver;
  for (const auto& l : r.lineas)
    if (l.clase == LineaInforme::Clase::Fila && !text(l, 0).empty()) byDriver[text(l, 0).substr(0, 6)] = num(l, nomina);
  EXPECT_EQ(byDriver["000001"], D("900"));
  EXPECT_EQ(byDriver["000003"], D("1000"));
  const auto grand = lines(r, LineaInforme::Clase::Total, "|Totales|");
  ASSERT_EQ(grand.size(), 1u);
  EXPECT_EQ(num(*grand.front(), total), D("1900"));
}

TEST_F(InformeFlota, DriversBySheetAccountForEveryCostAndIncomeOnce) {
  // The by-sheet form lists every sheet, expense line and driver cost of the period
  // under one driver (or as not assigned): its grand totals are the company summary's.
  expense(nullptr, "C", "0001", "000002", Ymd(2025, 4, 1), "25", "0");  // entered by nobody
  for (bool detallado : {false, true}) {
    SCOPED_TRACE(detallado ? "detallado" : "resumido");
    PeticionExplotacion p = request(Analisis::Conductores, detallado);
    p.liquidacion = false;
    const Informe r = run(p);
    const Informe summary = run(request(Analisis::Resumen));
    const auto grand = lines(r, LineaInforme::Clase::Total, "|Totales|");
    const auto sgrand = lines(summary, LineaInforme::Clase::Total, "|Totales|");
    ASSERT_EQ(grand.size(), 1u);
    ASSERT_EQ(sgrand.size(), 1u);
    EXPECT_EQ(num(*grand.front(), column(r, "Total gastos")), num(*sgrand.front(), column(summary, "Total gastos")));
    EXPECT_EQ(num(*grand.front(), column(r, "Ingresos")), num(*sgrand.front(), column(summary, "Ingresos")));
    EXPECT_FALSE(lines(r, LineaInforme::Clase::Grupo, "Camiones y Remolques no Asignados").empty());
  }
  // Detail: driver 000001's sheet A (no first-truck reading) shows both trucks'
  // kilometres and the whole note's income; his payroll closes March.
  PeticionExplotacion p = request(Analisis::Conductores, true);
  p.liquidacion = false;
  const Informe r = run(p);
  bool inDriver = false;
  const LineaInforme *sheetA = nullptr, *closing = nullptr;
  for (const auto& l : r.lineas) {
    if (l.clase == LineaInforme::Clase::Grupo && l.textos.size() == 2) inDriver = l.textos[1].find(": 000001 ") != std::string::npos;
    if (!inDriver || l.clase != LineaInforme::Clase::Fila) continue;
    if (text(l, 0) == a_.cNumero + "/25") sheetA = &l;
    if (text(l, 0) == "[ Final ]") closing = &l;
  }
  ASSERT_TRUE(sheetA && closing);
  EXPECT_EQ(num(*sheetA, column(r, "Kmts")), D("100"));
  EXPECT_EQ(num(*sheetA, column(r, "Ingresos")), D("1000"));
  EXPECT_EQ(num(*closing, column(r, "Nominas")), D("900"));
}

TEST_F(InformeFlota, CombinedAnalysisCountsDriversWithoutTrips) {
  payroll("000002", Ymd(2025, 4, 10), "333");  // no trip in April: reaches no truck
  const Informe r = run(request(Analisis::CamionesRemolques));
  const auto rows = lines(r, LineaInforme::Clase::Grupo, "Gastos de Conductores sin portes");
  ASSERT_EQ(rows.size(), 1u);
  const auto t = lines(r, LineaInforme::Clase::Total, "Totales Gastos de Conductores sin portes");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(num(*t.front(), column(r, "Gastos Cam.")), D("333"));
  const Informe trucks = run(request(Analisis::Camiones));
  const auto grand = lines(r, LineaInforme::Clase::Total, "|Totales|");
  const auto tg = lines(trucks, LineaInforme::Clase::Total, "|Totales|");
  ASSERT_EQ(grand.size(), 1u);
  ASSERT_EQ(tg.size(), 1u);
  EXPECT_EQ(num(*grand.front(), column(r, "Gastos Cam.")), num(*tg.front(), column(trucks, "Total gastos")) + D("333"));
}

}  // namespace
}  // namespace korvex::operations
