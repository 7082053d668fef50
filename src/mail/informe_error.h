// Error reports: the tail of the error log (or a text) posted to the technical
// service's report address over HTTPS, as one multipart form.
//
// The address is an installation setting (Korvex.ini [ERRORES] Servidor) with no
// default: without it nothing is ever sent. A report carries at most the log's last
// 64 KB, and the caller masks it (shell::maskSecrets) before it leaves the workstation.
#pragma once

#include <string>

#include "core/status.h"

namespace korvex::mail {

inline constexpr size_t kMaxInforme = 64 * 1024;

// [ERRORES] EnviarInforme: "S" always, "N" never, anything else asks.
enum class EnvioInforme { kPreguntar, kSiempre, kNunca };
EnvioInforme preferenciaInforme();
// [ERRORES] Servidor: host[:port] or an https URL; "" when none is set.
std::string direccionInformes();

// The last `max` bytes of the log, from the first whole line inside them ("" when the
// file is missing).
std::string colaDelLog(const std::string& path, size_t max = kMaxInforme);

// 30 "-" and a random 32-bit number in hexadecimal.
std::string fronteraInforme();
// The body of the report: the program's name, then the log part (filename
// "Error.log") or, when `texto` is not empty, the text part instead.
std::string cuerpoInforme(const std::string& frontera, const std::string& programa, const std::string& log,
                          const std::string& texto = {});

// Posts one report to /senderror.php of the report address; an error without an address
// or when the service could not be reached (callers stay silent about it).
Status DoxSendError(const std::string& programa, const std::string& log, const std::string& texto = {});

}  // namespace korvex::mail
