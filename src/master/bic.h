// The entity-to-BIC lookup lives with the other bank reference data in core, where the
// bank-file writers reach it too; the banks window knows it by these names.
#pragma once

#include "core/bic.h"

namespace korvex::master {
using korvex::BicTableSize;
using korvex::CODIGOBIC;
}  // namespace korvex::master
