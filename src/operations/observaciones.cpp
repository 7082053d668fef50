#include "operations/observaciones.h"

#include <memory>

#include "operations/rules_util.h"

namespace korvex::operations {

namespace {

std::unique_ptr<engine::TDbf> cursor(data::TEmpresa& e, Anotado donde) {
  return donde == Anotado::kParte ? e.GetPartes() : e.GetClone("PORTES", "NALBARAN");
}

}  // namespace

std::optional<std::string> LeerObservaciones(data::TEmpresa& e, Anotado donde, const std::string& clave) {
  auto t = cursor(e, donde);
  if (!t || !t->Seek(clave)) return std::nullopt;
  return Trim(t->GetText("OBSERVA"));
}

bool GuardarObservaciones(data::TEmpresa& e, Anotado donde, const std::string& clave, const std::string& texto,
                          engine::TDbf* propio) {
  std::unique_ptr<engine::TDbf> clone;
  if (propio == nullptr) clone = cursor(e, donde);
  engine::TDbf* t = propio != nullptr ? propio : clone.get();
  if (t == nullptr) return false;
  t->OrdSetFocus(donde == Anotado::kParte ? "NUMERO" : "NALBARAN");
  if (!t->Seek(clave)) return false;
  HeldLocks lock(*t);
  if (!lock.Lock(t->Recno())) return false;
  t->PutText("OBSERVA", texto);
  t->Commit();
  return true;
}

}  // namespace korvex::operations
