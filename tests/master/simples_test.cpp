// The simple master windows driven as a user does on a temporary company.
#include <QPalette>

#include <QApplication>
#include <algorithm>

#include "master/simples.h"
#include "opwindows/extractos_wnd.h"
#include "opwindows/liquidac_wnd.h"
#include "window_fixture.h"

namespace korvex::master {
namespace {

using testing::MasterWindowTest;

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST_F(MasterWindowTest, TrailerNumberingStaysInsideItsPrefix) {
  put("CAMION", "CODIGO", {{"TIPO", "C"}, {"CODIGO", "0120"}, {"MATRICULA", "1234BBB"}});
  put("CAMION", "CODIGO", {{"TIPO", "R"}, {"CODIGO", "0007"}, {"MATRICULA", "R-0007"}});
  auto* w = new TCamiones(emp_, 'R');
  ASSERT_TRUE(w->Show());
  EXPECT_EQ(w->windowTitle(), "Remolques");
  EXPECT_EQ(w->nHelp, 503);
  nuevo(*w);
  EXPECT_EQ(w->KeyValue(), "????");
  type(bound(*w, "MATRICULA"), "r-5555");
  w->Aceptar();
  EXPECT_EQ(w->KeyValue(), "0008");

  auto t = emp_->GetCamiones();
  ASSERT_TRUE(t->Seek("R0008"));
  EXPECT_EQ(trimmed(t->GetText("MATRICULA")), "R-5555");  // "@K!" upper-cases
  // A new truck follows the trucks, not the trailers.
  auto* c = new TCamiones(emp_, 'C');
  ASSERT_TRUE(c->Show());
  nuevo(*c);
  type(bound(*c, "MATRICULA"), "9999ZZZ");
  c->Aceptar();
  EXPECT_EQ(c->KeyValue(), "0121");
  EXPECT_TRUE(t->Seek("C0121"));
}

// F5 on a truck opens its monthly settlement on that truck; a trailer's opens on the
// trailer.
TEST_F(MasterWindowTest, SettlementOpensOnTheVehicleShown) {
  put("CAMION", "CODIGO", {{"TIPO", "C"}, {"CODIGO", "0003"}, {"MATRICULA", "1234BBB"}});
  put("CAMION", "CODIGO", {{"TIPO", "R"}, {"CODIGO", "0004"}, {"MATRICULA", "R-0004"}});
  for (char tipo : {'C', 'R'}) {
    auto* w = new TCamiones(emp_, tipo);
    ASSERT_TRUE(w->Show());
    w->Primero();
    auto it = std::find_if(w->aExtractos.begin(), w->aExtractos.end(),
                           [](const forms::Extracto& e) { return e.key == Qt::Key_F5; });
    ASSERT_NE(it, w->aExtractos.end());
    ASSERT_TRUE(it->action);
    it->action();
    opwindows::TLiquidac* liq = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* l = qobject_cast<opwindows::TLiquidac*>(top); l && l->cTipo == std::string(1, tipo)) liq = l;
    ASSERT_NE(liq, nullptr) << tipo;
    EXPECT_EQ(liq->cCamion, tipo == 'C' ? "0003" : "0004");
    liq->close();
    w->close();
  }
}

// F3 on a driver opens his economic data on him.
TEST_F(MasterWindowTest, DriverEconomicDataOpenOnTheDriverShown) {
  put("CONDUC", "CODIGO", {{"CODIGO", "000007"}, {"NOMBRE", "ANA ROS"}});
  auto* w = new TConductores(emp_);
  ASSERT_TRUE(w->Show());
  w->Primero();
  auto it = std::find_if(w->aExtractos.begin(), w->aExtractos.end(),
                         [](const forms::Extracto& e) { return e.key == Qt::Key_F3; });
  ASSERT_NE(it, w->aExtractos.end());
  ASSERT_TRUE(it->action);
  it->action();
  opwindows::TDatosEcoCond* d = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* x = qobject_cast<opwindows::TDatosEcoCond*>(top)) d = x;
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->oConductor->Value(), "000007");
  EXPECT_EQ(d->oNombreConductor->Value(), "ANA ROS");
  d->close();
  w->close();
}

TEST_F(MasterWindowTest, VehicleTypeStoredAsItsDigit) {
  auto cfg = emp_->GetConfig();
  ASSERT_TRUE(cfg->RegLock());
  cfg->PutText("TIPOVEHIC0", "TRACTORA");
  cfg->PutText("TIPOVEHIC3", "RIGIDO");
  cfg->Commit();
  cfg->RegUnlock();
  auto* w = new TCamiones(emp_, 'C');
  ASSERT_TRUE(w->Show());
  ASSERT_EQ(w->oTipoVehicu->count(), 2);
  nuevo(*w);
  EXPECT_EQ(w->oTipoVehicu->currentIndex(), -1);  // a new vehicle has none
  w->oTipoVehicu->setCurrentIndex(1);
  w->Aceptar();
  auto t = emp_->GetCamiones();
  ASSERT_TRUE(t->Seek("C0001"));
  EXPECT_EQ(t->GetText("TIPOVEHICU"), "3");
}

TEST_F(MasterWindowTest, CountryRateIsNeverZero) {
  auto* w = new TPaises(emp_);
  ASSERT_TRUE(w->Show());
  nuevo(*w);
  EXPECT_EQ(w->oPrecio->Number(), Decimal(1));  // a new country proposes 1
  type(bound(*w, "NOMBRE"), "MARRUECOS");
  ui_.expectAlert("no puede ser cero");
  EXPECT_FALSE(type(w->oPrecio, "0"));
  // Pressing OK with the rate still 0 does not save either.
  ui_.expectAlert("no puede ser cero");
  w->Aceptar();
  auto t = emp_->GetTablas();
  EXPECT_FALSE(t->Seek("PA"));
  EXPECT_TRUE(type(w->oPrecio, "12345"));
  EXPECT_EQ(w->oPrecio->Number(), Decimal(1234)) << "a fifth whole digit is not taken";
  EXPECT_TRUE(type(w->oPrecio, "0,0923"));
  w->Aceptar();
  ASSERT_TRUE(t->Seek("PA001"));
  EXPECT_EQ(t->GetNumber("PRECIO"), *Decimal::parse("0.0923"));
  EXPECT_EQ(trimmed(t->GetText("NOMBRE")), "MARRUECOS");
  EXPECT_EQ(w->KeyValue(), "001");
}

TEST_F(MasterWindowTest, BankAccountFillsBicAndIbanAndMarksWrongDigits) {
  auto* w = new TBancos(emp_);
  ASSERT_TRUE(w->Show());
  nuevo(*w);
  EXPECT_EQ(w->oSufijo->Value(), "001");
  type(w->oNombre, "CAIXA OFICINA CENTRO");
  type(w->oEntidad, "2100");
  EXPECT_EQ(w->oBic->Value(), "CAIXESBBXXX");
  EXPECT_TRUE(w->lModificado);
  type(w->oOficina, "0418");
  type(w->oCtrDig, "45");
  EXPECT_EQ(w->oIban->Value(), "");  // the account is not complete yet
  type(w->oCuenta, "0200051332");
  EXPECT_EQ(w->oIban->Value(), "ES91");
  EXPECT_NE(w->oIban->palette().color(QPalette::Text), QColor(Qt::red));
  EXPECT_NE(w->oCtrDig->palette().color(QPalette::Text), QColor(Qt::red));
  // A wrong control digit is marked and still accepted.
  EXPECT_TRUE(type(w->oCtrDig, "46"));
  EXPECT_EQ(w->oCtrDig->palette().color(QPalette::Text), QColor(Qt::red));
  EXPECT_EQ(w->oIban->palette().color(QPalette::Text), QColor(Qt::red));
  w->Aceptar();
  auto t = emp_->GetBancos();
  ASSERT_TRUE(t->Seek("B      000001"));
  EXPECT_EQ(t->GetText("BIC"), "CAIXESBBXXX");
  EXPECT_EQ(t->GetText("IBAN"), "ES91");
  EXPECT_EQ(t->GetText("CTRDIG"), "46");
  EXPECT_EQ(t->GetText("SUFIJO"), "001");
  // A typed BIC is never replaced.
  nuevo(*w);
  type(w->oBic, "MYBICXXXXXX");
  type(w->oEntidad, "0049");
  EXPECT_EQ(w->oBic->Value(), "MYBICXXXXXX");
  w->Cancelar();
}

TEST_F(MasterWindowTest, ClientAccountsStayWithTheirClient) {
  put("BANCOS", "CODIGO", {{"TIPO", "B"}, {"CODIGO", "000005"}, {"NOMBRE", "BANCO PROPIO"}});
  put("BANCOS", "CODIGO", {{"TIPO", "C"}, {"CODCLI", "000002"}, {"CODIGO", "000003"}, {"NOMBRE", "OTRO"}});
  auto* w = new TBancos(emp_, "000001");
  ASSERT_TRUE(w->Show());
  EXPECT_EQ(w->nHelp, 5011);
  w->IrPrimeraCuenta();
  EXPECT_EQ(w->KeyValue(), "000001");
  ASSERT_TRUE(w->Buscar(w->oBody));
  type(w->oNombre, "CUENTA DEL CLIENTE");
  w->Aceptar();
  nuevo(*w);
  type(w->oNombre, "SEGUNDA");
  w->Aceptar();
  EXPECT_EQ(w->KeyValue(), "000002");
  auto t = emp_->GetBancos();
  ASSERT_TRUE(t->Seek("C000001000002"));
  EXPECT_EQ(trimmed(t->GetText("NOMBRE")), "SEGUNDA");
}

TEST_F(MasterWindowTest, PaymentFormDefaultsAndLetters) {
  auto* w = new TFPago(emp_);
  ASSERT_TRUE(w->Show());
  nuevo(*w);
  EXPECT_EQ(w->oTipoEfec->Value(), "C");
  w->oTipoEfec->SetValue("I");
  type(bound(*w, "NOMBRE"), "INGRESO A 30 DIAS");
  EXPECT_TRUE(type(bound<kit::KNumEdit>(*w, "NENVIOS"), "100"));
  EXPECT_EQ(bound<kit::KNumEdit>(*w, "NENVIOS")->Number(), Decimal(10)) << "a third digit is not taken";
  EXPECT_TRUE(type(bound<kit::KNumEdit>(*w, "NENVIOS"), "2"));
  EXPECT_TRUE(type(bound<kit::KNumEdit>(*w, "D1VEN"), "30"));
  w->Aceptar();
  auto t = emp_->GetTablas();
  ASSERT_TRUE(t->Seek("FP001"));
  EXPECT_EQ(t->GetText("TIPOEFEC"), "I");
  EXPECT_EQ(t->GetNumber("NENVIOS"), Decimal(2));
  EXPECT_EQ(t->GetNumber("D1VEN"), Decimal(30));
}

TEST_F(MasterWindowTest, CountryAndPaymentFormMustExist) {
  put("TABLAS", "CODIGO", {{"TIPO", "PA"}, {"CODIGO", "001"}, {"NOMBRE", "ESPA\xD1" "A"}});
  auto* w = new TProveed(emp_);
  ASSERT_TRUE(w->Show());
  nuevo(*w);
  EXPECT_FALSE(type(w->oPais, "7"));
  EXPECT_EQ(w->oPais->Value(), "007");
  EXPECT_TRUE(w->oNombrePais->text().isEmpty());
  EXPECT_TRUE(type(w->oPais, "1"));
  EXPECT_EQ(w->oNombrePais->text(), QString::fromUtf8("ESPAÑA"));
  EXPECT_TRUE(type(w->oPais, ""));
  EXPECT_FALSE(type(w->oFPago, "1"));
  ui_.expectAlert("La dirección web parece ser incorrecta");
  EXPECT_FALSE(type(bound(*w, "WEB"), "javascript:alert(1)"));
  ui_.expectAlert("La dirección de e-mail parece ser incorrecta");
  EXPECT_FALSE(type(bound(*w, "EMAIL"), "compras.transportes.es"));
  EXPECT_TRUE(type(w->oCPostal, "8001"));
  EXPECT_EQ(w->oCPostal->Value(), "08001");
  w->Cancelar();
}

}  // namespace
}  // namespace korvex::master
