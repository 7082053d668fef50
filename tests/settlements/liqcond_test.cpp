// The driver settlement on a small fleet: what a driver is paid equals what his month
// costs the trucks in the monthly settlement, and his cash account (foreign currency,
// regularizations, the balance brought forward).
#include "settlements/liqcond.h"

#include <gtest/gtest.h>

#include "core/scripted_ui_gtest.h"
#include "data/data_test_util.h"
#include "operations/conductor_rules.h"
#include "operations/demo.h"
#include "operations/fleet_fixture.h"
#include "operations/partes_rules.h"
#include "settlements/liquidac.h"

namespace korvex::settlements {
namespace {

using testfix::D;
using testfix::Ymd;

class LiqCondFlota : public testfix::FleetTest {
 public:
  LiqCondFlota() : FleetTest("05") {}

  // A sheet of month_ 2025 on trucks 0001 (km1) and 0002 (km2).
  void sheet(int day, int km1, int km2, const char* first, const char* kmCond, const char* eurKm,
             const char* second = "", const char* kmCond2 = "0", const char* eurKm2 = "0") {
    operations::ParteDatos p;
    p.cPeriodo = "25";
    p.dFecha = Ymd(2025, month_, day);
    p.cRemolque = "0011";
    p.cCamion = "0001";
    p.nKmSal = 1000;
    p.nKmLleg = km1 ? Decimal(1000 + km1) : Decimal();
    p.cCamion2 = km2 ? "0002" : "";
    p.nKmSal2 = 5000;
    p.nKmLleg2 = km2 ? Decimal(5000 + km2) : Decimal();
    p.cConductor = first;
    p.nKmcSal = 100;
    p.nKmcLleg = 100 + D(kmCond);
    p.nKmCond = D(kmCond);
    p.nEurKm = D(eurKm);
    p.cConducto2 = second;
    p.nKmCond2 = D(kmCond2);
    p.nEurKm2 = D(eurKm2);
    ASSERT_TRUE(operations::GuardarParte(*e_, p));
  }
  void datos(const char* driver, int day, const char* nomina, const char* dias, const char* eurDia,
             const char* anticipo = "0") {
    operations::DatoConductor x;
    x.cConductor = driver;
    x.dFecha = Ymd(2025, month_, day);
    x.nNomina = D(nomina);
    x.nSSocial = D("300");
    x.nIrpf = D("150");
    x.nPrimas = D("200");
    x.nDias = D(dias);
    x.nEurDia = D(eurDia);
    x.nAnticipo = D(anticipo);
    ASSERT_TRUE(operations::GuardarDatoConductor(*e_, x));
  }
  // A cash line as the advances and expenses windows write it.
  void caja(const char* tipo, const char* driver, const Date& d, const char* importe, const char* cambio,
            const char* recibo, bool regulariza = false) {
    add("LINEAS", "NUMERO", [&](engine::TDbf& t) {
      t.PutText("TIPO", tipo);
      t.PutText("NUMERO", regulariza ? "------" : "000001");
      t.PutText("PERIODO", regulariza ? "--" : "25");
      t.PutText("CONDUCTOR", driver);
      t.PutText("CONTADO", "S");
      t.PutDate("FECHA", d);
      t.PutNumber("IMPORTE", D(importe));
      t.PutNumber("CAMBIO", D(cambio));
      t.PutText("RECIBO", recibo);
      t.PutText("DESCRI", std::string("ENTREGA ") + recibo);
      t.PutText("CONCEPTO", "000001");
    });
  }
  std::string mes() const { return "20250" + std::to_string(month_); }
  // What the monthly settlement of the month charges all trucks in a credit group.
  Decimal trucks(int grupo) {
    Decimal s;
    for (const char* c : {"0001", "0002", "0003"}) s += CalcularMes(*e_, "C", c, mes()).credito[grupo];
    return s;
  }
  int month_ = 3;
};

TEST_F(LiqCondFlota, WhatADriverIsPaidIsWhatHisMonthCostsTheTrucks) {
  struct Case {
    const char* name;
    std::function<void(LiqCondFlota&)> build;
    const char *kms, *pago;
    size_t viajes;
  } cases[] = {
      // 455 x 0.11 = 50.05 shared half and half: two roundings of 25.025 would charge
      // the trucks 50.06.
      {"pay split evenly between two trucks",
       [](LiqCondFlota& t) {
         t.sheet(3, 200, 200, "000001", "455", "0.11");
         t.datos("000001", 31, "1000", "1.5", "33.35");
       },
       "455", "50.05", 1},
      {"first and second driver, each rounded to cents",
       [](LiqCondFlota& t) {
         t.sheet(3, 300, 100, "000001", "333", "0.033");
         t.sheet(10, 50, 0, "000002", "0", "0", "000001", "101", "0.105");
         t.datos("000001", 15, "1000", "2", "40");
       },
       "434", "21.60", 2},
      // No kilometres anywhere: his payroll is shared by trips, still at 100 %.
      {"driver without kilometres",
       [](LiqCondFlota& t) {
         t.sheet(3, 0, 0, "000001", "0", "0");
         t.sheet(4, 0, 0, "000001", "0", "0");
         t.datos("000001", 31, "1001", "0", "0");
       },
       "0", "0", 2},
  };
  // One month per case, so that each month's settlement holds that case alone.
  month_ = 2;
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    ++month_;
    c.build(*this);
    const LiqConductor r = LiquidacionConductor(*e_, "000001", mes());
    EXPECT_EQ(r.kms, D(c.kms));
    EXPECT_EQ(r.pago, D(c.pago));
    EXPECT_EQ(r.viajes.size(), c.viajes);
    EXPECT_TRUE(r.Imprimir());
    EXPECT_EQ(r.CosteNomina(), trucks(10)) << "payroll";
    EXPECT_EQ(r.CosteDietas(), trucks(11)) << "kilometre pay and allowances";
    EXPECT_EQ(r.Bruto(), r.pago + r.nomina + r.dietas + r.primas);
  }
}

TEST_F(LiqCondFlota, TripsAsFirstDriverComeBeforeTripsAsSecond) {
  sheet(20, 100, 0, "000001", "100", "0.1");
  sheet(5, 100, 0, "000002", "0", "0", "000001", "50", "0.2");
  sheet(7, 100, 0, "000001", "70", "0.1");
  const LiqConductor r = LiquidacionConductor(*e_, "000001", "202503");
  ASSERT_EQ(r.viajes.size(), 3u);
  EXPECT_EQ(r.viajes[0].fecha, Ymd(2025, 3, 7));
  EXPECT_EQ(r.viajes[1].fecha, Ymd(2025, 3, 20));
  EXPECT_TRUE(r.viajes[2].segundo);
  EXPECT_EQ(r.viajes[2].kms, D("50"));
  EXPECT_EQ(r.viajes[2].importe, D("10"));
  EXPECT_EQ(r.viajes[0].matricula, "M-0001");
}

TEST_F(LiqCondFlota, CashAccountInForeignCurrencyWithRegularizations) {
  // Before March: an advance of 500, a cash expense of 120, a regularization of the
  // balance at the end of February.
  caja("GC", "000002", Ymd(2025, 2, 3), "500", "1", "R1");
  caja("GA", "000002", Ymd(2025, 2, 10), "120", "0", "R2");  // CAMBIO 0 counts as 1
  caja("GC", "000002", Ymd(2025, 2, 28), "-300", "1", "", true);
  caja("GC", "000002", Ymd(2025, 1, 15), "40", "1", "R0");
  // March: a foreign-currency advance 100 x 0.09155 = 9.155, paid as 9.16; a cash
  // expense; a regularization inside the month, neither listed nor counted.
  caja("GA", "000002", Ymd(2025, 3, 20), "35.50", "1", "R5");
  caja("GC", "000002", Ymd(2025, 3, 4), "100", "0.09155", "R4");
  caja("GC", "000002", Ymd(2025, 3, 31), "26.34", "1", "", true);
  caja("GC", "000002", Ymd(2025, 4, 1), "999", "1", "R9");  // next month

  const LiqConductor r = LiquidacionConductor(*e_, "000002", "202503");
  EXPECT_EQ(r.saldoAnterior, D("120"));  // 40 + 500 - 120 - 300
  ASSERT_EQ(r.caja.size(), 2u);
  EXPECT_EQ(r.caja[0].recibo, "R4") << "date order";
  EXPECT_TRUE(r.caja[0].entrega);
  EXPECT_EQ(r.caja[0].importe, D("9.16"));
  EXPECT_EQ(r.caja[0].saldo, D("129.16"));
  EXPECT_FALSE(r.caja[1].entrega);
  EXPECT_EQ(r.caja[1].texto, "CONCEPTO 000001");
  EXPECT_EQ(r.caja[1].saldo, D("93.66"));
  EXPECT_EQ(r.entregas, D("9.16"));
  EXPECT_EQ(r.gastos, D("35.50"));
  EXPECT_EQ(r.saldo, D("93.66"));
  // He has no trips and no driver lines: his cash alone makes him printed.
  EXPECT_TRUE(r.Imprimir());
  EXPECT_FALSE(r.ImprimirResumida());
  EXPECT_EQ(r.ACobrar(), D("-93.66"));

  // April brings the March regularization forward.
  const LiqConductor abril = LiquidacionConductor(*e_, "000002", "202504");
  EXPECT_EQ(abril.saldoAnterior, D("120"));
  EXPECT_EQ(abril.saldo, D("1119"));
}

TEST_F(LiqCondFlota, ADriverWithOnlyACashExpenseIsPrintedAndOneWithNothingIsNot) {
  caja("GA", "000003", Ymd(2025, 3, 2), "10", "1", "X1");
  EXPECT_TRUE(LiquidacionConductor(*e_, "000003", "202503").Imprimir());
  EXPECT_FALSE(LiquidacionConductor(*e_, "000002", "202503").Imprimir());
  EXPECT_FALSE(LiquidacionConductor(*e_, "000003", "202504").Imprimir()) << "only a balance brought forward";
}

TEST_F(LiqCondFlota, PayrollAdvancesAndTheAmountToCollect) {
  datos("000003", 10, "1000", "2.5", "30.01", "150");
  datos("000003", 25, "200", "0", "0", "50");
  const LiqConductor r = LiquidacionConductor(*e_, "000003", "202503");
  EXPECT_EQ(r.nomina, D("1200"));
  EXPECT_EQ(r.primas, D("400"));
  EXPECT_EQ(r.dietas, D("75.03"));
  EXPECT_EQ(r.anticipos, D("200"));
  EXPECT_TRUE(r.ImprimirResumida());
  EXPECT_TRUE(r.ImprimirDietas());
  EXPECT_EQ(r.ACobrar(), D("1475.03"));
}

TEST(LiqCondMes, MonthTyped) {
  EXPECT_EQ(MesDeTexto("03/2025"), "202503");
  EXPECT_EQ(MesDeTexto("13/2025"), "");
  EXPECT_EQ(MesDeTexto("  /    "), "");
  EXPECT_EQ(MesDeTexto("3/2025"), "");
}

}  // namespace
}  // namespace korvex::settlements

namespace korvex::settlements {
namespace {

// On the demo company, month by month: the drivers' settlements pay exactly what the
// monthly settlement charges the trucks for drivers (payroll in group 10, kilometre pay
// and allowances in group 11).
TEST(LiqCondDemo, EveryMonthTheDriversArePaidWhatTheTrucksAreCharged) {
  data::testutil::TempDir dir;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  ScriptedUi ui;
  setUi(&ui);
  data::StringProgress log;
  ASSERT_TRUE(operations::crearEmpresaDemo("99", log, Date::fromYmd(2025, 3, 14).value())) << log.text();
  {
    data::TEmpresa e;
    e.cCodigo = "99";
    ASSERT_TRUE(e.Open());
    std::vector<std::string> trucks;
    auto cam = e.GetCamiones();
    cam->SetScope("C");
    for (cam->GoTop(); !cam->Eof(); cam->Skip()) trucks.push_back(cam->GetText("CODIGO"));
    const std::vector<std::string> drivers = ConductoresRango(e, "", "");
    ASSERT_FALSE(drivers.empty());
    int months = 0;
    for (const char* mes : {"202412", "202501", "202502", "202503", "202504"}) {
      SCOPED_TRACE(mes);
      Decimal payroll, pay, charged10, charged11;
      for (const std::string& d : drivers) {
        const LiqConductor r = LiquidacionConductor(e, d, mes);
        pay += r.pago;
        if (r.viajes.empty()) continue;  // no truck carries his month
        payroll += r.CosteNomina();
        pay += r.dietas;
      }
      for (const std::string& t : trucks) {
        const LiqCifras f = CalcularMes(e, "C", t, mes);
        charged10 += f.credito[10];
        charged11 += f.credito[11];
      }
      EXPECT_EQ(payroll, charged10);
      EXPECT_EQ(pay, charged11);
      if (!charged11.isZero()) ++months;
    }
    EXPECT_GE(months, 3);
    e.Close();
  }
  ui.verify();
  setUi(nullptr);
  std::filesystem::current_path(previous);
}

}  // namespace
}  // namespace korvex::settlements
