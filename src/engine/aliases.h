// The names under which code reaches open tables without holding the object: every
// open TDbf answers to its cursor alias, and the company layer binds its shared tables
// to fixed logical aliases (CLIENTES, PORTES ...). One current alias is "selected"; the
// free lock functions and key expressions naming fields without a table act on it.
//
// Everything runs on the user-interface thread: the registry is not synchronised.
// Names compare case-insensitively (stored upper case).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/record.h"

namespace korvex::engine {

class TDbf;

// Binds `alias` to `table` (replacing an earlier binding); nullptr removes it.
void BindAlias(std::string_view alias, TDbf* table);
// Removes the binding only while it still points to `table` (a TDbf closing must not
// drop a newer cursor that took the same name).
void UnbindAlias(std::string_view alias, const TDbf* table);
TDbf* FindAlias(std::string_view alias);
// Every alias bound now, in name order (the field picker of the listing formats).
std::vector<std::string> BoundAliases();

// The current alias may name nothing bound; CurrentTable() is then nullptr.
void SelectAlias(std::string_view alias);
const std::string& CurrentAlias();
TDbf* CurrentTable();

// ALIAS->FIELD in expressions, resolved through the bindings above.
const AliasResolver& Aliases();

// Free functions of the current table: the method of the same name on the TDbf bound
// to the current alias. With none bound they throw EngineError "No existe el objeto
// tabla" (TDBF/1101, general code 14, operation = the current alias).
bool APPEND(bool lKeepLocks = false);
bool REGLOCK(bool lMulti = false);
bool REGUNLOCK(bool lMulti = false);
bool FILELOCK();
bool FILEUNLOCK();

}  // namespace korvex::engine
