// The program's version. Its third component is the structure release of the company
// files: a company whose CONFIG VERSIONDB is lower gets its tables rebuilt when opened.
#pragma once

#include <string_view>

namespace korvex {

inline constexpr std::string_view kProgramVersion = "1.00.37.1";
// Major and minor number, as CONFIG VERSION stores it.
inline constexpr std::string_view kProgramVersionText = kProgramVersion.substr(0, 4);

}  // namespace korvex
