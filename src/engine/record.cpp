#include "engine/record.h"

#include <cctype>

namespace korvex::engine {

int findField(const std::vector<FieldDesc>& fields, std::string_view name) {
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string& f = fields[i].name;
    if (f.size() != name.size()) continue;
    bool same = true;
    for (size_t j = 0; j < f.size() && same; ++j)
      same = std::toupper(static_cast<unsigned char>(f[j])) == std::toupper(static_cast<unsigned char>(name[j]));
    if (same) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace korvex::engine
