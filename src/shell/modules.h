// Add-on modules: shared libraries named "korvex-addon-*.so" ("*.dll" on Windows,
// "*.dylib" on macOS) in the program's own folder, each exporting
//   extern "C" void korvex_addon_init(void);
// which is called once after start-up; the module stays loaded until the program ends.
//
// Only the program's folder is searched, never the data folder (which every workstation
// can write); when both are the same folder nothing is loaded. A file that users other
// than its owner can write, in a folder others can write, is skipped, as is a file that
// fails to load or lacks the entry function, silently.
#pragma once

#include <string>
#include <vector>

namespace korvex::shell {

// The files that would be loaded from `folder` (full paths, sorted).
std::vector<std::string> addonCandidates(const std::string& folder);
// Loads the add-ons of the program's folder; returns how many were started.
int CARGARMODULOS();
int CARGARMODULOS(const std::string& folder);
// The entry function's name.
inline constexpr char kAddonEntry[] = "korvex_addon_init";

}  // namespace korvex::shell
