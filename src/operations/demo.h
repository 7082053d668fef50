// The demo company: a small haulier with realistic Spanish master data and three
// months of trip sheets, freight notes, expenses and driver data, for trying the
// program and for showing it.
//
// Master data are written straight into their tables; every document goes through
// the same rule functions the windows call (GuardarParte, GuardarPorte,
// GuardarGasto...), so the monthly settlement is kept by the postings exactly as in
// daily use and agrees with its recomputation.
//
// Deterministic: a fixed seed and a fixed anchor date give the same company every
// time. The three months are the anchor's month and the two before it; no document
// is dated after the anchor.
#pragma once

#include <string>

#include "core/date.h"
#include "data/progress.h"

namespace korvex::operations {

// Creates company `code` in the current folder (which must not hold it yet) and fills
// it. The company is closed again on return. False, with the reason told through
// korvex::ui() or the sink, when it could not be created.
bool crearEmpresaDemo(const std::string& code, data::ProgressSink& sink, Date hoy = Date::today());

}  // namespace korvex::operations
