// The statements of clients, vehicles, drivers, concepts, countries and suppliers.
#pragma once

namespace korvex::extractos {

// Registers this folder's windows with the shell's dispatch.
void registerExtractoWindows();

}  // namespace korvex::extractos
