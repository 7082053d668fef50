// The operations windows driven under the offscreen platform on a small company: each
// enters, saves and deletes through its controls, and the monthly settlement follows
// through the rules.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include "core/decimal_print.h"
#include "forms/forms_fixture.h"
#include "opwindows/extractos_wnd.h"
#include "opwindows/gastos_wnd.h"
#include "opwindows/liquidac_wnd.h"
#include "opwindows/opcommon.h"
#include "opwindows/otros_wnd.h"
#include "opwindows/partes_wnd.h"
#include "operations/observaciones.h"
#include "settlements/comprobar.h"
#include "settlements/liquidac.h"
#include "shell/accesos.h"

namespace korvex::opwindows {
namespace {

Decimal D(const char* t) { return Decimal::parse(t).value(); }
Date Ymd(int y, int m, int d) { return Date::fromYmd(y, m, d).value(); }

class Ventanas : public forms::test::FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    auto cam = emp_->GetCamiones();
    for (auto [t, c] : {std::pair{"C", "0001"}, {"C", "0002"}, {"R", "0001"}})
      addRecord(*cam, {{"TIPO", t}, {"CODIGO", c}, {"MATRICULA", std::string("M-") + c + t}});
    auto con = emp_->GetConductor();
    addRecord(*con, {{"CODIGO", "000001"}, {"NOMBRE", "LUIS GIL"}});
    auto cli = emp_->GetClientes();
    addRecord(*cli, {{"CODIGO", "000001"}, {"NOMBRE", "CLIENTE UNO"}, {"FPAGO", "001"}});
    auto concep = emp_->GetConceptos();
    addRecord(*concep, {{"CODIGO", "000001"}, {"NOMBRE", "GASOIL"}, {"EXPLOT", "01"}, {"CONTADO", "S"}});
    auto prov = emp_->GetProveed();
    addRecord(*prov, {{"CODIGO", "000001"}, {"NOMBRE", "GASOLINERA"}});
    auto tab = emp_->GetTablas();
    for (auto [c, n] : {std::pair{"000001", "ZARAGOZA"}, {"000002", "MADRID"}})
      addRecord(*tab, {{"TIPO", "RU"}, {"CODIGO", c}, {"NOMBRE", n}});
    ASSERT_TRUE(tab->Append());
    tab->PutText("TIPO", "PR");
    tab->PutText("CODIGO", "000001");
    tab->PutText("DESTINO", "000002");
    tab->PutNumber("PRECIO", D("500"));
    tab->PutNumber("KMS", D("315"));
    tab->Commit();
    tab->RegUnlock();
  }
  settlements::LiqCifras liq(const char* tipo, const char* code, const char* mes) {
    return settlements::LeerMes(*emp_, tipo, code, mes);
  }
  // A stored sheet of truck 0001 on 10/03/2025 (1,000 to 1,400 km) with one note of
  // client 000001 at `precio`.
  void parteConPorte(operations::ParteDatos& p, operations::PorteDatos& n, const char* precio) {
    p.cPeriodo = "25";
    p.dFecha = Ymd(2025, 3, 10);
    p.cCamion = "0001";
    p.nKmSal = D("1000");
    p.nKmLleg = D("1400");
    ASSERT_TRUE(operations::GuardarParte(*emp_, p));
    n.cPeriodo = "25";
    n.cNumero = p.cNumero;
    n.cPAlbaran = "25";
    n.dFAlbaran = p.dFecha;
    n.cCodCli = "000001";
    n.nPrecio = D(precio);
    ASSERT_TRUE(operations::GuardarPorte(*emp_, n));
  }
  // A new expense line of truck 0001, concept 000001, on 05/03/2025, with the given
  // cells (column, text), saved as leaving the row does.
  static bool lineaGasto(TGastos& w, std::initializer_list<std::pair<int, const char*>> celdas) {
    w.oLineas->setFocus();
    w.oLineas->AppendRow();
    w.oLineas->SetValue(0, "05/03/2025");
    w.oLineas->SetValue(1, "C");
    w.oLineas->SetValue(2, "1");
    w.oLineas->SetValue(4, "1");
    for (const auto& [col, text] : celdas) w.oLineas->SetValue(col, text);
    return w.oLineas->CommitRow();
  }
  // Types into a control as the user does (its change handlers run).
  static void typeInto(kit::KEdit* e, const char* text) {
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, text);
  }
  void consistent() {
    const auto d = settlements::ComprobarLiquidacion(*emp_);
    EXPECT_TRUE(d.empty()) << (d.empty() ? "" : d.front());
  }
};

TEST_F(Ventanas, TripSheetWithANoteSavesMovesAndDeletes) {
  auto* w = new TPartes(emp_);
  ASSERT_TRUE(w->Show());
  EXPECT_EQ(w->oNumero->Value(), "??????");
  EXPECT_FALSE(w->oAreaPortes->isEnabled());  // notes only under a stored sheet

  w->oFecha->SetDate(Ymd(2025, 3, 10));
  w->oRemolque->SetValue("0001");
  ASSERT_TRUE(w->ValidRemolque());
  EXPECT_EQ(w->oPorRem->Number(), D("25"));
  w->oCamion->SetValue("0001");
  ASSERT_TRUE(w->ValidCamion(false));
  EXPECT_EQ(w->oMatCamion->Value(), "M-0001C");
  w->oKmSal->SetNumber(D("1000"));
  w->oKmLleg->SetNumber(D("1400"));
  w->CalcKm();
  EXPECT_EQ(w->oTotKm->Number(), D("400"));
  w->oConductor->SetValue("000001");
  ASSERT_TRUE(w->ValidConductor(false));
  EXPECT_EQ(w->oNomConductor->Value(), "LUIS GIL");
  w->oCamion2->SetValue("0009");
  EXPECT_FALSE(w->ValidCamion(true));  // unknown truck keeps the focus
  w->oCamion2->SetValue("");
  ASSERT_TRUE(w->Aceptar());
  EXPECT_EQ(w->oNumero->Value(), "000001");
  EXPECT_TRUE(w->oAreaPortes->isEnabled());
  EXPECT_EQ(liq("C", "0001", "202503").kms, D("400"));

  // A note: the client's route price fills price and kilometres.
  w->NuevoPorte();
  w->oCodCli->SetValue("000001");
  ASSERT_TRUE(w->CodCliExit(true));
  EXPECT_EQ(w->oNombreCli->Value(), "CLIENTE UNO");
  EXPECT_EQ(w->oFPago->Value(), "001");
  w->oOrigen->SetValue("000001");
  ASSERT_TRUE(w->OrigenExit(false));
  w->oDestino->SetValue("000002");
  ASSERT_TRUE(w->OrigenExit(true));
  EXPECT_EQ(w->oNombreDestino->Value(), "MADRID");
  EXPECT_EQ(w->oPrecio->Number(), D("500"));
  EXPECT_EQ(w->oKmts->Number(), D("315"));
  w->oUnidades->SetNumber(D("2"));
  w->CalcularPorte(false);
  EXPECT_EQ(w->oImpBase->Number(), D("1000"));
  ASSERT_TRUE(w->AceptarPorte());
  ASSERT_TRUE(operations::BuscarPorte(*emp_, w->oPAlbaran->Value(), "000001"));
  EXPECT_EQ(w->oNAlbaran->Value(), "??????");  // the next note is ready
  EXPECT_EQ(w->oListaPortes->model()->rowCount(), 1);
  EXPECT_EQ(liq("C", "0001", "202503").ingresos, D("750"));
  EXPECT_EQ(liq("R", "0001", "202503").ingresos, D("250"));

  // The sheet moves to April: kilometres and income follow.
  w->oFecha->SetDate(Ymd(2025, 4, 2));
  ASSERT_TRUE(w->Aceptar());
  EXPECT_EQ(liq("C", "0001", "202503").ingresos, D("0"));
  EXPECT_EQ(liq("C", "0001", "202504").ingresos, D("750"));
  consistent();

  // A new sheet of the same trailer is filled from its latest sheet.
  w->Nuevo();
  w->oRemolque->SetValue("0001");
  ASSERT_TRUE(w->ValidRemolque());
  EXPECT_EQ(w->oCamion->Value(), "0001");
  EXPECT_EQ(w->oKmSal->Number(), D("1400"));
  EXPECT_EQ(w->oConductor->Value(), "000001");
  w->Cancelar();

  // Delete the note, then the sheet.
  w->Ultimo();
  ASSERT_EQ(w->oNumero->Value(), "000001");
  ui_.expectNoYes("eliminar", true).expectNoYes("Está seguro", true);
  w->BorrarPorte(true);
  EXPECT_EQ(liq("C", "0001", "202504").ingresos, D("0"));
  w->Borrar(false);
  EXPECT_EQ(liq("C", "0001", "202504").kms, D("0"));
  EXPECT_EQ(w->oNumero->Value(), "??????");
  consistent();
}

// Two windows in one process stand for two workstations: each has its own cursors,
// and a record lock taken through one refuses the other.
TEST_F(Ventanas, EditingASheetOrNoteLocksItAndNeverOverwritesAnotherSave) {
  operations::ParteDatos p;
  operations::PorteDatos n;
  ASSERT_NO_FATAL_FAILURE(parteConPorte(p, n, "100"));

  auto* a = new TPartes(emp_);
  auto* b = new TPartes(emp_);
  ASSERT_TRUE(a->Show());
  ASSERT_TRUE(b->Show());
  ASSERT_TRUE(a->oStored && b->oStored);
  // A's first keystroke locks the sheet: B cannot edit it and shows it as stored.
  typeInto(a->oHoras, "8");
  EXPECT_TRUE(a->oEdit.held());
  EXPECT_TRUE(a->lModificado);
  ui_.expectYesNo("El registro está bloqueado", false);
  typeInto(b->oHoras, "9");
  EXPECT_FALSE(b->lModificado);
  EXPECT_FALSE(b->oEdit.held());
  EXPECT_EQ(b->oHoras->Number(), D("0"));

  // A saves through its own lock and releases it.
  ASSERT_TRUE(a->Aceptar());
  EXPECT_FALSE(a->oEdit.held());
  EXPECT_EQ(operations::BuscarParte(*emp_, "25", p.cNumero)->nHoras, D("8"));

  // B still shows the old sheet: its next keystroke shows A's save instead of editing
  // a stale copy, and the keystrokes after that edit the current sheet.
  ui_.expectAlert("Otro puesto ha modificado este parte");
  typeInto(b->oKmLleg, "1");
  EXPECT_FALSE(b->lModificado);
  EXPECT_EQ(b->oHoras->Number(), D("8"));
  EXPECT_EQ(b->oKmLleg->Number(), D("1400"));
  typeInto(b->oKmLleg, "1500");
  EXPECT_TRUE(b->lModificado);
  ASSERT_TRUE(b->Aceptar());
  const auto stored = operations::BuscarParte(*emp_, "25", p.cNumero);
  EXPECT_EQ(stored->nHoras, D("8"));  // A's change survived B's save
  EXPECT_EQ(stored->nKmLleg, D("1500"));
  EXPECT_EQ(liq("C", "0001", "202503").kms, D("500"));

  // Notes: the same on the note, and a modified sheet is settled before a note is
  // saved (the window never holds both locks, so the rules can take them).
  a->Ultimo();
  b->Ultimo();
  ASSERT_TRUE(a->oStoredPorte && b->oStoredPorte);
  typeInto(a->oPrecio, "120");
  EXPECT_TRUE(a->oEditPorte.held());
  ui_.expectYesNo("El registro está bloqueado", false);
  typeInto(b->oPrecio, "1");
  EXPECT_FALSE(b->lModifPorte);
  typeInto(a->oHoras, "7");  // no focus change here: the sheet is edited too
  EXPECT_TRUE(a->oEdit.held());
  ui_.expectYesNo("guardar los cambios del parte", true);
  ASSERT_TRUE(a->AceptarPorte());
  EXPECT_FALSE(a->oEdit.held() || a->oEditPorte.held());
  EXPECT_EQ(operations::BuscarParte(*emp_, "25", p.cNumero)->nHoras, D("7"));
  EXPECT_EQ(operations::BuscarPorte(*emp_, "25", n.cNAlbaran)->nBase, D("120"));
  EXPECT_EQ(liq("C", "0001", "202503").ingresos, D("90"));  // the truck's 75 %
  consistent();

  // Moving the focus from a modified sheet to its notes offers to save it; No shows it
  // as stored again and releases it.
  a->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(a));
  typeInto(a->oHoras, "3");
  EXPECT_TRUE(a->oEdit.held());
  ui_.expectYesNo("guardar los cambios del parte", false);
  a->oCodCli->setFocus();
  EXPECT_FALSE(a->oEdit.held());
  EXPECT_EQ(a->oHoras->Number(), D("7"));
  a->close();
  b->close();
}

// F11: observations of the sheet, or of the note when the focus is among the notes,
// written at once; a record locked elsewhere is left as it was.
TEST_F(Ventanas, ObservationsOfTheSheetAndOfTheNote) {
  operations::ParteDatos p;
  operations::PorteDatos n;
  ASSERT_NO_FATAL_FAILURE(parteConPorte(p, n, "0"));
  auto* w = new TPartes(emp_);
  ASSERT_TRUE(w->Show());
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  std::vector<QString> asked;
  std::string reply;
  w->bPedirObservaciones = [&](const QString& titulo, const std::string&) -> std::optional<std::string> {
    asked.push_back(titulo);
    return reply;
  };
  using operations::Anotado;
  w->oFecha->setFocus();
  reply = "DESCARGA CON RETRASO";
  w->Observaciones();
  w->oCodCli->setFocus();
  reply = "PALETS\r\nDEVUELTOS";
  w->Observaciones();
  EXPECT_EQ(asked, (std::vector<QString>{"Observaciones del parte", "Observaciones del porte"}));
  EXPECT_EQ(operations::LeerObservaciones(*emp_, Anotado::kParte, "25" + p.cNumero), "DESCARGA CON RETRASO");
  EXPECT_EQ(operations::LeerObservaciones(*emp_, Anotado::kPorte, "25" + n.cNAlbaran), "PALETS\r\nDEVUELTOS");

  // While the clerk edits the sheet, its observations go through his own lock.
  w->oHoras->setFocus();
  QTest::keyClicks(w->oHoras, "4");
  ASSERT_TRUE(w->oEdit.held());
  reply = "OTRA";
  w->Observaciones();
  EXPECT_EQ(operations::LeerObservaciones(*emp_, Anotado::kParte, "25" + p.cNumero), "OTRA");
  w->Cancelar();

  // Locked on another workstation: the user gives up, nothing is written.
  auto other = emp_->GetPartes();
  ASSERT_TRUE(other->Seek("25" + p.cNumero));
  ASSERT_TRUE(other->RegLock());
  w->oFecha->setFocus();
  reply = "NO SE GUARDA";
  ui_.expectYesNo("El registro está bloqueado", false);
  w->Observaciones();
  EXPECT_EQ(operations::LeerObservaciones(*emp_, Anotado::kParte, "25" + p.cNumero), "OTRA");
  other->RegUnlock();
}

// The navigation buttons of the document windows, on three sheets.
TEST_F(Ventanas, NavigationMovesFromTheDocumentShown) {
  for (int day : {3, 4, 5}) {
    operations::ParteDatos p;
    p.cPeriodo = "25";
    p.dFecha = Ymd(2025, 3, day);
    p.cCamion = "0001";
    ASSERT_TRUE(operations::GuardarParte(*emp_, p));
  }
  struct Case {
    int how;
    const char* from;
    const char* to;  // "" : no move
  } cases[] = {
      {0, "25000002", "000001"}, {3, "", "000003"},        {1, "25000002", "000001"},
      {2, "25000002", "000003"}, {1, "", "000003"},        {1, "25000001", ""},
      {2, "25000003", ""},       {2, "", ""},              {2, "25000000", "000001"},
  };
  auto t = emp_->GetPartes();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.how) + " from " + c.from);
    const bool moved = MoverCursor(*t, c.how, c.from);
    EXPECT_EQ(moved, *c.to != 0);
    if (moved) {
      EXPECT_EQ(t->GetText("NUMERO"), c.to);
    }
  }
}

TEST_F(Ventanas, AnExpenseHeaderIsLockedWhileEdited) {
  auto* a = new TGastos(emp_);
  ASSERT_TRUE(a->Show());
  a->bPedirProveedor = [](operations::LineaGasto& l, bool) {
    l.cCodPro = "000001";
    return true;
  };
  ASSERT_TRUE(a->Aceptar());
  ASSERT_TRUE(lineaGasto(*a, {{9, "100"}}));
  auto* b = new TGastos(emp_);
  ASSERT_TRUE(b->Show());
  b->Ultimo();
  ASSERT_TRUE(b->oStored);

  typeInto(a->oConductor, "000001");
  EXPECT_TRUE(a->oEdit.held());
  ui_.expectYesNo("El registro está bloqueado", false);
  typeInto(b->oConductor, "0");
  EXPECT_FALSE(b->lModificado);
  EXPECT_EQ(b->oConductor->Value(), "");
  ASSERT_TRUE(a->Aceptar());
  EXPECT_FALSE(a->oEdit.held());

  // B's next change first shows A's save and keeps the lock; a line B saves meanwhile
  // locks the header on B's own cursor, so it does not refuse itself. Cancel gives the
  // lock back.
  ui_.expectAlert("Otro puesto ha modificado este documento");
  typeInto(b->oPais, "0");
  EXPECT_EQ(b->oConductor->Value(), "000001");
  EXPECT_TRUE(b->oEdit.held());
  b->bPedirProveedor = a->bPedirProveedor;
  ASSERT_TRUE(lineaGasto(*b, {{9, "20"}}));
  EXPECT_TRUE(b->oEdit.held());
  b->Cancelar();
  EXPECT_FALSE(b->oEdit.held());
  typeInto(a->oConductor, "2");
  EXPECT_TRUE(a->oEdit.held());  // free again for A
  a->Cancelar();
  EXPECT_EQ(liq("C", "0001", "202503").contado[1], D("120"));
  consistent();
}

TEST_F(Ventanas, ExpenseLinesPostThroughTheGrid) {
  auto* w = new TGastos(emp_);
  ASSERT_TRUE(w->Show());
  int asked = 0;
  w->bPedirProveedor = [&](operations::LineaGasto& l, bool repartir) {
    ++asked;
    EXPECT_FALSE(repartir);
    l.cCodPro = "000001";
    return true;
  };
  w->oConductor->SetValue("000001");
  ASSERT_TRUE(w->ValidConductor());
  ASSERT_TRUE(w->Aceptar());
  EXPECT_EQ(w->oNumero->Value(), "000001");

  ASSERT_TRUE(lineaGasto(*w, {{7, "10"}, {8, "1,234"}}));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(w->oTotal->Number(), D("12.34"));
  EXPECT_EQ(liq("C", "0001", "202503").contado[1], D("12.34"));
  EXPECT_FALSE(w->oTotalEuros->isVisible());  // a euro country shows one total

  // A concept that does not exist is refused and posts nothing; the line stays as
  // typed for the clerk to correct, and then it is saved.
  w->oLineas->AppendRow();
  w->oLineas->SetValue(0, "06/03/2025");
  w->oLineas->SetValue(1, "C");
  w->oLineas->SetValue(2, "1");
  w->oLineas->SetValue(4, "77");
  w->oLineas->SetValue(9, "50");
  ui_.expectAlert("El concepto 000077 no existe.");
  EXPECT_FALSE(w->oLineas->CommitRow());
  EXPECT_EQ(liq("C", "0001", "202503").contado[1], D("12.34"));
  ASSERT_TRUE(w->oLineas->IsEditingRow());
  EXPECT_EQ(w->oLineas->Value(9), "50");
  w->oLineas->SetValue(4, "1");
  EXPECT_TRUE(w->oLineas->CommitRow());
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(liq("C", "0001", "202503").contado[1], D("62.34"));
  consistent();

  ui_.expectNoYes("eliminar este documento", true).expectNoYes("Está seguro", true);
  w->Borrar(true);
  EXPECT_EQ(liq("C", "0001", "202503").contado[1], D("0"));
}

// In the main frame the settlement stays open beside the trip sheets: bringing it
// forward shows the postings made meanwhile.
TEST_F(Ventanas, TheSettlementIsReadAgainWhenBroughtForward) {
  QMdiArea area;
  area.resize(900, 700);
  area.show();
  auto* l = new TLiquidac(emp_);
  QMdiSubWindow* sub = area.addSubWindow(l);
  ASSERT_TRUE(l->Show());
  QMdiSubWindow* other = area.addSubWindow(new QWidget);
  other->show();
  l->SetCamion("0001");
  l->SetMes("202503");
  l->Load();
  EXPECT_EQ(l->oKms->Number(), D("0"));

  operations::ParteDatos p;
  p.cPeriodo = "25";
  p.dFecha = Ymd(2025, 3, 3);
  p.cCamion = "0001";
  p.nKmSal = 100;
  p.nKmLleg = 700;
  ASSERT_TRUE(operations::GuardarParte(*emp_, p));
  area.setActiveSubWindow(other);
  area.setActiveSubWindow(sub);
  EXPECT_EQ(l->oKms->Number(), D("600"));
}

TEST_F(Ventanas, SettlementDriverDataAndIncidents) {
  operations::ParteDatos p;
  p.cPeriodo = "25";
  p.dFecha = Ymd(2025, 3, 3);
  p.cCamion = "0001";
  p.nKmSal = 100;
  p.nKmLleg = 700;
  p.cConductor = "000001";
  ASSERT_TRUE(operations::GuardarParte(*emp_, p));

  auto* d = abrirDatosEcoCond(emp_, "1");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->oNombreConductor->Value(), "LUIS GIL");
  d->oLineas->setFocus();
  d->oLineas->AppendRow();
  d->oLineas->SetValue(0, "31/03/2025");
  d->oLineas->SetValue(2, "1.000,00");
  d->oLineas->SetValue(5, "10");
  d->oLineas->SetValue(6, "50");
  ASSERT_TRUE(d->oLineas->CommitRow());
  EXPECT_EQ(liq("C", "0001", "202503").credito[10], D("1000"));
  EXPECT_EQ(liq("C", "0001", "202503").credito[11], D("500"));

  auto* l = abrirLiquidacion(emp_, 'C', "1");
  ASSERT_NE(l, nullptr);
  l->SetMes("202503");
  l->Load();
  EXPECT_EQ(l->oKms->Number(), D("600"));
  ASSERT_EQ(l->Filas().aRows.size(), 13u);  // the default company names thirteen groups
  EXPECT_EQ(l->oCredito->Number(), D("1500"));
  EXPECT_EQ(l->oBeneficio->Number(), D("-1500"));
  EXPECT_EQ(l->oTotalKm->Number(), D("2.5"));
  l->Recalcular();
  EXPECT_EQ(l->oCredito->Number(), D("1500"));

  auto* i = abrirIncidencias(emp_, 'R', "1");
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->windowTitle(), "Incidencias por remolque");
  EXPECT_EQ(i->oMatricula->Value(), "M-0001R");
  i->oLineas->setFocus();
  i->oLineas->AppendRow();
  i->oLineas->SetValue(0, "04/03/2025");
  i->oLineas->SetValue(1, "CAMBIO DE RUEDA");
  i->oLineas->SetValue(4, "320,50");
  ASSERT_TRUE(i->oLineas->CommitRow());
  EXPECT_EQ(i->oTotal->Number(), D("320.5"));
  consistent();
}

// Quantity, price and amount of an expense line and of an other charge: the line rule
// runs as the clerk leaves each cell, and what he typed last stands.
TEST_F(Ventanas, TypedQuantityPriceAndAmountAreKept) {
  operations::ParteDatos p;
  operations::PorteDatos n;
  ASSERT_NO_FATAL_FAILURE(parteConPorte(p, n, "0"));
  auto* g = new TGastos(emp_);
  ASSERT_TRUE(g->Show());
  g->bPedirProveedor = [](operations::LineaGasto& l, bool) {
    l.cCodPro = "000001";
    return true;
  };
  ASSERT_TRUE(g->Aceptar());
  TOtrosConceptos oc(emp_, "25", n.cNAlbaran);

  // Each window: its grid, the columns of quantity, price and amount, and the stored
  // (quantity, price, amount) of its lines.
  using Linea = std::tuple<Decimal, Decimal, Decimal>;
  struct Ventana {
    const char* name;
    kit::KBrowse* grid;
    int col[3];
    std::function<std::vector<Linea>()> stored;
    std::function<void(kit::KBrowse&)> fixed;  // the other cells of a new line
  } ventanas[] = {
      {"gastos", g->oLineas, {7, 8, 9},
       [&] {
         std::vector<Linea> out;
         for (const auto& l : operations::LineasGasto(*emp_, g->oStored->cPeriodo, g->oStored->cNumero))
           out.emplace_back(l.nCantidad, l.nPrecio, l.nImporte);
         return out;
       },
       [](kit::KBrowse& b) {
         b.SetValue(0, "05/03/2025");
         b.SetValue(1, "C");
         b.SetValue(2, "1");
         b.SetValue(4, "1");
       }},
      {"otros conceptos", oc.oLineas, {1, 2, 3},
       [&] {
         std::vector<Linea> out;
         for (const auto& l : operations::OtrosConceptos(*emp_, "25", n.cNAlbaran))
           out.emplace_back(l.nCantidad, l.nPrecio, l.nImporte);
         return out;
       },
       [](kit::KBrowse& b) { b.SetValue(0, "ESPERA EN DESTINO"); }},
  };
  enum { Q, P, A };
  struct Caso {
    const char* what;
    std::vector<std::pair<int, const char*>> cells;  // in the order the clerk leaves them
    const char *q, *p, *a;
  } nuevas[] = {
      {"quantity and price give the amount", {{Q, "10"}, {P, "1,234"}}, "10", "1.234", "12.34"},
      {"quantity and amount give the price", {{Q, "4"}, {A, "50"}}, "4", "12.5", "50"},
      {"a typed amount stands", {{Q, "2"}, {P, "3"}, {A, "7"}}, "2", "3", "7"},
  };
  for (Ventana& v : ventanas) {
    SCOPED_TRACE(v.name);
    for (const Caso& c : nuevas) {
      SCOPED_TRACE(c.what);
      v.grid->AppendRow();
      v.fixed(*v.grid);
      for (const auto& [which, text] : c.cells) v.grid->SetValue(v.col[which], text);
      ASSERT_TRUE(v.grid->CommitRow());
      ASSERT_FALSE(v.stored().empty());
      EXPECT_EQ(v.stored().back(), Linea(D(c.q), D(c.p), D(c.a)));
    }
    // A stored line: a new price gives a new amount, which the clerk then types over.
    int row = -1;
    for (int r = 0; r < v.grid->RowCount(); ++r) {
      v.grid->setCurrentIndex(v.grid->model()->index(r, 0));
      if (CellNumber(v.grid->ValueCp(v.col[A])) == D("7")) row = r;
    }
    EXPECT_GE(row, 0);
    if (row < 0) continue;
    v.grid->setCurrentIndex(v.grid->model()->index(row, 0));
    v.grid->SetValue(v.col[P], "4");
    EXPECT_EQ(CellNumber(v.grid->ValueCp(v.col[A])), D("8"));
    v.grid->SetValue(v.col[A], "9");
    ASSERT_TRUE(v.grid->CommitRow());
    EXPECT_EQ(v.stored().back(), Linea(D("2"), D("4"), D("9")));
  }
  EXPECT_EQ(operations::BuscarPorte(*emp_, "25", n.cNAlbaran)->nOtros, D("71.34"));
  consistent();
}

// The expenses window opened with F7 works on the sheet shown: it follows the sheet the
// clerk moves to and closes for a new one. Esc undoes a modified sheet, note, expense
// header or line after asking, and otherwise closes. The driver's readings are not the
// truck's. An expense line posts at the rate the window shows.
TEST_F(Ventanas, WindowsFollowTheirDocument) {
  // Total amount of the expenses linked to a sheet.
  auto gastosDelParte = [&](const std::string& numero) {
    Decimal total;
    auto t = emp_->GetClone("GASTOS", "NPARTE");
    t->SetScope("25" + numero);
    for (t->GoTop(); !t->Eof(); t->Skip())
      for (const auto& l : operations::LineasGasto(*emp_, t->GetText("PERIODO"), t->GetText("NUMERO")))
        total += l.nImporte;
    return total;
  };
  operations::ParteDatos a, b;
  operations::PorteDatos n;
  ASSERT_NO_FATAL_FAILURE(parteConPorte(a, n, "100"));
  b.cPeriodo = "25";
  b.dFecha = Ymd(2025, 3, 12);
  b.cCamion = "0002";
  ASSERT_TRUE(operations::GuardarParte(*emp_, b));

  auto* w = new TPartes(emp_);
  ASSERT_TRUE(w->Show());
  w->Primero();
  w->Gastos();
  QPointer<TGastos> g = w->VentanaGastos();
  ASSERT_FALSE(g.isNull());
  g->bPedirProveedor = [](operations::LineaGasto& l, bool) {
    l.cCodPro = "000001";
    return true;
  };
  ASSERT_TRUE(lineaGasto(*g, {{9, "100"}}));
  // A line still being typed when the sheet moves belongs to the sheet it was typed on.
  g->oLineas->AppendRow();
  for (auto [col, text] : {std::pair{0, "05/03/2025"}, {1, "C"}, {2, "1"}, {4, "1"}, {9, "40"}})
    g->oLineas->SetValue(col, text);
  w->Siguiente();
  ASSERT_EQ(w->oNumero->Value(), b.cNumero);
  ASSERT_EQ(w->VentanaGastos(), g.data());
  EXPECT_EQ(g->NParte, b.cNumero);
  EXPECT_FALSE(g->oStored);  // a new expense of the sheet now shown
  ASSERT_TRUE(lineaGasto(*g, {{9, "25"}}));
  EXPECT_EQ(gastosDelParte(a.cNumero), D("140"));
  EXPECT_EQ(gastosDelParte(b.cNumero), D("25"));
  w->Nuevo();  // a sheet not yet saved has no expenses
  settle();
  EXPECT_TRUE(g.isNull() || !g->isVisible());
  EXPECT_EQ(w->VentanaGastos(), nullptr);

  // The driver's readings are his own, not copied from the truck's.
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  typeInto(w->oCamion, "0001");
  typeInto(w->oConductor, "000001");
  typeInto(w->oEurKm, "0,35");
  for (auto [e, text] : {std::pair{w->oKmSal, "1400"}, {w->oKmLleg, "1900"}}) {
    typeInto(e, text);
    QTest::keyClick(e, Qt::Key_Return);
  }
  EXPECT_EQ(w->oTotKm->Number(), D("500"));
  EXPECT_EQ(w->oKmcSal->Number(), D("0"));
  EXPECT_EQ(w->oKmcLleg->Number(), D("0"));
  ASSERT_TRUE(w->Aceptar());
  EXPECT_EQ(w->oStored->nKmCond, D("0"));  // no kilometre pay nobody typed

  // Esc: what is modified is undone after asking (No keeps it); otherwise the window
  // closes.
  struct Esc {
    const char* what;
    std::function<QWidget*()> modify;  // returns the control Esc is pressed in
    const char* question;               // "" : nothing modified, the window closes
    std::function<bool()> modified;
  };
  QPointer<TGastos> h = new TGastos(emp_);
  ASSERT_TRUE(h->Show());
  h->Ultimo();
  ASSERT_TRUE(h->oStored);
  const Esc cases[] = {
      {"sheet", [&] { typeInto(w->oHoras, "8"); return w->oHoras; }, "descartar los cambios del parte",
       [&] { return w->lModificado; }},
      {"note", [&] { w->Primero(); typeInto(w->oPrecio, "120"); return w->oPrecio; },
       "descartar los cambios del porte", [&] { return w->lModifPorte; }},
      {"expense header", [&] { typeInto(h->oConductor, "000001"); return h->oConductor; },
       "descartar los cambios del gasto", [&] { return h->lModificado; }},
      {"expense line", [&] {
         h->oLineas->setFocus();
         h->oLineas->AppendRow();
         h->oLineas->SetValue(9, "12");
         return h->oLineas;
       }, "descartar los cambios de la l", [&] { return h->oLineas->IsEditingRow(); }},
  };
  for (const Esc& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget* win = c.what[0] == 's' || c.what[0] == 'n' ? static_cast<QWidget*>(w) : h.data();
    win->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(win));
    QWidget* in = c.modify();
    ASSERT_TRUE(c.modified());
    ui_.expectNoYes(c.question, false);
    QTest::keyClick(in, Qt::Key_Escape);
    EXPECT_TRUE(c.modified());
    ui_.expectNoYes(c.question, true);
    QTest::keyClick(in, Qt::Key_Escape);
    EXPECT_FALSE(c.modified());
    EXPECT_TRUE(win->isVisible());
  }
  EXPECT_EQ(w->oHoras->Number(), D("0"));
  EXPECT_EQ(operations::BuscarPorte(*emp_, "25", n.cNAlbaran)->nPrecio, D("100"));
  // Nothing modified: Esc closes, from a field or from the grid.
  for (auto [win, in] : {std::pair<QWidget*, QWidget*>{h.data(), h->oLineas}, {w, w->oNumero}}) {
    QPointer<QWidget> alive = win;
    win->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(win));
    in->setFocus();
    QTest::keyClick(in, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(alive.isNull() || !alive->isVisible());
  }

  // A country whose rate changed since its expense was saved: the window shows the new
  // rate, and a line added now posts at it.
  auto tab = emp_->GetTablas();
  addRecord(*tab, {{"TIPO", "PA"}, {"CODIGO", "001"}, {"NOMBRE", "FRANCIA"}, {"MONEDA", "EUR"}});
  ASSERT_TRUE(tab->Seek("PA001"));
  ASSERT_TRUE(tab->RegLock());
  tab->PutNumber("PRECIO", D("0.5"));
  tab->Commit();
  tab->RegUnlock();
  auto* r = new TGastos(emp_);
  ASSERT_TRUE(r->Show());
  r->bPedirProveedor = [](operations::LineaGasto& l, bool) {
    l.cCodPro = "000001";
    return true;
  };
  r->oPais->SetValue("001");
  ASSERT_TRUE(r->ValidPais());
  ASSERT_TRUE(r->Aceptar());
  ASSERT_EQ(r->oStored->nCambio, D("0.5"));
  ASSERT_TRUE(tab->Seek("PA001"));
  ASSERT_TRUE(tab->RegLock());
  tab->PutNumber("PRECIO", D("0.25"));
  tab->Commit();
  tab->RegUnlock();
  r->Ultimo();
  EXPECT_EQ(r->oCambio->Number(), D("0.25"));
  const Decimal antes = liq("C", "0001", "202503").contado[1];
  ASSERT_TRUE(lineaGasto(*r, {{9, "100"}}));
  EXPECT_EQ(liq("C", "0001", "202503").contado[1] - antes, D("25"));
  consistent();
}

// The rights of the logged-in user, through the program's own ACCEDER: each window
// asks the add and modify rights of its own option, and deleting a note asks the
// notes' option (311), not the sheet's (31).
TEST_F(Ventanas, EachWindowAsksTheRightsOfItsOwnOption) {
  struct Reales : forms::test::TestHost {
    bool Acceder(data::TEmpresa* e, int code, char right, bool message) override {
      return forms::FormHost::Acceder(e, code, right, message);
    }
  } reales;
  forms::setFormHost(&reales);
  auto quitar = [&](int code, char right) {
    emp_->aDerechos = shell::fullRights();
    if (code != 0) emp_->aDerechos[static_cast<size_t>(shell::optionRow(code))][static_cast<size_t>(shell::rightIndex(right))] = 'N';
  };
  operations::ParteDatos p;
  operations::PorteDatos n;
  ASSERT_NO_FATAL_FAILURE(parteConPorte(p, n, "100"));
  {
    auto* g = new TGastos(emp_);
    ASSERT_TRUE(g->Show());
    g->bPedirProveedor = [](operations::LineaGasto& l, bool) {
      l.cCodPro = "000001";
      return true;
    };
    ASSERT_TRUE(g->Aceptar());
    ASSERT_TRUE(lineaGasto(*g, {{9, "100"}}));
    g->close();
  }
  auto partes = [&] {
    auto* w = new TPartes(emp_);
    EXPECT_TRUE(w->Show());
    w->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    return w;
  };
  auto gastos = [&] {
    auto* g = new TGastos(emp_);
    EXPECT_TRUE(g->Show());
    g->bPedirProveedor = [](operations::LineaGasto& l, bool) {
      l.cCodPro = "000001";
      return true;
    };
    g->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(g));
    return g;
  };
  auto filas = [&](const char* prefix) {
    int k = 0;
    auto t = emp_->GetLineas();
    t->SetScope(prefix);
    for (t->GoTop(); !t->Eof(); t->Skip()) ++k;
    return k;
  };
  // A new row typed into a statement's grid; false when the grid offers none.
  auto filaNueva = [](kit::KBrowse* grid, std::initializer_list<std::pair<int, const char*>> cells) {
    grid->AppendRow();
    if (!grid->IsEditingRow()) return false;
    for (const auto& [col, text] : cells) grid->SetValue(col, text);
    return grid->CommitRow();
  };
  // A cell of the first row changed, where the grid lets the user type.
  auto cambiaCelda = [](kit::KBrowse* grid, int col, const char* text) {
    const QModelIndex i = grid->model()->index(0, col);
    if (!(grid->model()->flags(i) & Qt::ItemIsEditable)) return false;
    grid->setCurrentIndex(i);
    grid->SetValue(col, text);
    return grid->CommitRow();
  };
  struct Caso {
    int code;
    char right;
    bool told;  // refused with the message; otherwise simply not offered
    std::function<bool()> attempt;  // true when the change was stored
  } casos[] = {
      {31, 'M', true, [&] {
         auto* w = partes();
         typeInto(w->oHoras, "8");
         return w->lModificado && w->Aceptar();
       }},
      {31, 'A', true, [&] {
         auto* w = partes();
         w->Nuevo();
         typeInto(w->oCamion, "1");  // one keystroke: each refused one is told
         if (!w->lModificado) return false;
         w->oCamion->SetValue("0001");
         return w->Aceptar();
       }},
      {311, 'M', true, [&] {
         auto* w = partes();
         w->Primero();
         typeInto(w->oPrecio, "9");
         return w->lModifPorte && w->AceptarPorte();
       }},
      {311, 'A', true, [&] {
         auto* w = partes();
         w->Primero();
         w->NuevoPorte();
         return w->lModifPorte && w->AceptarPorte();
       }},
      {311, 'B', true, [&] {
         auto* w = partes();
         w->Primero();
         w->BorrarPorte(false);
         return !operations::BuscarPorte(*emp_, "25", n.cNAlbaran);
       }},
      {23, 'M', true, [&] {
         auto* g = gastos();
         g->Ultimo();
         typeInto(g->oCambio, "2");
         return g->lModificado && g->Aceptar();
       }},
      {23, 'A', true, [&] {
         auto* g = gastos();
         typeInto(g->oCambio, "2");
         return g->lModificado && g->Aceptar();
       }},
      {23, 'A', false, [&] {
         auto* g = gastos();
         g->Ultimo();
         const int antes = filas("GA");
         return lineaGasto(*g, {{9, "5"}}) && filas("GA") == antes + 1;
       }},
      {23, 'M', false, [&] {
         auto* g = gastos();
         g->Ultimo();
         return cambiaCelda(g->oLineas, 9, "150");
       }},
      {5041, 'A', false, [&] {
         auto* d = abrirDatosEcoCond(emp_, "1");
         return filaNueva(d->oLineas, {{0, "31/03/2025"}, {2, "1.000,00"}});
       }},
      {5041, 'M', false, [&] { return cambiaCelda(abrirDatosEcoCond(emp_, "1")->oLineas, 2, "1.200,00"); }},
      {5021, 'A', false, [&] {
         return filaNueva(abrirIncidencias(emp_, 'C', "1")->oLineas, {{0, "04/03/2025"}, {1, "ITV"}, {4, "50"}});
       }},
      {5021, 'M', false, [&] { return cambiaCelda(abrirIncidencias(emp_, 'C', "1")->oLineas, 4, "60"); }},
      {5031, 'A', false, [&] {
         return filaNueva(abrirIncidencias(emp_, 'R', "1")->oLineas, {{0, "04/03/2025"}, {1, "RUEDA"}, {4, "320"}});
       }},
      {5031, 'M', false, [&] { return cambiaCelda(abrirIncidencias(emp_, 'R', "1")->oLineas, 4, "330"); }},
  };
  for (const Caso& c : casos) {
    const std::string code = std::to_string(c.code) + c.right;
    SCOPED_TRACE(code + (c.told ? " told" : " not offered"));
    quitar(c.code, c.right);
    if (c.told) ui_.expectAlert(code);
    EXPECT_FALSE(c.attempt());
    ui_.verify();
    quitar(0, ' ');
    EXPECT_TRUE(c.attempt());
  }
  EXPECT_EQ(filas("DC"), 1);
  EXPECT_EQ(filas("IN"), 2);  // one incident of the truck, one of the trailer

  // A note is deleted with the notes' delete right, whatever the sheet's.
  quitar(31, 'B');
  auto* w = partes();
  w->Primero();
  ASSERT_TRUE(w->oStoredPorte);
  const operations::PorteDatos nota = *w->oStoredPorte;
  w->BorrarPorte(false);
  EXPECT_FALSE(operations::BuscarPorte(*emp_, nota.cPAlbaran, nota.cNAlbaran));
  forms::setFormHost(&host_);
  consistent();
}

}  // namespace
}  // namespace korvex::opwindows
