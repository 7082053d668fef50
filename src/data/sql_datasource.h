// TSQLiteDataSource: one connection to a company SQL data base ("Korvex01.db").
//
// Several workstations share the file. The connection uses SQLite's rollback journal
// (journal_mode=DELETE; WAL needs shared memory, which network folders do not offer)
// and waits up to nBusyTimeout milliseconds for another writer instead of failing.
// While open it holds the shared use lock of sql_lock.h, so that no rebuild replaces the
// file under it; connecting during a rebuild is refused.
//
// Every statement takes its values as bound parameters (SqlParams): values never go
// into the statement text. A failing call returns the error and leaves it in the
// connection's oError and in the process-wide oSqlError, with the routine and line of
// the caller, for SQLERROR().
//
// Not thread-safe: one connection is used from one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"
#include "data/sql_error.h"
#include "data/sql_value.h"

struct sqlite3;

namespace korvex::data {

class SqlFileGuard;

class TSQLiteDataSource {
 public:
  using Where = std::source_location;

  TSQLiteDataSource();
  explicit TSQLiteDataSource(std::string file);
  ~TSQLiteDataSource();  // disconnects

  TSQLiteDataSource(const TSQLiteDataSource&) = delete;
  TSQLiteDataSource& operator=(const TSQLiteDataSource&) = delete;

  std::string cConnect;         // data base file
  // A failing statement returns its error to the caller. When false, failures are
  // still recorded in oError/oSqlError but calls report success (with no rows).
  bool lAbortOnErrors = true;
  // The data source shows no message itself unless this is set; then a failing
  // statement also calls SQLERROR().
  bool lDisplayErrors = false;
  // Dates travel as text "YYYY-MM-DD": the only way this data source passes them.
  static constexpr bool lDateAsString = true;
  int nBusyTimeout = 30000;     // milliseconds a statement waits for another writer
  // Create the file when missing (only the rebuild creates data bases).
  bool lCreate = false;
  // Hold the use lock while connected. Only the rebuild's own connections, made under
  // its exclusive lock, go without.
  bool lUseLock = true;

  Status Connect(const Where& where = Where::current());
  void Disconnect();
  bool Connected() const { return db_ != nullptr; }

  // One statement, or several separated by ';' when there are no parameters.
  Status Execute(std::string_view sql, const SqlParams& params = {}, const Where& where = Where::current());
  // First column of the first row; NULL when there is no row.
  Result<SqlValue> QueryValue(std::string_view sql, const SqlParams& params = {},
                              const Where& where = Where::current());
  // The rows as lists of values.
  Result<std::vector<SqlRow>> QueryArray(std::string_view sql, const SqlParams& params = {},
                                         const Where& where = Where::current());
  // The rows with their column names.
  Result<SqlRowset> Query(std::string_view sql, const SqlParams& params = {},
                          const Where& where = Where::current());
  int64_t LastInsertId() const;
  // Rows changed by the last statement.
  int Changes() const;

  // BEGIN IMMEDIATE: takes the write lock at once (waiting as any writer does), so a
  // transaction never fails half-way for want of it.
  Status BeginTransaction(const Where& where = Where::current());
  Status Commit(const Where& where = Where::current());
  Status Rollback(const Where& where = Where::current());
  bool InTransaction() const;

  // The last error of this connection (empty after a success only if none came before).
  const SqlError& oError() const { return error_; }
  sqlite3* handle() const { return db_; }

 private:
  Status fail(int code, std::string description, std::string_view sql, const Where& where);
  // Runs one statement; rows go to *out when given.
  Status run(std::string_view sql, const SqlParams& params, SqlRowset* out, const Where& where);

  sqlite3* db_ = nullptr;
  std::unique_ptr<SqlFileGuard> guard_;
  SqlError error_;
};

}  // namespace korvex::data
