// The rules of the print format editor, apart from its window: the defaults a chosen
// expression brings, the pictures by type, the free names for a new format, and where
// a dragged line or field lands.
#pragma once

#include <string>
#include <string_view>

#include "reports/formato.h"

namespace korvex::reports {

// The picture a field of type `tipo` gets for its width and decimals: "C" "@K", "M" X
// repeated, "N" "@E " and the rightmost width characters of "999,999,999,999,999" (with
// "." and the decimals' nines), "D" "99/99/9999", "L" "@Y".
std::string PictureDeCampo(char tipo, int anchura, int decimales);

struct DefectosCampo {
  char tipo = 'C';
  int nAnchura = 0;
  int nDecimales = 0;
  std::string cFormato;
};

// Defaults for an expression typed or chosen in a section: a catalogued field name
// brings its width, decimals and a picture by its type; any other expression is
// evaluated: text "@K" at the value's width, memo fifty X's, number "@E 99,999,999"
// width 10, date width 10, logical "!" width 1. Nothing when it does not compile.
std::optional<DefectosCampo> DefectosDeExpresion(TFormato& f, std::string_view seccion, const std::string& expr);

// The first four-character name from "0001" (advanced mode: "___1") such that prefix +
// name + ".FTO" does not exist in the folder.
std::string PrimerNombreLibre(const std::string& carpeta, const std::string& prefijo, bool avanzado);

// Moves line `from` of a section after line `after` (-1: to the front).
void MoverLinea(TFmtSeccion& s, int from, int after);
// Moves field `campo` of line `linea` after field `after` of line `destino` (-1: to the
// front of that line), within one section.
void MoverCampo(TFmtSeccion& s, int linea, int campo, int destino, int after);

// What Guardar does before writing: fields with an empty expression go.
void QuitarCamposVacios(TFormato& f);

}  // namespace korvex::reports
