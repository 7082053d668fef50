// TParametros: the workstation's own settings (form font scale, menu style, background
// image of the main window, default printer), kept in a settings file of the machine:
// the machine-wide configuration folder when the installation wrote one there, else
// the user's (section [Config]). KORVEX_CONFIG names another file (tests).
//
// Also the process-wide current printer that printing code switches to the
// workstation's default with SELECTPRINTER and back with RESTOREPRINTER.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvex::shell {

class TParametros {
 public:
  int Scale = 100;     // percent, 80 to 150
  int MenuStyle = 4;   // 1 "Office XP" ... 4 "Office 2007 extendido"
  std::string Fondo;   // UTF-8 file name; empty: the built-in background
  std::string Impresora;  // UTF-8; empty: the system's default printer
  int nPrinterIndex = 0;  // the printer current when the parameters were loaded

  // Reads the file (a missing one leaves the defaults) and remembers the current printer.
  TParametros& Load();
  // Writes the file; empty texts are removed rather than written. A file that cannot be
  // written is left alone without a message (the values stay in memory). Repaints the
  // main window's background.
  TParametros& Save();

  static std::string settingsFile();
};

// The process-wide oParametros.
TParametros& oParametros();

// The installed printers, as Qt sees them, and the current one (index into that list).
std::vector<std::string> installedPrinters();
int currentPrinterIndex();
std::string currentPrinterName();
// Without a name the workstation's printer (when it has one); an explicit empty name
// keeps the current printer. A name that is not installed makes printer 0 current.
void SELECTPRINTER(std::optional<std::string> cName = std::nullopt);
void RESTOREPRINTER();
// For tests: the printer list used instead of the system's.
void setPrinterListForTesting(std::optional<std::vector<std::string>> printers, int systemDefault = 0);

}  // namespace korvex::shell
