// Checks the monthly settlement against the documents: every vehicle and every month
// that a LIQUID record or a document reaches, figures kept by the postings against a
// recomputation. For tests, the admin tool and support.
#pragma once

#include <string>
#include <vector>

#include "data/empresa.h"

namespace korvex::settlements {

// One text per vehicle and month that disagrees ("C 0001 202503: kms 300 / 310 ...");
// empty when all agree. Months marked RECALCULAR or pending recomputation are left out
// (they are recomputed before they are shown).
std::vector<std::string> ComprobarLiquidacion(data::TEmpresa& e);

}  // namespace korvex::settlements
