// A company in a temporary folder (the current folder while the test runs), with a
// scripted Ui, and small writers of master data and documents for the settlement and
// operations tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/decimal.h"
#include "core/scripted_ui_gtest.h"
#include "data/data_test_util.h"
#include "data/empresa.h"
#include "engine/tdbf.h"

namespace korvex::testfix {

inline Decimal D(const char* text) { return Decimal::parse(text).value(); }
inline Date Ymd(int y, int m, int d) { return Date::fromYmd(y, m, d).value(); }

class CompanyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    setUi(&ui_);
    auto e = std::make_unique<data::TEmpresa>();
    ASSERT_TRUE(e->Crear("01", "TRANSPORTES PRUEBA SL"));
    data::openCompanies().insert(data::openCompanies().begin(), std::move(e));
    e_ = data::OEMPRE();
  }
  void TearDown() override {
    data::openCompanies().clear();
    ui_.verify();
    setUi(nullptr);
    std::filesystem::current_path(previous_);
  }

  // Appends a record to a table through a fresh cursor; `fill` writes its fields.
  template <typename F>
  uint32_t add(const char* table, const char* tag, F fill) {
    auto t = e_->GetClone(table, tag);
    EXPECT_TRUE(t->Append());
    fill(*t);
    const uint32_t r = t->Recno();
    t->RegUnlock();
    return r;
  }
  void vehiculo(const char* tipo, const char* codigo) {
    add("CAMION", "CODIGO", [&](engine::TDbf& t) {
      t.PutText("TIPO", tipo);
      t.PutText("CODIGO", codigo);
      t.PutText("MATRICULA", std::string("M-") + codigo);
    });
  }
  void conductor(const char* codigo) {
    add("CONDUC", "CODIGO", [&](engine::TDbf& t) {
      t.PutText("CODIGO", codigo);
      t.PutText("NOMBRE", std::string("CONDUCTOR ") + codigo);
    });
  }
  void concepto(const char* codigo, const char* grupo, bool contado, bool repartir = false) {
    add("CONCEP", "CODIGO", [&](engine::TDbf& t) {
      t.PutText("CODIGO", codigo);
      t.PutText("NOMBRE", std::string("CONCEPTO ") + codigo);
      t.PutText("EXPLOT", grupo);
      t.PutText("CONTADO", contado ? "S" : "N");
      t.PutText("REPARTIR", repartir ? "S" : "N");
    });
  }

  korvex::data::testutil::TempDir dir_;
  std::filesystem::path previous_;
  ScriptedUi ui_;
  data::TEmpresa* e_ = nullptr;
};

}  // namespace korvex::testfix
