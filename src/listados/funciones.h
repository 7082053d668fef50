// Functions the listing formats call besides the table's fields (PARCIAL, for the
// statements' formats, is extractos/parcial.h).
//
// _SUJETO(type, code), for the portfolio formats: the name of the client ("CL"), the
// driver ("CO") or else the supplier of that code; blank when there is none.
#pragma once

#include "engine/expr_scope.h"

namespace korvex::data {
class TEmpresa;
}

namespace korvex::listados {

// Registers _SUJETO on `scope`, looking names up in cursors of its own on the company.
void RegistrarSujeto(engine::ExprScope& scope, data::TEmpresa& empresa);

}  // namespace korvex::listados
