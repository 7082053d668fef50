#include "data/sql_datasource.h"

#include <sqlite3.h>

#include "core/codepage.h"
#include "data/sql_functions.h"
#include "data/sql_lock.h"
#include "engine/file.h"

namespace korvex::data {
namespace {

// Finalizes a statement on every path.
struct Stmt {
  sqlite3_stmt* p = nullptr;
  ~Stmt() { sqlite3_finalize(p); }
};

bool blank(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != ';') return false;
  return true;
}

SqlValue columnValue(sqlite3_stmt* st, int i) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: return SqlValue(static_cast<int64_t>(sqlite3_column_int64(st, i)));
    case SQLITE_BLOB: {
      const void* p = sqlite3_column_blob(st, i);
      const int n = sqlite3_column_bytes(st, i);
      return SqlValue::blob(p ? std::string(static_cast<const char*>(p), n) : std::string());
    }
    case SQLITE_NULL: return SqlValue();
    default: {  // text, and reals as SQLite writes them
      const unsigned char* p = sqlite3_column_text(st, i);
      const int n = sqlite3_column_bytes(st, i);
      return SqlValue(std::string(reinterpret_cast<const char*>(p), n));
    }
  }
}

int bindValue(sqlite3_stmt* st, int i, const SqlValue& v) {
  switch (v.kind()) {
    case SqlValue::Kind::Null: return sqlite3_bind_null(st, i);
    case SqlValue::Kind::Integer: return sqlite3_bind_int64(st, i, v.toInt());
    case SqlValue::Kind::Text:
      return sqlite3_bind_text(st, i, v.bytes().data(), static_cast<int>(v.bytes().size()), SQLITE_TRANSIENT);
    case SqlValue::Kind::Blob:
      return sqlite3_bind_blob(st, i, v.bytes().data(), static_cast<int>(v.bytes().size()), SQLITE_TRANSIENT);
  }
  return SQLITE_MISUSE;
}

}  // namespace

TSQLiteDataSource::TSQLiteDataSource() = default;
TSQLiteDataSource::TSQLiteDataSource(std::string file) : cConnect(std::move(file)) {}
TSQLiteDataSource::~TSQLiteDataSource() { Disconnect(); }

Status TSQLiteDataSource::fail(int code, std::string description, std::string_view sql, const Where& where) {
  error_ = makeSqlError(code, std::move(description), std::string(sql), where, cConnect);
  setSqlError(error_);
  if (lDisplayErrors) SQLERROR();
  if (!lAbortOnErrors) return Status::ok();
  return Status::error(error_.description, code);
}

Status TSQLiteDataSource::Connect(const Where& where) {
  if (db_) return Status::ok();
  if (lUseLock) {
    auto guard = SqlFileGuard::forUse(engine::FileSystem::get(), cConnect);
    if (!guard) {
      error_ = makeSqlError(guard.status().code(), guard.message(), "", where, cConnect);
      error_.fromSql = false;
      setSqlError(error_);
      return guard.status();
    }
    guard_ = std::move(*guard);
  }
  const int flags = SQLITE_OPEN_READWRITE | (lCreate ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(cConnect.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    Disconnect();
    Status s = fail(rc, "No se puede abrir la base de datos: " + message, "", where);
    return s.isOk() ? Status::error(error_.description, rc) : s;  // never "connected" without a handle
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, nBusyTimeout);
  if (Status s = registerSqlFunctions(db_); !s) {
    Disconnect();
    return s;
  }
  // The journal mode is a property of the file: a data base left in WAL by some other
  // program is brought back to the rollback journal every workstation can share.
  auto mode = QueryValue("PRAGMA journal_mode=DELETE", {}, where);
  if (!mode || cp1252::lower(mode->toText()) != "delete") {
    const Status s = mode ? Status::error("La base de datos no admite el diario de transacciones "
                                          "compartido (modo " + mode->toText() + ").")
                          : Status::error(error_.description, error_.code);
    Disconnect();
    return s;
  }
  return Status::ok();
}

void TSQLiteDataSource::Disconnect() {
  if (db_) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
  guard_.reset();
}

Status TSQLiteDataSource::run(std::string_view sql, const SqlParams& params, SqlRowset* out,
                              const Where& where) {
  if (!db_) return fail(SQLITE_MISUSE, "La base de datos no está abierta.", sql, where);
  std::string_view rest = sql;
  bool first = true;
  while (!blank(rest)) {
    Stmt st;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db_, rest.data(), static_cast<int>(rest.size()), &st.p, &tail);
    if (rc != SQLITE_OK) return fail(rc, sqlite3_errmsg(db_), sql, where);
    const std::string_view next = rest.substr(static_cast<size_t>(tail - rest.data()));
    if (!st.p) break;  // only a comment was left
    if (first) {
      const int wanted = sqlite3_bind_parameter_count(st.p);
      if (wanted != static_cast<int>(params.size()))
        return fail(SQLITE_RANGE,
                    "La sentencia espera " + std::to_string(wanted) + " parámetros y recibe " +
                        std::to_string(params.size()) + ".",
                    sql, where);
      if (!params.empty() && !blank(next))
        return fail(SQLITE_MISUSE, "Con parámetros solo se admite una sentencia.", sql, where);
      for (size_t i = 0; i < params.size(); ++i)
        if ((rc = bindValue(st.p, static_cast<int>(i + 1), params[i])) != SQLITE_OK)
          return fail(rc, sqlite3_errmsg(db_), sql, where);
      if (out) {
        out->columns.clear();
        for (int c = 0; c < sqlite3_column_count(st.p); ++c) out->columns.push_back(sqlite3_column_name(st.p, c));
      }
    }
    while ((rc = sqlite3_step(st.p)) == SQLITE_ROW) {
      if (!out || !first) continue;
      SqlRow row;
      const int n = sqlite3_column_count(st.p);
      row.reserve(n);
      for (int c = 0; c < n; ++c) row.push_back(columnValue(st.p, c));
      out->rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) return fail(rc, sqlite3_errmsg(db_), sql, where);
    rest = next;
    first = false;
  }
  return Status::ok();
}

Status TSQLiteDataSource::Execute(std::string_view sql, const SqlParams& params, const Where& where) {
  return run(sql, params, nullptr, where);
}

Result<SqlValue> TSQLiteDataSource::QueryValue(std::string_view sql, const SqlParams& params,
                                               const Where& where) {
  SqlRowset rs;
  if (Status s = run(sql, params, &rs, where); !s) return s;
  if (rs.rows.empty() || rs.rows.front().empty()) return SqlValue();
  return rs.rows.front().front();
}

Result<std::vector<SqlRow>> TSQLiteDataSource::QueryArray(std::string_view sql, const SqlParams& params,
                                                          const Where& where) {
  SqlRowset rs;
  if (Status s = run(sql, params, &rs, where); !s) return s;
  return std::move(rs.rows);
}

Result<SqlRowset> TSQLiteDataSource::Query(std::string_view sql, const SqlParams& params, const Where& where) {
  SqlRowset rs;
  if (Status s = run(sql, params, &rs, where); !s) return s;
  return rs;
}

int64_t TSQLiteDataSource::LastInsertId() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }
int TSQLiteDataSource::Changes() const { return db_ ? sqlite3_changes(db_) : 0; }

Status TSQLiteDataSource::BeginTransaction(const Where& where) { return run("BEGIN IMMEDIATE", {}, nullptr, where); }
Status TSQLiteDataSource::Commit(const Where& where) { return run("COMMIT", {}, nullptr, where); }
Status TSQLiteDataSource::Rollback(const Where& where) { return run("ROLLBACK", {}, nullptr, where); }
bool TSQLiteDataSource::InTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

}  // namespace korvex::data
