/*
 * Copies the shipped catalogue and format files from one folder into another, skipping any the
 * target already has; the helpers decide which names count as shipped and build the paths.
 */
#include "reports/formatos_entregados.h"

#include <algorithm>

#include "engine/file.h"
#include "reports/ficheros.h"

namespace korvex::reports {

namespace {

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

bool entregado(const std::string& name) {
  const std::string u = upper(name);
  auto endsWith = [&](const char* ext) {
    const std::string e(ext);
    // The name must be longer than the extension, so a bare ".FTO" is not taken.
    return u.size() > e.size() && u.compare(u.size() - e.size(), e.size(), e) == 0;
  };
  return u == "IMPRESOS.CNF" || endsWith(".FTO") || endsWith(".FRN");
}

std::string join(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

Status InstalarFormatos(const std::string& origen, const std::string& destino, std::vector<std::string>* copiados) {
  auto& fs = engine::FileSystem::get();
  auto names = fs.list(origen);
  if (!names) return names.status();
  // Sorting makes files copy, and appear in copiados, in name order.
  std::sort(names->begin(), names->end());
  for (const std::string& name : *names) {
    if (!entregado(name)) continue;
    const std::string target = engine::findFileAnyCase(fs, join(destino, name));
    if (fs.exists(target)) continue;
    auto bytes = LeerEntero(join(origen, name));
    // Files copied before a failing one stay copied.
    if (!bytes) return Status::error("No se puede copiar " + name + ": " + bytes.message());
    if (Status s = Sustituir(target, *bytes); !s) return Status::error("No se puede copiar " + name + ": " + s.message());
    if (copiados) copiados->push_back(name);
  }
  return Status::ok();
}

}  // namespace korvex::reports
