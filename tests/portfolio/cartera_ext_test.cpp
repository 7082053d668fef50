// The portfolio statements driven under the offscreen platform: the subject chooses
// the effects, the header filters them and the totals follow; PgDn walks through the
// subjects with effects passing the filters; Enter opens the effect on its own page;
// the menu functions are registered.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QToolBar>
#include <QLabel>
#include <QTabBar>

#include "listados/dialogos.h"
#include "portfolio/cartera.h"
#include "portfolio/cartera_ext.h"
#include "portfolio/cartera_radio.h"
#include "portfolio/portfolio.h"
#include "portfolio/ventana_fixture.h"
#include "shell/dispatch.h"

namespace korvex::portfolio {
namespace {

using testfix::D;
using testfix::Ymd;

class Extractos : public testfix::VentanaCarteraTest {
 protected:
  void SetUp() override {
    VentanaCarteraTest::SetUp();
    proveedor("000002");
    // Client 000001: states A, B, blank. Client 000002: one effect in state A.
    const Date hoy = Date::today();
    efecto({.numero = "000001", .vto = hoy, .tipo = "R", .estado = "A", .banco = "000003", .importe = 10});
    efecto({.numero = "000002", .vto = hoy.addDays(1), .tipo = "T", .estado = "B", .importe = 20});
    efecto({.numero = "000003", .vto = hoy.addDays(2), .tipo = "C", .importe = 40});
    efecto({.numero = "000004", .sujeto = "000002", .vto = hoy, .estado = "A", .importe = 1000});
    // Payables of the same number and period as the first receivable.
    efecto({.cp = "P", .numero = "000001", .tipoSujeto = "PR", .sujeto = "000002", .vto = hoy,
            .banco = "000003", .importe = D("2.5")});
    efecto({.cp = "P", .numero = "000002", .tipoSujeto = "CO", .sujeto = "000007", .vto = hoy, .importe = 7});
  }
  template <typename W>
  W* abrir() {
    auto* w = new W(e_);
    EXPECT_TRUE(w->Show());
    return w;
  }
  static int filas(TCartExtracto& w) { return w.oLineas->RowCount(); }
  // The effects window the statement opened (modal, over it).
  static TCartera* abierta() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* c = qobject_cast<TCartera*>(w); c != nullptr && c->isVisible()) return c;
    return nullptr;
  }
};

TEST_F(Extractos, ClienteFiltrosYTotales) {
  auto* w = abrir<TCartCobrar>();
  EXPECT_EQ(w->oEstados->Value(), "*");
  EXPECT_EQ(w->oHasta->GetDate(), Date::today().addDays(30));
  EXPECT_EQ(filas(*w), 0) << "no subject yet";

  EXPECT_TRUE(teclear(w->oSujeto, "1"));
  EXPECT_EQ(w->oNombre->text(), "CLIENTE 000001");
  EXPECT_EQ(filas(*w), 3);
  EXPECT_EQ(w->oTotal->Number(), D("70"));

  EXPECT_TRUE(teclear(w->oEstados, "a"));
  EXPECT_EQ(w->oEstados->Value(), "A");
  EXPECT_EQ(filas(*w), 1);
  EXPECT_EQ(w->oTotal->Number(), D("10"));
  EXPECT_TRUE(teclear(w->oEstados, " ")) << "a typed blank: the effects without a state";
  EXPECT_EQ(filas(*w), 1);
  EXPECT_EQ(w->oTotal->Number(), D("40"));
  EXPECT_TRUE(teclear(w->oEstados, "*"));

  EXPECT_TRUE(teclear(w->oHasta, Date::today().addDays(1).toText().c_str()));
  EXPECT_EQ(w->oTotal->Number(), D("30"));
  for (kit::KCheck* c : w->aTipos) c->click();  // every type unticked
  EXPECT_EQ(filas(*w), 0);
  EXPECT_EQ(w->oTotal->Number(), D("0"));
  w->aTipos[0]->click();  // "Contado" only
  EXPECT_EQ(filas(*w), 0) << "the cash effect falls after the due-date range";

  // A subject that does not exist empties the grid and keeps the focus.
  EXPECT_FALSE(teclear(w->oSujeto, "9"));
  EXPECT_EQ(w->oNombre->text(), "¡ No existe !");
  EXPECT_EQ(filas(*w), 0);
  EXPECT_EQ(w->oTotal->Number(), D("0"));
}

TEST_F(Extractos, PaginarEntreClientesConEfectosQuePasan) {
  auto* w = abrir<TCartCobrar>();
  ASSERT_TRUE(teclear(w->oSujeto, "1"));
  ASSERT_TRUE(teclear(w->oEstados, "b"));  // only client 000001 has a B
  w->oSujeto->setFocus();
  QTest::keyClick(w->oSujeto, Qt::Key_PageDown);
  EXPECT_EQ(w->oSujeto->Value(), "000001") << "the last subject with effects in state B stays";
  ASSERT_TRUE(teclear(w->oEstados, "*"));
  w->oSujeto->setFocus();
  QTest::keyClick(w->oSujeto, Qt::Key_PageDown);
  EXPECT_EQ(w->oSujeto->Value(), "000002");
  EXPECT_EQ(w->oTotal->Number(), D("1000"));
  QTest::keyClick(w->oSujeto, Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(w->oSujeto->Value(), "000001");
  EXPECT_EQ(filas(*w), 3);
}

TEST_F(Extractos, PagosAbrenElEfectoEnSuPagina) {
  auto* w = abrir<TCartPagar>();
  ASSERT_TRUE(teclear(w->oSujeto, "2"));
  EXPECT_EQ(w->oNombre->text(), "PROVEEDOR 000002");
  EXPECT_EQ(filas(*w), 1);
  EXPECT_EQ(w->oTotal->Number(), D("2.5"));

  // Enter on the row: the payable 000001, never the receivable of that number.
  w->oLineas->setFocus();
  QTest::keyClick(w->oLineas, Qt::Key_Return);
  TCartera* c = abierta();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->cPrefix, "P");
  EXPECT_EQ(c->oFolder->currentIndex(), 1);
  EXPECT_EQ(c->oNumero->Value(), "000001");
  EXPECT_EQ(c->oImporte->Number(), D("2.5"));
  EXPECT_EQ(c->oNombreSujeto->text(), "PROVEEDOR 000002");
  delete c;

  // The drivers' page: the same code names a driver now.
  w->TabCtrl1Change(1);
  EXPECT_EQ(w->cPrefix, "CO");
  EXPECT_EQ(w->oLblSujeto->text(), "Conductor");
  ASSERT_TRUE(teclear(w->oSujeto, "7"));
  EXPECT_EQ(w->oNombre->text(), "CONDUCTOR 000007");
  EXPECT_EQ(w->oTotal->Number(), D("7"));
  w->oSujeto->setFocus();
  QTest::keyClick(w->oSujeto, Qt::Key_PageDown);
  EXPECT_EQ(w->oSujeto->Value(), "000007") << "the only driver with payables";
}

TEST_F(Extractos, BancoACobrarYAPagar) {
  auto* w = abrir<TCartBanco>();
  ASSERT_TRUE(teclear(w->oSujeto, "3"));
  EXPECT_EQ(w->oNombre->text(), "BANCO DE LA EMPRESA");
  EXPECT_EQ(filas(*w), 2);
  EXPECT_EQ(w->oCobrar->Number(), D("10"));
  EXPECT_EQ(w->oPagar->Number(), D("2.5"));
  EXPECT_EQ(w->oSaldo->Number(), D("7.5"));
  w->oSujeto->setFocus();
  QTest::keyClick(w->oSujeto, Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(w->oSujeto->Value(), "000003") << "effects without a bank are no subject";

  // The payable row opens on "Pagar", the receivable row on "Cobrar".
  for (int row = 0; row < 2; ++row) {
    SCOPED_TRACE(row);
    w->oLineas->setFocus();
    w->oLineas->setCurrentIndex(w->oLineas->model()->index(row, 0));
    const bool pago = w->oTable->GetText("CP") == "P";
    QTest::keyClick(w->oLineas, Qt::Key_Return);
    TCartera* c = abierta();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->oFolder->currentIndex(), pago ? 1 : 0);
    EXPECT_EQ(c->oImporte->Number(), pago ? D("2.5") : D("10"));
    delete c;
  }
}

TEST_F(Extractos, FuncionesDelMenu) {
  registerPortfolioWindows();
  for (const char* f : {"CARTERA", "CARTCOBRAR", "CARTPAGAR", "CARTBANCO"}) EXPECT_TRUE(shell::isRegistered(f)) << f;
  // F9 opens each statement's own listing, with the list right only.
  std::vector<std::string> abiertos;
  listados::TLstDialogo::ExecHook() = [&](listados::TLstDialogo& d) {
    abiertos.push_back(dynamic_cast<listados::TLstCartCobrar*>(&d)  ? "cobrar"
                       : dynamic_cast<listados::TLstCartPagar*>(&d) ? "pagar"
                       : dynamic_cast<listados::TLstCartBanco*>(&d) ? "banco"
                                                                     : "otro");
    return int(QDialog::Rejected);
  };
  auto listado = [](TCartExtracto& w) {
    QAction* boton = nullptr;
    for (QAction* a : w.oToolbar->actions())
      if (a->text() == "Listado  (F9)") boton = a;
    EXPECT_NE(boton, nullptr);
    w.oSujeto->setFocus();
    QTest::keyClick(w.oSujeto, Qt::Key_F9);
    return boton != nullptr && boton->isEnabled();
  };
  EXPECT_TRUE(listado(*CARTCOBRAR(e_)));
  EXPECT_TRUE(listado(*CARTPAGAR(e_)));
  EXPECT_TRUE(listado(*CARTBANCO(e_)));
  EXPECT_EQ(abiertos, (std::vector<std::string>{"cobrar", "pagar", "banco"}));
  host_.rights['L'] = false;
  EXPECT_FALSE(listado(*CARTBANCO(e_)));
  EXPECT_EQ(abiertos.size(), 3u);
  listados::TLstDialogo::ExecHook() = [](listados::TLstDialogo& d) { return d.exec(); };

  host_.rights['C'] = false;
  ui_.expectAlert("Acceso no autorizado");
  EXPECT_EQ(CARTBANCO(e_), nullptr);
}

}  // namespace
}  // namespace korvex::portfolio
