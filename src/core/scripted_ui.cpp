#include "core/scripted_ui.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace korvex {

namespace {

std::mutex defaultHandlerMutex;
ScriptedUi::FailureHandler& defaultHandler() {
  static ScriptedUi::FailureHandler handler;
  return handler;
}

}  // namespace

void ScriptedUi::setDefaultFailureHandler(FailureHandler handler) {
  std::lock_guard<std::mutex> lock(defaultHandlerMutex);
  defaultHandler() = std::move(handler);
}

ScriptedUi::~ScriptedUi() {
  if (&ui() == this) setUi(nullptr);
  verify();
}

void ScriptedUi::fail(const std::string& failure) {
  if (handler_) {
    handler_(failure);
    return;
  }
  FailureHandler fallback;
  {
    std::lock_guard<std::mutex> lock(defaultHandlerMutex);
    fallback = defaultHandler();
  }
  if (fallback) {
    fallback(failure);
    return;
  }
  std::fprintf(stderr, "ScriptedUi: %s\n", failure.c_str());
  std::abort();
}

void ScriptedUi::verify() {
  while (!script_.empty()) {
    const Expectation e = script_.front();
    script_.pop_front();
    fail(std::string("expected ") + uiKindName(e.kind) + " containing \"" + e.text +
         "\" was never asked");
  }
}

ScriptedUi& ScriptedUi::expectAlert(std::string text) {
  script_.push_back({UiKind::kAlert, std::move(text), false, std::nullopt});
  return *this;
}

ScriptedUi& ScriptedUi::expectStop(std::string text) {
  script_.push_back({UiKind::kStop, std::move(text), false, std::nullopt});
  return *this;
}

ScriptedUi& ScriptedUi::expectInfo(std::string text) {
  script_.push_back({UiKind::kInfo, std::move(text), false, std::nullopt});
  return *this;
}

ScriptedUi& ScriptedUi::expectYesNo(std::string text, bool answer) {
  script_.push_back({UiKind::kYesNo, std::move(text), answer, std::nullopt});
  return *this;
}

ScriptedUi& ScriptedUi::expectNoYes(std::string text, bool answer) {
  script_.push_back({UiKind::kNoYes, std::move(text), answer, std::nullopt});
  return *this;
}

ScriptedUi& ScriptedUi::expectRetry(std::string text, bool answer) {
  script_.push_back({UiKind::kRetry, std::move(text), answer, std::nullopt});
  return *this;
}

ScriptedUi& ScriptedUi::expectInput(std::string text, std::optional<std::string> answer) {
  script_.push_back({UiKind::kInput, std::move(text), false, std::move(answer)});
  return *this;
}

ScriptedUi& ScriptedUi::expectChooseFile(std::string titleText,
                                         std::optional<std::string> answer) {
  script_.push_back({UiKind::kChooseFile, std::move(titleText), false, std::move(answer)});
  return *this;
}

std::optional<ScriptedUi::Expectation> ScriptedUi::take(UiKind kind, const std::string& shown) {
  transcript_.push_back(std::string(uiKindName(kind)) + ": " + shown);
  if (script_.empty()) {
    fail(std::string("unexpected ") + uiKindName(kind) + ": \"" + shown + "\"");
    return std::nullopt;
  }
  Expectation e = script_.front();
  script_.pop_front();
  if (e.kind != kind || shown.find(e.text) == std::string::npos) {
    fail(std::string("expected ") + uiKindName(e.kind) + " containing \"" + e.text + "\", got " +
         uiKindName(kind) + ": \"" + shown + "\"");
    return std::nullopt;
  }
  return e;
}

void ScriptedUi::alert(const std::string& message, const std::string&) {
  take(UiKind::kAlert, message);
}

void ScriptedUi::stop(const std::string& message, const std::string&) {
  take(UiKind::kStop, message);
}

void ScriptedUi::info(const std::string& message, const std::string&) {
  take(UiKind::kInfo, message);
}

bool ScriptedUi::yesNo(const std::string& message, const std::string&) {
  const auto e = take(UiKind::kYesNo, message);
  return e && e->answer;
}

bool ScriptedUi::noYes(const std::string& message, const std::string&) {
  const auto e = take(UiKind::kNoYes, message);
  return e && e->answer;
}

bool ScriptedUi::retry(const std::string& message, const std::string&) {
  const auto e = take(UiKind::kRetry, message);
  return e && e->answer;
}

std::optional<std::string> ScriptedUi::input(const std::string& prompt, const std::string&,
                                             const std::string&) {
  const auto e = take(UiKind::kInput, prompt);
  return e ? e->textAnswer : std::nullopt;
}

std::optional<std::string> ScriptedUi::chooseFile(const std::string& title, const std::string&,
                                                  bool) {
  const auto e = take(UiKind::kChooseFile, title);
  return e ? e->textAnswer : std::nullopt;
}

}  // namespace korvex
