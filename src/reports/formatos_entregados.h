// The formats that come with the program (folder formats/ of the installation): the
// section catalogue Impresos.cnf, the print formats *.FTO and the listing formats *.FRN,
// whose names carry "_" so that the choosers protect them. Each .FTO is written by our
// own writer from the readable source beside it (FACT___1.txt ...).
#pragma once

#include <string>
#include <vector>

#include "core/status.h"

namespace korvex::reports {

// Copies into `destino` (the data folder) every shipped file of `origen` that it lacks,
// whatever the case of the name there; a file that exists is never touched, so a user's
// own catalogue or an edited format stays. `copiados` receives the names copied. Stops
// at the first file that cannot be copied, naming it.
Status InstalarFormatos(const std::string& origen, const std::string& destino,
                        std::vector<std::string>* copiados = nullptr);

}  // namespace korvex::reports
