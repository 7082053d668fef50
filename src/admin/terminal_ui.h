// The admin tool's Ui: messages on stderr, questions on the terminal. Without a terminal
// on standard input every question is answered No, so a scheduled job never waits;
// `assumeYes` answers Yes to confirmations (the No/Yes questions) and to nothing else, so
// a busy file's retry prompt is still declined.
#pragma once

#include "core/ui.h"

namespace korvex::admin {

class TerminalUi : public Ui {
 public:
  explicit TerminalUi(bool assumeYes) : assumeYes_(assumeYes) {}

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
  bool ask(const std::string& message, bool defaultYes);
  bool assumeYes_;
};

}  // namespace korvex::admin
