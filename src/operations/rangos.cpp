/*
 * Builds record predicates for listing filters. Each range joins the chosen fields' stored texts
 * and compares the result as plain text against its bounds, while LetraEn tests the first
 * character of one field.
 */
#include "operations/rangos.h"

namespace korvex::operations {

engine::RecordPredicate FiltroRangos(std::vector<Rango> ranges, engine::RecordPredicate extra) {
  return [ranges = std::move(ranges), extra = std::move(extra)](engine::TDbf& t) {
    for (const auto& r : ranges) {
      std::string key;
      for (const auto& f : r.aCampos) key += t.GetText(f);
      if (!r.cDesde.empty() && key < r.cDesde) return false;
      // Only as many characters as cHasta has are compared, so a key that starts with cHasta
      // passes. For example, cHasta "RU0005" admits "RU0005AB".
      if (!r.cHasta.empty() && key.compare(0, r.cHasta.size(), r.cHasta) > 0) return false;
    }
    return !extra || extra(t);
  };
}

engine::RecordPredicate LetraEn(std::string field, std::string letters) {
  return [field = std::move(field), letters = std::move(letters)](engine::TDbf& t) {
    if (letters.empty()) return true;
    const std::string v = t.GetText(field);
    // An empty field is tested as a space.
    return letters.find(v.empty() ? ' ' : v[0]) != std::string::npos;
  };
}

}  // namespace korvex::operations
