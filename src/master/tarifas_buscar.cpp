#include "master/tarifas.h"

#include "forms/numbering.h"

namespace korvex::master {

namespace {

std::string pad6(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  s.resize(6, ' ');
  return s;
}

}  // namespace

std::optional<PrecioRuta> BuscarPrecioRuta(engine::TDbf& t, const std::string& cliente, const std::string& origen,
                                           const std::string& destino) {
  const std::string previous = t.OrdSetFocus("PRECIO");
  const bool eof = t.Eof();
  const uint32_t rec = t.Recno();
  std::optional<PrecioRuta> out;
  const std::string route = pad6(origen) + pad6(destino);
  for (const bool especial : {true, false}) {
    if (especial && pad6(cliente) == std::string(6, ' ')) continue;
    if (t.Seek("PR" + (especial ? pad6(cliente) : std::string(6, ' ')) + route)) {
      out = PrecioRuta{t.GetNumber("PRECIO"), t.GetNumber("KMS"), especial};
      break;
    }
  }
  t.OrdSetFocus(previous);
  if (!eof) t.Goto(rec);
  return out;
}

std::string HastaKm(const Decimal& kms) {
  const Decimal whole = kms.round(0);
  if (whole.sign() < 0) return {};
  const std::string s = whole.toString(0);
  if (s.size() > 8) return {};
  return std::string(8 - s.size(), '0') + s;
}

std::optional<Decimal> BuscarPrecioKm(engine::TDbf& t, const Decimal& kms, int tarifa) {
  if (tarifa < 1 || tarifa > 3) return std::nullopt;
  // A band covers the distances up to its bound: the lookup rounds up.
  Decimal up = kms.truncate(0);
  if (up < kms) up += Decimal(1);
  std::string key = HastaKm(up);
  if (key.empty()) return std::nullopt;
  t.Seek(key, true);
  if (t.Eof()) return std::nullopt;
  return t.GetNumber("PRECIO" + std::to_string(tarifa));
}

}  // namespace korvex::master
