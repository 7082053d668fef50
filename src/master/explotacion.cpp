#include "master/conceptos.h"

#include "data/empresa.h"
#include "master/common.h"

namespace korvex::master {

namespace {
std::vector<std::string>& cache() {
  static std::vector<std::string> list;
  return list;
}
}  // namespace

std::string _EXPLOTACION(const std::string& code, engine::TDbf* config) {
  if (config != nullptr) cache() = GETEXPLOTACION(*config);
  const long long v = std::atoll(Trim(code).c_str());
  if (v >= 1 && v <= static_cast<long long>(cache().size())) return cache()[static_cast<size_t>(v - 1)];
  return {};
}

std::string _CONCEPTO(const std::string& code, engine::TDbf* concepts) {
  engine::TDbf* t = concepts;
  if (t == nullptr) {
    data::TEmpresa* e = data::OEMPRE();
    if (e == nullptr || !e->oConceptos) return {};
    t = e->oConceptos.get();
  }
  std::string c = Trim(code);
  if (c.empty()) return {};
  c.resize(6, ' ');
  if (!t->Seek(c)) return {};
  return RTrim(t->GetText("NOMBRE"));
}

}  // namespace korvex::master
