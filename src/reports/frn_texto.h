// A listing format as readable text, the source the shipped listing formats are made
// from. UTF-8, one statement a line, keyword first; "#" starts a comment line.
//
//   titulo Listado de clientes
//   cabecera LISTADO DE CLIENTES     (up to four, in order)
//   ancho 80
//   margenes 4 4                     (left, right)
//   lineas 60
//   grupo PROVINCIA                  (up to four expressions)
//   cabecera_grupo Provincia:
//   subgrupo ...  cabecera_subgrupo ...
//   columna CODIGO
//     anchura 6
//     decimales 2
//     totalizar
//     suma <expression>
//     total <expression>
//     formato @!
//     encabezado Código               (up to four)
#pragma once

#include <string>
#include <string_view>

#include "core/status.h"
#include "reports/frn.h"

namespace korvex::reports {

Result<FrnFichero> FrnDesdeTexto(std::string_view utf8);
std::string FrnATexto(const FrnFichero& f);

}  // namespace korvex::reports
