#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

#include "master/clientes.h"
#include "master/common.h"
#include "master/conceptos.h"
#include "reports/listado_dlg.h"
#include "master/simples.h"
#include "master/tarifas.h"
#include "reports/listar.h"
#include "window_fixture.h"

namespace korvex::master {
namespace {

using testing::MasterWindowTest;

// The listing run stands in for the listing-format module: it records what it was
// given and the records the window's table showed it, from the top, in its order.
class ListadoWindowTest : public MasterWindowTest {
 protected:
  void SetUp() override {
    MasterWindowTest::SetUp();
    reports::SetListarFrn([this](engine::TDbf& t, const std::string& mask, const std::string&, bool) {
      ++runs_;
      mask_ = mask;
      seen_.clear();
      for (; !t.Eof(); t.Skip())
        seen_.push_back(key_ ? key_(t) : t.GetText("CODIGO").substr(0, codeWidth_));
    });
  }
  void TearDown() override {
    reports::TDlgListado::ExecHook() = [](reports::TDlgListado& d) { return d.exec(); };
    reports::SetListarFrn(nullptr);
    MasterWindowTest::TearDown();
  }
  void answer(std::function<void(reports::TDlgListado&)> fill, bool accept = true) {
    reports::TDlgListado::ExecHook() = [fill, accept](reports::TDlgListado& d) {
      fill(d);
      return accept ? QDialog::Accepted : QDialog::Rejected;
    };
  }
  // Codes of the table as the window has it afterwards, walked on a fresh position.
  std::vector<std::string> walk(engine::TDbf& t) {
    std::vector<std::string> out;
    for (t.GoTop(); !t.Eof(); t.Skip()) out.push_back(t.GetText("CODIGO").substr(0, codeWidth_));
    return out;
  }

  int runs_ = 0;
  size_t codeWidth_ = 6;
  std::string mask_;
  std::vector<std::string> seen_;
  std::function<std::string(engine::TDbf&)> key_;
};

TEST_F(ListadoWindowTest, ClientsAreListedInTheirRangesOptionAndOrderThenTheTableComesBack) {
  put("CLIENT", "CODIGO", {{"CODIGO", "000001"}, {"NOMBRE", "ZETA"}, {"EMAIL", "a@b.es"}, {"CPOSTAL", "28001"}});
  put("CLIENT", "CODIGO", {{"CODIGO", "000002"}, {"NOMBRE", "PEREZ"}, {"FAX", "910000000"}, {"CPOSTAL", "28002"}});
  put("CLIENT", "CODIGO", {{"CODIGO", "000003"}, {"NOMBRE", "BETA"}, {"FAX", "910000001"}, {"CPOSTAL", "46001"}});
  put("CLIENT", "CODIGO",
      {{"CODIGO", "000004"}, {"NOMBRE", "ALFA"}, {"FAX", "9"}, {"EMAIL", "x@y.es"}, {"CPOSTAL", "28003"}});
  auto* w = new TClientes(emp_);
  ASSERT_TRUE(w->Show());
  ASSERT_TRUE(w->oBtnListado->isEnabled());
  w->Table().Goto(3);
  w->Load();

  struct Case {
    std::string from, to, postalFrom, postalTo;
    int option, order;
    std::vector<std::string> seen;
  } cases[] = {
      {"2", "999999", "", "99999", 2, 1, {"000004", "000003", "000002"}},  // with fax, by name
      {"", "3", "", "99999", 3, 0, {"000002", "000003"}},                  // fax without e-mail, up to 000003
      {"", "999999", "28002", "28999", 0, 0, {"000002", "000004"}},         // postal codes as typed, not zero-filled
      {"", "999999", "", "99999", 1, 0, {"000001", "000004"}},              // with e-mail
  };
  for (const auto& c : cases) {
    answer([&](reports::TDlgListado& d) {
      EXPECT_EQ(d.windowTitle(), "Listado de clientes");
      ui_.verify();
      d.oDesde[0]->SetValue(c.from);
      d.oHasta[0]->SetValue(c.to);
      d.oDesde[1]->SetValue(c.postalFrom);
      d.oHasta[1]->SetValue(c.postalTo);
      d.oOpciones[static_cast<size_t>(c.option)]->setChecked(true);
      d.oOrden->setCurrentIndex(c.order);
    });
    w->ClickListado();
    EXPECT_EQ(seen_, c.seen) << c.from << "-" << c.to << " option " << c.option;
    EXPECT_EQ(mask_, "CLIE*.FRN");
    // Back as it was: every client, in code order, on the client shown.
    EXPECT_EQ(w->Table().Recno(), 3u);
    EXPECT_EQ(w->Table().OrdSetFocus(), "CODIGO");
    EXPECT_EQ(walk(w->Table()), (std::vector<std::string>{"000001", "000002", "000003", "000004"}));
    w->Table().Goto(3);
  }

  const int before = runs_;
  answer([](reports::TDlgListado&) {}, false);
  w->ClickListado();
  EXPECT_EQ(runs_, before) << "Cancelar lists nothing";
}

TEST_F(ListadoWindowTest, VehicleAndPaymentFormListingsStayInsideTheirPrefixAndTypes) {
  put("CAMION", "CODIGO", {{"TIPO", "C"}, {"CODIGO", "0001"}, {"MATRICULA", "ZZZ"}});
  put("CAMION", "CODIGO", {{"TIPO", "C"}, {"CODIGO", "0002"}, {"MATRICULA", "AAA"}});
  put("CAMION", "CODIGO", {{"TIPO", "R"}, {"CODIGO", "0001"}, {"MATRICULA", "R-1"}});
  codeWidth_ = 4;
  auto* trailers = new TCamiones(emp_, 'R');
  ASSERT_TRUE(trailers->Show());
  answer([](reports::TDlgListado&) {});
  trailers->ClickListado();
  EXPECT_EQ(seen_, std::vector<std::string>{"0001"});
  EXPECT_EQ(mask_, "REMO*.FRN");
  auto* trucks = new TCamiones(emp_, 'C');
  ASSERT_TRUE(trucks->Show());
  answer([](reports::TDlgListado& d) { d.oOrden->setCurrentIndex(1); });  // by plate
  trucks->ClickListado();
  EXPECT_EQ(seen_, (std::vector<std::string>{"0002", "0001"}));
  EXPECT_EQ(mask_, "CAMI*.FRN");

  put("TABLAS", "CODIGO", {{"TIPO", "FP"}, {"CODIGO", "001"}, {"NOMBRE", "CONTADO"}, {"TIPOEFEC", "C"}});
  put("TABLAS", "CODIGO", {{"TIPO", "FP"}, {"CODIGO", "002"}, {"NOMBRE", "RECIBO"}, {"TIPOEFEC", "R"}});
  put("TABLAS", "CODIGO", {{"TIPO", "FP"}, {"CODIGO", "003"}, {"NOMBRE", "GIRO"}, {"TIPOEFEC", "G"}});
  put("TABLAS", "CODIGO", {{"TIPO", "PA"}, {"CODIGO", "001"}, {"NOMBRE", "ESPANA"}});
  codeWidth_ = 3;
  auto* forms = new TFPago(emp_);
  ASSERT_TRUE(forms->Show());
  answer([](reports::TDlgListado& d) {
    ASSERT_EQ(d.oMarcas.size(), 8u);
    d.oMarcas[1]->setChecked(false);  // "Recibo"
  });
  forms->ClickListado();
  EXPECT_EQ(seen_, (std::vector<std::string>{"001", "003"}));
  EXPECT_EQ(mask_, "FPAG*.FRN");
}

TEST_F(ListadoWindowTest, ConceptsAreListedBySupplierPaymentAndGroup) {
  put("CONCEP", "CODIGO", {{"CODIGO", "000001"}, {"PROVEED", "000005"}, {"CONTADO", "S"}, {"EXPLOT", "02"}});
  put("CONCEP", "CODIGO", {{"CODIGO", "000002"}, {"PROVEED", "000007"}, {"CONTADO", "N"}, {"EXPLOT", "02"}});
  put("CONCEP", "CODIGO", {{"CODIGO", "000003"}, {"PROVEED", "000009"}, {"CONTADO", "N"}, {"EXPLOT", "03"}});
  auto* w = new TConceptos(emp_);
  ASSERT_TRUE(w->Show());
  struct Case {
    std::string supplierFrom;
    int option, group;
    std::vector<std::string> seen;
  } cases[] = {
      {"", 0, 0, {"000001", "000002", "000003"}},
      {"6", 0, 0, {"000002", "000003"}},
      {"", 1, 0, {"000001"}},            // cash only
      {"", 2, 0, {"000002", "000003"}},  // credit only
      {"", 0, 2, {"000001", "000002"}},  // the second group: EXPLOT "02"
  };
  for (const auto& c : cases) {
    answer([&](reports::TDlgListado& d) {
      d.oDesde[1]->SetValue(c.supplierFrom);
      d.oOpciones[static_cast<size_t>(c.option)]->setChecked(true);
      ASSERT_GT(d.oLista->count(), 2);
      EXPECT_EQ(d.oLista->itemText(0).toStdString(), "< Todos >");
      d.oLista->setCurrentIndex(c.group);
    });
    w->ClickListado();
    EXPECT_EQ(seen_, c.seen) << c.supplierFrom << " option " << c.option << " group " << c.group;
    EXPECT_EQ(mask_, "CONC*.FRN");
  }
}

TEST_F(ListadoWindowTest, RatesAndClientPricesAreListedWithTheirClients) {
  put("CLIENT", "CODIGO", {{"CODIGO", "000001"}, {"NOMBRE", "UNO"}});
  put("CLIENT", "CODIGO", {{"CODIGO", "000002"}, {"NOMBRE", "DOS"}});
  for (const char* client : {"      ", "000001", "000002"})
    for (const char* origin : {"000010", "000020"})
      put("TABLAS", "CODIGO", {{"TIPO", "PR"}, {"CODCLI", client}, {"CODIGO", origin}, {"DESTINO", "000030"}});
  // Each record as client + origin, with the related client's name.
  key_ = [this](engine::TDbf& t) {
    return t.GetText("CODCLI") + t.GetText("CODIGO") + ":" + Trim(emp_->oClientes->GetText("NOMBRE"));
  };
  auto* rates = new TTarifas(emp_);
  ASSERT_TRUE(rates->ShowEdit());
  rates->ClickListado();
  EXPECT_EQ(mask_, "TARIFA*.FRN");
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[0].substr(0, 12), "      000010");
  EXPECT_EQ(seen_[1].substr(0, 12), "      000020");

  auto* prices = new TPreciosCli(emp_);
  ASSERT_TRUE(prices->ShowEdit());
  prices->SetCliente("000001");
  answer([](reports::TDlgListado& d) {
    EXPECT_EQ(d.oDesde[0]->Value(), "000001");  // the client shown
    EXPECT_EQ(d.oHasta[0]->Value(), "000001");
  });
  prices->ClickListado();
  EXPECT_EQ(mask_, "PRECIO*.FRN");
  EXPECT_EQ(seen_, (std::vector<std::string>{"000001000010:UNO", "000001000020:UNO"}));
  answer([](reports::TDlgListado& d) { d.oHasta[0]->SetValue("000002"); });
  prices->ClickListado();
  EXPECT_EQ(seen_.size(), 4u);
  EXPECT_EQ(seen_.back(), "000002000020:DOS");
  // The company's table is given back in its order, without filter or relation.
  EXPECT_EQ(emp_->oTablas->OrdSetFocus(), "CODIGO");
  int all = 0;
  for (emp_->oTablas->GoTop(); !emp_->oTablas->Eof(); emp_->oTablas->Skip()) ++all;
  EXPECT_EQ(all, 6);
}

TEST_F(ListadoWindowTest, WithoutTheListingModuleTheActionWaitsDisabled) {
  reports::SetListarFrn(nullptr);
  auto* w = new TConductores(emp_);
  ASSERT_TRUE(w->Show());
  EXPECT_FALSE(w->oBtnListado->isEnabled());
  EXPECT_NE(w->oBtnListado->toolTip().toStdString().find("formatos de listado"), std::string::npos);
}

}  // namespace
}  // namespace korvex::master
