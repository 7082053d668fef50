// The trip settlement on a small fleet: expenses and kilometre pay as the monthly
// settlement posts them, the concept summary, fuel per 100 km over both trucks, the
// drivers' cash, and the range of sheets.
#include "settlements/liqviajes.h"

#include <gtest/gtest.h>

#include "operations/fleet_fixture.h"
#include "operations/gastos_rules.h"
#include "operations/partes_rules.h"
#include "operations/portes_rules.h"
#include "settlements/liquidac.h"

namespace korvex::settlements {
namespace {

using testfix::D;
using testfix::Ymd;

class LiqViajesFlota : public testfix::FleetTest {
 protected:
  LiqViajesFlota() : FleetTest("05") {}

  void SetUp() override {
    FleetTest::SetUp();
    // 000001 fuel (cash, group 01), 000002 credit group 05; a concept without group and
    // one with its own account.
    add("CONCEP", "CODIGO", [](engine::TDbf& t) {
      t.PutText("CODIGO", "000008");
      t.PutText("NOMBRE", "SIN GRUPO");
      t.PutText("EXPLOT", "00");
    });
    add("CONCEP", "CODIGO", [](engine::TDbf& t) {
      t.PutText("CODIGO", "000009");
      t.PutText("NOMBRE", "PEAJES");
      t.PutText("EXPLOT", "03");
      t.PutText("CONTA", "6290001");
    });
    auto c = e_->GetConfig();
    c->GoTop();
    ASSERT_TRUE(c->RegLock());
    c->PutText("COMPRAS", "6000000");
    c->RegUnlock();
    add("TABLAS", "CODIGO", [](engine::TDbf& t) {
      t.PutText("TIPO", "PA");
      t.PutText("CODIGO", "001");
      t.PutText("NOMBRE", "MARRUECOS");
      t.PutText("MONEDA", "MAD");
    });
  }

  operations::ParteDatos sheet(const Date& d, int km1, int km2) {
    operations::ParteDatos p;
    p.cPeriodo = "25";
    p.dFecha = d;
    p.cRemolque = "0011";
    p.cCamion = "0001";
    p.nKmSal = 1000;
    p.nKmLleg = km1 ? Decimal(1000 + km1) : Decimal();
    p.cCamion2 = "0002";
    p.nKmSal2 = 5000;
    p.nKmLleg2 = km2 ? Decimal(5000 + km2) : Decimal();
    p.cConductor = "000001";
    p.nKmCond = 455;
    p.nEurKm = D("0.11");
    p.cConducto2 = "000002";
    p.nKmCond2 = 101;
    p.nEurKm2 = D("0.105");
    EXPECT_TRUE(operations::GuardarParte(*e_, p));
    return p;
  }
  struct Linea {
    const char *cr, *camion, *concepto, *importe, *cantidad;
    const char* tipoIva = "0";
  };
  void gastos(const operations::ParteDatos& on, const char* pais, const char* cambio, std::vector<Linea> lines) {
    operations::GastoCab h;
    h.cPeriodo = "25";
    h.cPais = pais;
    h.nCambio = D(cambio);
    h.cConductor = "000001";
    h.cPParte = on.cPeriodo;
    h.cNParte = on.cNumero;
    ASSERT_TRUE(operations::GuardarGasto(*e_, h));
    for (const Linea& x : lines) {
      operations::LineaGasto l;
      l.dFecha = on.dFecha;
      l.cCR = x.cr;
      l.cCamion = x.camion;
      l.cConcepto = x.concepto;
      l.nImporte = D(x.importe);
      l.nCantidad = D(x.cantidad);
      l.nTipoIva = D(x.tipoIva);
      ASSERT_TRUE(operations::GuardarLineaGasto(*e_, h, l));
    }
  }
  void caja(const char* tipo, const operations::ParteDatos& on, const char* driver, int day, const char* importe,
            const char* cambio) {
    add("LINEAS", "NUMERO", [&](engine::TDbf& t) {
      t.PutText("TIPO", tipo);
      t.PutText("NUMERO", "000009");
      t.PutText("PERIODO", "25");
      t.PutText("CONDUCTOR", driver);
      t.PutText("CONTADO", "S");
      t.PutText("PPARTE", on.cPeriodo);
      t.PutText("NPARTE", on.cNumero);
      t.PutDate("FECHA", Ymd(2025, 3, day));
      t.PutNumber("IMPORTE", D(importe));
      t.PutNumber("CAMBIO", D(cambio));
      t.PutText("CONCEPTO", "000009");
    });
  }
  LiqViaje liq(const operations::ParteDatos& p) {
    auto v = LiquidacionViaje(*e_, p.cPeriodo, p.cNumero);
    EXPECT_TRUE(v.has_value());
    return v.value_or(LiqViaje{});
  }
  // What the monthly settlement of March holds for the trucks and the trailer.
  LiqCifras mes(const char* cr, const char* code) { return CalcularMes(*e_, cr, code, "202503"); }
};

TEST_F(LiqViajesFlota, TwoTrucksWithoutFirstKilometresAndTheFuelOfItsOwnTrucks) {
  const auto p = sheet(Ymd(2025, 3, 10), 0, 100);
  gastos(p, "000", "1", {{"C", "0001", "000001", "30", "30"},
                         {"C", "0002", "000001", "20", "20"},
                         {"R", "0011", "000001", "15", "15"},     // the trailer's: no litres
                         {"C", "0003", "000001", "40", "40"}});  // another truck's: no litres
  const LiqViaje v = liq(p);
  EXPECT_EQ(v.km1, D("0"));
  EXPECT_EQ(v.Kms(), D("100"));
  EXPECT_EQ(v.litros, D("50"));
  ASSERT_TRUE(v.LitrosCien().has_value());
  EXPECT_EQ(*v.LitrosCien(), D("50"));
  EXPECT_EQ(v.totalGastos, D("105"));
  // Without any kilometre: no figure at all rather than 0.
  const auto q = sheet(Ymd(2025, 3, 11), 0, 0);
  gastos(q, "000", "1", {{"C", "0001", "000001", "30", "30"}});
  EXPECT_FALSE(liq(q).LitrosCien().has_value());
}

TEST_F(LiqViajesFlota, ExpensesAndKilometrePayAsTheMonthlySettlementPostsThem) {
  const auto p = sheet(Ymd(2025, 3, 10), 200, 200);
  // In dirhams at 0.5: 20.01 each is 10.005, posted as 10.01; a net-of-tax line
  // 200 / 1.02 x 0.5 = 98.04; a line of a concept without group counts nowhere.
  gastos(p, "001", "0.5", {{"C", "0001", "000002", "20.01", "0"},
                              {"C", "0002", "000002", "20.01", "0"},
                              {"C", "0001", "000009", "200", "0", "-2"},
                              {"C", "0001", "000008", "500", "0"},
                              {"C", "0001", "000001", "61", "50"}});
  const LiqViaje v = liq(p);
  ASSERT_EQ(v.gastos.size(), 4u);
  EXPECT_EQ(v.gastos[0].euros, D("10.01"));
  EXPECT_EQ(v.gastos[1].euros, D("98.04")) << "by truck, then concept as entered";
  EXPECT_FALSE(v.gastos[0].euro) << "a foreign currency shows its rate";
  EXPECT_EQ(v.totalGastos, D("148.56"));  // 10.01 + 10.01 + 98.04 + 30.50
  Decimal posted;
  for (const char* t : {"0001", "0002"}) {
    const LiqCifras f = mes("C", t);
    for (int g = 1; g <= 20; ++g) posted += f.contado[g] + (g == 11 ? Decimal() : f.credito[g]);
  }
  EXPECT_EQ(v.totalGastos, posted);
  // 455 x 0.11 = 50.05 and 101 x 0.105 = 10.605: 60.66 in all, as group 11 holds it.
  EXPECT_EQ(v.pagoKm, D("60.66"));
  EXPECT_EQ(v.pagoKm, mes("C", "0001").credito[11] + mes("C", "0002").credito[11]);
  ASSERT_EQ(v.pagos.size(), 2u);
  EXPECT_EQ(v.pagos[1].importe, D("10.61"));
  // The concept summary, in order of first appearance, with its account.
  ASSERT_EQ(v.conceptos.size(), 3u);
  EXPECT_EQ(v.conceptos[0].concepto, "000002");
  EXPECT_EQ(v.conceptos[0].credito, D("20.02"));
  EXPECT_EQ(v.conceptos[0].cuenta, "6000000") << "no account of its own: the company's purchases";
  EXPECT_EQ(v.conceptos[1].cuenta, "6290001");
  EXPECT_EQ(v.conceptos[2].contado, D("30.50"));
  EXPECT_EQ(v.gastosContado, D("30.50"));
  EXPECT_EQ(v.Beneficio(), v.base - D("148.56") - D("60.66"));
}

TEST_F(LiqViajesFlota, TheDriversCashOnTheTripInEurosToTheCent) {
  const auto p = sheet(Ymd(2025, 3, 10), 100, 0);
  caja("GC", p, "000001", 10, "1000", "0.09155");  // 91.55
  caja("GA", p, "000002", 11, "25.25", "0");       // CAMBIO 0 counts as 1
  caja("GC", p, "000002", 12, "50", "1");
  const LiqViaje v = liq(p);
  ASSERT_EQ(v.caja.size(), 3u);
  EXPECT_EQ(v.caja[0].importe, D("91.55"));
  EXPECT_EQ(v.caja[1].texto, "PEAJES");
  EXPECT_EQ(v.caja[1].saldo, D("66.30"));
  EXPECT_EQ(v.entregas, D("141.55"));
  EXPECT_EQ(v.gastosCaja, D("25.25"));
  EXPECT_EQ(v.saldo, D("116.30"));
}

TEST_F(LiqViajesFlota, TheRangeOfSheets) {
  sheet(Ymd(2025, 3, 10), 100, 0);
  sheet(Ymd(2025, 3, 20), 100, 0);
  sheet(Ymd(2025, 4, 2), 100, 0);
  auto count = [&](RangoPartes r) {
    auto out = PartesRango(*e_, r);
    return out ? static_cast<int>(out->size()) : -1;
  };
  RangoPartes r;
  r.desdePeriodo = r.hastaPeriodo = "25";
  EXPECT_EQ(count(r), 3) << "an empty \"Hasta\" date is no bound";
  r.dDesde = Ymd(2025, 3, 15);
  EXPECT_EQ(count(r), 2);
  r.dHasta = Ymd(2025, 3, 31);
  EXPECT_EQ(count(r), 1);
  r.dDesde = Ymd(2025, 4, 1);
  EXPECT_EQ(count(r), -1) << "\"Desde\" after \"Hasta\"";
  RangoPartes n;
  n.desdePeriodo = n.hastaPeriodo = "25";
  n.desdeNumero = "2";
  n.hastaNumero = "2";
  EXPECT_EQ(count(n), 1) << "numbers typed without zeros";
  EXPECT_FALSE(LiquidacionViaje(*e_, "25", "999").has_value());
}

}  // namespace
}  // namespace korvex::settlements
