// The observations of a stored trip sheet or freight note (memo OBSERVA), edited on
// their own, outside the document's save cycle: a note on the trip never changes its
// figures, so it is written straight away under the record's lock.
#pragma once

#include <optional>
#include <string>

#include "data/empresa.h"
#include "engine/tdbf.h"

namespace korvex::operations {

// Where the memo lives: the sheet (PARTES, period + number) or the note (PORTES,
// note period + note number).
enum class Anotado { kParte, kPorte };

// The memo text (Windows-1252); nullopt when the record does not exist.
std::optional<std::string> LeerObservaciones(data::TEmpresa& e, Anotado donde, const std::string& clave);

// Writes the memo under the record's lock (the usual retry prompts). False, nothing
// written, when the record is gone or the user gave up the lock. `propio`: the caller's
// cursor on that table when it may already hold the record locked (a window editing it).
bool GuardarObservaciones(data::TEmpresa& e, Anotado donde, const std::string& clave, const std::string& texto,
                          engine::TDbf* propio = nullptr);

}  // namespace korvex::operations
