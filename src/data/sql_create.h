// Creating and rebuilding a company SQL data base.
//
// A rebuild always writes a new file ("Korvex01.db$") from the structures of
// sql_schema.h, copies into it the rows of the old data base (the columns both share;
// new columns take their defaults, also where old rows hold NULL), and only after a
// complete copy puts it in place of the old one by an atomic rename. The old file is
// never erased first, so a failure at any point leaves it as it was.
//
// The whole rebuild runs under the exclusive locks of sql_lock.h: a second rebuild, or
// one while any workstation has the data base open, is refused at once.
#pragma once

#include <string>
#include <string_view>

#include "core/status.h"
#include "data/progress.h"
#include "data/sql_datasource.h"
#include "data/sql_schema.h"

namespace korvex::data {

struct CrearSqliteOptions {
  std::string dir;       // folder of the company files; empty: the current folder
  // Salvage mode (chosen by holding Shift and Ctrl when the rebuild starts): rows are
  // copied one by one and those that cannot be read or written are left behind, for
  // an old data base that is partly damaged.
  bool salvage = false;
  int versionDB = -1;    // release written to Config; -1: kStructureRelease
};

// Creates (or rebuilds, keeping its rows) the SQL data base of company `code`, logging
// its progress to `oLog`. SQL errors are stored in oSqlError and shown with SQLERROR().
bool CREARSQLITE(std::string_view code, ProgressSink& oLog, const CrearSqliteOptions& options = {});

// Whether the data base at `file` has every table and column of sql_schema.h. A data
// base made before a table or column was added lacks it, and is brought up to date by
// CREARSQLITE without touching the company's other files. False also when the file
// cannot be read.
bool EstructuraSqlAlDia(const std::string& file);

// Creates table `table` in oNew and, with lCopy, fills it from the same table of the old
// data base, attached to oNew as DBOld (oOld is a connection of its own to that file).
// lRowByRow is the salvage mode.
Status CREATETABLE(TSQLiteDataSource* oOld, TSQLiteDataSource& oNew, const SqlTable& table,
                   ProgressSink& oLog, bool lCopy, bool lRowByRow);

}  // namespace korvex::data
