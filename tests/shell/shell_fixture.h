// Shared set-up of the shell tests: the program's application object (offscreen), a
// temporary data folder made current, the installation settings with a fast key
// derivation, and a ScriptedUi for every question.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <memory>
#include <string>

#include "core/scripted_ui_gtest.h"
#include "core/ui.h"
#include "data/empresa.h"
#include "shell/accesos.h"
#include "shell/aplicacion.h"

namespace korvex::shell::testing {

inline TAplicacion& app() {
  static int argc = 1;
  static char name[] = "shell_tests";
  static char* argv[] = {name, nullptr};
  static TAplicacion* a = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new TAplicacion(argc, argv);
  }();
  return *a;
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    old_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("korvex-shell-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    setInstallationSettingsFile("Korvex.ini");
    FILE* f = std::fopen("Korvex.ini", "wb");
    std::fputs("[Usuarios]\r\nClave=00112233445566778899AABBCCDDEEFF\r\nIteraciones=1000\r\n", f);
    std::fclose(f);
    setenv("KORVEX_CONFIG", (dir_ / "puesto.ini").c_str(), 1);
    setUi(&ui_);
  }
  void TearDown() override {
    while (data::HAYEMPRESAS()) {
      data::companyHooks().closeWindows = nullptr;
      data::EMPCERRAR();
    }
    setUi(nullptr);
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  // A new company, open, at the front of the list.
  data::TEmpresa* company(const std::string& code, const std::string& name) {
    auto e = std::make_unique<data::TEmpresa>();
    EXPECT_TRUE(e->Crear(code, name));
    data::openCompanies().insert(data::openCompanies().begin(), std::move(e));
    return data::OEMPRE();
  }

  ScriptedUi ui_;
  std::filesystem::path old_, dir_;
};

}  // namespace korvex::shell::testing
