// Tables to and from CSV, and the consistency check of a company's files: what the
// admin tool's export, import and check commands do.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "core/status.h"
#include "data/progress.h"

namespace korvex::data {

// The visible records of a table file as CSV (UTF-8, a header row of field names), in
// the order of `tag` (physical order when empty). Text is trimmed on the right, dates
// DD/MM/YYYY, numbers with a point, logicals T/F, memo text included.
Status exportTable(const std::string& dbfPath, const std::string& tag, std::ostream& out,
                   ProgressSink& progress, int* written = nullptr);

struct ImportReport {
  int imported = 0;
  std::vector<std::string> refused;  // "Línea N: reason", one per refused row
};

// Appends the CSV rows to a table through the engine (locks and index upkeep). A row
// whose values do not fit their fields is refused whole, with its line number; the rest
// go on. A header naming a field the table lacks stops the import before any row.
Result<ImportReport> importTable(const std::string& dbfPath, std::istream& in, ProgressSink& progress);

struct CheckReport {
  std::vector<std::string> lines;  // readable, one finding (or confirmation) per line
  bool damaged = false;
};

// Checks each table of company `code` in the current folder: the header against the
// file size, every tag against its table (key count, order, each visible record keyed
// once with the key its expression gives, no key for a deleted record) and every memo
// reference. Opens the files shared and changes nothing.
CheckReport checkCompany(const std::string& code, ProgressSink& progress);

}  // namespace korvex::data
