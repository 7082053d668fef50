// The master-data windows: clients, suppliers, drivers, trucks and trailers, places,
// countries, banks, payment forms, invoice series, expense concepts and store
// entries, rates and price tables.
#pragma once

namespace korvex::master {

// Registers the dispatch factory of every master window with the shell, so that
// their menu entries and toolbar buttons work. Called once at start-up (a static
// registration object would be dropped by the linker from the static library).
void registerMasterWindows();

}  // namespace korvex::master
