// Lets GoogleTest show a Decimal as its number in failure messages.
#pragma once

#include <ostream>

#include "core/decimal.h"

namespace korvex {
inline void PrintTo(const Decimal& d, std::ostream* os) { *os << d.toString(); }
}  // namespace korvex
