#include "engine/aliases.h"

#include <map>

#include "core/codepage.h"
#include "engine/table_error.h"
#include "engine/tdbf.h"

namespace korvex::engine {

namespace {

std::string normalise(std::string_view alias) { return cp1252::upper(alias); }

std::map<std::string, TDbf*>& bindings() {
  static std::map<std::string, TDbf*> m;
  return m;
}

std::string& current() {
  static std::string s;
  return s;
}

class RegistryResolver final : public AliasResolver {
 public:
  const RecordSource* resolve(std::string_view alias) const override { return FindAlias(alias); }
};

TDbf& requireCurrent() {
  TDbf* t = CurrentTable();
  if (!t) throw EngineError("TDBF", 14, 1101, "No existe el objeto tabla", CurrentAlias());
  return *t;
}

}  // namespace

std::vector<std::string> BoundAliases() {
  std::vector<std::string> out;
  for (const auto& [name, table] : bindings())
    if (table) out.push_back(name);
  return out;
}

void BindAlias(std::string_view alias, TDbf* table) {
  if (table)
    bindings()[normalise(alias)] = table;
  else
    bindings().erase(normalise(alias));
}

void UnbindAlias(std::string_view alias, const TDbf* table) {
  auto it = bindings().find(normalise(alias));
  if (it != bindings().end() && it->second == table) bindings().erase(it);
}

TDbf* FindAlias(std::string_view alias) {
  auto it = bindings().find(normalise(alias));
  return it == bindings().end() ? nullptr : it->second;
}

void SelectAlias(std::string_view alias) { current() = normalise(alias); }
const std::string& CurrentAlias() { return current(); }
TDbf* CurrentTable() { return current().empty() ? nullptr : FindAlias(current()); }

const AliasResolver& Aliases() {
  static RegistryResolver r;
  return r;
}

bool APPEND(bool lKeepLocks) { return requireCurrent().Append(lKeepLocks); }
bool REGLOCK(bool lMulti) { return requireCurrent().RegLock(lMulti); }
bool REGUNLOCK(bool lMulti) { return requireCurrent().RegUnlock(lMulti); }
bool FILELOCK() { return requireCurrent().FileLock(); }
bool FILEUNLOCK() { return requireCurrent().FileUnlock(); }

}  // namespace korvex::engine
