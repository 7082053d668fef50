#include "data/sql_error.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <utility>

#include "core/ui.h"

namespace korvex::data {
namespace {

std::mutex& mutex() {
  static std::mutex m;
  return m;
}

struct State {
  SqlError last;
  std::vector<std::string> log;
  std::string logFile = "SqlError.log";
  std::function<void(const SqlError&)> otherHandler;
};

State& state() {
  static State s;
  return s;
}

// The two statement words whose statements only read.
bool readsOnly(const std::string& statement) {
  size_t i = 0;
  while (i < statement.size() && std::isspace(static_cast<unsigned char>(statement[i]))) ++i;
  auto startsWith = [&](const char* word) {
    size_t j = 0;
    for (; word[j]; ++j) {
      if (i + j >= statement.size()) return false;
      if (std::toupper(static_cast<unsigned char>(statement[i + j])) != word[j]) return false;
    }
    return i + j == statement.size() || !std::isalnum(static_cast<unsigned char>(statement[i + j]));
  };
  return startsWith("SELECT") || startsWith("WITH");
}

std::string now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[80];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", tm.tm_mday, tm.tm_mon + 1,
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// The routine part of a compiler's function signature: "korvex::data::f(int)" -> "f".
std::string shortRoutine(const std::string& signature) {
  std::string s = signature;
  const auto paren = s.find('(');
  if (paren != std::string::npos) s.resize(paren);
  const auto space = s.rfind(' ');
  if (space != std::string::npos) s.erase(0, space + 1);
  return s;
}

}  // namespace

SqlError makeSqlError(int code, std::string description, std::string statement,
                      const std::source_location& where, std::string database) {
  SqlError e;
  e.code = code;
  e.description = std::move(description);
  e.statement = std::move(statement);
  e.routine = shortRoutine(where.function_name());
  e.line = static_cast<int>(where.line());
  e.database = std::move(database);
  return e;
}

SqlError oSqlError() {
  std::lock_guard lock(mutex());
  return state().last;
}

void setSqlError(SqlError error) {
  std::lock_guard lock(mutex());
  state().last = std::move(error);
}

std::string sqlErrorMessage(const SqlError& e) {
  std::string m = "Se ha producido un error en la base de datos ";
  m += readsOnly(e.statement) ? "al leer los datos." : "al modificar los datos.";
  m += "\r\n\r\nDescripción: " + e.description;
  if (!e.database.empty()) m += "\r\nBase de datos: " + e.database;
  if (!e.routine.empty()) m += "\r\nLugar: " + e.routine + " (línea " + std::to_string(e.line) + ")";
  m += "\r\nSentencia: " + e.statement;
  return m;
}

void SQLERROR() {
  const SqlError e = oSqlError();
  if (!e.fromSql) {
    std::function<void(const SqlError&)> handler;
    {
      std::lock_guard lock(mutex());
      handler = state().otherHandler;
    }
    if (handler)
      handler(e);
    else
      korvex::ui().stop(e.description);
    return;
  }
  const std::string message = sqlErrorMessage(e);
  const std::string entry = now() + "\r\n" + message;
  std::string file;
  {
    std::lock_guard lock(mutex());
    state().log.push_back(entry);
    file = state().logFile;
  }
  // Written before the window is shown, so that the log holds the error even when the
  // program is ended while the message is on screen.
  std::ofstream out(file, std::ios::binary | std::ios::app);
  if (out) out << entry << "\r\n" << std::string(80, '=') << "\r\n";
  out.close();
  korvex::ui().stop(message, "Error en la base de datos");
}

std::vector<std::string> sqlErrorLog() {
  std::lock_guard lock(mutex());
  return state().log;
}

void setSqlErrorLogFile(std::string path) {
  std::lock_guard lock(mutex());
  state().logFile = std::move(path);
}

std::string sqlErrorLogFile() {
  std::lock_guard lock(mutex());
  return state().logFile;
}

void setOtherErrorHandler(std::function<void(const SqlError&)> handler) {
  std::lock_guard lock(mutex());
  state().otherHandler = std::move(handler);
}

}  // namespace korvex::data
