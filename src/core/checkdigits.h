// Check digits of Spanish bank accounts (CCC) and of IBANs (ISO 7064 MOD 97-10).
#pragma once

#include <string>
#include <string_view>

#include "core/status.h"

namespace korvex {

// The control digit of ten digits of a Spanish account code: "00" + entity + office
// gives the first control digit, the ten-digit account number the second. Anything
// but exactly ten digits is an error.
Result<std::string> CALCULARDC(std::string_view c10);

// The two IBAN check digits ("00".."98") of a Spanish 20-digit account for country
// "ES". Anything but exactly twenty digits is an error.
Result<std::string> CALCULARIBANDC(std::string_view c20);

// ISO 7064 MOD 97-10 check digits of an alphanumeric text: letters (upper-cased) count
// as 10..35, digits as themselves, every other character (blanks, hyphens, slashes)
// is dropped. Always two digits; a text with nothing to count gives "98".
std::string MOD9710(std::string_view text);

// Entity(4) office(4) control(2) account(10): whether the two control digits agree.
bool isValidCcc(std::string_view c20);

// "ES" + check digits + account, for a 20-digit Spanish account.
Result<std::string> ibanFromAccount(std::string_view c20);

// Whether an IBAN of any country is well formed and its check digits hold (blanks
// ignored, letters of either case): two letters, two digits, then 11..30 letters or
// digits, with remainder 1 under MOD 97-10.
bool isValidIban(std::string_view iban);

// The account checks of the bank files: "" when the account holds, else the reason.
// CHECKCCC takes entity(4) office(4) control(2) account(10); a control digit "*" or
// "." is accepted unchecked (accounts whose digits were never known), the other
// eighteen must be digits. CHECKIBAN takes country(2) check digits(2) and that CCC.
std::string CHECKCCC(std::string_view a);
std::string CHECKIBAN(std::string_view a);

// The SEPA creditor identifier of a Spanish company: "ES", the MOD 97-10 check digits
// of NIF + "ES00", the creditor business code (three characters) and the NIF.
std::string IdentificadorAcreedor(std::string_view nif9, std::string_view sufijo);

}  // namespace korvex
