// QtUi: the Ui of the application, with Qt message boxes and dialogs in Spanish.
//
// Every box is modal and owned by the active window (or top-level when there is
// none). Requires a QApplication; install it with setUi() once the application
// object exists and remove it (setUi(nullptr)) before it goes away.
#pragma once

#include <QString>

#include "core/ui.h"

namespace korvex {

class QtUi : public Ui {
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

// "Ficheros de imágenes|*.bmp;*.jpg|Todos los ficheros|*.*" as a Qt name filter:
// "Ficheros de imágenes (*.bmp *.jpg);;Todos los ficheros (*)".
QString qtFileFilter(const std::string& filter);

}  // namespace korvex
