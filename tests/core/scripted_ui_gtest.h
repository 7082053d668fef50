// Include in a test program (after <gtest/gtest.h>) so that every ScriptedUi without a
// handler of its own reports its failures as GoogleTest failures of the running test.
#pragma once

#include <gtest/gtest.h>

#include "core/scripted_ui.h"

namespace korvex::testing_support {

inline const bool kScriptedUiReportsToGTest = [] {
  ScriptedUi::setDefaultFailureHandler(
      [](const std::string& failure) { ADD_FAILURE() << "ScriptedUi: " << failure; });
  return true;
}();

}  // namespace korvex::testing_support
