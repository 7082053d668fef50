#pragma once
// Text that reaches a printed page, a PDF or a spreadsheet.
#include <string>
#include <string_view>

namespace korvex::reports {

// A table or published value as it may be printed: control bytes (below 32 and
// 127) are dropped, because a stray ESC or form feed in a client's name would
// otherwise be taken by the line-printer model as a command. Memo line breaks
// (CR, LF) survive when keepLineBreaks is set; a lone CR becomes nothing and
// CR LF becomes LF, so a memo prints the same whatever wrote it.
std::string SinControles(std::string_view text, bool keepLineBreaks = false);

}  // namespace korvex::reports
