// Shared by the TDbf tests: a temporary folder, small tables built from hand-made field
// lists, a scripted Ui wired to GoogleTest, and the pause hook that counts instead of
// sleeping.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/scripted_ui.h"
#include "engine/tdbf.h"

namespace tdbftest {

using korvex::engine::FieldDesc;
using korvex::engine::TDbf;

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("korvex-tdbf-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline FieldDesc C(const char* name, uint16_t width) { return FieldDesc{name, 'C', width, 0, 0}; }
inline FieldDesc N(const char* name, uint16_t width, uint8_t dec) { return FieldDesc{name, 'N', width, dec, 0}; }
inline FieldDesc D(const char* name) { return FieldDesc{name, 'D', 8, 0, 0}; }
inline FieldDesc L(const char* name) { return FieldDesc{name, 'L', 1, 0, 0}; }
inline FieldDesc M(const char* name) { return FieldDesc{name, 'M', 10, 0, 0}; }

// The shape of LINEAS that its NUMERO tag reads, plus a driver field.
inline std::vector<FieldDesc> lineasFields() {
  return {C("TIPO", 2), C("NUMERO", 6), C("PERIODO", 2), C("NLINEA", 6), C("CONDUCTOR", 6), N("IMPORTE", 13, 2)};
}

// Counts the pauses between lock attempts and runs `onPause` (if any) at each one.
struct PauseCounter {
  int pauses = 0;
  std::function<void(int)> onPause;
  PauseCounter() {
    TDbf::SetSleepHook([this](int ms) {
      EXPECT_EQ(ms, 250);
      ++pauses;
      if (onPause) onPause(pauses);
    });
  }
  ~PauseCounter() { TDbf::SetSleepHook(nullptr); }
};

// A ScriptedUi installed for the scope; failures become test failures.
struct ScopedUi {
  korvex::ScriptedUi ui;
  ScopedUi() {
    ui.setFailureHandler([](const std::string& f) { ADD_FAILURE() << f; });
    korvex::setUi(&ui);
  }
  ~ScopedUi() {
    ui.verify();
    korvex::setUi(nullptr);
  }
};

// Creates `name` with the fields, opens it exclusively, builds the tags (name, key),
// and appends rows given as field-name/value text pairs per row.
inline void buildTable(const std::string& path, const std::vector<FieldDesc>& fields,
                       const std::vector<std::pair<std::string, std::string>>& tags,
                       const std::vector<std::vector<std::pair<std::string, std::string>>>& rows) {
  ASSERT_TRUE(TDbf::Create(path, fields).isOk());
  TDbf t;
  t.New(path, "BUILD");
  ASSERT_TRUE(t.Open(true, false)) << t.LastError();
  for (const auto& [name, key] : tags) ASSERT_TRUE(t.CreateTag(name, key).isOk()) << name;
  for (const auto& row : rows) {
    ASSERT_TRUE(t.Append());
    for (const auto& [f, v] : row) t.PutText(f, v);
  }
  t.Close();
}

}  // namespace tdbftest
