// REPORTFORM: runs a listing format over the current table (the selected alias), as
// the listing windows do after choosing it with ELIGEFRN: group headings, rows, group
// and subgroup totals, the grand total, through the listing engine to paper, preview
// or spreadsheet, with a progress window whose "Cancelar" stops the run.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/expr_scope.h"

namespace korvex::engine {
class TDbf;
}

namespace korvex::reports {

struct OpcionesListado {
  // Records for which it is false are skipped.
  std::function<bool()> bFor;
  // The run stops at the first record for which it is false. With either condition the
  // run starts at the current record (the caller positioned it), else at the first.
  std::function<bool()> bWhile;
  std::string cHeading;  // company heading of every page
  bool lDate = false;
  const engine::ExprScope* scope = nullptr;  // the window's published values
  engine::TDbf* table = nullptr;             // nullptr: the current table
};

// lExcel: true to a spreadsheet, false printed (the print dialog without the spreadsheet
// choice). False when nothing was output.
bool REPORTFORM(const std::string& file, bool lExcel, const OpcionesListado& o = {});

// Makes ELIGEFRN then REPORTFORM the runner of the windows' listing action (F9); the
// program calls this at start-up.
void InstalarListadosFormato();

// The progress window of a run (tests replace it): called once per record read with
// (read, total); answering false cancels the run.
std::function<bool(int read, int total)>& ProgresoListadoHook();

}  // namespace korvex::reports
