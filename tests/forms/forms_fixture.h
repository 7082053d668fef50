// Shared set-up of the record-form tests: one QApplication for the program, a company
// created in a temporary folder that is the current folder, a scripted Ui that fails on
// any question nobody expected, and a form host whose rights the test sets.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "core/codepage.h"
#include "core/scripted_ui_gtest.h"
#include "data/data_test_util.h"
#include "data/empresa.h"
#include "engine/tdbf.h"
#include "forms/form_host.h"

namespace korvex::forms::test {

inline void ensureApp() {
  if (QApplication::instance() != nullptr) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "forms_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);  // lives until the test program ends
}

// Rights by letter; every right is held unless taken away. A refusal is told as the
// program tells it, so tests script the message.
class TestHost : public FormHost {
 public:
  std::map<char, bool> rights;
  bool Acceder(data::TEmpresa*, int, char right, bool message) override {
    auto it = rights.find(right);
    const bool ok = it == rights.end() || it->second;
    if (!ok && message) ui().alert(std::string("¡ Acceso no autorizado !\r\n\r\n") + right);
    return ok;
  }
  void ShowWindow(QWidget* w, data::TEmpresa*) override {
    w->resize(720, 520);
    w->show();
    w->activateWindow();
    (void)QTest::qWaitForWindowActive(w);
  }
};

// A child process that holds a record lock until told to let go.
class LockHolder {
 public:
  LockHolder(const std::string& file, const std::string& tag, const std::string& key) {
    int up[2], down[2];
    EXPECT_EQ(pipe(up), 0);
    EXPECT_EQ(pipe(down), 0);
    pid_ = fork();
    if (pid_ == 0) {
      engine::TDbf t;
      t.New(file, "HOLDER", false, tag);
      char ok = (t.Open(false, false) && t.Seek(key) && t.RegLock()) ? 'L' : 'E';
      (void)!write(up[1], &ok, 1);
      char c;
      (void)!read(down[0], &c, 1);
      _exit(0);
    }
    close(up[1]);
    close(down[0]);
    toChild_ = down[1];
    char c = 0;
    EXPECT_EQ(read(up[0], &c, 1), 1);
    EXPECT_EQ(c, 'L') << "the child could not lock " << key;
    close(up[0]);
  }
  ~LockHolder() {
    char c = 'x';
    (void)!write(toChild_, &c, 1);
    close(toChild_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }

 private:
  pid_t pid_ = -1;
  int toChild_ = -1;
};

class FormsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensureApp(); }

  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    setUi(&ui_);
    setFormHost(&host_);
    engine::TDbf::SetSleepHook([](int) {});
    auto e = std::make_unique<data::TEmpresa>();
    ASSERT_TRUE(e->Crear("01", "TRANSPORTES PRUEBA SL"));
    data::openCompanies().insert(data::openCompanies().begin(), std::move(e));
    emp_ = data::openCompanies().front().get();
  }
  void TearDown() override {
    std::vector<QPointer<QWidget>> forms;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->property("korvexForm").toBool()) forms.emplace_back(w);
    for (auto& w : forms) delete w.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    data::openCompanies().clear();
    ui_.verify();
    engine::TDbf::SetSleepHook(nullptr);
    setFormHost(nullptr);
    setUi(nullptr);
    std::filesystem::current_path(previous_);
  }

  // Appends a record with the given text fields (Windows-1252 values).
  static void addRecord(engine::TDbf& t, const std::map<std::string, std::string>& fields) {
    ASSERT_TRUE(t.Append());
    for (const auto& [f, v] : fields) t.PutText(f, v);
    t.Commit();
    t.RegUnlock();
  }

  static std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

  static void type(QWidget* w, const QString& text) { QTest::keyClicks(w, text); }
  static void key(QWidget* w, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(w, k, m);
  }
  static void settle() { QTest::qWait(5); }

  data::testutil::TempDir dir_;
  std::filesystem::path previous_;
  ScriptedUi ui_;
  TestHost host_;
  data::TEmpresa* emp_ = nullptr;
};

}  // namespace korvex::forms::test
