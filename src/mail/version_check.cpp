/*
 * Carries out the update check. Settings are read from the [ACTUALIZAR] section of the
 * installation's ini file, a short version text is fetched over HTTPS, its first line is checked
 * to be dotted digits, and it is compared number by number with the running version.
 * comprobacionPendiente and marcarComprobacion limit automatic checks to one per configured
 * period: the date of the last successful check is kept in [ActUALIZAR] Ultima as YYYYMMDD.
 */
#include "mail/version_check.h"

#include <cctype>
#include <vector>

#include "core/ini.h"
#include "mail/cifrar.h"
#include "mail/https.h"

namespace korvex::mail {

namespace {
// Reloads the ini on every call and trims surrounding white space from the value. A failed load is
// not reported; the value is looked up regardless.
std::string ajuste(const char* clave, const char* porDefecto = "") {
  IniFile ini;
  (void)ini.load(settingsPath);
  std::string v = ini.get("ACTUALIZAR", clave, porDefecto);
  while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.pop_back();
  while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front()))) v.erase(0, 1);
  return v;
}

// Splits at dots into numbers and drops trailing zeros. "1.10.0" gives {1,10}, so it compares
// equal to "1.10".
std::vector<long> numeros(const std::string& v) {
  std::vector<long> out;
  long n = 0;
  for (char c : v + ".") {
    if (c == '.') {
      out.push_back(n);
      n = 0;
    } else {
      n = n * 10 + (c - '0');
    }
  }
  while (!out.empty() && out.back() == 0) out.pop_back();
  return out;
}
}  // namespace

std::string direccionVersion() { return ajuste("Direccion"); }

std::optional<std::string> leerVersion(const std::string& texto) {
  // Only the first line counts, trimmed at both ends.
  std::string line = texto.substr(0, texto.find_first_of("\r\n"));
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.erase(0, 1);
  // Accepts at most 32 characters, with no leading or trailing dot.
  if (line.empty() || line.size() > 32 || line.front() == '.' || line.back() == '.') return std::nullopt;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // A dot directly followed by another dot, as in "1..2", is rejected. line[i + 1] is always in
    // range because the last character cannot be a dot here.
    if (c == '.' ? line[i + 1] == '.' : !std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return line;
}

int compararVersiones(const std::string& a, const std::string& b) {
  const std::vector<long> x = numeros(a), y = numeros(b);
  // Missing parts count as 0, so "1.2" against "1.2.1" gives -1.
  for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
    const long p = i < x.size() ? x[i] : 0, q = i < y.size() ? y[i] : 0;
    if (p != q) return p < q ? -1 : 1;
  }
  return 0;
}

ComprobacionVersion comprobarVersion(const std::string& actual) {
  ComprobacionVersion r;
  const std::string url = direccionVersion();
  if (url.empty()) {
    r.error = "No está configurada la dirección de las actualizaciones ([ACTUALIZAR] Direccion en Korvex.ini).";
    return r;
  }
  const HttpsAnswer a = httpsGet(httpsUrl(url, ""), "Korvex", 4096);
  if (!a.ok) {
    r.error = a.error.empty() ? "No se puede consultar la versión publicada." : a.error;
    return r;
  }
  if (a.status != 200) {
    r.error = "El servidor de actualizaciones ha contestado " + std::to_string(a.status) + ".";
    return r;
  }
  const std::optional<std::string> v = leerVersion(a.body);
  if (!v) {
    r.error = "La respuesta del servidor de actualizaciones no es un número de versión.";
    return r;
  }
  r.ok = true;
  r.publicada = *v;
  // nueva is true only when the published version is strictly newer; an older one still gives ok
  // with no notice.
  r.nueva = compararVersiones(*v, actual) > 0;
  return r;
}

bool comprobacionPendiente(const Date& hoy) {
  // Only "N" or "n" switches the check off; a missing key reads as "S".
  if (ajuste("Automatico", "S") == "N" || ajuste("Automatico", "S") == "n") return false;
  if (direccionVersion().empty()) return false;
  const std::string ultima = ajuste("Ultima");
  const std::string periodo = ajuste("Periodo", "1");
  // Periodo "2" means 7 days and "3" means 30; any other value means 1.
  const int dias = periodo == "3" ? 30 : periodo == "2" ? 7 : 1;
  // A missing or malformed Ultima makes the check due.
  if (ultima.size() != 8) return true;
  const auto d = Date::fromYmd(std::stoi(ultima.substr(0, 4)), std::stoi(ultima.substr(4, 2)),
                               std::stoi(ultima.substr(6, 2)));
  if (!d) return true;
  // The check is due on or after the last date plus the period: a check on day D with Periodo 2 is
  // due again from D+7.
  return !(hoy < d->addDays(dias));
}

void marcarComprobacion(const Date& hoy) {
  IniFile ini;
  if (!ini.load(settingsPath)) return;  // an unreadable file is never written over
  // Assumes toText gives day, month and year at positions 0, 3 and 6, and reorders them into
  // YYYYMMDD.
  ini.set("ACTUALIZAR", "Ultima", hoy.toText().substr(6, 4) + hoy.toText().substr(3, 2) + hoy.toText().substr(0, 2));
  (void)ini.save(settingsPath);
}

}  // namespace korvex::mail
