// The demo company: master data with valid bank accounts, three months of documents
// whose settlement agrees with its recomputation, the same company on every run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/checkdigits.h"
#include "core/scripted_ui_gtest.h"
#include "data/data_test_util.h"
#include "data/empresa.h"
#include "operations/demo.h"
#include "settlements/comprobar.h"
#include "settlements/liquidac.h"

namespace korvex::operations {
namespace {

class Demo : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    setUi(&ui_);
  }
  void TearDown() override {
    data::openCompanies().clear();
    ui_.verify();
    setUi(nullptr);
    std::filesystem::current_path(previous_);
  }
  static Date Ymd(int y, int m, int d) { return Date::fromYmd(y, m, d).value(); }
  data::TEmpresa* abrir(const std::string& code) {
    auto e = std::make_unique<data::TEmpresa>();
    e->cCodigo = code;
    if (!e->Open()) return nullptr;
    data::openCompanies().insert(data::openCompanies().begin(), std::move(e));
    return data::OEMPRE();
  }
  int contar(data::TEmpresa& e, const char* table, const char* tag, const std::string& scope = "") {
    auto t = e.GetClone(table, tag);
    if (!scope.empty()) t->SetScope(scope);
    int n = 0;
    for (t->GoTop(); !t->Eof(); t->Skip()) ++n;
    return n;
  }

  data::testutil::TempDir dir_;
  std::filesystem::path previous_;
  ScriptedUi ui_;
};

TEST_F(Demo, MasterDataDocumentsAndSettlementAgree) {
  data::StringProgress log;
  ASSERT_TRUE(crearEmpresaDemo("99", log, Ymd(2025, 3, 14))) << log.text();
  data::TEmpresa* e = abrir("99");
  ASSERT_NE(e, nullptr);

  EXPECT_EQ(contar(*e, "CLIENT", "CODIGO"), 12);
  EXPECT_EQ(contar(*e, "CAMION", "CODIGO", "C"), 6);
  EXPECT_EQ(contar(*e, "CAMION", "CODIGO", "R"), 4);
  EXPECT_EQ(contar(*e, "CONDUC", "CODIGO"), 8);
  EXPECT_EQ(contar(*e, "TABLAS", "CODIGO", "RU"), 20);
  EXPECT_GE(contar(*e, "TABLAS", "CODIGO", "PA"), 4);
  EXPECT_GE(contar(*e, "TABLAS", "CODIGO", "PR"), 20);
  EXPECT_GE(contar(*e, "PRECKM", "HASTAKM"), 5);

  // Every bank account, the company's and the clients', carries valid check digits.
  auto b = e->GetBancos();
  int cuentas = 0;
  for (b->GoTop(); !b->Eof(); b->Skip(), ++cuentas) {
    const std::string ccc = b->GetText("ENTIDAD") + b->GetText("OFICINA") + b->GetText("CTRDIG") + b->GetText("CUENTA");
    EXPECT_TRUE(isValidCcc(ccc)) << ccc;
    EXPECT_TRUE(isValidIban(b->GetText("IBAN") + ccc)) << b->GetText("IBAN") << ccc;
  }
  EXPECT_EQ(cuentas, 14);

  // Three months of documents, none after the anchor date, every month with income.
  const int partes = contar(*e, "PARTES", "NUMERO");
  EXPECT_GE(partes, 60);
  EXPECT_GT(contar(*e, "PORTES", "NUMERO"), partes);
  auto p = e->GetPartes();
  for (p->GoTop(); !p->Eof(); p->Skip()) {
    EXPECT_LE(p->GetDate("FECHA"), Ymd(2025, 3, 14));
    EXPECT_GE(p->GetDate("FECHA"), Ymd(2025, 1, 1));
  }
  for (const char* mes : {"202501", "202502", "202503"}) {
    const auto c = settlements::LeerMes(*e, "C", "0001", mes);
    EXPECT_GT(c.kms, Decimal(0)) << mes;
    EXPECT_GT(c.ingresos, Decimal(0)) << mes;
    EXPECT_GT(c.contado[1], Decimal(0)) << mes;   // fuel
    EXPECT_GT(c.credito[10], Decimal(0)) << mes;  // payroll shares
    EXPECT_GT(settlements::LeerMes(*e, "R", "0002", mes).ingresos, Decimal(0)) << mes;
  }
  const auto diffs = settlements::ComprobarLiquidacion(*e);
  EXPECT_TRUE(diffs.empty()) << diffs.front();

  // An existing company is never overwritten.
  data::openCompanies().clear();
  data::StringProgress again;
  EXPECT_FALSE(crearEmpresaDemo("99", again, Ymd(2025, 3, 14)));
  EXPECT_NE(again.text().find("ya existe"), std::string::npos);
}

TEST_F(Demo, SameCompanyOnEveryRun) {
  auto figures = [&](const std::string& code) {
    data::NullProgress none;
    EXPECT_TRUE(crearEmpresaDemo(code, none, Ymd(2024, 12, 5)));
    data::TEmpresa* e = abrir(code);
    std::string out;
    for (const char* cr : {"C", "R"})
      for (const char* v : {"0001", "0002", "0004"})
        for (const char* mes : {"202410", "202411", "202412"}) {
          const auto c = settlements::LeerMes(*e, cr, v, mes);
          out += c.kms.toString(0) + "/" + c.ingresos.toString(2) + "/" + c.contado[1].toString(2) + "/" +
                 c.credito[11].toString(2) + " ";
        }
    data::openCompanies().clear();
    return out;
  };
  EXPECT_EQ(figures("97"), figures("98"));
}

}  // namespace
}  // namespace korvex::operations
