#include "master/master.h"

namespace korvex::master {

void registerMasterWindows() {}

}  // namespace korvex::master
