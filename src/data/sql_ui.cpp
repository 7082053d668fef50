#include "data/sql_ui.h"

#include <cstdio>

namespace korvex::data {

void showSqlErrorToUser(const std::string& caption, const std::string& text) {
  std::fprintf(stderr, "%s\n%s\n", caption.c_str(), text.c_str());
}

}  // namespace korvex::data
