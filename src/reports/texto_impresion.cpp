#include "reports/texto_impresion.h"

namespace korvex::reports {

std::string SinControles(std::string_view text, bool keepLineBreaks) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 32 && c != 127) {
      out.push_back(static_cast<char>(c));
    } else if (keepLineBreaks && c == '\n') {
      out.push_back('\n');
    } else if (keepLineBreaks && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // CR LF: the LF that follows is kept on the next turn.
    }
  }
  return out;
}

}  // namespace korvex::reports
