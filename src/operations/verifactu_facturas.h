// The invoices as their invoicing records see them: the number printed on the invoice,
// the company, the client and the VAT lines the invoice prints, and the one step that
// brings an invoice's records in line with its notes after it was issued, extended,
// deleted, undone or redone.
#pragma once

#include <string>

#include "core/status.h"
#include "data/empresa.h"
#include "invoicing/verifactu.h"
#include "operations/factura_totales.h"

namespace korvex::operations {

// Series, number and period as the invoice prints them: "001 000123/24". The same
// text goes into the record and into the QR code.
std::string NumSerieFactura(const std::string& serie, const std::string& periodo, const std::string& numero);

// The company's NIF as the records carry it (CONFIG NIF, without blanks, dots or dashes).
std::string NifEmpresa(data::TEmpresa& e);
// The name the records give the company: its legal name, else its name (Windows-1252).
std::string NombreEmpresa(data::TEmpresa& e);

// Invoice `f` as its record needs it: the company, the client (a client of another
// country by its VAT number, whose first two letters name the country) and one line per
// VAT rate with the figures the invoice prints.
Result<invoicing::FacturaVerifactu> DatosVerifactu(data::TEmpresa& e, const Factura& f);

// Writes the records that bring invoice serie + periodo + numero in line with its notes:
// an issue when it exists and has none in force, a cancellation when it is gone and had
// one, a cancellation and a new issue when it had one and changed. Precondition: the
// company SQL data base is inside the caller's write transaction, which holds the
// invoice's own changes. `rechazada` is set when the invoice itself cannot be recorded
// (a client without NIF, a 0 % line without a cause...): the message says so.
Status RegistrarCambioFactura(data::TEmpresa& e, const invoicing::AjustesVerifactu& a, const std::string& serie,
                              const std::string& periodo, const std::string& numero, bool* rechazada = nullptr);

// Corrects the issue record `orden` the agency refused: the invoice is read again (with
// the client's data as they are now) and recorded anew as its correction, in a
// transaction of its own. Refused with a message: a record that is not a refused issue,
// or not the last of its invoice, an invoice no longer there.
Status SubsanarRegistro(data::TEmpresa& e, int64_t orden);

// The checking address of the invoice for its QR code.
std::string UrlQrFactura(data::TEmpresa& e, const Factura& f, bool pruebas);

}  // namespace korvex::operations
