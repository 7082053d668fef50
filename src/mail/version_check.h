// The update check: the installation's version text is read from an address that is
// an installation setting (Korvex.ini [ACTUALIZAR] Direccion, no default) and compared
// with this program's version. Nothing is ever downloaded or run: the user is only told.
#pragma once

#include <optional>
#include <string>

#include "core/date.h"

namespace korvex::mail {

// The address of the version text ("" when none is set).
std::string direccionVersion();
// The version in a version text: its first line, digits and dots ("1.00.38.0");
// nothing when the text does not hold one.
std::optional<std::string> leerVersion(const std::string& texto);
// <0, 0, >0 as a is older, equal, newer than b, number by number ("1.10" > "1.9").
int compararVersiones(const std::string& a, const std::string& b);

struct ComprobacionVersion {
  bool ok = false;
  std::string error;      // why the check could not be made (UTF-8)
  std::string publicada;  // the version offered
  bool nueva = false;     // newer than `actual`
};
// Reads the version text (a short GET over HTTPS) and compares it with `actual`.
ComprobacionVersion comprobarVersion(const std::string& actual);

// Whether the automatic check is due today: switched on ([ACTUALIZAR] Automatico), an
// address set, and a day, a week or a month ([ACTUALIZAR] Periodo 1, 2, 3) since the
// last one ([ACTUALIZAR] Ultima, YYYYMMDD). `marcar` records today as the last check.
bool comprobacionPendiente(const Date& hoy);
void marcarComprobacion(const Date& hoy);

}  // namespace korvex::mail
