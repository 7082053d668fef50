// The SEPA direct-debit message (ISO 20022 pain.008.001.02, core scheme) of a stored
// remittance, in UTF-8, written with the same reading, checks and safe replacement as
// the flat bank files (ficheros_banco.h).
//
// One payment group per collection date and sequence: FRST when the debtor's account
// (client + account code) is in no other remittance, RCUR otherwise. The message id is
// the flat file's file identifier; each debit's end-to-end id and remittance text are
// those of the flat file's debit record.
#pragma once

#include <string>
#include <string_view>

#include "operations/ficheros_banco.h"

namespace korvex::operations {

// Windows-1252 text in the SEPA Latin character set (a-z A-Z 0-9 / - ? : ( ) . , ' +
// and the blank): accents dropped, Ñ as N, Ç as C, anything else a blank; trimmed and
// cut to `max` characters. The result is ASCII, so it is UTF-8 as well.
std::string TextoLatinoSepa(std::string_view cp1252, size_t max);

// The message. Precondition: ComprobarRemesaBanco passed for kSepaXml and the remittance
// was read with its sequence (LeerRemesaBanco with `secuencia`). nRegistros counts the
// payment groups.
Result<std::string> TextoSepaXml(const RemesaBanco& r, const SelloHora& ahora, ResultadoFichero& res,
                                 data::ProgressSink* sink = nullptr);

ResultadoFichero SepaXml(data::TEmpresa& e, const std::string& periodo, const std::string& numero,
                         const std::string& path, const Reloj& reloj = AhoraSistema,
                         data::ProgressSink* sink = nullptr);

}  // namespace korvex::operations
