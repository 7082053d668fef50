// The listings over the company's tables, each a function of the company and its typed ranges that its dialog and the admin tool call.
#pragma once

namespace korvex::listados {

// Registers this folder's windows with the shell's dispatch.
void registerListadoWindows();

}  // namespace korvex::listados
