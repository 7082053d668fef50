// The ranges of the listing dialogs ("Desde ..." / "Hasta ...") as a record condition
// for TDbf::SetFilter: a predicate over the stored field texts, never an expression
// text built from what the user typed.
#pragma once

#include <string>
#include <vector>

#include "engine/tdbf.h"

namespace korvex::operations {

// The stored texts of `aCampos`, joined (each padded to its width, as kept in the
// table), between cDesde and cHasta inclusive, compared as text. Bounds carry their
// own prefixes ("RU" + code). An empty cDesde sets no lower bound; an empty cHasta no
// upper one.
struct Rango {
  std::vector<std::string> aCampos;
  std::string cDesde;
  std::string cHasta;
};

// All ranges pass, and `extra` (when given) too.
engine::RecordPredicate FiltroRangos(std::vector<Rango> aRangos, engine::RecordPredicate extra = nullptr);

// A one-character field whose value occurs in `cLetras` ("CRGTPILO" effect types,
// " 1234567890" invoicing types). Empty letters let every record through.
engine::RecordPredicate LetraEn(std::string cCampo, std::string cLetras);

}  // namespace korvex::operations
