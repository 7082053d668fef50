// The company context's tests: each works on real companies in a folder of its own, which
// is the current folder (company files lie in the current folder), with a scripted Ui
// that fails on any unexpected question.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/scripted_ui_gtest.h"
#include "data/data_test_util.h"
#include "data/empresa.h"
#include "engine/tdbf.h"

namespace korvex::data::testutil {

inline std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Another workstation: a child process that runs `hold` (opening what it keeps open
// until it is killed) and tells whether it succeeded.
class OtherWorkstation {
 public:
  explicit OtherWorkstation(const std::function<bool()>& hold) {
    int ready[2];
    if (pipe(ready) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      char c = hold() ? 'y' : 'n';
      (void)!write(ready[1], &c, 1);
      pause();
      _exit(0);
    }
    char c = 0;
    ok_ = read(ready[0], &c, 1) == 1 && c == 'y';
    close(ready[0]);
    close(ready[1]);
  }
  ~OtherWorkstation() { leave(); }
  OtherWorkstation(const OtherWorkstation&) = delete;
  OtherWorkstation& operator=(const OtherWorkstation&) = delete;
  // The child holds what it opened.
  bool holding() const { return ok_; }
  void leave() {
    if (child_ <= 0) return;
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
    child_ = -1;
  }

 private:
  pid_t child_ = -1;
  bool ok_ = false;
};

class EmpresaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    setUi(&ui_);
  }
  void TearDown() override {
    engine::TDbf::SetSleepHook(nullptr);
    companyHooks().progress = nullptr;
    openCompanies().clear();
    ui_.verify();
    setUi(nullptr);
    std::filesystem::current_path(previous_);
  }

  // Creates company `code` and leaves it open as the current company.
  TEmpresa& create(const std::string& code, const std::string& name) {
    auto e = std::make_unique<TEmpresa>();
    EXPECT_TRUE(e->ChkEmpresa(code, false));
    EXPECT_TRUE(e->Crear(code, name));
    openCompanies().insert(openCompanies().begin(), std::move(e));
    return *openCompanies().front();
  }

  static int countTags(engine::TDbf& t) {
    int n = 0;
    while (!t.OrdName(n + 1).empty()) ++n;
    return n;
  }

  TempDir dir_;
  std::filesystem::path previous_;
  ScriptedUi ui_;
};

}  // namespace korvex::data::testutil
