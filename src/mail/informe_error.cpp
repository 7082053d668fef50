/*
 * Reads the error-report settings and posts one report. ajuste reads a trimmed [ERRORES] value,
 * which preferenciaInforme and direccionInformes interpret. colaDelLog cuts the log's tail at a
 * line start, and DoxSendError joins fronteraInforme, cuerpoInforme and httpsPost into one
 * multipart POST to senderror.php on the configured address.
 */
#include "mail/informe_error.h"

#include <openssl/rand.h>

#include <cstdio>
#include <fstream>

#include "core/ini.h"
#include "mail/cifrar.h"
#include "mail/https.h"

namespace korvex::mail {

namespace {
// The settings file is loaded on every call; only spaces, not tabs, are trimmed from both ends.
std::string ajuste(const char* clave) {
  IniFile ini;
  (void)ini.load(settingsPath);
  std::string v = ini.get("ERRORES", clave);
  while (!v.empty() && v.back() == ' ') v.pop_back();
  while (!v.empty() && v.front() == ' ') v.erase(0, 1);
  return v;
}
}  // namespace

EnvioInforme preferenciaInforme() {
  const std::string v = ajuste("EnviarInforme");
  // Only the single letters S or N, in either case, decide; "Si", an empty value or anything else
  // means ask.
  if (v == "S" || v == "s") return EnvioInforme::kSiempre;
  if (v == "N" || v == "n") return EnvioInforme::kNunca;
  return EnvioInforme::kPreguntar;
}

std::string direccionInformes() { return ajuste("Servidor"); }

std::string colaDelLog(const std::string& path, size_t max) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const std::streamoff size = in.tellg();
  // A 100-byte log with max 64 is read from offset 36, and the partial first line of those 64
  // bytes is then dropped; a tail holding no newline gives "".
  const std::streamoff from = size > static_cast<std::streamoff>(max) ? size - static_cast<std::streamoff>(max) : 0;
  in.seekg(from);
  std::string s(static_cast<size_t>(size - from), '\0');
  in.read(s.data(), static_cast<std::streamsize>(s.size()));
  s.resize(static_cast<size_t>(in.gcount()));
  // A cut line (or a cut character) would be half an entry: start at the next line.
  if (from > 0) {
    const size_t nl = s.find('\n');
    s = nl == std::string::npos ? std::string() : s.substr(nl + 1);
  }
  return s;
}

std::string fronteraInforme() {
  // Four random bytes become eight upper-case hex digits, so the boundary has 38 characters.
  unsigned char r[4] = {};
  RAND_bytes(r, sizeof r);
  char num[16];
  std::snprintf(num, sizeof num, "%02X%02X%02X%02X", r[0], r[1], r[2], r[3]);
  return std::string(30, '-') + num;
}

std::string cuerpoInforme(const std::string& b, const std::string& programa, const std::string& log,
                          const std::string& texto) {
  std::string s = "--" + b + "\r\n" + "Content-Disposition: form-data; name=\"programa\"\r\n" + "\r\n" + programa +
                  "\r\n" + "--" + b + "\r\n";
  if (texto.empty()) {
    s += "Content-Disposition: form-data; name=\"errorlog\"; filename=\"Error.log\"\r\n";
    s += "Content-Type: text/plain\r\n\r\n" + log + "\r\n";
  } else {
    s += "Content-Disposition: form-data; name=\"texto\"\r\n\r\n" + texto + "\r\n\r\n";
  }
  return s + "--" + b + "--";
}

Status DoxSendError(const std::string& programa, const std::string& log, const std::string& texto) {
  const std::string host = direccionInformes();
  if (host.empty()) return Status::error("No hay dirección para enviar informes de errores ([ERRORES] Servidor).");
  const std::string b = fronteraInforme();
  // The log is cut here as well, to its last kMaxInforme bytes, so a caller that passes a whole
  // log still sends at most 64 KB.
  const std::string body = cuerpoInforme(b, programa, log.size() > kMaxInforme ? log.substr(log.size() - kMaxInforme) : log, texto);
  HttpsAnswer a = httpsPost(httpsUrl(host, "senderror.php"),
                            {"Content-Type: multipart/form-data; boundary=\"" + b + "\"", "Accept: text/*"}, body,
                            "SendError", 65536);
  // A truncated answer means the server did answer, so only an untruncated failure is returned;
  // any HTTP status counts as sent.
  if (!a.ok && !a.truncated) return Status::error(a.error);
  return Status::ok();
}

}  // namespace korvex::mail
