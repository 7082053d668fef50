// Document rules of trip sheets, freight notes, other charges, expenses and driver
// data, checked against the monthly settlement they keep.
#include <gtest/gtest.h>

#include "operations/conductor_rules.h"
#include "operations/fleet_fixture.h"
#include "operations/gastos_rules.h"
#include "operations/partes_rules.h"
#include "operations/portes_rules.h"
#include "settlements/comprobar.h"
#include "settlements/liquidac.h"

namespace korvex::operations {
namespace {

using settlements::ComprobarLiquidacion;
using settlements::LeerMes;
using settlements::LiqCifras;
using testfix::D;
using testfix::Ymd;

class Operaciones : public testfix::FleetTest {
 protected:
  Operaciones() : FleetTest("05") {}

  ParteDatos sheet(const Date& d, const char* km1, const char* km2) {
    ParteDatos p;
    p.cPeriodo = "25";
    p.dFecha = d;
    p.cRemolque = "0011";
    p.cCamion = "0001";
    p.nKmSal = 1000;
    p.nKmLleg = D(km1).isZero() ? Decimal() : Decimal(1000) + D(km1);
    p.cCamion2 = "0002";
    p.nKmSal2 = 5000;
    p.nKmLleg2 = D(km2).isZero() ? Decimal() : Decimal(5000) + D(km2);
    p.nPorRem = 20;
    p.nPorCam = 80;
    return p;
  }
  PorteDatos note(const ParteDatos& s, const char* unds, const char* precio) {
    PorteDatos n;
    n.cPeriodo = s.cPeriodo;
    n.cNumero = s.cNumero;
    n.cPAlbaran = "25";
    n.dFAlbaran = s.dFecha;
    n.nUnds = D(unds);
    n.nPrecio = D(precio);
    return n;
  }
  LiqCifras liq(const char* tipo, const char* code, const char* mes) { return LeerMes(*e_, tipo, code, mes); }
  void expectConsistent() {
    const auto diffs = ComprobarLiquidacion(*e_);
    EXPECT_TRUE(diffs.empty()) << (diffs.empty() ? "" : diffs.front());
  }
};

TEST_F(Operaciones, SheetAndNotesNumberPerPeriodAndSplitIncome) {
  ParteDatos s = sheet(Ymd(2025, 3, 10), "0", "100");
  ASSERT_TRUE(GuardarParte(*e_, s));
  EXPECT_EQ(s.cNumero, "000001");
  ParteDatos s2 = sheet(Ymd(2025, 3, 11), "300", "100");
  ASSERT_TRUE(GuardarParte(*e_, s2));
  EXPECT_EQ(s2.cNumero, "000002");

  PorteDatos n = note(s, "1", "1000");
  ASSERT_TRUE(GuardarPorte(*e_, n));
  EXPECT_EQ(n.cNAlbaran, "000001");
  EXPECT_EQ(n.nBase, D("1000"));
  // Numbering of notes runs over all sheets of the note period.
  PorteDatos n2 = note(s2, "1", "1000");
  ASSERT_TRUE(GuardarPorte(*e_, n2));
  EXPECT_EQ(n2.cNAlbaran, "000002");

  // km1 = 0, km2 = 100: trailer 200, first truck 0, second 800 (plus 600/200 of s2).
  EXPECT_EQ(liq("R", "0011", "202503").ingresos, D("400"));
  EXPECT_EQ(liq("C", "0001", "202503").ingresos, D("600"));
  EXPECT_EQ(liq("C", "0002", "202503").ingresos, D("1000"));
  EXPECT_EQ(liq("C", "0001", "202503").kms, D("300"));
  EXPECT_EQ(liq("C", "0002", "202503").kms, D("200"));
  EXPECT_EQ(liq("R", "0011", "202503").kms, D("500"));

  // A typed number already used on another sheet is refused, naming that sheet.
  PorteDatos dup = note(s2, "1", "5");
  dup.cNAlbaran = "000001";
  ui_.expectAlert("El albarán ya existe en el parte 000001/25");
  EXPECT_FALSE(GuardarPorte(*e_, dup));

  // Moving the sheet to April moves its notes' income with it.
  s.dFecha = Ymd(2025, 4, 2);
  ASSERT_TRUE(GuardarParte(*e_, s));
  EXPECT_EQ(liq("C", "0002", "202504").ingresos, D("800"));
  EXPECT_EQ(liq("C", "0002", "202503").ingresos, D("200"));
  expectConsistent();
}

TEST_F(Operaciones, FreightNoteAmountsAndPrices) {
  const ImportesPorte r = CalcularImportes(D("24.5"), D("12.345"), D("3"), D("10"), D("21"), D("1"));
  EXPECT_EQ(r.bruto, D("302.45"));
  EXPECT_EQ(r.descuento, D("9.07"));
  EXPECT_EQ(r.base, D("303.38"));
  EXPECT_EQ(r.iva, D("63.71"));
  EXPECT_EQ(r.irpf, D("3.03"));
  EXPECT_EQ(r.total, D("364.06"));

  auto route = [&](const char* cli, const char* precio, const char* kms) {
    add("TABLAS", "CODIGO", [&](engine::TDbf& t) {
      t.PutText("TIPO", "PR");
      t.PutText("CODCLI", cli);
      t.PutText("CODIGO", "000010");
      t.PutText("DESTINO", "000020");
      t.PutNumber("PRECIO", D(precio));
      t.PutNumber("KMS", D(kms));
    });
  };
  Decimal precio = D("9"), kms = D("9");
  EXPECT_FALSE(CalculaPrecio(*e_, "000005", "000010", "000020", precio, kms));
  EXPECT_EQ(precio, D("9"));  // neither: price and kilometres stay
  route("", "30", "300");
  route("000005", "25", "290");
  ASSERT_TRUE(CalculaPrecio(*e_, "000005", "000010", "000020", precio, kms));
  EXPECT_EQ(precio, D("25"));
  EXPECT_EQ(kms, D("290"));
  ASSERT_TRUE(CalculaPrecio(*e_, "000006", "000010", "000020", precio, kms));
  EXPECT_EQ(precio, D("30"));
  EXPECT_EQ(kms, D("300"));

  for (auto [hasta, p1, p2, p3] : {std::tuple{"00000200", "1", "2", "3"}, std::tuple{"00000300", "1.1", "1.5", "1.9"},
                                   std::tuple{"00000400", "0.5", "0.6", "0.7"}})
    add("PRECKM", "HASTAKM", [&](engine::TDbf& t) {
      t.PutText("HASTAKM", hasta);
      t.PutNumber("PRECIO1", D(p1));
      t.PutNumber("PRECIO2", D(p2));
      t.PutNumber("PRECIO3", D(p3));
    });
  struct {
    const char *kms, *tarifa, *precio;
  } bands[] = {{"250", "2", "375"}, {"300", "2", "450"}, {"300.01", "1", "150.005"},
               {"200", "1", "200"}, {"150", "9", "450"}, {"10.5", "3", "31.5"}};
  for (auto& b : bands) {
    auto p = PrecioKm(*e_, D(b.kms), b.tarifa);
    ASSERT_TRUE(p.has_value()) << b.kms;
    EXPECT_EQ(*p, D(b.precio)) << b.kms << " tarifa " << b.tarifa;
  }
  EXPECT_FALSE(PrecioKm(*e_, D("400.5"), "1").has_value());  // beyond the last band
  EXPECT_FALSE(PrecioKm(*e_, D("0"), "1").has_value());
  EXPECT_FALSE(PrecioKm(*e_, D("100"), " ").has_value());
}

TEST_F(Operaciones, OtherChargesFollowTheirNoteAndInvoicedNotesStay) {
  ParteDatos s = sheet(Ymd(2025, 2, 3), "100", "0");
  ASSERT_TRUE(GuardarParte(*e_, s));
  PorteDatos n = note(s, "2", "100");
  ASSERT_TRUE(GuardarPorte(*e_, n));
  OtroConcepto oc{0, "PEAJE", D("3"), D("2.5"), 0};
  ValidLineaOC(oc, false);
  EXPECT_EQ(oc.nImporte, D("7.5"));
  ASSERT_TRUE(GuardarOtroConcepto(*e_, n.cPAlbaran, n.cNAlbaran, oc));
  OtroConcepto oc2{0, "ESPERA", D("4"), 0, D("10")};
  ValidLineaOC(oc2, true);
  EXPECT_EQ(oc2.nPrecio, D("2.5"));
  ASSERT_TRUE(GuardarOtroConcepto(*e_, n.cPAlbaran, n.cNAlbaran, oc2));
  EXPECT_EQ(BuscarPorte(*e_, "25", n.cNAlbaran)->nBase, D("217.5"));
  EXPECT_EQ(liq("C", "0001", "202502").ingresos, D("174"));  // 80 % of 217.50
  ASSERT_TRUE(BorrarOtroConcepto(*e_, n.cPAlbaran, n.cNAlbaran, oc.nRecno, false));
  EXPECT_EQ(BuscarPorte(*e_, "25", n.cNAlbaran)->nBase, D("210"));
  expectConsistent();

  // Invoiced: neither the note nor its sheet can be deleted; nothing changes.
  {
    auto t = e_->GetClone("PORTES", "NALBARAN");
    ASSERT_TRUE(t->Seek("25" + n.cNAlbaran));
    ASSERT_TRUE(t->RegLock());
    t->PutText("NFACTURA", "000001");
    t->RegUnlock();
  }
  ui_.expectStop("El porte está facturado").expectStop("portes facturados");
  EXPECT_FALSE(BorrarPorte(*e_, "25", n.cNAlbaran, false));
  EXPECT_FALSE(BorrarParte(*e_, "25", s.cNumero, false));
  EXPECT_TRUE(BuscarPorte(*e_, "25", n.cNAlbaran).has_value());
  {
    auto t = e_->GetClone("PORTES", "NALBARAN");
    ASSERT_TRUE(t->Seek("25" + n.cNAlbaran));
    ASSERT_TRUE(t->RegLock());
    t->PutText("NFACTURA", "      ");
    t->RegUnlock();
  }
  // Deleting the sheet takes the note and its other charges with it.
  ui_.expectNoYes("eliminar este parte", true).expectNoYes("Está seguro", true);
  ASSERT_TRUE(BorrarParte(*e_, "25", s.cNumero));
  EXPECT_FALSE(BuscarPorte(*e_, "25", n.cNAlbaran).has_value());
  EXPECT_TRUE(OtrosConceptos(*e_, "25", n.cNAlbaran).empty());
  EXPECT_EQ(liq("C", "0001", "202502"), LiqCifras());
  expectConsistent();
}

TEST_F(Operaciones, DeletingOneNoteDeletesItsOtherChargesOnly) {
  ParteDatos s = sheet(Ymd(2025, 2, 3), "100", "0");
  ASSERT_TRUE(GuardarParte(*e_, s));
  PorteDatos n1 = note(s, "1", "100"), n2 = note(s, "1", "200");
  ASSERT_TRUE(GuardarPorte(*e_, n1));
  ASSERT_TRUE(GuardarPorte(*e_, n2));
  for (PorteDatos* n : {&n1, &n2}) {
    OtroConcepto peaje{0, "PEAJE", D("1"), D("12"), D("12")}, espera{0, "ESPERA", D("2"), D("15"), D("30")};
    ASSERT_TRUE(GuardarOtroConcepto(*e_, n->cPAlbaran, n->cNAlbaran, peaje));
    ASSERT_TRUE(GuardarOtroConcepto(*e_, n->cPAlbaran, n->cNAlbaran, espera));
  }
  ui_.expectNoYes("eliminar este porte", true).expectNoYes("Está seguro", true);
  ASSERT_TRUE(BorrarPorte(*e_, "25", n1.cNAlbaran));
  EXPECT_TRUE(OtrosConceptos(*e_, "25", n1.cNAlbaran).empty());
  EXPECT_EQ(OtrosConceptos(*e_, "25", n2.cNAlbaran).size(), 2u);
  EXPECT_EQ(BuscarPorte(*e_, "25", n2.cNAlbaran)->nOtros, D("42"));
  // No other-charge line is left anywhere for the deleted note's key, so a note that
  // gets its number again starts with none.
  auto lineas = e_->GetLineas();
  lineas->SetScope("OC25" + n1.cNAlbaran);
  lineas->GoTop();
  EXPECT_TRUE(lineas->Eof());
  PorteDatos again = note(s, "1", "100");
  again.cNAlbaran = n1.cNAlbaran;
  ASSERT_TRUE(GuardarPorte(*e_, again));
  EXPECT_EQ(again.nOtros, D("0"));
  EXPECT_EQ(again.nBase, D("100"));
  expectConsistent();
}

TEST_F(Operaciones, ExpenseLinesLeaveTheStockOfTheirConceptAlone) {
  {
    auto c = e_->GetClone("CONCEP", "CODIGO");
    ASSERT_TRUE(c->Seek("000001"));
    ASSERT_TRUE(c->RegLock());
    c->PutText("CTRLSTOCK", "S");
    c->PutNumber("STOCK", D("10"));
    c->RegUnlock();
  }
  auto figures = [&] {
    auto c = e_->GetClone("CONCEP", "CODIGO");
    EXPECT_TRUE(c->Seek("000001"));
    return c->GetNumber("STOCK").toString(2) + " " + c->GetNumber("CANVEN").toString(2) + " " +
           c->GetNumber("IMPVEN").toString(2) + " " + c->GetDate("FULVEN").dtos();
  };
  const std::string untouched = figures();
  ASSERT_EQ(untouched.substr(0, 15), "10.00 0.00 0.00");
  GastoCab h;
  h.cPeriodo = "25";
  ASSERT_TRUE(GuardarGasto(*e_, h));
  LineaGasto gasoil;
  gasoil.dFecha = Ymd(2025, 1, 5);
  gasoil.cCamion = "0001";
  gasoil.cConcepto = "000001";
  gasoil.nCantidad = D("4");
  gasoil.nImporte = D("40");
  ASSERT_TRUE(GuardarLineaGasto(*e_, h, gasoil));
  EXPECT_EQ(figures(), untouched);
  gasoil.nCantidad = D("6");
  gasoil.nImporte = D("60");
  ASSERT_TRUE(GuardarLineaGasto(*e_, h, gasoil));
  h.cConductor = "000001";
  ASSERT_TRUE(GuardarGasto(*e_, h));  // re-posts every line
  EXPECT_EQ(figures(), untouched);
  ASSERT_TRUE(BorrarLineaGasto(*e_, gasoil.nRecno));
  EXPECT_EQ(figures(), untouched);
  // The line still reaches the settlement: only the stock stays out of it.
  LineaGasto otra = gasoil;
  otra.nRecno = 0;
  ASSERT_TRUE(GuardarLineaGasto(*e_, h, otra));
  EXPECT_EQ(liq("C", "0001", "202501").contado[1], D("60"));
  ui_.expectNoYes("eliminar este documento", true).expectNoYes("Está seguro", true);
  ASSERT_TRUE(BorrarGasto(*e_, "25", h.cNumero));
  EXPECT_EQ(figures(), untouched);
  expectConsistent();
}

TEST_F(Operaciones, AbandonedSaveLeavesEveryTableAsItWas) {
  ParteDatos s = sheet(Ymd(2025, 3, 10), "300", "100");
  ASSERT_TRUE(GuardarParte(*e_, s));
  PorteDatos n1 = note(s, "1", "1000"), n2 = note(s, "1", "500");
  ASSERT_TRUE(GuardarPorte(*e_, n1));
  ASSERT_TRUE(GuardarPorte(*e_, n2));
  const LiqCifras before1 = liq("C", "0001", "202503"), beforeR = liq("R", "0011", "202503");

  // Another workstation edits the second note: the sheet save is given up.
  auto other = e_->GetClone("PORTES", "NALBARAN");
  ASSERT_TRUE(other->Seek("25" + n2.cNAlbaran));
  ASSERT_TRUE(other->RegLock());
  engine::TDbf::SetSleepHook([](int) {});
  ui_.expectYesNo("bloqueado", false);
  ParteDatos changed = s;
  changed.cCamion = "0003";
  changed.dFecha = Ymd(2025, 4, 1);
  EXPECT_FALSE(GuardarParte(*e_, changed));
  EXPECT_EQ(liq("C", "0001", "202503"), before1);
  EXPECT_EQ(liq("R", "0011", "202503"), beforeR);
  EXPECT_EQ(liq("C", "0003", "202504"), LiqCifras());
  EXPECT_EQ(BuscarParte(*e_, "25", s.cNumero)->cCamion, "0001");
  EXPECT_EQ(BuscarPorte(*e_, "25", n1.cNAlbaran)->nBase, D("1000"));
  other->RegUnlock();

  // A No to the questions changes nothing either.
  ui_.expectNoYes("eliminar este parte", false);
  EXPECT_FALSE(BorrarParte(*e_, "25", s.cNumero));
  // The numbering lock held elsewhere: a new note is not written at all.
  {
    data::TableByteLock held(*e_->oPortes, data::kNumberingOffset, "");
    ASSERT_TRUE(held.held());
    const uint32_t count = e_->oPortes->RecCount();
    ui_.expectRetry("numerando", false);
    PorteDatos n3 = note(s, "1", "70");
    EXPECT_FALSE(GuardarPorte(*e_, n3));
    auto t = e_->GetPortes();
    t->SetScope("25" + s.cNumero);
    int live = 0;
    for (t->GoTop(); !t->Eof(); t->Skip()) ++live;
    EXPECT_EQ(live, 2);
    EXPECT_GE(e_->oPortes->RecCount(), count);
  }
  EXPECT_EQ(liq("C", "0001", "202503"), before1);
  engine::TDbf::SetSleepHook(nullptr);
  expectConsistent();
}

TEST_F(Operaciones, ExpensesSpreadConvertAndFollowTheirSheet) {
  GastoCab h;
  h.cPeriodo = "25";
  ASSERT_TRUE(GuardarGasto(*e_, h));
  EXPECT_EQ(h.cNumero, "000001");
  LineaGasto seguro;
  seguro.dFecha = Ymd(2025, 1, 20);
  seguro.cCamion = "0001";
  seguro.cConcepto = "000003";
  seguro.nImporte = D("310");
  seguro.dDeFecha = Ymd(2025, 1, 20);
  seguro.dAFecha = Ymd(2025, 2, 19);
  ASSERT_TRUE(GuardarLineaGasto(*e_, h, seguro));
  EXPECT_EQ(liq("C", "0001", "202501").credito[4], D("120"));
  EXPECT_EQ(liq("C", "0001", "202502").credito[4], D("190"));

  LineaGasto gasoil;
  gasoil.dFecha = Ymd(2025, 1, 5);
  gasoil.cCamion = "0001";
  gasoil.cConcepto = "000001";
  gasoil.nImporte = D("121");
  gasoil.nTipoIva = D("-21");
  ASSERT_TRUE(GuardarLineaGasto(*e_, h, gasoil));
  EXPECT_EQ(liq("C", "0001", "202501").contado[1], D("100"));

  // A foreign currency at 0.5: saving the header re-posts every line at the new rate.
  add("TABLAS", "CODIGO", [](engine::TDbf& t) {
    t.PutText("TIPO", "PA");
    t.PutText("CODIGO", "002");
    t.PutText("MONEDA", "CHF");
    t.PutNumber("PRECIO", D("0.5"));
  });
  h.cPais = "002";
  h.nCambio = CambioPais(*e_, "002");
  EXPECT_EQ(CambioPais(*e_, "999"), D("1"));
  ASSERT_TRUE(GuardarGasto(*e_, h));
  EXPECT_EQ(liq("C", "0001", "202501").contado[1], D("50"));
  const TotalesGasto tot = GetTotales(*e_, h);
  EXPECT_EQ(tot.cCaption, "Total CHF");
  EXPECT_EQ(tot.nTotal, D("431"));
  EXPECT_EQ(tot.nTotalEuros, D("215.5"));

  // Linked to a March sheet, the fuel counts in March, and moves with the sheet.
  ParteDatos s = sheet(Ymd(2025, 3, 10), "100", "0");
  ASSERT_TRUE(GuardarParte(*e_, s));
  h.cPParte = "25";
  h.cNParte = s.cNumero;
  ASSERT_TRUE(GuardarGasto(*e_, h));
  EXPECT_EQ(liq("C", "0001", "202501").contado[1], D("0"));
  EXPECT_EQ(liq("C", "0001", "202503").contado[1], D("50"));
  s.dFecha = Ymd(2025, 4, 1);
  ASSERT_TRUE(GuardarParte(*e_, s));
  EXPECT_EQ(liq("C", "0001", "202503").contado[1], D("0"));
  EXPECT_EQ(liq("C", "0001", "202504").contado[1], D("50"));
  expectConsistent();

  ASSERT_TRUE(BorrarLineaGasto(*e_, gasoil.nRecno));
  EXPECT_EQ(liq("C", "0001", "202504").contado[1], D("0"));
  ui_.expectNoYes("eliminar este documento", true).expectNoYes("Está seguro", true);
  ASSERT_TRUE(BorrarGasto(*e_, "25", h.cNumero));
  EXPECT_EQ(liq("C", "0001", "202502").credito[4], D("0"));
  expectConsistent();
}

TEST_F(Operaciones, DriverCostsFollowKilometres) {
  auto drive = [&](const char* truck, int day, const char* km) {
    ParteDatos p = sheet(Ymd(2025, 3, day), km, "0");
    p.cCamion = truck;
    p.cCamion2 = "";
    p.cConductor = "000001";
    EXPECT_TRUE(GuardarParte(*e_, p));
    return p;
  };
  drive("0001", 1, "300");
  ParteDatos middle = drive("0002", 2, "400");
  drive("0001", 3, "300");
  DatoConductor d;
  d.cConductor = "000001";
  d.dFecha = Ymd(2025, 3, 31);
  d.nNomina = 1000;
  d.nSSocial = 300;
  d.nPrimas = 100;
  d.nIrpf = 100;
  d.nDias = 10;
  d.nEurDia = 50;
  d.nAnticipo = 999;
  ASSERT_TRUE(GuardarDatoConductor(*e_, d));
  EXPECT_EQ(liq("C", "0001", "202503").credito[10], D("900"));
  EXPECT_EQ(liq("C", "0001", "202503").credito[11], D("300"));
  EXPECT_EQ(liq("C", "0002", "202503").credito[10], D("600"));
  EXPECT_EQ(liq("C", "0002", "202503").credito[11], D("200"));
  // The middle sheet goes to truck 0003: the shares move with it.
  middle.cCamion = "0003";
  ASSERT_TRUE(GuardarParte(*e_, middle));
  EXPECT_EQ(liq("C", "0002", "202503").credito[10], D("0"));
  EXPECT_EQ(liq("C", "0003", "202503").credito[10], D("600"));
  // April has no kilometres for him: moving the line there changes nothing in April.
  d.dFecha = Ymd(2025, 4, 2);
  ASSERT_TRUE(GuardarDatoConductor(*e_, d));
  EXPECT_EQ(liq("C", "0001", "202503").credito[10], D("0"));
  EXPECT_EQ(liq("C", "0001", "202504"), LiqCifras());
  expectConsistent();
  ASSERT_TRUE(BorrarDatoConductor(*e_, d.nRecno));
  expectConsistent();
}

TEST_F(Operaciones, KilometreHelpersAndTrailerPrefill) {
  EXPECT_EQ(*KmConductor(D("1000"), D("0")), D("9000"));
  EXPECT_FALSE(KmConductor(D("500"), D("500")).has_value());
  EXPECT_EQ(*KmConductor(D("999500"), D("300")), D("800"));

  ParteDatos a = sheet(Ymd(2025, 3, 1), "250", "0");
  a.cConductor = "000002";
  a.nKmcLleg = 4321;
  a.nEurKm = D("0.125");
  ASSERT_TRUE(GuardarParte(*e_, a));
  auto pre = UltimoParteRemolque(*e_, "0011");
  ASSERT_TRUE(pre.has_value());
  EXPECT_EQ(pre->cCamion, "0001");
  EXPECT_EQ(pre->nKmLleg, D("1250"));
  EXPECT_EQ(pre->cConductor, "000002");
  EXPECT_FALSE(UltimoParteRemolque(*e_, "0012").has_value());

  // The kilometre check is off until the company turns it on.
  ParteDatos b = sheet(Ymd(2025, 3, 5), "0", "0");
  EXPECT_FALSE(KmSalidaRevisado(*e_, b, false, true).has_value());
  {
    auto c = e_->GetConfig();
    c->GoTop();
    ASSERT_TRUE(c->RegLock());
    c->PutText("REVISARKM", "S");
    c->RegUnlock();
  }
  // Two earlier sheets on one date, as first and as second truck: the first wins.
  ParteDatos asSecond = sheet(Ymd(2025, 3, 1), "10", "77");
  asSecond.cCamion = "0003";
  asSecond.cCamion2 = "0001";
  asSecond.nKmSal2 = 2000;
  asSecond.nKmLleg2 = 2077;
  ASSERT_TRUE(GuardarParte(*e_, asSecond));
  EXPECT_EQ(*KmSalidaRevisado(*e_, b, false, true), D("1250"));
  b.nKmSal = 5000;
  EXPECT_FALSE(KmSalidaRevisado(*e_, b, false, false).has_value());  // shown is higher
}

}  // namespace
}  // namespace korvex::operations
