// A company in a temporary folder and the Qt application (offscreen) for driving the
// master windows the way a user does: code field, fields, OK.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/scripted_ui_gtest.h"
#include "data/empresa.h"
#include "forms/tstdform.h"
#include "kit/controls.h"

namespace korvex::master::testing {

inline QApplication& app() {
  static int argc = 1;
  static char name[] = "master_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* a = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *a;
}

class MasterWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    std::string tmpl = (std::filesystem::temp_directory_path() / "korvex-master-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    setUi(&ui_);
    auto e = std::make_unique<data::TEmpresa>();
    ASSERT_TRUE(e->Crear("01", "TRANSPORTES DE PRUEBA"));
    data::openCompanies().insert(data::openCompanies().begin(), std::move(e));
    emp_ = data::openCompanies().front().get();
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      w->close();
    }
    QApplication::processEvents();
    data::openCompanies().clear();
    ui_.verify();
    setUi(nullptr);
    std::filesystem::current_path(previous_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // The control bound to a field.
  template <typename T = kit::KEdit>
  T* bound(forms::TForm& f, const std::string& field) {
    for (const forms::Binding& b : f.aBindings)
      if (b.field == field)
        if (auto* t = dynamic_cast<T*>(b.control)) return t;
    ADD_FAILURE() << "no control bound to " << field;
    return nullptr;
  }

  // Types a value into a control as a user does and leaves it (exit checks run);
  // returns what the exit check said.
  bool type(kit::KEdit* e, const std::string& cp1252) {
    e->setFocus();
    e->selectAll();
    if (cp1252.empty()) QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, QString::fromStdString(cp1252));
    return e->validate(nullptr);
  }

  // New record: the marker in the code field, then the second pass starts editing.
  void nuevo(forms::TStdForm& f) {
    f.ClickNuevo();
    ASSERT_TRUE(f.Buscar(f.oBody));
    ASSERT_TRUE(f.lEditing);
  }

  // Appends a record with the given text fields, through a private cursor.
  void put(const std::string& table, const std::string& tag,
           std::initializer_list<std::pair<const char*, std::string>> fields) {
    auto t = emp_->GetClone(table, tag);
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->Append());
    for (const auto& [f, v] : fields) t->PutText(f, v);
    t->Commit();
    t->RegUnlock();
    t->End();
  }

  std::string dir_;
  std::filesystem::path previous_;
  ScriptedUi ui_;
  data::TEmpresa* emp_ = nullptr;
};

}  // namespace korvex::master::testing
