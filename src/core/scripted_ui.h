// ScriptedUi: a Ui for tests that answers from a script of expected exchanges.
//
//   ScriptedUi s;
//   s.expectYesNo("está en uso", false);
//   setUi(&s);
//   ... code under test ...
//   s.verify();
//
// Each question must match the next expectation: same kind, and the expected text
// found in its message (for chooseFile, in its title; an empty text matches any). A
// question nobody expected, a mismatch, or expectations left over at verify() or at
// destruction are failures reported through the failure handler. Unexpected
// questions get the cautious answer (No, Cancelar, nothing).
//
// The handler is, in order: the one given to setFailureHandler, the process-wide one
// of setDefaultFailureHandler (test programs point it at GoogleTest, see
// tests/core/scripted_ui_gtest.h), or else a message on stderr and abort(), so that a
// failure is never silent.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ui.h"

namespace korvex {

class ScriptedUi : public Ui {
 public:
  using FailureHandler = std::function<void(const std::string& failure)>;

  ScriptedUi() = default;
  ScriptedUi(const ScriptedUi&) = delete;
  ScriptedUi& operator=(const ScriptedUi&) = delete;
  // Reports what was left unconsumed, and uninstalls itself if it is the current Ui.
  ~ScriptedUi() override;

  static void setDefaultFailureHandler(FailureHandler handler);
  void setFailureHandler(FailureHandler handler) { handler_ = std::move(handler); }

  ScriptedUi& expectAlert(std::string text = "");
  ScriptedUi& expectStop(std::string text = "");
  ScriptedUi& expectInfo(std::string text = "");
  ScriptedUi& expectYesNo(std::string text, bool answer);
  ScriptedUi& expectNoYes(std::string text, bool answer);
  ScriptedUi& expectRetry(std::string text, bool answer);
  ScriptedUi& expectInput(std::string text, std::optional<std::string> answer);
  ScriptedUi& expectChooseFile(std::string titleText, std::optional<std::string> answer);

  // Reports the expectations not yet consumed, and forgets them.
  void verify();
  bool done() const { return script_.empty(); }
  // "kind: message" of every exchange so far, expected or not.
  const std::vector<std::string>& transcript() const { return transcript_; }

  void alert(const std::string& message, const std::string& title = "") override;
  void stop(const std::string& message, const std::string& title = "") override;
  void info(const std::string& message, const std::string& title = "") override;
  bool yesNo(const std::string& message, const std::string& title = "") override;
  bool noYes(const std::string& message, const std::string& title = "") override;
  bool retry(const std::string& message, const std::string& title = "") override;
  std::optional<std::string> input(const std::string& prompt, const std::string& title = "",
                                   const std::string& initial = "") override;
  std::optional<std::string> chooseFile(const std::string& title, const std::string& filter = "",
                                        bool save = false) override;

 private:
  struct Expectation {
    UiKind kind;
    std::string text;
    bool answer = false;
    std::optional<std::string> textAnswer;
  };

  // The matching expectation, consumed; nullopt (after reporting) when none matches.
  std::optional<Expectation> take(UiKind kind, const std::string& shown);
  void fail(const std::string& failure);

  std::deque<Expectation> script_;
  std::vector<std::string> transcript_;
  FailureHandler handler_;
};

}  // namespace korvex
