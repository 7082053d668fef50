// Restoring a company from a backup archive (data/copias.h).
//
// Nothing of the data folder changes until the restored company has proved sound: only
// the expected plain names are taken from the archive (a path, "..", a duplicate or an
// unknown name refuses the whole archive), into a private folder "$Restaurar" of the
// data folder, under the target code. There the administrator's tool beside the program
// opens the company (upgrading its structures and building its indexes) and checks it;
// only when both succeed do its files move in. An existing company is replaced under
// holdCompany (nobody may have it open): its files are set aside first and put back on
// any failure, and CONFIG moves last, since a company exists while its CONFIG does.
//
// Passwords: the archive carries the key its users' passwords were made with. An
// installation without a key adopts it; one with another key gives the company its own
// (data/instalacion.h), never replacing the installation's.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/status.h"
#include "data/copias.h"
#include "data/progress.h"

namespace korvex::data {

inline constexpr std::string_view kCarpetaRestaurar = "$Restaurar";

struct EmpresaEnCopia {
  std::string code;
  std::string nombre;                 // Windows-1252
  std::vector<std::string> archivos;  // entry names
};

struct ContenidoCopia {
  std::string version, fecha;
  int estructura = 0;
  std::vector<EmpresaEnCopia> empresas;
  std::vector<std::string> formatos;
  IniFile descripcion;
  std::vector<EntradaZip> entradas;
};

// Reads an archive's description and checks every entry name; an error says why the
// archive is refused.
Result<ContenidoCopia> leerCopia(const std::string& zip);

struct OpcionesRestaurar {
  std::string archivo;
  std::string desde;   // the company's code in the archive
  std::string codigo;  // the code it gets here
  bool formatos = false;
  // korvex-admin; empty: the one beside this program.
  std::string admin;
  // Whether an existing format may be replaced; null asks through korvex::ui().
  std::function<bool(const std::string& formato)> reemplazarFormato;
};

struct ResultadoRestaurar {
  bool ok = false;
  bool cancelado = false;           // the user did not confirm replacing the company
  std::string mensaje;              // UTF-8
  std::vector<std::string> avisos;  // what the user must still do
};

// Restores; an existing company is replaced only after two Yes answers (korvex::ui()).
ResultadoRestaurar Restaurar(const OpcionesRestaurar& opciones, ProgressSink& sink);

// The administrator's tool beside the running program.
std::string adminJuntoAlPrograma();

}  // namespace korvex::data
