// START: the global settings of the program, applied once before the main window is
// created (after the QApplication exists and the data folder is current).
#pragma once

namespace korvex::shell {

// Deleted records hidden, the errors the data layer hands on sent to the program's
// error handler (Error.log and a message, see aplicacion.h), the workstation
// parameters loaded (font scale, menu style), the window conventions (F1, Enter, F2,
// Alt+C) and the login dialog installed.
void START();
// The program's screenshot run (KORVEX_SCREENSHOTS=folder): drives the windows a user
// sees through a session and saves each as a PNG there. Returns the exit code.
int runScreenshots(const char* folder);

}  // namespace korvex::shell
