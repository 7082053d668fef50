// Rebuilding one table of a company with the structure of the catalogue, keeping its
// records: what a structure upgrade and the re-creation of a company do per table.
//
// The old table's files are copied into the work folder and the copy is verified before
// anything else happens; the new table is built and refilled beside it, verified, and
// only then renamed into place; the copy is erased last. So at every moment either the
// old table is in place and usable, or a verified copy of it lies in the work folder.
// A run that finds such a copy resumes from it and never overwrites it: the copy is then
// the table's data, whatever stands in place (a table half replaced by a run that was
// cut short).
#pragma once

#include <string>

#include "core/status.h"
#include "data/catalogue.h"
#include "data/progress.h"

namespace korvex::data {

// The work folder of rebuilds, in the current folder, and the folder inside it where new
// tables are built before they replace the old ones.
inline constexpr const char* kRebuildDir = "$Bak";
inline constexpr const char* kRebuildNewDir = "$Bak/Nueva";

// Rebuilds table `def` of company `code` in the current folder. Precondition: both work
// folders exist. Logs "NAME.DBF: Creando, Añadiendo registros...N\r\n" as it goes. On
// failure the message names the table file and says why; the old table is left in
// place, or (when the failure came after it was replaced) its verified copy stays in
// the work folder for the next run to resume from.
Status rebuildTable(const TableDef& def, const std::string& code, ProgressSink& log);

}  // namespace korvex::data
