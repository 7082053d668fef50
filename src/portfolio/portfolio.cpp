#include "portfolio/portfolio.h"

namespace korvex::portfolio {

void registerPortfolioWindows() {}

}  // namespace korvex::portfolio
