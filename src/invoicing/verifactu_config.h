// The company's settings for its invoicing records, kept in the Config row of its SQL
// data base (so every workstation reads the same ones) and edited on the "VERI*FACTU"
// page of the company configuration window.
#pragma once

#include <string>

#include "core/status.h"
#include "data/sql_datasource.h"
#include "invoicing/verifactu.h"

namespace korvex::invoicing {

// The stored settings; an empty address reads as the agency's published one.
Result<AjustesVerifactu> LeerAjustes(data::TSQLiteDataSource& db);

// Writes the settings. `claveNueva`: the certificate's password as typed, enciphered
// here before it is stored; nullptr keeps the stored one. Refused, with nothing
// written: a cause that is none of E1..E6, N1, N2 or empty; a producer NIF that is not
// nine characters; a password that cannot be enciphered (no installation key).
Status GuardarAjustes(data::TSQLiteDataSource& db, const AjustesVerifactu& a, const std::string* claveNueva = nullptr);

// The certificate's password, deciphered; a clear message when there is none or it
// cannot be read (another installation's key, a changed value).
Result<std::string> ClaveCertificado(const AjustesVerifactu& a);

// Whether `causa` is a valid 0 % cause (E1..E6, N1, N2).
bool CausaValida(const std::string& causa);

}  // namespace korvex::invoicing
