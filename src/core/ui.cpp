#include "core/ui.h"

#include <atomic>
#include <cstdio>

namespace korvex {

namespace {

StderrUi& fallbackUi() {
  static StderrUi instance;
  return instance;
}

std::atomic<Ui*> installed{nullptr};

void report(UiKind kind, const std::string& message, const std::string& title,
            const char* answer) {
  const std::string caption = title.empty() ? uiDefaultTitle(kind) : title;
  std::fprintf(stderr, "[%s] %s%s%s\n", caption.c_str(), message.c_str(),
               answer ? " -> " : "", answer ? answer : "");
  std::fflush(stderr);
}

}  // namespace

const char* uiKindName(UiKind kind) {
  switch (kind) {
    case UiKind::kAlert: return "alert";
    case UiKind::kStop: return "stop";
    case UiKind::kInfo: return "info";
    case UiKind::kYesNo: return "yesNo";
    case UiKind::kNoYes: return "noYes";
    case UiKind::kRetry: return "retry";
    case UiKind::kInput: return "input";
    case UiKind::kChooseFile: return "chooseFile";
  }
  return "?";
}

std::string uiDefaultTitle(UiKind kind) {
  switch (kind) {
    case UiKind::kAlert: return "Atención";
    case UiKind::kStop: return "Error";
    case UiKind::kInfo: return "Información";
    case UiKind::kYesNo:
    case UiKind::kNoYes: return "Confirme";
    case UiKind::kRetry: return "Reintentar";
    case UiKind::kInput: return "Introduzca un valor";
    case UiKind::kChooseFile: return "Seleccione un fichero";
  }
  return "";
}

Ui& ui() {
  Ui* current = installed.load(std::memory_order_acquire);
  return current ? *current : fallbackUi();
}

void setUi(Ui* ui) { installed.store(ui, std::memory_order_release); }

void StderrUi::alert(const std::string& message, const std::string& title) {
  report(UiKind::kAlert, message, title, nullptr);
}

void StderrUi::stop(const std::string& message, const std::string& title) {
  report(UiKind::kStop, message, title, nullptr);
}

void StderrUi::info(const std::string& message, const std::string& title) {
  report(UiKind::kInfo, message, title, nullptr);
}

bool StderrUi::yesNo(const std::string& message, const std::string& title) {
  report(UiKind::kYesNo, message, title, "No");
  return false;
}

bool StderrUi::noYes(const std::string& message, const std::string& title) {
  report(UiKind::kNoYes, message, title, "No");
  return false;
}

bool StderrUi::retry(const std::string& message, const std::string& title) {
  report(UiKind::kRetry, message, title, "Cancelar");
  return false;
}

std::optional<std::string> StderrUi::input(const std::string& prompt, const std::string& title,
                                           const std::string& /*initial*/) {
  report(UiKind::kInput, prompt, title, "Cancelar");
  return std::nullopt;
}

std::optional<std::string> StderrUi::chooseFile(const std::string& title,
                                                const std::string& /*filter*/, bool /*save*/) {
  report(UiKind::kChooseFile, "", title, "Cancelar");
  return std::nullopt;
}

}  // namespace korvex
