// TAplicacion: the program's application object, and the error handler behind it.
//
// The table engine throws engine::EngineError for states a caller cannot go on from (a
// field the table lacks, a write that did not reach the disk, a write to a record
// nobody locked). Such an error must cost the user the operation in progress and no
// more: notify() catches whatever an event handler lets out, and ERRORHANDLER appends
// an entry to "Error.log" in the data folder, closes the window the event was for (its
// destructor closes its cursors and so frees its locks), and tells the user in
// Spanish. The main window, the other windows and the open companies stay as they are.
#pragma once

#include <QApplication>
#include <functional>
#include <string>

namespace korvex::shell {

class TAplicacion : public QApplication {
  Q_OBJECT
 public:
  TAplicacion(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// What one entry of the error log holds. Text is UTF-8.
struct ErrorEntry {
  std::string when;         // "dd/mm/yyyy hh:mm:ss"
  std::string version;      // the program's version
  std::string workstation;  // the computer's name
  std::string company;      // "01 - NAME", empty when none
  std::string user;         // the company's logged-in user, empty when none
  std::string error;        // what went wrong
  std::string origin;       // where it came from: window, object, event or routine
};

// The error log: "Error.log" in the current (data) folder.
inline constexpr char kErrorLog[] = "Error.log";
// Appends the entry (never a value that looks like a password, key or token: they are
// masked). False when the log cannot be written.
bool appendErrorLog(const ErrorEntry& entry);
// "clave=..." , "password: ...", "token=..." and the like with their values masked.
std::string maskSecrets(std::string text);

// The run-time error of an event sent to `receiver` (null when there is no window to
// blame): logs it, closes the receiver's window unless it is the main window, and
// shows the error. `origin` adds where the error was raised, when known.
void ERRORHANDLER(QObject* receiver, const std::string& error, const std::string& origin = "");

// Runs after the user was told of an error (the error report of SETMAILERROR).
void setErrorReportHook(std::function<void()> hook);

// Points the data layer's errors that are not the SQL data base's own
// (data::setOtherErrorHandler) at the error handler.
void installErrorHandler();

}  // namespace korvex::shell
