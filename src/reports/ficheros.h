// Reading and replacing the small files the formats live in (print formats, listing
// formats, their catalogue). Through the engine's file seam, so that tests can make a
// write fail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"

namespace korvex::reports {

// Formats are a few kilobytes; anything far larger is not one of ours, and reading it
// whole would only cost memory.
inline constexpr uint64_t kMaxFormatoBytes = 1024 * 1024;

// The whole file, or an error: "El fichero ocupa más de 1 MiB" beyond `maxBytes`, or the
// system's reason when it cannot be read.
Result<std::string> LeerEntero(const std::string& path, uint64_t maxBytes = kMaxFormatoBytes);

// Writes `bytes` to a new file beside `path` and renames it over `path`, so that a
// failed write leaves the old file as it was.
Status Sustituir(const std::string& path, std::string_view bytes);

}  // namespace korvex::reports

namespace korvex::reports {

// Whether `name` matches `mask` ("FACT*.FTO", "CLIE??.FRN"), letters compared
// regardless of case: the same names on every workstation whatever the file system.
bool CumpleMascara(std::string_view name, std::string_view mask);

// The names of the files of `folder` that match `mask`, sorted.
std::vector<std::string> FicherosQueCumplen(const std::string& folder, std::string_view mask);

// folder + "/" + name.
std::string EnCarpeta(const std::string& folder, const std::string& name);

}  // namespace korvex::reports
