/*
 * Holds the listings' menu registration, whose body is empty here.
 */
#include "listados/listados.h"

namespace korvex::listados {

void registerListadoWindows() {}

}  // namespace korvex::listados
