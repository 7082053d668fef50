// A listing named as the administrator names it on the command line: a listing format
// ("PARTES01.FRN": the listing is the one whose mask the name matches), a fixed listing
// ("CONSUMOS", "RUTAS", "VIAJES", "ENTREGAS" or their menu functions) or a
// profitability analysis ("EXPCAMI"...), with the ranges its dialog would start with,
// except those given.
#pragma once

#include <optional>
#include <string>

#include "listados/listados.h"

namespace korvex::listados {

struct RangosNombre {
  std::optional<Date> desdeFecha, hastaFecha;  // given: replace the dialog's
  bool sinHastaFecha = false;                  // "Hasta" given empty: no upper bound
  std::string desde, hasta;                    // the listing's first code range
  std::string serie;                           // invoice series (notes, invoices)
};

// Whether `nombre` names a listing this function can run.
bool EsListado(const std::string& nombre);

// Runs it into the file of `salida` (Pdf or Xlsx). An unknown name is an error.
Resultado ListarPorNombre(data::TEmpresa& e, const std::string& nombre, const RangosNombre& r, const Salida& salida);

}  // namespace korvex::listados
