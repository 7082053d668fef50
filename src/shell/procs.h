// Shared utilities of the shell: the map of a place or route in the system's browser,
// the SQL error window, the developer-installation test, and the check digits of bank
// accounts (re-exported from core for the windows that use them).
#pragma once

#include <QDialog>
#include <string>

#include "core/checkdigits.h"

namespace korvex::shell {

using korvex::CALCULARDC;
using korvex::CALCULARIBANDC;
using korvex::MOD9710;

// The map service's address for a place, or for a route when `to` is given. Each place
// is percent-encoded as a whole (its blanks become the service's separator), so no
// text typed in a record can change the address beyond its own parameter. The address
// patterns are installation settings (Korvex.ini [Mapas] Buscar, Ruta, with {1} and
// {2} for the places).
std::string mapsUrl(const std::string& place, const std::string& to = "");
// Opens the map in the system's browser; nothing happens for an empty place.
bool GOOGLEMAPS(const std::string& place, const std::string& to = "");

// The SQL error window: one error's message (UTF-8) in a read-only text with one
// button, and below it the errors shown since the program started.
class TSqlErrorWindow : public QDialog {
  Q_OBJECT
 public:
  TSqlErrorWindow(const QString& message, QWidget* parent);
};
// Shows the error kept in oSqlError and appends it to both logs; errors that do not
// come from the SQL subsystem go to the error handler.
void SQLERROR();

// Developer installation: with lOwn, a file with the program's name and ".dev" next to
// the program; otherwise either marker file "korvex.dev" in the program's folder or in
// the data folder. Each answer is computed once.
bool ISDEV(bool lOwn = false);

}  // namespace korvex::shell
