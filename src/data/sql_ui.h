// The one place the SQL data-base code speaks to the user. Kept apart so that the rest
// of the SQL code stays free of any user-interface dependency.
#pragma once

#include <string>

namespace korvex::data {

// A modal error message with its caption (UTF-8).
void showSqlErrorToUser(const std::string& caption, const std::string& text);

}  // namespace korvex::data
