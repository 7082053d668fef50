// The effects window driven under the offscreen platform: typing a payable of a driver
// on page "Pagar", the checks of the subject and bank codes as they are left, the
// amount's whole range, reloading, the page that decides which effect a number names,
// and the refusal to delete an effect held by a remittance.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QRadioButton>
#include <QTabBar>

#include "forms/tdocform.h"
#include "listados/dialogos.h"
#include "operations/cartera_efectos.h"
#include "portfolio/cartera.h"
#include "portfolio/cartera_radio.h"
#include "portfolio/ventana_fixture.h"

namespace korvex::portfolio {
namespace {

using testfix::D;
using operations::BuscarEfecto;
using testfix::Ymd;

class Cartera : public testfix::VentanaCarteraTest {
 protected:
  TCartera* abrir() {
    auto* w = new TCartera(e_);
    EXPECT_TRUE(w->Show());
    return w;
  }
  // The new effect of the page shown, being edited: the key's marker is left twice,
  // as a clerk tabs from the number through the period.
  static void nuevo(TCartera& w) {
    w.ClickNuevo();
    ASSERT_TRUE(w.Buscar(w.oPeriodo));
    ASSERT_TRUE(w.Buscar(w.oTipo->Option(0)));
    ASSERT_TRUE(w.lEditing);
  }
};

TEST_F(Cartera, PagoAUnConductorTecleadoYRecargado) {
  efecto({.numero = "000001", .importe = 100});  // a receivable: page "Cobrar" shows it first
  TCartera* w = abrir();
  EXPECT_EQ(w->oFolder->tabText(w->oFolder->currentIndex()), "Cobrar");
  EXPECT_EQ(w->oNumero->Value(), "000001");
  EXPECT_FALSE(w->oTipoSujeto->isVisibleTo(w)) << "receivables are always of a client";
  EXPECT_TRUE(w->oBancoCli->isVisibleTo(w));

  w->SetPage(1);
  EXPECT_EQ(w->cPrefix, "P");
  EXPECT_TRUE(data::IsNewMarker(w->oNumero->Value())) << "no payable yet: a new one is offered";
  EXPECT_TRUE(w->oTipoSujeto->isVisibleTo(w));
  EXPECT_FALSE(w->oBancoCli->isVisibleTo(w)) << "no client account for a payable";
  nuevo(*w);

  QTest::mouseClick(w->oTipo->Option(3), Qt::LeftButton);  // "Talón"
  QTest::mouseClick(w->oTipoSujeto->Option(1), Qt::LeftButton);  // "Conductor"
  EXPECT_TRUE(w->lModificado);
  EXPECT_TRUE(teclear(w->oVto, "15/05/2024"));

  // A code that is no driver keeps the focus and says so; the driver's code is taken.
  EXPECT_FALSE(teclear(w->oSujeto, "1"));
  EXPECT_EQ(w->oSujeto->Value(), "000001");
  EXPECT_EQ(w->oNombreSujeto->text(), "¡ No existe !");
  EXPECT_FALSE(teclear(w->oSujeto, "")) << "a subject is required";
  EXPECT_TRUE(teclear(w->oSujeto, "7"));
  EXPECT_EQ(w->oNombreSujeto->text(), "CONDUCTOR 000007");

  // The whole range of the field, beyond what the six-digit picture held.
  EXPECT_TRUE(teclear(w->oImporte, "9999999999,99"));
  EXPECT_FALSE(teclear(w->oBanco, "5")) << "no such company bank";
  EXPECT_EQ(w->oNombreBanco->text(), "¡ No existe !");
  EXPECT_TRUE(teclear(w->oBanco, "3"));
  EXPECT_EQ(w->oNombreBanco->text(), "BANCO DE LA EMPRESA");
  EXPECT_TRUE(teclear(w->oEstado, "a"));
  w->Aceptar();

  const std::string periodo = forms::CurrentPeriod();
  EXPECT_EQ(w->oNumero->Value(), "000001") << "the first payable of the period";
  auto t = e_->GetCartera();
  ASSERT_TRUE(t->Seek("P" + periodo + "000001"));
  EXPECT_EQ(t->GetText("TIPOSUJETO"), "CO");
  EXPECT_EQ(t->GetText("SUJETO"), "000007");
  EXPECT_EQ(t->GetText("TIPO"), "T");
  EXPECT_EQ(t->GetText("ESTADO"), "A");
  EXPECT_EQ(t->GetText("BANCO"), "000003");
  EXPECT_EQ(t->GetNumber("IMPORTE"), D("9999999999.99"));
  EXPECT_EQ(t->GetDate("VTO"), Ymd(2024, 5, 15));
  delete w;

  // Reloaded in a new window, on its own page.
  TCartera* v = abrir();
  v->SetPage(1);
  v->IrA("000001", periodo);
  EXPECT_EQ(v->oTipoSujeto->Value(), 1);
  EXPECT_EQ(v->oTipo->Value(), 3);
  EXPECT_EQ(v->oSujeto->Value(), "000007");
  EXPECT_EQ(v->oNombreSujeto->text(), "CONDUCTOR 000007");
  EXPECT_EQ(v->oImporte->Number(), D("9999999999.99"));
  EXPECT_EQ(v->oEstado->Value(), "A");
}

TEST_F(Cartera, LaPaginaDecideQueEfectoEs) {
  efecto({.numero = "000001", .importe = 100});
  efecto({.cp = "P", .numero = "000001", .tipoSujeto = "PR", .importe = 250});
  TCartera* w = abrir();
  w->IrA("000001", "24");
  EXPECT_EQ(w->oImporte->Number(), D("100"));
  EXPECT_EQ(w->oNombreSujeto->text(), "CLIENTE 000001");
  w->SetPage(1);
  w->IrA("000001", "24");
  EXPECT_EQ(w->oImporte->Number(), D("250"));
  EXPECT_EQ(w->oNombreSujeto->text(), "PROVEEDOR 000001");
  EXPECT_EQ(w->oTipoSujeto->Value(), 0);

  // On "Cobrar" the client's account is checked against that client.
  w->SetPage(0);
  w->IrA("000001", "24");
  ASSERT_TRUE(w->Buscar(w->oTipo->Option(0)));  // leaving the number again starts editing
  EXPECT_FALSE(teclear(w->oBancoCli, "2"));
  EXPECT_EQ(w->oNombreBancoCli->text(), "¡ No existe !");
  EXPECT_TRUE(teclear(w->oBancoCli, "1"));
  EXPECT_EQ(w->oNombreBancoCli->text(), "CAJA DEL CLIENTE UNO");
  w->Aceptar();
  auto t = e_->GetCartera();
  ASSERT_TRUE(t->Seek("C24000001"));
  EXPECT_EQ(t->GetText("BANCOCLI"), "000001");
  EXPECT_EQ(t->GetText("TIPOSUJETO"), "CL");
  ASSERT_TRUE(t->Seek("P24000001"));
  EXPECT_EQ(t->GetText("BANCOCLI"), "      ");
}

TEST_F(Cartera, TabEntraEnElTipoElegido) {
  efecto({.numero = "000001", .tipo = "T"});
  TCartera* w = abrir();
  w->IrA("000001", "24");
  w->oPeriodo->setFocus();
  QTest::keyClick(w->oPeriodo, Qt::Key_Tab);  // leaving the key starts editing
  QTest::qWait(20);
  EXPECT_TRUE(w->lEditing);
  EXPECT_EQ(QApplication::focusWidget(), w->oTipo->Option(3)) << "on \"Talón\", not on the first option";
  EXPECT_EQ(w->oTipo->Value(), 3);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), w->oFecha) << "one Tab leaves the whole menu";
}

TEST_F(Cartera, CambioDePaginaConUnEfectoQueNoSePuedeGuardar) {
  efecto({.numero = "000001", .importe = 100});
  TCartera* w = abrir();
  w->IrA("000001", "24");
  ASSERT_TRUE(w->Buscar(w->oTipo->Option(0)));
  EXPECT_TRUE(teclear(w->oImporte, "150"));
  EXPECT_FALSE(teclear(w->oSujeto, "99"));  // no such client: the focus stays there
  ui_.expectYesNo("¿Desea guardar los cambios?", true);
  w->SetPage(1);
  EXPECT_EQ(w->oFolder->currentIndex(), 0) << "the refused save keeps the page";
  EXPECT_EQ(w->cPrefix, "C");
  EXPECT_EQ(w->oImporte->Number(), D("150")) << "and what was typed";
  EXPECT_EQ(BuscarEfecto(*e_, "C", "24", "000001")->nImporte, D("100"));

  // Put right, the change is saved and the page changes.
  EXPECT_TRUE(teclear(w->oSujeto, "2"));
  ui_.expectYesNo("¿Desea guardar los cambios?", true);
  w->SetPage(1);
  EXPECT_EQ(w->oFolder->currentIndex(), 1);
  EXPECT_EQ(BuscarEfecto(*e_, "C", "24", "000001")->cSujeto, "000002");
  EXPECT_EQ(BuscarEfecto(*e_, "C", "24", "000001")->nImporte, D("150"));
}

TEST_F(Cartera, NoSeBorraUnEfectoDeUnaRemesa) {
  efecto({.numero = "000001", .nremesa = "000003", .premesa = "24"});
  efecto({.numero = "000002"});
  TCartera* w = abrir();
  w->IrA("000001", "24");
  ui_.expectAlert("El efecto 000001/24 está en la remesa 000003/24: no se puede eliminar.");
  QTest::keyClick(w->oNumero, Qt::Key_F4);
  ui_.verify();
  EXPECT_EQ(claves(), (std::vector<std::string>{"C24000001", "C24000002"}));

  // Nor re-priced: told, and the clerk stays on what he typed.
  ASSERT_TRUE(w->Buscar(w->oTipo->Option(0)));
  EXPECT_TRUE(teclear(w->oImporte, "90"));
  ui_.expectAlert("El efecto está en la remesa 000003/24: no se puede cambiar su importe.");
  w->Aceptar();
  ui_.verify();
  EXPECT_TRUE(w->lEditing);
  EXPECT_EQ(w->oImporte->Number(), D("90"));
  EXPECT_EQ(operations::BuscarEfecto(*e_, "C", "24", "000001")->nImporte, D("100"));
  ui_.expectYesNo("¿Desea guardar los cambios?", false);

  w->IrA("000002", "24");
  ui_.expectNoYes("¿ Desea eliminar este documento ?", true).expectNoYes("¿ Está seguro ?", true);
  QTest::keyClick(w->oNumero, Qt::Key_F4);
  EXPECT_EQ(claves(), (std::vector<std::string>{"C24000001"}));
}

TEST_F(Cartera, ListadoConElDerechoYDocumentosEsperan) {
  // Where the listing dialog would run: which one opened, and nothing listed.
  std::vector<std::string> abiertos;
  listados::TLstDialogo::ExecHook() = [&](listados::TLstDialogo& d) {
    abiertos.push_back(dynamic_cast<listados::TLstCartera*>(&d) != nullptr ? "cartera" : "otro");
    return int(QDialog::Rejected);
  };
  TCartera* w = abrir();
  EXPECT_TRUE(w->oBtnListado->isEnabled());
  w->oNumero->setFocus();
  QTest::keyClick(w->oNumero, Qt::Key_F9);
  EXPECT_EQ(abiertos, std::vector<std::string>{"cartera"});
  EXPECT_FALSE(w->oBtnDocumentos->isEnabled());
  EXPECT_TRUE(w->oBtnDocumentos->toolTip().contains("más adelante"));
  QTest::keyClick(w->oNumero, Qt::Key_F12);  // nothing asked, nothing opened
  delete w;

  host_.rights['L'] = false;  // without the list right F9 does nothing
  w = abrir();
  EXPECT_FALSE(w->oBtnListado->isEnabled());
  w->oNumero->setFocus();
  QTest::keyClick(w->oNumero, Qt::Key_F9);
  EXPECT_EQ(abiertos.size(), 1u);
  listados::TLstDialogo::ExecHook() = [](listados::TLstDialogo& d) { return d.exec(); };

  host_.rights['C'] = false;
  ui_.expectAlert("Acceso no autorizado");
  EXPECT_EQ(CARTERA(e_), nullptr);
}

}  // namespace
}  // namespace korvex::portfolio
