// The monthly settlement: helpers, the contribution of each kind of document, ADDLIQ
// and the recomputation.
#include "settlements/liquidac.h"

#include <gtest/gtest.h>

#include "settlements/company_fixture.h"

namespace korvex::settlements {
namespace {

using testfix::D;
using testfix::Ymd;

TEST(LiquidacHelpers, KilometresDaysZerosAndEuros) {
  struct {
    const char *sal, *lleg, *kms;
  } km[] = {{"999950", "120", "170"},   {"999500", "300", "800"}, {"1000", "0", "0"},
            {"1000", "1500", "500"},    {"1000", "900", "9900"},  {"0", "0", "0"}};
  for (auto& k : km) EXPECT_EQ(CALCULARKMS(D(k.sal), D(k.lleg)), D(k.kms)) << k.sal << " " << k.lleg;

  EXPECT_EQ(LASTDAY(Ymd(2024, 2, 10)), Ymd(2024, 2, 29));
  EXPECT_EQ(LASTDAY(2), 28);
  EXPECT_EQ(LASTDAY(12), 31);
  EXPECT_EQ(CEROS(42, 6), "000042");
  EXPECT_EQ(CEROS(1234567, 6), "1234567");

  EXPECT_EQ(ImporteEuros(D("121"), D("1"), D("-21")), D("100"));
  EXPECT_EQ(ImporteEuros(D("121"), D("1"), D("21")), D("121"));
  EXPECT_EQ(ImporteEuros(D("1000"), D("0.09"), D("0")), D("90"));
  EXPECT_EQ(ImporteEuros(D("10"), D("1"), D("100")), D("10"));
  EXPECT_EQ(CampoGasto(3, true), "GASTOS03A");
  EXPECT_EQ(CampoGasto(11, false), "GASTOS11B");
  EXPECT_EQ(CampoGasto(21, false), "");
}

Decimal sum(const Apuntes& a, const std::string& cr, const std::string& code, const std::string& mes,
            const std::string& what) {
  Decimal s;
  for (const Apunte& x : a)
    if (x.cr == cr && x.codigo == code && x.mes == mes)
      s += what == "kms" ? x.kms : what == "ing" ? x.ingresos : (x.campo == what ? x.importe : Decimal());
  return s;
}

ParteLiq sheet(const char* km1, const char* km2) {
  ParteLiq p;
  p.fecha = Ymd(2025, 3, 10);
  p.remolque = "R001";
  p.camion = "0001";
  p.camion2 = "0002";
  p.kmSal = D("1000");
  p.kmLleg = D("1000") + D(km1);
  p.kmSal2 = D("5000");
  p.kmLleg2 = D("5000") + D(km2);
  if (D(km1).isZero()) p.kmLleg = 0;
  if (D(km2).isZero()) p.kmLleg2 = 0;
  p.porRem = 20;
  p.porCam = 80;
  return p;
}

TEST(LiquidacContributions, IncomeSplitBetweenTrailerAndTrucks) {
  struct {
    const char *km1, *km2, *trailer, *first, *second;
  } cases[] = {
      {"300", "100", "200", "600", "200"},
      // Only km1 = 0: the first truck gets nothing; never the whole truck share twice.
      {"0", "100", "200", "0", "800"},
      // No kilometres at all: the whole truck share goes to the first truck.
      {"0", "0", "200", "800", "0"},
  };
  for (auto& c : cases) {
    const Apuntes a = AportacionPorte(sheet(c.km1, c.km2), D("1000"));
    EXPECT_EQ(sum(a, "R", "R001", "202503", "ing"), D(c.trailer)) << c.km1 << "/" << c.km2;
    EXPECT_EQ(sum(a, "C", "0001", "202503", "ing"), D(c.first)) << c.km1 << "/" << c.km2;
    EXPECT_EQ(sum(a, "C", "0002", "202503", "ing"), D(c.second)) << c.km1 << "/" << c.km2;
  }
  // Shares are rounded to cents: a third of 100 at 100 %.
  ParteLiq p = sheet("100", "200");
  p.porRem = 0;
  p.porCam = 100;
  const Apuntes a = AportacionPorte(p, D("100"));
  EXPECT_EQ(sum(a, "C", "0001", "202503", "ing"), D("33.33"));
  EXPECT_EQ(sum(a, "C", "0002", "202503", "ing"), D("66.67"));
  EXPECT_TRUE(AportacionPorte(p, D("0")).empty());
}

TEST(LiquidacContributions, SheetKilometresAndKilometrePay) {
  ParteLiq p = sheet("300", "100");
  p.conductor = "000001";
  p.kmCond = 400;
  p.eurKm = D("0.1");
  Apuntes a = AportacionParte(p);
  EXPECT_EQ(sum(a, "R", "R001", "202503", "kms"), D("400"));
  EXPECT_EQ(sum(a, "C", "0001", "202503", "kms"), D("300"));
  EXPECT_EQ(sum(a, "C", "0002", "202503", "kms"), D("100"));
  EXPECT_EQ(sum(a, "C", "0001", "202503", "GASTOS11B"), D("30"));
  EXPECT_EQ(sum(a, "C", "0002", "202503", "GASTOS11B"), D("10"));
  // A blank vehicle never receives anything, whatever its readings say.
  p.camion2 = "    ";
  p.remolque = "    ";
  a = AportacionParte(p);
  for (const Apunte& x : a) EXPECT_NE(x.codigo, "    ");
  EXPECT_EQ(sum(a, "C", "0001", "202503", "GASTOS11B"), D("40"));
}

TEST(LiquidacContributions, ExpenseLinesSpreadOnlyOverRealOrderedDates) {
  LineaGastoLiq l;
  l.cr = "C";
  l.camion = "0001";
  l.contado = "S";
  l.fecha = Ymd(2025, 1, 20);
  l.importe = D("310");
  l.cambio = 1;
  ConceptoLiq seguro{4, true};
  l.deFecha = Ymd(2025, 1, 20);
  l.aFecha = Ymd(2025, 2, 19);
  Apuntes a = AportacionGasto(l, seguro, "");
  EXPECT_EQ(sum(a, "C", "0001", "202501", "GASTOS04A"), D("120"));
  EXPECT_EQ(sum(a, "C", "0001", "202502", "GASTOS04A"), D("190"));

  // Shares add up to the amount: 100 over three equal months.
  l.importe = D("100");
  l.deFecha = Ymd(2025, 4, 1);
  l.aFecha = Ymd(2025, 6, 30);
  l.contado = "N";
  a = AportacionGasto(l, seguro, "");
  Decimal total;
  for (const Apunte& x : a) total += x.importe;
  EXPECT_EQ(total, D("100"));
  EXPECT_EQ(a.size(), 3u);

  // Reversed or missing dates: the whole amount to the month of the line (or its sheet).
  l.deFecha = Ymd(2025, 6, 1);
  l.aFecha = Ymd(2025, 4, 1);
  a = AportacionGasto(l, seguro, "");
  EXPECT_EQ(sum(a, "C", "0001", "202501", "GASTOS04B"), D("100"));
  l.aFecha = Date();
  a = AportacionGasto(l, seguro, "202503");
  EXPECT_EQ(sum(a, "C", "0001", "202503", "GASTOS04B"), D("100"));

  // A −21 % line of 121 counts 100; group 0 and a zero amount count nothing.
  l.importe = D("121");
  l.tipoIva = D("-21");
  a = AportacionGasto(l, {2, false}, "");
  EXPECT_EQ(sum(a, "C", "0001", "202501", "GASTOS02B"), D("100"));
  EXPECT_TRUE(AportacionGasto(l, {0, false}, "").empty());
  l.importe = 0;
  EXPECT_TRUE(AportacionGasto(l, {2, false}, "").empty());
}

TEST(LiquidacContributions, DriverCostsByKilometres) {
  DatoCondLiq d{"000001", Ymd(2025, 3, 15), D("1500"), D("500")};
  Apuntes a = AportacionConductor(d, {{"0001", D("600")}, {"0002", D("400")}});
  EXPECT_EQ(sum(a, "C", "0001", "202503", "GASTOS10B"), D("900"));
  EXPECT_EQ(sum(a, "C", "0001", "202503", "GASTOS11B"), D("300"));
  EXPECT_EQ(sum(a, "C", "0002", "202503", "GASTOS10B"), D("600"));
  EXPECT_EQ(sum(a, "C", "0002", "202503", "GASTOS11B"), D("200"));
  EXPECT_TRUE(AportacionConductor(d, {{"0001", D("0")}}).empty());
  // Thirds still add up to the cost.
  d.nomina = D("100");
  d.allowance = 0;
  a = AportacionConductor(d, {{"0001", D("1")}, {"0002", D("1")}, {"0003", D("1")}});
  Decimal total;
  for (const Apunte& x : a) total += x.importe;
  EXPECT_EQ(total, D("100"));
}

class LiquidacCompany : public testfix::CompanyTest {};

TEST_F(LiquidacCompany, AddliqAppendsOnAdditionOnlyAndSubtractsBack) {
  TDbf& liq = *e_->oLiquid;
  EXPECT_TRUE(ADDLIQ(false, liq, "C", "0001", "202503", 100, 0, "", 0));
  EXPECT_EQ(liq.RecCount(), 0u);
  EXPECT_TRUE(ADDLIQ(true, liq, "C", "0001", "202503", 100, D("50.5"), "GASTOS03A", D("7.25"), true));
  EXPECT_TRUE(ADDLIQ(true, liq, "C", "    ", "202503", 100, 0, "", 0));
  EXPECT_TRUE(ADDLIQ(true, liq, "C", "0001", "", 100, 0, "", 0));
  EXPECT_EQ(liq.RecCount(), 1u);
  bool marked = false;
  LiqCifras f = LeerMes(*e_, "C", "0001", "202503", &marked);
  EXPECT_EQ(f.kms, D("100"));
  EXPECT_EQ(f.ingresos, D("50.5"));
  EXPECT_EQ(f.contado[3], D("7.25"));
  EXPECT_TRUE(marked);
  EXPECT_TRUE(ADDLIQ(false, liq, "C", "0001", "202503", 100, D("50.5"), "GASTOS03A", D("7.25")));
  EXPECT_EQ(LeerMes(*e_, "C", "0001", "202503"), LiqCifras());
  // A record another workstation holds: the user gives up, is told, the month waits.
  auto other = e_->GetLiquid();
  ASSERT_TRUE(other->Seek("C0001202503"));
  ASSERT_TRUE(other->RegLock());
  TDbf::SetSleepHook([](int) {});
  ui_.expectYesNo("bloqueado", false).expectAlert("camión 0001 del mes 03/2025");
  EXPECT_FALSE(ADDLIQ(true, liq, "C", "0001", "202503", 5, 0, "", 0));
  EXPECT_EQ(PendientesRecalcular(*e_).size(), 1u);
  other->RegUnlock();
  MarcarPendientes(*e_);
  EXPECT_TRUE(PendientesRecalcular(*e_).empty());
  LeerMes(*e_, "C", "0001", "202503", &marked);
  EXPECT_TRUE(marked);
  TDbf::SetSleepHook(nullptr);
}

TEST_F(LiquidacCompany, GetexplotacionDropsUnnamedGroupsAtTheEnd) {
  auto names = GETEXPLOTACION(*e_);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names[0].substr(0, 4), "01: ");
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i].substr(0, 2), CEROS(long(i + 1), 2));
  EXPECT_GT(names.back().size(), 4u);
}

}  // namespace
}  // namespace korvex::settlements
