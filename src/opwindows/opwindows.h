// The operations windows: trip sheets with their freight notes, expenses, the monthly
// settlement, driver economic data and vehicle incidents.
#pragma once

namespace korvex::opwindows {

// Registers the dispatch factories of the menu functions PARTES and GASTOS with the
// shell. Called once at start-up (a static registration object would be dropped by the
// linker from the static library).
void registerOperationsWindows();

}  // namespace korvex::opwindows
