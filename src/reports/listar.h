// LISTARFRN: the end every F9 listing of a record window shares, once the window has
// selected, filtered and ordered its table: the workstation's listing printer is made
// current (SELECTPRINTER), the runner of listing formats lets the user choose a format
// matching the mask and runs it over the table with the company's listing heading and
// date, and the printer of the workstation parameters comes back (RESTOREPRINTER).
//
// The runner is installed by the listing-format module (ELIGEFRN, then REPORTFORM);
// while none is installed the windows keep their listing action disabled.
#pragma once

#include <functional>
#include <string>

namespace korvex::data {
class TEmpresa;
}
namespace korvex::engine {
class TDbf;
}

namespace korvex::reports {

// Chooses a format matching `mask` and runs it over `table` from its top; `heading`
// and `date` are the company's listing heading and date flag.
using ListarFrn = std::function<void(engine::TDbf& table, const std::string& mask, const std::string& heading,
                                     bool date)>;
void SetListarFrn(ListarFrn runner);
bool HayListarFrn();

// False when no runner is installed.
bool LISTARFRN(data::TEmpresa& empresa, engine::TDbf& table, const std::string& mask);

}  // namespace korvex::reports
