// The section catalogue of the print formats, "Impresos.cnf" in the program folder: for
// each document kind, its sections in order, the fields offered in each and the named
// conditions.
//
//   FORMATO: FACTURA
//   ESQUEMA: SI
//   Sección: Cabecera
//   Campos:
//   Número de factura,C,10,0,cNumFac
//   Condiciones:
//   Con descuento,nDto <> 0
//
// Keywords start a line in any letter case; "Sección" may be written without the
// accent or with the DOS code page's. A field line has five parts split by the first
// four commas (name, type letter, width, decimals, expression: everything after the
// fourth comma, so it may hold commas itself; empty means the name); lines with fewer
// commas are ignored. A condition line is a name and an expression split by the first
// comma. Texts are Windows-1252.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"

namespace korvex::reports {

struct CnfCampo {
  std::string cNombre;
  char cTipo = 'C';
  int nAnchura = 0;
  int nDecimales = 0;
  std::string cExpresion;  // never empty: the name when the line gives none
};

struct CnfCondicion {
  std::string cNombre;
  std::string cExpresion;
};

struct CnfSeccion {
  std::string cNombre;
  std::vector<CnfCampo> aCampos;
  std::vector<CnfCondicion> aCondiciones;
  // The catalogued field whose name is exactly `nombre`, or nullptr.
  const CnfCampo* Campo(std::string_view nombre) const;
};

struct CnfFormato {
  std::string cNombre;
  bool lEsquema = false;
  std::vector<CnfSeccion> aSecciones;
  const CnfSeccion* Seccion(std::string_view nombre) const;
};

struct CatalogoImpresos {
  std::vector<CnfFormato> aFormatos;
  // The kind's block, names compared regardless of case; nullptr when absent.
  const CnfFormato* Formato(std::string_view kind) const;
};

CatalogoImpresos LeerCatalogo(std::string_view text);

// "Impresos.cnf" in `folder`, or "Impresos.cfg" when that does not exist; an error when
// neither can be read.
Result<CatalogoImpresos> CargarCatalogo(const std::string& folder);

// A condition as the expression language reads it: each catalogued condition name
// becomes its expression in parentheses, "&" ".AND.", "|" ".OR." and "No:" ".NOT.";
// names and "No:" only as whole words, and nothing inside quoted text. The inserted
// expressions are not searched again, so conditions cannot expand without end.
std::string TraducirCondicion(std::string_view condicion, const std::vector<CnfCondicion>& nombres);

}  // namespace korvex::reports
