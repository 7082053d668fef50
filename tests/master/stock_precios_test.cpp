// Store entries moving a concept's figures, clients, and the price tables, driven on
// a temporary company.
#include "core/picture.h"
#include "forms/numbering.h"
#include "master/clientes.h"
#include "master/common.h"
#include "master/conceptos.h"
#include "master/tarifas.h"
#include "window_fixture.h"

namespace korvex::master {
namespace {

using testing::MasterWindowTest;

Decimal D(const char* s) { return *Decimal::parse(s); }

struct Figures {
  Decimal stock, cancom, impcom, preulcom;
  Date fulcom;
};

class StockTest : public MasterWindowTest {
 protected:
  void SetUp() override {
    MasterWindowTest::SetUp();
    put("PROVEE", "CODIGO", {{"CODIGO", "000001"}, {"NOMBRE", "GASOLEOS DEL NORTE"}});
    put("CONCEP", "CODIGO", {{"CODIGO", "000001"}, {"NOMBRE", "NEUMATICOS"}, {"CTRLSTOCK", "S"}});
    put("CONCEP", "CODIGO", {{"CODIGO", "000002"}, {"NOMBRE", "MANO DE OBRA"}, {"CTRLSTOCK", "N"}});
  }
  Figures figures(const std::string& code) {
    auto c = emp_->GetConceptos();
    EXPECT_TRUE(c->Seek(code));
    return {c->GetNumber("STOCK"), c->GetNumber("CANCOM"), c->GetNumber("IMPCOM"), c->GetNumber("PREULCOM"),
            c->GetDate("FULCOM")};
  }
  // A new store entry of supplier 000001 dated `d`, saved (numbered) as entering its
  // lines does.
  TAlmacen* entry(const Date& d) {
    auto* w = new TAlmacen(emp_);
    EXPECT_TRUE(w->Show());
    w->Nuevo();
    EXPECT_TRUE(w->Buscar(w->oBody));
    w->oFecha->SetDate(d);
    EXPECT_TRUE(type(w->oCodPro, "1"));
    w->ControlChange();
    w->LineasEnter(w->oCodPro);
    EXPECT_FALSE(forms::IsNewMarker(w->KeyValue()));
    return w;
  }
  void row(TAlmacen* w, const char* code, const char* qty, const char* amount, int kind, const char* price = "0") {
    if (kind == 1) w->oLineas->AppendRow();
    w->oLineas->SetValue(0, code);
    w->oLineas->SetValue(2, qty);
    w->oLineas->SetValue(3, price);
    w->oLineas->SetValue(5, amount);
    ASSERT_TRUE(w->oLineas->CommitRow());
  }
  Figures header(TAlmacen* w) {
    auto c = emp_->GetCompras();
    EXPECT_TRUE(c->Seek("AL" + w->CurrentKey()));
    return {c->GetNumber("BASE"), c->GetNumber("IVA"), c->GetNumber("TOTAL"), {}, {}};
  }
};

TEST_F(StockTest, EntryLineAddedChangedAndDeleted) {
  const Date d = *Date::fromYmd(2024, 3, 15);
  TAlmacen* w = entry(d);
  EXPECT_EQ(w->KeyValue(), "000001");
  row(w, "1", "10", "125,00", 1);
  Figures f = figures("000001");
  EXPECT_EQ(f.stock, Decimal(10));
  EXPECT_EQ(f.cancom, Decimal(10));
  EXPECT_EQ(f.impcom, D("125.00"));
  EXPECT_EQ(f.fulcom, d);
  EXPECT_EQ(f.preulcom, D("12.5"));
  EXPECT_EQ(header(w).stock, D("125"));  // BASE

  // The same line changed to 8 units and 100.00.
  w->oLineas->setCurrentIndex(w->oLineas->model()->index(0, 2));
  w->oLineas->SetValue(2, "8");
  w->oLineas->SetValue(3, "0");
  w->oLineas->SetValue(5, "100,00");
  ASSERT_TRUE(w->oLineas->CommitRow());
  f = figures("000001");
  EXPECT_EQ(f.stock, Decimal(8));
  EXPECT_EQ(f.cancom, Decimal(8));
  EXPECT_EQ(f.impcom, D("100.00"));
  EXPECT_EQ(f.fulcom, d);
  EXPECT_EQ(f.preulcom, D("12.5"));

  // Deleted: quantities and amounts back, last purchase date and price kept.
  ui_.expectNoYes("eliminar esta línea", true);
  ASSERT_TRUE(w->DeleteLin());
  f = figures("000001");
  EXPECT_EQ(f.stock, Decimal(0));
  EXPECT_EQ(f.cancom, Decimal(0));
  EXPECT_EQ(f.impcom, Decimal(0));
  EXPECT_EQ(f.fulcom, d);
  EXPECT_EQ(f.preulcom, D("12.5"));
  const Figures h = header(w);
  EXPECT_EQ(h.stock, Decimal(0));
  EXPECT_EQ(h.impcom, Decimal(0));  // TOTAL
}

TEST_F(StockTest, UntrackedConceptAndOlderLines) {
  TAlmacen* w = entry(*Date::fromYmd(2024, 5, 1));
  row(w, "2", "3", "90", 1);
  Figures f = figures("000002");
  EXPECT_EQ(f.stock, Decimal(0));  // no stock control
  EXPECT_EQ(f.cancom, Decimal(3));
  EXPECT_EQ(f.preulcom, Decimal(30));
  w->Nuevo();
  w->close();
  // A line dated before the last purchase adds to the sums only.
  TAlmacen* older = entry(*Date::fromYmd(2024, 4, 1));
  row(older, "2", "1", "0", 1, "50");
  f = figures("000002");
  EXPECT_EQ(f.cancom, Decimal(4));
  EXPECT_EQ(f.impcom, Decimal(140));
  EXPECT_EQ(f.preulcom, Decimal(30));
  EXPECT_EQ(f.fulcom, *Date::fromYmd(2024, 5, 1));
}

TEST_F(StockTest, UnknownConceptIsRefused) {
  TAlmacen* w = entry(*Date::fromYmd(2024, 3, 15));
  ui_.expectAlert("no existe");
  w->oLineas->AppendRow();
  w->oLineas->SetValue(0, "77");
  w->oLineas->SetValue(2, "1");
  w->oLineas->CommitRow();
  EXPECT_EQ(figures("000001").cancom, Decimal(0));
  auto lines = emp_->GetLineas();
  EXPECT_FALSE(lines->Seek("AL" + w->CurrentKey()));  // nothing written
}


TEST_F(StockTest, ALockedConceptLeavesTheWholeEntryAsItWas) {
  TAlmacen* w = entry(*Date::fromYmd(2024, 3, 15));
  row(w, "1", "10", "125,00", 1);
  const std::string entryKey = "AL" + w->CurrentKey();
  auto lineas = [&] {
    std::string out;
    auto l = emp_->GetLineas();
    l->SetScope(entryKey);
    for (l->GoTop(); !l->Eof(); l->Skip())
      out += Trim(l->GetText("CONCEPTO")) + " " + l->GetNumber("CANTIDAD").toString(2) + " " +
             l->GetNumber("IMPORTE").toString(2) + ";";
    return out;
  };
  const Figures before = figures("000001"), headBefore = header(w);
  const std::string linesBefore = lineas();
  ASSERT_EQ(linesBefore, "000001 10.00 125.00;");
  const uint32_t records = emp_->oLineas->RecCount();
  auto unchanged = [&](const char* what) {
    SCOPED_TRACE(what);
    const Figures f = figures("000001"), h = header(w);
    EXPECT_EQ(f.stock, before.stock);
    EXPECT_EQ(f.cancom, before.cancom);
    EXPECT_EQ(f.impcom, before.impcom);
    EXPECT_EQ(h.stock, headBefore.stock);    // BASE
    EXPECT_EQ(h.impcom, headBefore.impcom);  // TOTAL
    EXPECT_EQ(lineas(), linesBefore);
    EXPECT_EQ(emp_->oLineas->RecCount(), records);
  };

  // Another workstation has the concept open: every change is given up whole.
  engine::TDbf::SetSleepHook([](int) {});
  auto other = emp_->GetConceptos();
  ASSERT_TRUE(other->Seek("000001"));
  ASSERT_TRUE(other->RegLock());

  w->oLineas->setCurrentIndex(w->oLineas->model()->index(0, 2));
  w->oLineas->SetValue(2, "8");
  w->oLineas->SetValue(5, "100,00");
  ui_.expectYesNo("bloqueado", false);
  EXPECT_FALSE(w->oLineas->CommitRow());
  w->oLineas->CancelRow();
  unchanged("line changed");

  w->oLineas->AppendRow();
  w->oLineas->SetValue(0, "1");
  w->oLineas->SetValue(2, "2");
  w->oLineas->SetValue(5, "30");
  ui_.expectYesNo("bloqueado", false);
  EXPECT_FALSE(w->oLineas->CommitRow());
  w->oLineas->CancelRow();
  unchanged("line added");

  w->oLineas->setCurrentIndex(w->oLineas->model()->index(0, 0));
  ui_.expectNoYes("eliminar esta línea", true).expectYesNo("bloqueado", false);
  w->DeleteLin();
  unchanged("line deleted");

  ui_.expectYesNo("bloqueado", false);
  w->Borrar(true);
  unchanged("entry deleted");

  // Free again: the entry goes with its movement.
  other->RegUnlock();
  w->Borrar(true);
  EXPECT_EQ(lineas(), "");
  EXPECT_EQ(figures("000001").stock, Decimal(0));
  EXPECT_EQ(figures("000001").cancom, Decimal(0));
  EXPECT_FALSE(emp_->GetCompras()->Seek(entryKey));
  engine::TDbf::SetSleepHook(nullptr);
}

TEST_F(StockTest, ALineInsertedWhileTheLinesAfterItAreHeldGoesLastWithANumber) {
  TAlmacen* w = entry(*Date::fromYmd(2024, 3, 15));
  row(w, "1", "1", "10,00", 1);
  row(w, "1", "2", "20,00", 1);
  const std::string entryKey = "AL" + w->CurrentKey();
  auto lineas = [&] {
    std::string out;
    auto l = emp_->GetLineas();
    l->SetScope(entryKey);
    for (l->GoTop(); !l->Eof(); l->Skip())
      out += l->GetText("NLINEA") + " " + l->GetNumber("CANTIDAD").toString(0) + ";";
    return out;
  };
  ASSERT_EQ(lineas(), "000002 1;000004 2;");

  // Another workstation edits the first line: the new line cannot be put before it.
  engine::TDbf::SetSleepHook([](int) {});
  auto other = emp_->GetLineas();
  other->SetScope(entryKey);
  other->GoTop();
  ASSERT_TRUE(other->RegLock());
  w->oLineas->setCurrentIndex(w->oLineas->model()->index(0, 0));
  w->oLineas->InsertRow();
  w->oLineas->SetValue(0, "1");
  w->oLineas->SetValue(2, "3");
  w->oLineas->SetValue(3, "0");
  w->oLineas->SetValue(5, "30,00");
  ui_.expectYesNo("bloqueado", false);
  EXPECT_TRUE(w->oLineas->CommitRow());
  other->RegUnlock();
  engine::TDbf::SetSleepHook(nullptr);
  EXPECT_EQ(lineas(), "000002 1;000004 2;000006 3;");
  EXPECT_EQ(figures("000001").stock, Decimal(6));
}

TEST_F(StockTest, TypedAmountIsKeptAndABlankPriceTakesTheLastPurchasePrice) {
  TAlmacen* w = entry(*Date::fromYmd(2024, 3, 15));
  row(w, "1", "10", "125,00", 1);  // the concept's last purchase price becomes 12.5
  struct {
    const char *qty, *price, *amount;  // as typed ("" left blank)
    const char *qtyStored, *priceStored, *amountStored;
  } cases[] = {
      {"4", "", "60", "4", "12.5", "60"},      // the typed amount stays
      {"4", "", "", "4", "12.5", "50"},        // a blank amount follows quantity and price
      {"", "", "25", "2", "12.5", "25"},       // quantity from the typed amount
      {"3", "11", "40", "3", "11", "40"},      // all three typed: all three kept
  };
  auto l = emp_->GetLineas();
  l->SetScope("AL" + w->CurrentKey());
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.qty) + "/" + c.price + "/" + c.amount);
    {  // every case starts from the same last purchase price
      auto c = emp_->GetConceptos();
      ASSERT_TRUE(c->Seek("000001"));
      ASSERT_TRUE(c->RegLock());
      c->PutNumber("PREULCOM", D("12.5"));
      c->RegUnlock();
    }
    w->oLineas->AppendRow();
    w->oLineas->SetValue(0, "1");
    w->oLineas->SetValue(2, c.qty);
    w->oLineas->SetValue(3, c.price);
    w->oLineas->SetValue(5, c.amount);
    ASSERT_TRUE(w->oLineas->CommitRow());
    l->GoBottom();  // the row appended last
    EXPECT_EQ(l->GetNumber("CANTIDAD"), D(c.qtyStored));
    EXPECT_EQ(l->GetNumber("PRECIO"), D(c.priceStored));
    EXPECT_EQ(l->GetNumber("IMPORTE"), D(c.amountStored));
  }
  // Changing only the description of a line keeps its amount.
  w->oLineas->setCurrentIndex(w->oLineas->model()->index(w->oLineas->RowCount() - 1, 1));
  w->oLineas->SetValue(1, "OTRA DESCRIPCION");
  ASSERT_TRUE(w->oLineas->CommitRow());
  l->GoBottom();
  EXPECT_EQ(Trim(l->GetText("DESCRI")), "OTRA DESCRIPCION");
  EXPECT_EQ(l->GetNumber("IMPORTE"), D("40"));
  EXPECT_EQ(figures("000001").impcom, D("125") + D("60") + D("50") + D("25") + D("40"));
}


TEST_F(StockTest, EachCellLeftFollowsTheLineRuleAndKeepsWhatWasTyped) {
  TAlmacen* w = entry(*Date::fromYmd(2024, 3, 15));
  row(w, "1", "10", "125,00", 1);  // last purchase price 12.5
  kit::KBrowse& g = *w->oLineas;
  auto leave = [&](int from, int to) {  // the clerk moves from one cell to the next
    g.setCurrentIndex(g.model()->index(g.currentIndex().row(), from));
    g.setCurrentIndex(g.model()->index(g.currentIndex().row(), to));
  };
  auto number = [&](int col) {
    auto n = parseNumber(g.ValueCp(col), "@E 9,999,999.9999");
    return n ? *n : Decimal(-1);
  };
  g.AppendRow();
  g.SetValue(0, "1");
  leave(0, 1);
  EXPECT_EQ(Trim(g.ValueCp(1)), "NEUMATICOS");
  EXPECT_EQ(number(3), D("12.5"));
  g.SetValue(2, "4");
  leave(2, 3);
  EXPECT_EQ(number(5), D("50"));  // the amount follows quantity and price
  g.SetValue(5, "60");
  leave(5, 6);
  EXPECT_EQ(number(2), D("4"));  // typed: kept
  EXPECT_EQ(number(3), D("12.5"));
  ASSERT_TRUE(g.CommitRow());

  // No quantity typed: the amount gives it (at the new last price, 15).
  g.AppendRow();
  g.SetValue(0, "1");
  leave(0, 5);
  g.SetValue(5, "30");
  leave(5, 6);
  EXPECT_EQ(number(2), D("2"));
  ASSERT_TRUE(g.CommitRow());
  auto l = emp_->GetLineas();
  l->SetScope("AL" + w->CurrentKey());
  std::string stored;
  for (l->GoTop(); !l->Eof(); l->Skip())
    stored += l->GetNumber("CANTIDAD").toString(2) + " " + l->GetNumber("PRECIO").toString(2) + " " +
              l->GetNumber("IMPORTE").toString(2) + ";";
  EXPECT_EQ(stored, "10.00 12.50 125.00;4.00 12.50 60.00;2.00 15.00 30.00;");
}

// The rule answers a change, not a visit: walking over the cells of a stored line leaves
// its figures as stored, and what the clerk typed into a row he then dropped with Esc
// is no longer his to keep.
TEST_F(StockTest, CellsOnlyPassedOverAndDroppedEditsLeaveTheRuleFree) {
  TAlmacen* w = entry(*Date::fromYmd(2024, 3, 15));
  row(w, "1", "3", "40", 1, "11");  // an amount that is not quantity x price
  kit::KBrowse& g = *w->oLineas;
  auto stored = [&] {
    auto l = emp_->GetLineas();
    l->SetScope("AL" + w->CurrentKey());
    l->GoBottom();
    return l->GetNumber("CANTIDAD").toString(2) + " " + l->GetNumber("PRECIO").toString(2) + " " +
           l->GetNumber("IMPORTE").toString(2);
  };
  ASSERT_EQ(stored(), "3.00 11.00 40.00");
  g.setCurrentIndex(g.model()->index(g.RowCount() - 1, 1));
  g.SetValue(1, "OTRA DESCRIPCION");
  for (int col = 2; col <= 6; ++col) g.setCurrentIndex(g.model()->index(g.currentIndex().row(), col));
  ASSERT_TRUE(g.CommitRow());
  EXPECT_EQ(stored(), "3.00 11.00 40.00");

  g.SetValue(5, "55");  // typed: the quantity follows it ...
  EXPECT_EQ(Trim(g.ValueCp(2)), "5,00");
  g.CancelRow();  // ... until the row is dropped
  g.SetValue(2, "2");
  EXPECT_EQ(Trim(g.ValueCp(5)), "22,00");
  ASSERT_TRUE(g.CommitRow());
  EXPECT_EQ(stored(), "2.00 11.00 22.00");
}


TEST_F(StockTest, AConceptItsLinesNameIsNotDeleted) {
  TAlmacen* entrada = entry(*Date::fromYmd(2024, 3, 15));
  row(entrada, "1", "10", "125,00", 1);
  entrada->close();
  auto* w = new TConceptos(emp_);
  ASSERT_TRUE(w->Show());
  type(w->oKeyField, "1");
  ASSERT_TRUE(w->Buscar(w->oBody));
  ui_.expectAlert("tiene líneas");
  w->Borrar();
  EXPECT_TRUE(emp_->GetConceptos()->Seek("000001"));
  // An unused concept goes as any record does.
  type(w->oKeyField, "2");
  ASSERT_TRUE(w->Buscar(w->oBody));
  ui_.expectNoYes("eliminar este registro", true).expectNoYes("Está seguro", true);
  w->Borrar();
  EXPECT_FALSE(emp_->GetConceptos()->Seek("000002"));
}


TEST_F(MasterWindowTest, GroupListKeepsPositionsAndConceptStoresGroup) {
  auto cfg = emp_->GetConfig();
  ASSERT_TRUE(cfg->RegLock());
  for (int g = 1; g <= 20; ++g) cfg->PutText("GASTOS" + std::string(g < 10 ? "0" : "") + std::to_string(g), "");
  cfg->PutText("GASTOS01", "GASOLEO");
  cfg->PutText("GASTOS02", "PEAJES");
  cfg->PutText("GASTOS04", "TALLER");
  cfg->Commit();
  cfg->RegUnlock();
  const auto list = GETEXPLOTACION(*cfg);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[2], "03: " + std::string(15, ' '));
  EXPECT_EQ(GETEXPLOTACION(*cfg, true).size(), 5u);
  EXPECT_EQ(_EXPLOTACION("04", cfg.get()).substr(0, 10), "04: TALLER");
  EXPECT_EQ(_EXPLOTACION("05"), "");

  auto* w = new TConceptos(emp_);
  ASSERT_TRUE(w->Show());
  nuevo(*w);
  type(bound(*w, "NOMBRE"), "RUEDAS");
  w->Aceptar();
  auto c = emp_->GetConceptos();
  ASSERT_TRUE(c->Seek("000001"));
  EXPECT_EQ(c->GetText("EXPLOT"), "00");  // no group chosen
  EXPECT_EQ(_CONCEPTO("000001", c.get()), "RUEDAS");
}

TEST_F(MasterWindowTest, ClientFieldsAndDefaults) {
  put("CLIENT", "CODIGO", {{"CODIGO", "000041"}, {"NOMBRE", "ANTERIOR"}, {"FACTURAS", "4"}});
  auto* w = new TClientes(emp_);
  ASSERT_TRUE(w->Show());
  nuevo(*w);
  EXPECT_EQ(w->oFacturar->Value(), "1");
  type(w->oNombre, "TRANSPORTES LOPEZ");
  EXPECT_TRUE(type(w->oCPostal, "8001"));
  w->oObserva->SetValue("Llamar antes   \r\n\r\n");
  w->oAvisar->setChecked(false);
  w->oFacturaMail->setChecked(false);
  w->Aceptar();
  EXPECT_EQ(w->KeyValue(), "000042");
  auto t = emp_->GetClientes();
  ASSERT_TRUE(t->Seek("000042"));
  EXPECT_EQ(t->GetText("CPOSTAL"), "08001   ");
  EXPECT_EQ(t->GetText("AVISAR"), "N");
  EXPECT_EQ(t->GetText("FACTMAIL"), " ");
  EXPECT_EQ(t->GetText("FACTURAS"), "1");
  EXPECT_EQ(t->GetText("OBSERVA"), "Llamar antes");
  w->oKeyField->SetValue("000041");
  w->Buscar(w->oBody);
  EXPECT_EQ(w->oFacturar->currentText().toStdString(), "4 - Factura resumida por rutas y materiales");
}

TEST_F(MasterWindowTest, ClientPriceBeforeGeneralPrice) {
  auto t = emp_->GetTablas();
  put("TABLAS", "CODIGO", {{"TIPO", "PR"}, {"CODCLI", ""}, {"CODIGO", "000001"}, {"DESTINO", "000002"}});
  put("TABLAS", "CODIGO", {{"TIPO", "PR"}, {"CODCLI", "000010"}, {"CODIGO", "000001"}, {"DESTINO", "000002"}});
  // Prices and kilometres written through the cursor (numbers).
  t->OrdSetFocus("PRECIO");
  ASSERT_TRUE(t->Seek("PR      000001000002"));
  ASSERT_TRUE(t->RegLock());
  t->PutNumber("PRECIO", D("20.5"));
  t->PutNumber("KMS", Decimal(350));
  t->Commit();
  t->RegUnlock();
  ASSERT_TRUE(t->Seek("PR000010000001000002"));
  ASSERT_TRUE(t->RegLock());
  t->PutNumber("PRECIO", D("18.25"));
  t->Commit();
  t->RegUnlock();
  t->OrdSetFocus("CODIGO");

  auto special = BuscarPrecioRuta(*t, "000010", "000001", "000002");
  ASSERT_TRUE(special);
  EXPECT_TRUE(special->especial);
  EXPECT_EQ(special->precio, D("18.25"));
  EXPECT_EQ(special->kms, Decimal(0));
  auto general = BuscarPrecioRuta(*t, "000011", "000001", "000002");
  ASSERT_TRUE(general);
  EXPECT_FALSE(general->especial);
  EXPECT_EQ(general->precio, D("20.5"));
  EXPECT_EQ(general->kms, Decimal(350));
  EXPECT_FALSE(BuscarPrecioRuta(*t, "000010", "000002", "000001"));
  EXPECT_EQ(t->OrdSetFocus(), "CODIGO");  // the caller's order is kept
}

TEST_F(MasterWindowTest, GeneralRateWrittenWithBlankClient) {
  put("TABLAS", "CODIGO", {{"TIPO", "RU"}, {"CODIGO", "000001"}, {"NOMBRE", "BILBAO"}});
  put("TABLAS", "CODIGO", {{"TIPO", "RU"}, {"CODIGO", "000002"}, {"NOMBRE", "SEVILLA"}});
  auto* w = new TTarifas(emp_);
  ASSERT_TRUE(w->ShowEdit());
  w->oLineas->AppendRow();
  w->oLineas->SetValue(0, "1");
  w->oLineas->SetValue(2, "2");
  w->oLineas->SetValue(4, "31,5");
  w->oLineas->SetValue(5, "860");
  ASSERT_TRUE(w->oLineas->CommitRow());
  EXPECT_EQ(w->oLineas->RowCount(), 1);
  EXPECT_EQ(w->oSource->text(0, 1), "BILBAO");
  auto t = emp_->GetClone("TABLAS", "PRECIO");
  ASSERT_TRUE(t->Seek("PR      000001000002"));
  EXPECT_EQ(t->GetNumber("PRECIO"), D("31.5"));
  EXPECT_EQ(t->GetNumber("KMS"), Decimal(860));
  // A place that does not exist keeps the row unsaved.
  ui_.expectAlert("no existe");
  w->oLineas->AppendRow();
  w->oLineas->SetValue(0, "1");
  w->oLineas->SetValue(2, "9");
  w->oLineas->CommitRow();
  EXPECT_FALSE(t->Seek("PR      000001000009"));
}

TEST_F(MasterWindowTest, KilometreBandsStoredAsTextAndFoundInOrder) {
  auto* w = new TPrecioskm(emp_);
  ASSERT_TRUE(w->ShowEdit());
  const char* rows[][2] = {{"1.000", "0,9"}, {"250", "1,5"}, {"200", "1,75"}, {"300", "1,25"}};
  for (const auto& r : rows) {
    w->oLineas->AppendRow();
    w->oLineas->SetValue(0, r[0]);
    w->oLineas->SetValue(1, r[1]);
    ASSERT_TRUE(w->oLineas->CommitRow()) << r[0];
  }
  ui_.expectAlert("demasiado grande");
  w->oLineas->AppendRow();
  w->oLineas->SetValue(0, "123456789");
  w->oLineas->CommitRow();
  w->oLineas->CancelRow();

  auto t = emp_->GetPreckm();
  std::vector<std::string> order;
  for (t->GoTop(); !t->Eof(); t->Skip()) order.push_back(t->GetText("HASTAKM"));
  EXPECT_EQ(order, (std::vector<std::string>{"00000200", "00000250", "00000300", "00001000"}));
  w->oLineas->Refresh();
  EXPECT_EQ(w->oSource->text(1, 0).trimmed(), "250");
  EXPECT_EQ(w->oSource->rowCount(), 4);

  const std::pair<const char*, const char*> lookups[] = {
      {"0", "1.75"}, {"200", "1.75"}, {"200.5", "1.5"}, {"250", "1.5"}, {"251", "1.25"}, {"1000", "0.9"}};
  for (const auto& [km, rate] : lookups) {
    auto r = BuscarPrecioKm(*t, D(km), 1);
    ASSERT_TRUE(r) << km;
    EXPECT_EQ(*r, D(rate)) << km;
  }
  EXPECT_FALSE(BuscarPrecioKm(*t, D("1000.1"), 1));
  EXPECT_FALSE(BuscarPrecioKm(*t, D("10"), 4));
  EXPECT_EQ(HastaKm(D("250.5")), "00000251");
  EXPECT_EQ(HastaKm(D("100000000")), "");
}

}  // namespace
}  // namespace korvex::master
