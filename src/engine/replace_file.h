// Replacing a small file whole, so that a reader on another workstation sees either the
// old contents or the new, never half of each.
#pragma once

#include <string>
#include <string_view>

#include "core/status.h"

namespace korvex::engine {

// Writes `bytes` to `temp` (created or emptied), syncs it and renames it over `path`.
// On any failure `temp` is removed and `path` keeps its old contents. Where the platform
// refuses to rename over a file another workstation has open for an instant, the rename
// is tried again for about half a second. Goes through the file seam (engine/file.h).
Status ReplaceFile(const std::string& path, const std::string& temp, std::string_view bytes);

}  // namespace korvex::engine
