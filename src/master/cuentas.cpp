#include "master/cuentas.h"

#include "core/checkdigits.h"
#include "core/picture.h"

namespace korvex::master {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::optional<std::string> CuentaCompleta(std::string_view entidad, std::string_view oficina,
                                          std::string_view ctrdig, std::string_view cuenta) {
  std::string c = std::string(trim(entidad)) + std::string(trim(oficina)) + std::string(trim(ctrdig)) +
                  std::string(trim(cuenta));
  if (c.size() != 20 || !digits(c)) return std::nullopt;
  return c;
}

std::optional<std::string> IbanDeCuenta(std::string_view entidad, std::string_view oficina,
                                        std::string_view ctrdig, std::string_view cuenta) {
  auto c = CuentaCompleta(entidad, oficina, ctrdig, cuenta);
  if (!c) return std::nullopt;
  auto dc = CALCULARIBANDC(*c);
  if (!dc) return std::nullopt;
  return "ES" + *dc;
}

CuentaMarcas MarcarCuenta(std::string_view iban, std::string_view entidad, std::string_view oficina,
                          std::string_view ctrdig, std::string_view cuenta) {
  CuentaMarcas m;
  const bool nothing = trim(entidad).empty() && trim(oficina).empty() && trim(ctrdig).empty() &&
                       trim(cuenta).empty();
  if (nothing) {
    m.ibanOk = trim(iban).empty();
    return m;
  }
  const std::string_view ib = trim(iban);
  const auto full = CuentaCompleta(entidad, oficina, ctrdig, cuenta);
  auto ibanDc = full ? CALCULARIBANDC(*full) : Result<std::string>(Status::error(""));
  m.ibanOk = ibanDc && ib.size() >= 2 && ib.substr(ib.size() - 2) == *ibanDc;
  const std::string eo = "00" + std::string(trim(entidad)) + std::string(trim(oficina));
  auto d1 = CALCULARDC(eo);
  auto d2 = CALCULARDC(trim(cuenta));
  m.ctrdigOk = d1 && d2 && trim(ctrdig) == *d1 + *d2;
  return m;
}

std::string ValidCPostal(std::string_view cp) {
  const std::string_view t = trim(cp);
  if (t.size() == 4) return "0" + std::string(t);
  return std::string(t);
}

}  // namespace korvex::master
