// Sending the invoicing records to the agency: the records still pending, oldest first,
// at most 1,000 a request, as RegFactuSistemaFacturacion in a SOAP envelope over HTTPS,
// authenticated by the company's certificate (PKCS#12 and its password), with the wait
// each answer asks for before the next request. Each record's answer is stored in its
// sending columns (the only ones the table lets change): Estado becomes the agency's
// EstadoRegistro (Correcto, AceptadoConErrores, Incorrecto) with its codes and the
// submission's CSV. A record the agency accepted is never sent again; one it refused is
// never changed (its correction is a new record). A record whose request failed (no
// connection, a server error, no answer for it) stays Pendiente with the reason.
//
// Qt-free and blocking: the program runs it on a thread of its own, with a connection of
// its own to the company SQL data base.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/status.h"
#include "data/sql_datasource.h"
#include "invoicing/verifactu.h"

namespace korvex::invoicing {

inline constexpr char kEstadoPendiente[] = "Pendiente";

struct OpcionesEnvio {
  // Certificate authorities to trust instead of the system's (the tests' own CA).
  std::string cCaFichero;
  // Waits the seconds the agency asked for between two requests of one run.
  std::function<void(int)> esperar;
  // The time now, seconds since 1970 UTC.
  std::function<int64_t()> ahora;
  long nTiempoMaximo = 120;  // seconds a request may take
};

struct ResultadoEnvio {
  int nPeticiones = 0;
  int nCorrectos = 0, nAceptadosConErrores = 0, nIncorrectos = 0;
  int64_t nPendientes = 0;    // still waiting when the run ended
  int64_t nEsperaHasta = 0;   // before this moment the agency wants nothing more
  std::string cError;         // why the run ended before sending everything
};

// Sends what is pending of issuer `nifEmisor` (named `nombreEmisor`, Windows-1252).
// Refused before anything is sent, with a message: no certificate file, a password that
// cannot be read, a password that does not open the certificate. When the agency's
// last answer asked to wait and the wait has not passed, nothing is sent (cError empty,
// nEsperaHasta set). Precondition: `db` is not inside a transaction.
Result<ResultadoEnvio> EnviarPendientes(data::TSQLiteDataSource& db, const std::string& nifEmisor,
                                        const std::string& nombreEmisor, const AjustesVerifactu& a,
                                        const OpcionesEnvio& o = {});

// The same on a connection of its own to the data base file `fichero`, with the
// settings stored there: what a thread other than the one holding the company calls.
Result<ResultadoEnvio> EnviarPendientesDe(const std::string& fichero, const std::string& nifEmisor,
                                          const std::string& nombreEmisor, const OpcionesEnvio& o = {});

// One record as the records window lists it (UTF-8 text, as the data base keeps it).
struct FilaRegistro {
  int64_t nOrden = 0;
  std::string cTipo, cNumSerie, cFecha, cImporte, cEstado, cCodigo, cDescripcion, cCsv, cEnvio, cXml;
};
// The records in a state ("" every state) whose invoice was issued from `desde` to
// `hasta` (empty dates: no bound), newest first.
Result<std::vector<FilaRegistro>> ListarRegistros(data::TSQLiteDataSource& db, const std::string& estado,
                                                  const Date& desde, const Date& hasta);

// Records waiting to be sent (all issuers).
Result<int64_t> ContarPendientes(data::TSQLiteDataSource& db);

// Checks that `fichero` is a PKCS#12 certificate that `clave` opens; the message when not.
Status ComprobarCertificado(const std::string& fichero, const std::string& clave);

}  // namespace korvex::invoicing
