// The defaults the listing format editor derives as fields are left, apart from its
// window. Headings are lists of up to four lines.
#pragma once

#include <string>
#include <vector>

#include "reports/frn.h"

namespace korvex::reports {

using Lineas = std::vector<std::string>;

// "Descripción" left: when the heading is empty or its first line is the stored title,
// the heading becomes the description over a line of "=" as long.
Lineas CabeceraDeDescripcion(const Lineas& cabecera, const std::string& tituloGuardado, const std::string& descripcion);

// The width and decimals a column's contents propose by their type letter ("C" the
// value's length, "N" 10, "D" 10, "L" 1, "M" 50).
void AnchuraPorTipo(TFrnColumn& c, char tipo, size_t largoValor);

// "Contenido" changed: the heading becomes the expression when it was empty or showed
// the previous expression (keeping its second line), then the width rule runs.
void ContenidoCambiado(TFrnColumn& c, const std::string& anterior, char tipo);

// "Anchura"/"Decimales": unless the picture is an "=" expression, a picture by type, and
// a new underline of the width under the heading's lines.
void AnchuraCambiada(TFrnColumn& c, char tipo);

// "Formato" left with a plain picture: the width is what the template shows, the
// decimals the digits after its last "." (numbers), and the underline is renewed.
void FormatoCambiado(TFrnColumn& c, char tipo);

// "Encabezado" left: the width grows to the longest heading line.
void EncabezadoCambiado(TFrnColumn& c);

// The first free suffix for prefix + suffix + ".FRN" in the folder: zero-filled to the
// suffix length (4 for a 4-letter prefix, 2 for a 6-letter one), "_"-filled in
// advanced mode.
std::string PrimerSufijoLibre(const std::string& carpeta, const std::string& prefijo, bool avanzado);
int LargoSufijo(const std::string& prefijo);

}  // namespace korvex::reports
