// The bank account fields of a bank record (entity, office, control digits, account,
// IBAN check digits) and the small field rules the master windows share.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/decimal.h"

namespace korvex::master {

// Entity, office, control digits and account (each trimmed) as the 20-digit account
// code; nullopt unless they make exactly twenty digits.
std::optional<std::string> CuentaCompleta(std::string_view entidad, std::string_view oficina,
                                          std::string_view ctrdig, std::string_view cuenta);

// The IBAN field ("ES" + the two check digits) for a complete account; nullopt when
// the account is not complete.
std::optional<std::string> IbanDeCuenta(std::string_view entidad, std::string_view oficina,
                                        std::string_view ctrdig, std::string_view cuenta);

// Warnings of the bank window (nothing is refused): whether the IBAN's last two
// characters are the check digits of the account, and whether the control digits
// are the account's. An account with nothing typed is never marked.
struct CuentaMarcas {
  bool ibanOk = true;
  bool ctrdigOk = true;
};
CuentaMarcas MarcarCuenta(std::string_view iban, std::string_view entidad, std::string_view oficina,
                          std::string_view ctrdig, std::string_view cuenta);

// A four-character postal code gets a leading zero ("8001" -> "08001"); any other is
// returned trimmed and unchanged.
std::string ValidCPostal(std::string_view cp);

}  // namespace korvex::master
