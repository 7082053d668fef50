// Invoicing records of a verifiable invoicing system: every invoice issued leaves a
// RegistroAlta, every invoice deleted a RegistroAnulacion, in the company SQL data base's
// append-only table RegistrosFacturacion. Qt-free; the invoicing rules call these
// functions inside the SQL transaction of the invoice they issue or delete, so that an
// invoice and its record are written together or not at all.
//
// The chain. One per issuer NIF, across all series, in Orden order. Each record carries
// the previous record's issuer, invoice number, date and hash (the first one
// PrimerRegistro "S"), and its own hash, the SHA-256 of the text built by
// TextoHuellaAlta/TextoHuellaAnulacion. The previous record is read and the new one
// written while the caller holds the data base's write lock (BEGIN IMMEDIATE), which
// SQLite takes on the shared file for every workstation alike: no two records can be
// chained to the same one. A unique index on (issuer, previous hash) refuses a fork
// even from a writer that broke that rule.
//
// Text. Data text arrives as Windows-1252 bytes (as in the tables); hash inputs and XML
// are UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "core/decimal.h"
#include "core/status.h"
#include "data/sql_datasource.h"

namespace korvex::invoicing {

// One VAT rate of an invoice, the figures it prints.
struct LineaIva {
  Decimal nTipo, nBase, nCuota;
};

// An invoice as the record needs it, filled by the invoicing rules.
struct FacturaVerifactu {
  std::string cNifEmisor, cNombreEmisor;  // the company
  std::string cNumSerie;                  // series, number and period exactly as printed
  Date dFecha;                            // issue date
  std::string cDescripcion = "Transporte de mercanc\xED" "as por carretera";  // Windows-1252
  std::string cCliente;                   // the client's code, to name it in messages
  std::string cNifCliente, cNombreCliente;
  // ISO 3166 two-letter country of the client; empty or "ES" for a Spanish client
  // (identified by NIF), any other by its VAT number (IDOtro, type 02).
  std::string cPaisCliente;
  std::vector<LineaIva> aIva;  // one per rate
};

inline constexpr char kUrlProduccion[] =
    "https://www1.agenciatributaria.gob.es/wlpl/TIKE-CONT/ws/SistemaFacturacion/VerifactuSOAP";
inline constexpr char kUrlPruebas[] = "https://prewww1.aeat.es/wlpl/TIKE-CONT/ws/SistemaFacturacion/VerifactuSOAP";

// The company's settings for the records, kept in its SQL data base's Config row
// (LeerAjustes/GuardarAjustes, verifactu_config.h).
struct AjustesVerifactu {
  // How a 0 % line is reported: "E1".."E6" (exempt, by cause) or "N1"/"N2" (not
  // subject). Empty: no choice made, and an invoice with such a line is refused.
  std::string cCausaTipoCero;
  bool lPruebas = true;  // the agency's test environment
  // The producer of this program and the installation.
  std::string cNombreProductor, cNifProductor, cNumeroInstalacion;
  bool lVariasEmpresas = false;  // this installation keeps more than one company
  // Sending: the company's certificate (a PKCS#12 file) and its password, enciphered as
  // the mail secrets are (mail/cifrar.h), and the agency's addresses.
  std::string cCertificado, cClaveCifrada;
  std::string cUrlProduccion = kUrlProduccion, cUrlPruebas = kUrlPruebas;
};

inline constexpr char kTipoAlta[] = "Alta";
inline constexpr char kTipoAnulacion[] = "Anulacion";

// Formats of the agency: date dd-mm-yyyy, amounts with two decimals and a point.
std::string FechaAeat(const Date& d);
std::string ImporteAeat(const Decimal& n);
// A moment (seconds since 1970 UTC) in Spain's time zone, ISO 8601 with its offset:
// "2024-01-01T19:20:30+01:00" (summer time +02:00, from the last Sunday of March to the
// last Sunday of October at 01:00 UTC).
std::string FechaHoraHuso(int64_t segundosUtc);

// The hash inputs (UTF-8), values trimmed; cHuellaAnterior empty for a first record.
std::string TextoHuellaAlta(std::string_view nifEmisor, std::string_view numSerie, std::string_view fecha,
                            std::string_view tipoFactura, std::string_view cuotaTotal,
                            std::string_view importeTotal, std::string_view huellaAnterior,
                            std::string_view fechaHoraGen);
std::string TextoHuellaAnulacion(std::string_view nifEmisor, std::string_view numSerie, std::string_view fecha,
                                 std::string_view huellaAnterior, std::string_view fechaHoraGen);
// SHA-256 of `texto`, upper-case hexadecimal.
std::string Huella(std::string_view texto);

// Checks an invoice before it is issued: the client has a NIF, a 0 % line has a
// cause set. The message names the client or the invoice. Call it before anything of
// the invoice is written; RegistrarAlta checks again.
Status ComprobarFactura(const FacturaVerifactu& f, const AjustesVerifactu& a);

struct RegistroGenerado {
  int64_t nOrden = 0;
  std::string cHuella, cFechaHoraGen;
  std::string cXml;  // the RegistroAlta/RegistroAnulacion element, UTF-8
};

// Appends the RegistroAlta of invoice `f`, generated at `segundosUtc`.
// Precondition: `db` is inside a transaction holding the write lock (BeginTransaction).
// Refused, with nothing written: an invoice ComprobarFactura refuses, an invoice that
// already has a record in force (issued and not cancelled), no write lock. An invoice
// whose last issue the agency refused (Estado Incorrecto) gets a new issue marked
// Subsanacion and RechazoPrevio: the refused record itself is never changed.
Result<RegistroGenerado> RegistrarAlta(data::TSQLiteDataSource& db, const FacturaVerifactu& f,
                                       const AjustesVerifactu& a, int64_t segundosUtc);

// Appends the RegistroAnulacion of the invoice issued by `nifEmisor` as `numSerie` on
// `fecha`. An invoice with no record (issued before records were kept) is cancelled
// with SinRegistroPrevio; one already cancelled is refused. Same precondition.
Result<RegistroGenerado> RegistrarAnulacion(data::TSQLiteDataSource& db, const std::string& nifEmisor,
                                            const std::string& numSerie, const Date& fecha,
                                            const AjustesVerifactu& a, int64_t segundosUtc);

// The issue date of invoice `numSerie` (Windows-1252) of `nifEmisor` when its last
// record is an issue (the invoice is in force at the agency); nullopt otherwise.
Result<std::optional<Date>> AltaEnVigor(data::TSQLiteDataSource& db, const std::string& nifEmisor,
                                        const std::string& numSerie);

// The first break of the chains: a hash that is not that of its record's values, a
// record not linked to the one before it of its issuer, an XML that does not carry
// them. nOrden 0 when every chain holds.
struct Rotura {
  int64_t nOrden = 0;
  std::string cMotivo;
};
Result<Rotura> ComprobarCadenas(data::TSQLiteDataSource& db);

// The records of `nifEmisor` issued from `desde` to `hasta` as RegFactuSistemaFacturacion
// documents (UTF-8) of at most 1,000 records each, as the agency accepts them; none
// when there is no record.
// One RegFactuSistemaFacturacion document (UTF-8, without the XML declaration) holding
// the given RegistroAlta/RegistroAnulacion elements, as the export and sending write it.
std::string DocumentoRegistros(const std::string& nifEmisor, const std::string& nombreEmisor,
                               const std::vector<std::string>& registros);

Result<std::vector<std::string>> ExportarRegistros(data::TSQLiteDataSource& db, const std::string& nifEmisor,
                                                   const std::string& nombreEmisor, const Date& desde,
                                                   const Date& hasta);

}  // namespace korvex::invoicing
