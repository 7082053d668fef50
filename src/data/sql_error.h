// Errors of the company SQL data bases: the error object a failing statement leaves in
// the process-wide oSqlError, and SQLERROR(), which shows it to the user and logs it.
//
// Two logs are kept: the in-process list of every SQL error shown since the program
// started (the SQL error window's history), and the SQL error log file, to which each
// one is appended with its date and time (created when missing).
#pragma once

#include <functional>
#include <source_location>
#include <string>
#include <vector>

namespace korvex::data {

struct SqlError {
  // Raised by the SQL data-base subsystem. Other errors that reach SQLERROR() (a file
  // that cannot be opened around a statement, say) go to the error handler in force.
  bool fromSql = true;
  int code = 0;              // SQLite's extended result code
  std::string description;   // SQLite's message, or ours for non-SQL errors (UTF-8)
  std::string statement;     // the statement text; empty when there is none
  std::string routine;       // where it failed: the calling routine ...
  int line = 0;              // ... and its line
  std::string database;      // file name of the data base

  bool empty() const { return description.empty() && code == 0; }
};

// Builds the error of a failing call made at `where`.
SqlError makeSqlError(int code, std::string description, std::string statement,
                      const std::source_location& where, std::string database = {});

// The process-wide oSqlError: the last error raised by a statement of a company data
// base. Thread-safe (the copy is taken under a lock).
SqlError oSqlError();
void setSqlError(SqlError error);

// The text SQLERROR() shows and logs for an SQL error: a fixed introduction, whether
// the statement was reading or changing data, SQLite's description, the place of the
// failure and the statement text. UTF-8 with "\r\n" line breaks.
std::string sqlErrorMessage(const SqlError& error);

// Shows the error kept in oSqlError to the user (through korvex::ui()) and appends it
// to both logs (the file first, so it holds the error even if the program is ended
// while the message is on screen). An error that does not come from the SQL subsystem
// is handed to the error handler in force instead (setOtherErrorHandler).
void SQLERROR();

// The in-process log: one entry per SQL error shown since start, each "dd/mm/yyyy
// hh:mm:ss" + "\r\n" + the message.
std::vector<std::string> sqlErrorLog();

// The SQL error log file; "SqlError.log" in the working folder unless set.
void setSqlErrorLogFile(std::string path);
std::string sqlErrorLogFile();

// Receives the errors SQLERROR() does not handle itself; without one they are shown
// to the user as a plain error.
void setOtherErrorHandler(std::function<void(const SqlError&)> handler);

}  // namespace korvex::data
