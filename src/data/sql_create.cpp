#include "data/sql_create.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "core/decimal.h"
#include "core/picture.h"
#include "data/catalogue.h"
#include "data/sql_lock.h"
#include "engine/file.h"

namespace korvex::data {
namespace {

constexpr char kRebuildProblem[] = "Se ha producido un problema al intentar reconstruir la base de datos.";

bool sameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string padRight(std::string s, size_t n) {
  if (s.size() < n) s.append(n - s.size(), ' ');
  return s;
}

std::string joinPath(const std::string& dir, const std::string& name) {
  return dir.empty() ? name : dir + "/" + name;
}

// Removes a file and the rollback journal SQLite may have left beside it.
bool removeWithJournal(engine::FileSystem& fs, const std::string& path) {
  for (const std::string& p : {path + "-journal", path}) {
    if (fs.exists(p) && !fs.remove(p)) return false;
  }
  return !fs.exists(path);
}

}  // namespace

Status CREATETABLE(TSQLiteDataSource* oOld, TSQLiteDataSource& oNew, const SqlTable& table,
                   ProgressSink& oLog, bool lCopy, bool lRowByRow) {
  oLog.log(" " + padRight(table.name + ",", 22));
  if (Status s = oNew.Execute(createTableStatement(table)); !s) return s;
  for (const auto& ix : createIndexStatements(table))
    if (Status s = oNew.Execute(ix); !s) return s;

  const std::string target = quoteIdentifier(table.name);
  if (lCopy && oOld) {
    // The old table under whatever case its name was given.
    auto oldName = oOld->QueryValue(
        "SELECT name FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE", {table.name});
    if (!oldName) return oldName.status();
    if (!oldName->isNull()) {
      oLog.log("Añadiendo registros...");
      const std::string source = "DBOld." + quoteIdentifier(oldName->toText());
      auto oldColumns = oOld->QueryArray("SELECT name FROM pragma_table_info(?)", {oldName->toText()});
      if (!oldColumns) return oldColumns.status();
      std::string into, select;
      for (const SqlColumn& c : table.columns) {
        bool present = false;
        for (const auto& row : *oldColumns) present = present || sameName(row[0].toText(), c.name);
        if (!present) continue;
        const std::string name = quoteIdentifier(c.name);
        into += (into.empty() ? "" : ",") + name;
        select += select.empty() ? "" : ",";
        select += c.defaultValue ? "ifnull(" + name + "," + defaultExpression(c) + ")" : name;
      }
      if (!into.empty()) {
        const std::string insert = "INSERT INTO " + target + " (" + into + ") SELECT " + select + " FROM " + source;
        if (!lRowByRow) {
          if (Status s = oNew.Execute(insert); !s) return s;
        } else {
          // Row by row, read through the old data base's own connection: a damaged page
          // then fails only the rows on it, and never the transaction of the new one.
          auto top = oOld->QueryValue("SELECT max(rowid) FROM " + quoteIdentifier(oldName->toText()));
          if (!top) return top.status();
          const int64_t last = top->toInt();
          const std::string read =
              "SELECT " + select + " FROM " + quoteIdentifier(oldName->toText()) + " WHERE rowid=?";
          std::string write = "INSERT INTO " + target + " (" + into + ") VALUES (";
          for (size_t i = 0, n = std::count(into.begin(), into.end(), ',') + 1; i < n; ++i) write += i ? ",?" : "?";
          write += ")";
          if (Status s = oNew.BeginTransaction(); !s) return s;
          // Rows that cannot be read or written (a duplicate key) are left behind; their
          // errors are expected here and not shown.
          for (int64_t id = 1; id <= last; ++id) {
            auto row = oOld->QueryArray(read, {id});
            if (!row || row->empty()) continue;
            Status s = oNew.Execute(write, row->front());
            // An error that ends the transaction itself (disk full, I/O) would leave the
            // rows copied so far uncommitted: that one stops the copy.
            if (!s && !oNew.InTransaction()) return s;
          }
          if (Status s = oNew.Commit(); !s) return s;
        }
      }
    }
  }
  auto count = oNew.QueryValue("SELECT count(*) FROM " + target);
  if (!count) return count.status();
  oLog.log(transform(Decimal(count->toInt()), "@E #,###,###,###") + "\r\n");
  return Status::ok();
}

bool EstructuraSqlAlDia(const std::string& file) {
  TSQLiteDataSource db(file);
  if (!db.Connect()) return false;
  for (const SqlTable& t : companySqlSchema()) {
    auto cols = db.QueryArray("SELECT name FROM pragma_table_info(?)", {t.name});
    if (!cols) return false;
    for (const SqlColumn& c : t.columns) {
      bool hay = false;
      for (const auto& row : *cols) hay |= row[0].toText() == c.name;
      if (!hay) return false;
    }
  }
  return true;
}

bool CREARSQLITE(std::string_view code, ProgressSink& oLog, const CrearSqliteOptions& options) {
  engine::FileSystem& fs = engine::FileSystem::get();
  const std::string canonical = joinPath(options.dir, sqlFileName(code));
  // An existing data base keeps the spelling of its name; a new one gets the canonical.
  const std::string dbPath = engine::findFileAnyCase(fs, canonical);
  const std::string newPath = canonical + "$";
  const int release = options.versionDB >= 0 ? options.versionDB : kStructureRelease;

  if (options.salvage) oLog.highlight(true);
  auto guard = SqlFileGuard::forRebuild(fs, dbPath);
  oLog.log("\r\n" + sqlFileName(code) + "\r\n");
  if (!guard) {
    oLog.log(guard.message());
    return false;
  }

  if (!removeWithJournal(fs, newPath)) {
    oLog.log(kRebuildProblem);
    return false;
  }

  const bool hadOld = fs.exists(dbPath);
  auto oOld = std::make_unique<TSQLiteDataSource>(dbPath);
  oOld->lUseLock = false;  // under the rebuild's own exclusive lock
  bool success = false;
  if (hadOld) {
    if (!oOld->Connect()) {
      SQLERROR();
      oLog.log(std::string("\r\n") + kRebuildProblem);
      return false;
    }
    auto version = oOld->QueryValue("SELECT VersionDB FROM Config WHERE Id=1");
    if (version && version->toInt() > 0)
      oOld->Execute("INSERT INTO Log(Fecha,Info) VALUES(local_timestamp(),'Reconstruir la BD...')");
  }

  {
    TSQLiteDataSource oNew(newPath);
    oNew.lUseLock = false;
    oNew.lCreate = true;
    auto step = [&]() -> Status {
      if (Status s = oNew.Connect(); !s) return s;
      if (hadOld)
        if (Status s = oNew.Execute("ATTACH DATABASE ? AS DBOld", {dbPath}); !s) return s;
      const auto& schema = companySqlSchema();
      for (const SqlTable& table : schema) {
        oLog.progress(static_cast<int>(&table - schema.data()), static_cast<int>(schema.size()));
        if (Status s = CREATETABLE(hadOld ? oOld.get() : nullptr, oNew, table, oLog, hadOld, options.salvage); !s)
          return s;
        if (table.name == "Config")
          // An upsert: REPLACE would drop the copied row and the settings it holds.
          if (Status s = oNew.Execute(
                  "INSERT INTO Config(Id,VersionDB) VALUES(1,?) ON CONFLICT(Id) DO UPDATE SET VersionDB=excluded.VersionDB",
                  {release});
              !s)
            return s;
      }
      oLog.progress(static_cast<int>(schema.size()), static_cast<int>(schema.size()));
      return oNew.Execute(hadOld ? "INSERT INTO Log(Fecha,Info) VALUES(local_timestamp(),'BD reconstruida.')"
                                 : "INSERT INTO Log(Fecha,Info) VALUES(local_timestamp(),'BD creada.')");
    };
    success = step().isOk();
    if (!success) SQLERROR();  // the failing call left its error in oSqlError
    if (oNew.Connected() && hadOld) {
      oNew.lAbortOnErrors = false;
      oNew.Execute("DETACH DATABASE DBOld");
    }
    oNew.Disconnect();
  }
  oOld->Disconnect();

  if (success) {
    // Atomic: every other process sees either the old data base or the whole new one.
    if (Status s = fs.rename(newPath, dbPath); !s) {
      oLog.log("\r\n" + s.message());
      success = false;
    }
  }
  removeWithJournal(fs, newPath);
  if (!success) oLog.log(std::string("\r\n") + kRebuildProblem);
  return success;
}

}  // namespace korvex::data
