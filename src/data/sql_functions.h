// The SQL functions and collations every connection to a company data base offers its
// statements, whatever workstation created the data base.
//
// Dates are text "YYYY-MM-DD" (optionally followed by a time) as the data base keeps
// them; text is Windows-1252 bytes, one byte per character.
//
//   local_timestamp()        local date and time "YYYY-MM-DD HH:MM:SS"
//   dtoc(date)               "dd/mm/yyyy"; "  /  /    " for an empty or unreadable date
//   ctod(text)               "dd/mm/yyyy" (or d/m/yy ...) -> "YYYY-MM-DD"; '' for blank
//                            text, NULL for an impossible date
//   year, month, day(date)   the part as an integer; NULL when not a date
//   quarter(date)            1..4; NULL when not a date
//   datediff(a, b)           days from b to a; NULL unless both are dates
//   concat(x, ...)           the texts joined; NULL arguments count as ''
//   lpad(s, n [, pad])       s padded on the left with pad (default ' ') to n
//                            characters, or cut to its first n
//   rpad(s, n [, pad])       the same on the right
//   greatest(x, ...), least(x, ...)
//                            the largest / smallest argument (numbers by value, other
//                            values by their bytes); NULL when any argument is NULL
//   floor(x)                 the largest integer not above x; NULL for NULL
//
// Collations: WinLocaleAnsiNoCase and WinLocaleAnsiCase compare as the Spanish locale
// does (winLocaleCompare).
#pragma once

#include <string_view>

#include "core/status.h"

struct sqlite3;

namespace korvex::data {

Status registerSqlFunctions(sqlite3* db);

// Spanish locale order of Windows-1252 text. First by letters without accents or case
// (symbols, then digits, then letters, Ñ after N), then by accents (unaccented first),
// then, when `caseSensitive`, lower case before upper case and finally by bytes.
// Without case, "camión" and "CAMIÓN" are equal.
int winLocaleCompare(std::string_view a, std::string_view b, bool caseSensitive);

}  // namespace korvex::data
