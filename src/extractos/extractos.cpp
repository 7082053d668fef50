#include "extractos/extractos.h"

namespace korvex::extractos {

void registerExtractoWindows() {}

}  // namespace korvex::extractos
