// Ui: the questions and messages the program puts to the person at the screen.
//
// Code without Qt (the table engine, the company context, whole-company processes)
// asks through the process-wide ui(); the application installs the Qt implementation
// at start-up, tests install a ScriptedUi. All texts are UTF-8.
#pragma once

#include <optional>
#include <string>

namespace korvex {

enum class UiKind { kAlert, kStop, kInfo, kYesNo, kNoYes, kRetry, kInput, kChooseFile };

// "alert", "yesNo"...: for messages about an exchange.
const char* uiKindName(UiKind kind);
// The caption used when a call gives an empty title ("Atención", "Error"...).
std::string uiDefaultTitle(UiKind kind);

class Ui {
 public:
  virtual ~Ui() = default;

  // Something went wrong but the user can go on (warning sign, one "Aceptar").
  virtual void alert(const std::string& message, const std::string& title = "") = 0;
  // The operation is abandoned (error sign).
  virtual void stop(const std::string& message, const std::string& title = "") = 0;
  virtual void info(const std::string& message, const std::string& title = "") = 0;
  // "Sí"/"No" questions; the default button is the first word: Yes for yesNo, No for
  // noYes (the one to take when a wrong "yes" would do harm).
  virtual bool yesNo(const std::string& message, const std::string& title = "") = 0;
  virtual bool noYes(const std::string& message, const std::string& title = "") = 0;
  // "Reintentar"/"Cancelar"; true to retry.
  virtual bool retry(const std::string& message, const std::string& title = "") = 0;
  // A line of text; nullopt when cancelled.
  virtual std::optional<std::string> input(const std::string& prompt,
                                           const std::string& title = "",
                                           const std::string& initial = "") = 0;
  // A file name to open (save = false) or to write; nullopt when cancelled. The filter
  // is written as pairs "Description|patterns" joined by '|', patterns separated by
  // ';': "Ficheros de imágenes|*.bmp;*.jpg|Todos los ficheros|*.*".
  virtual std::optional<std::string> chooseFile(const std::string& title,
                                                const std::string& filter = "",
                                                bool save = false) = 0;
};

// The process-wide Ui. Until setUi is called it is a non-interactive one that writes
// every message to stderr and answers No / Cancelar.
Ui& ui();
// nullptr restores the non-interactive default. The caller keeps ownership and must
// keep the object alive while it is installed.
void setUi(Ui* ui);

// The non-interactive Ui, also usable on its own (command-line tools).
class StderrUi : public Ui {
 public:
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
};

}  // namespace korvex
