// The letter to a client, supplier, driver or bank as an RTF document: the address
// block at the right and room for the text below it.
//
// Record data goes into the document through RtfEscape, so that a name holding "{",
// "}" or "\" stays text and can never become an RTF control word (a field, an
// embedded object, a link) of the letter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvex::master {

// Windows-1252 text as RTF text: "\", "{" and "}" escaped, bytes above 127 as \'hh,
// tabs as \tab, line ends (CR LF, CR or LF) as \line, other control characters
// dropped.
std::string RtfEscape(std::string_view cp1252);

// A new letter in Arial 12 pt: one paragraph indented 5,805 twips holding one line
// per entry of `address` (Windows-1252; an empty entry is an empty line), then an
// empty paragraph with a 570-twip first-line indent and three empty lines.
std::string CartaRtf(const std::vector<std::string>& address);

}  // namespace korvex::master
