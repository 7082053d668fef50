// A print format as readable text, the source the shipped formats are made from (and a
// way to look at any .FTO in a diff). UTF-8, one statement a line; the first word is
// the keyword, the rest of the line its value; "#" starts a comment line.
//
//   descripcion Factura en A4
//   papel 9
//   orientacion V
//   lineas 66
//   margenes 2 2 0          (top, bottom, left)
//   membrete 6
//   seccion Cabecera
//   linea                   (or: linea si <condition>)
//   campo <expression>
//     ancho 40
//     decimales 2
//     letra C               (N, E, C or P)
//     antes 2
//     despues 1
//     formato @E 999,999.99
//     si <condition>
//   esquema <text>
#pragma once

#include <string>
#include <string_view>

#include "core/status.h"
#include "reports/fto.h"

namespace korvex::reports {

// Errors name the line: "línea 12: se esperaba 'campo' antes de 'ancho'".
Result<FtoFichero> FtoDesdeTexto(std::string_view utf8);
std::string FtoATexto(const FtoFichero& f);

}  // namespace korvex::reports
