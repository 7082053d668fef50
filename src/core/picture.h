// Pictures: the display masks of fields and columns ("@EZ 9,999,999.99", "@K ######",
// "@R 99/99", "@!"), used to show values and to read back what was shown.
//
// A picture is an optional function part, '@' followed by letters up to the first
// blank, and an optional template after that blank ("@E 999" -> functions "E",
// template "999"; "99/99/9999" has no functions).
//
// Functions: K (select the text on entry: no effect on formatting), E (European:
// ',' decimals and '.' thousands on output), Z (blank when zero), ! (upper case),
// R (template literals inserted into text rather than overwriting it), B (left
// justify). Others are accepted and ignored.
//
// Number templates: '9' and '#' hold digits, ',' groups thousands (blank when no
// digit stands to its left), the first '.' is the decimal point; any other character
// is shown as it stands ("@EZ 99%"). Text templates: '!' upper-cases its character,
// '9' '#' 'X' 'A' 'N' 'L' 'Y' copy it, other characters are literals.
//
// Text is Windows-1252 bytes (upper case by the code page), as in the tables.
#pragma once

#include <concepts>
#include <string>
#include <string_view>

#include "core/date.h"
#include "core/decimal.h"
#include "core/status.h"

namespace korvex {

struct Picture {
  std::string functions;  // upper-cased letters after '@', e.g. "EZ"
  std::string templ;      // e.g. "9,999,999.99"; empty when there is none

  static Picture parse(std::string_view picture);
  bool has(char function) const { return functions.find(function) != std::string::npos; }
};

// Rounded (half away from zero) to the template's decimals. A number that does not
// fit the template shows asterisks in every digit place (for the eye only: stored
// values never go through here). Without a template the number is written with its
// own decimals and no grouping.
std::string transform(const Decimal& value, std::string_view picture);

// Whether `value` shows under `picture` as a number rather than asterisks: its whole
// digits, and its sign when negative, find places in the template once it is rounded
// to the template's decimals. A picture without a template takes any number.
bool fitsPicture(const Decimal& value, std::string_view picture);

// The digit places of a number template: whole digits before its decimal point and
// decimals after it. `limited` is false for a picture without a number template (it
// shows any number, as it stands).
struct NumberPlaces {
  int whole = 0;
  int decimals = 0;
  bool limited = false;
};
NumberPlaces numberPlaces(std::string_view picture);

// Whether text being typed into a number field takes no more digits than the picture
// holds, before and after its decimal separator (',' under "@E", '.' otherwise).
// Leading zeros take no place. Says nothing of whether the text is a number.
bool typedDigitsFit(std::string_view typed, std::string_view picture);

// The text laid over the template, cut or blank-padded to its length; without a
// template the text itself ("@!" upper-cases it).
std::string transform(std::string_view text, std::string_view picture);

// "dd/mm/yyyy" ("dd/mm/yy" for the template "99/99/99"); the empty date shows as its
// blank mask, or as nothing at all under "@Z".
std::string transform(const Date& date, std::string_view picture);

// Logical values show as "S" or "N" whatever the picture. A template taking exactly
// bool, so that an int or a string literal never lands here by implicit conversion.
std::string transformLogical(bool value);
template <typename B>
  requires std::same_as<B, bool>
std::string transform(B value, std::string_view /*picture*/) {
  return transformLogical(value);
}

// Reads a number as shown under `picture`: undoes thousands grouping and the European
// separators, ignores the template's literal characters and surrounding blanks.
// Blank text is zero (as "@Z" shows it). Anything else malformed is an error.
Result<Decimal> parseNumber(std::string_view shown, std::string_view picture);

}  // namespace korvex
