// Functions the listing formats call besides the table's fields.
//
// PARCIAL(n), for the expense listings of vehicles and drivers: fuel lines carry the
// odometer reading in KMTS. n = 1 gives the kilometres since the previous reading of
// the same vehicle (C_R + CAMION) in this run; n = 2 the litres (CANTIDAD) per 100 of
// those kilometres. A line without a reading, a vehicle's first reading in the run and a
// reading lower than its previous give 0. Asking twice on one line gives one answer.
//
// _SUJETO(type, code), for the portfolio formats: the name of the client ("CL"), the
// driver ("CO") or else the supplier of that code; blank when there is none.
#pragma once

#include <functional>

#include "engine/expr_scope.h"
#include "engine/tdbf.h"

namespace korvex::data {
class TEmpresa;
}

namespace korvex::listados {

// Registers PARCIAL on `scope`, reading the current line of `lineas` (which must outlive
// the scope's use). Returns what forgets the readings, for the start of every run.
std::function<void()> RegistrarParcial(engine::ExprScope& scope, engine::TDbf& lineas);

// Registers _SUJETO on `scope`, looking names up in cursors of its own on the company.
void RegistrarSujeto(engine::ExprScope& scope, data::TEmpresa& empresa);

}  // namespace korvex::listados
