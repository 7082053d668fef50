// Bank files of a stored remittance: the SEPA direct-debit flat file (600-byte records),
// Norma 19 (domestic direct debits) and Norma 58 (receivables offered for discounting),
// both of 162-byte records; the SEPA XML message is in sepa_xml.h. Windows-1252 text,
// each record ending in CR LF.
//
// Every writer reads the remittance afresh from the tables, checks everything the bank
// would refuse before writing a byte, builds the whole file and only then replaces the
// target (through a temporary file in the same folder, renamed over it). A refusal, a
// cancel or a failed write leaves the target as it was and no temporary behind.
// Writing a file changes no table.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/date.h"
#include "core/decimal.h"
#include "core/status.h"
#include "data/empresa.h"
#include "data/progress.h"

namespace korvex::operations {

enum class FormatoBanco { kSepaPlano, kNorma19, kNorma58, kSepaXml };

// The moment a file is created: it goes into the file's identifier (and the XML
// creation time), so tests fix it.
struct SelloHora {
  Date dFecha;
  int nHora = 0, nMinuto = 0, nSegundo = 0;
  int nCienMilesimas = 0;  // 0..99999: the fraction of the second
  std::string Hhmmss5() const;  // "HHMMSS" + five digits of the fraction
};
using Reloj = std::function<SelloHora()>;
SelloHora AhoraSistema();

struct ResultadoFichero {
  bool lHecho = false;
  std::string cError;   // UTF-8, "\r\n" line breaks; empty when the file was written
  int nRecibos = 0;     // debits written
  int nRegistros = 0;   // records written (XML: payment groups)
  Decimal nTotal;       // sum of the debits written
  // "NºRecibos: ...\r\nNºRegistros: ...\r\nTotal euros: ..." (UTF-8).
  std::string Resumen() const;
};

// One receivable of the remittance with its client and the client's bank account, as
// the tables hold them (Windows-1252, fields at their widths).
struct EfectoBanco {
  std::string cNumero, cPeriodo, cTipoSujeto, cSujeto, cBancoCli, cNFactura, cPFactura;
  Date dFFactura, dVto;
  Date dCobro;  // the group's due date: VTO, or the remittance's sending date when empty
  Decimal nImporte;
  bool lCliente = false;  // the client exists
  std::string cNombre, cRazon, cNif, cDomicilio, cPoblacion, cCPostal, cProvincia;
  bool lCuenta = false;  // the client has a bank account under BANCOCLI
  std::string cIban, cEntidad, cOficina, cCtrDig, cCuenta;
  std::string cBic;  // as typed, or the entity's registered BIC when it was blank
  bool lPrimero = false;  // the account is in no other remittance (SEPA XML: FRST)

  std::string Ccc() const { return cEntidad + cOficina + cCtrDig + cCuenta; }
  std::string Cuenta24() const { return cIban + Ccc(); }
  std::string Nombre() const;  // "NUMERO/PERIODO" of the effect, for messages
};

// The remittance as the writers need it, due-date order.
struct RemesaBanco {
  std::string cPeriodo, cNumero;
  Date dFecha;               // sending date
  std::string cNif9;         // company NIF without hyphens, first 9 characters
  std::string cEmpresa;      // RAZON, or EMPRESA when RAZON is blank (40)
  bool lBanco = false;       // the company bank exists
  std::string cBanco, cNombreBanco, cIban, cEntidad, cOficina, cCtrDig, cCuenta, cBic;
  std::string cSufijo;       // the creditor business code, "001" when blank
  std::vector<EfectoBanco> aEfectos;

  std::string Ccc() const { return cEntidad + cOficina + cCtrDig + cCuenta; }
  std::string Cuenta24() const { return cIban + Ccc(); }
  std::string Acreedor() const;     // the SEPA creditor identifier (16)
  std::string Presentador() const { return cNif9 + "001"; }  // Norma 19/58 (12)
};

// The stored remittance `periodo` + `numero` (zero-filled) read from the tables; an
// error when there is no such remittance. lPrimero is filled only when `secuencia`.
Result<RemesaBanco> LeerRemesaBanco(data::TEmpresa& e, const std::string& periodo, const std::string& numero,
                                    bool secuencia = false);

// Everything the bank would refuse, checked before anything is written: "" when the
// remittance can go out in format `f`, else the first refusal (naming the effect).
std::string ComprobarRemesaBanco(const RemesaBanco& r, FormatoBanco f);

// The file contents. Precondition: ComprobarRemesaBanco passed. `sink` (may be null)
// advances one step per receivable; when it asks to stop, the result is the error
// "El proceso ha sido cancelado!". Counts and totals of `res` come from the records
// written.
Result<std::string> TextoSepaPlano(const RemesaBanco& r, const SelloHora& ahora, ResultadoFichero& res,
                                   data::ProgressSink* sink = nullptr);
Result<std::string> TextoNorma19(const RemesaBanco& r, ResultadoFichero& res, data::ProgressSink* sink = nullptr);
Result<std::string> TextoNorma58(const RemesaBanco& r, ResultadoFichero& res, data::ProgressSink* sink = nullptr);

// Read, check, build and replace `path`: the writers of the remittance window, the
// admin tool and the benchmark.
ResultadoFichero SepaPlano(data::TEmpresa& e, const std::string& periodo, const std::string& numero,
                           const std::string& path, const Reloj& reloj = AhoraSistema,
                           data::ProgressSink* sink = nullptr);
ResultadoFichero Norma19(data::TEmpresa& e, const std::string& periodo, const std::string& numero,
                         const std::string& path, data::ProgressSink* sink = nullptr);
ResultadoFichero Norma58(data::TEmpresa& e, const std::string& periodo, const std::string& numero,
                         const std::string& path, data::ProgressSink* sink = nullptr);
// Any of the four formats (SEPA XML through sepa_xml.h).
ResultadoFichero FicheroRemesa(data::TEmpresa& e, FormatoBanco f, const std::string& periodo,
                               const std::string& numero, const std::string& path, const Reloj& reloj = AhoraSistema,
                               data::ProgressSink* sink = nullptr);

// Replaces `path` with `bytes` through a temporary file beside it; the message of a
// failure is the one the user sees.
std::string GrabarFicheroBanco(const std::string& path, const std::string& bytes);

}  // namespace korvex::operations
