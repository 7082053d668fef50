#include "shell/startup.h"

namespace korvex::shell {

int runScreenshots(const char*) { return 1; }

}  // namespace korvex::shell
