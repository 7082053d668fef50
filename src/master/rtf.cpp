#include "master/rtf.h"

namespace korvex::master {

std::string RtfEscape(std::string_view s) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '{': out += "\\{"; break;
      case '}': out += "\\}"; break;
      case '\t': out += "\\tab "; break;
      case '\r':
        if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        out += "\\line ";
        break;
      case '\n': out += "\\line "; break;
      default:
        if (c >= 0x80) {
          out += "\\'";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else if (c >= 0x20 && c != 0x7F) {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

std::string CartaRtf(const std::vector<std::string>& address) {
  std::string r =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}"
      "\\viewkind4\\uc1\\pard\\li5805\\f0\\fs24 ";
  for (size_t i = 0; i < address.size(); ++i) {
    if (i) r += "\\line ";
    r += RtfEscape(address[i]);
  }
  r += "\\par\r\n\\pard\\fi570\\par\r\n\\par\r\n\\par\r\n\\par\r\n}";
  return r;
}

}  // namespace korvex::master
