// The search dialogs of the master windows' code fields: the records of one table (or
// of one kind of TABLAS records), with a filter line; the chosen code goes into the
// edit the search was opened from.
#pragma once

#include <QString>

#include <string>
#include <vector>

namespace korvex::data {
class TEmpresa;
}
namespace korvex::kit {
class KEdit;
}

namespace korvex::master {

struct BuscarColumna {
  QString header;
  std::string field;
};

struct Busqueda {
  QString title;
  std::string table;   // CLIENT, TABLAS...
  std::string tag;     // order of the rows
  std::string prefix;  // only records whose key begins with it ("" = all)
  std::string codeField = "CODIGO";
  int codeWidth = 6;  // characters of the code taken from codeField
  std::vector<BuscarColumna> columns;
};

// Shows the dialog; on a choice writes the code into `target` (as if typed: its change
// handler runs) and returns true.
bool BuscarCodigo(data::TEmpresa* empresa, const Busqueda& b, kit::KEdit* target);

// The searches of the company's code fields.
Busqueda BusquedaClientes();
Busqueda BusquedaProveedores();
Busqueda BusquedaConductores();
Busqueda BusquedaCamiones(char tipo);  // 'C' trucks, 'R' trailers
Busqueda BusquedaDestinos();
Busqueda BusquedaPaises();
Busqueda BusquedaBancos(const std::string& prefix);
Busqueda BusquedaFPago();
Busqueda BusquedaSeries();
Busqueda BusquedaConceptos();
Busqueda BusquedaEntradas(const std::string& periodo);

}  // namespace korvex::master
