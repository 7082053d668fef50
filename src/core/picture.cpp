#include "core/picture.h"

#include "core/codepage.h"

namespace korvex {

namespace {

bool isNumberDigitPlace(char c) { return c == '9' || c == '#'; }

bool isTextPlace(char c) {
  switch (c) {
    case '9': case '#': case 'X': case 'A': case 'N': case 'L': case 'Y': case '!':
    case 'x': case 'a': case 'n': case 'l': case 'y':
      return true;
    default:
      return false;
  }
}

std::string leftJustify(const std::string& s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos || first == 0) return s;
  return s.substr(first) + std::string(first, ' ');
}

std::string shownText(std::string_view text) {
  std::string s;
  for (char c : text.substr(0, 40)) s += (c >= 0x20 && c < 0x7F) ? c : '?';
  return s;
}

}  // namespace

Picture Picture::parse(std::string_view picture) {
  Picture p;
  if (!picture.empty() && picture[0] == '@') {
    const size_t blank = picture.find(' ');
    const std::string_view f = picture.substr(1, blank == std::string_view::npos ? picture.npos
                                                                              : blank - 1);
    for (char c : f) p.functions += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    if (blank != std::string_view::npos) p.templ = std::string(picture.substr(blank + 1));
  } else {
    p.templ = std::string(picture);
  }
  return p;
}

namespace {

// Lays `value` over the number template of `p` into `out`; false when its whole digits
// or its sign find no place (out then holds what was laid so far).
bool layNumber(const Decimal& value, const Picture& p, std::string& out) {
  const bool european = p.has('E');
  const std::string& t = p.templ;

  const size_t point = t.find('.');
  const size_t intEnd = point == std::string::npos ? t.size() : point;
  int decimals = 0;
  bool intDigitPlace = false;
  for (size_t i = 0; i < t.size(); ++i) {
    if (!isNumberDigitPlace(t[i])) continue;
    if (i > intEnd) ++decimals;
    if (i < intEnd) intDigitPlace = true;
  }

  const Decimal rounded = value.round(decimals);
  if (p.has('Z') && rounded.isZero()) {
    out.assign(t.size(), ' ');
    return true;
  }

  const std::string digits = rounded.abs().toString(decimals);  // "1234.50"
  const size_t dot = digits.find('.');
  std::string intDigits = digits.substr(0, dot);
  const std::string fracDigits = dot == std::string::npos ? "" : digits.substr(dot + 1);
  if (intDigits == "0" && !intDigitPlace) intDigits.clear();  // ".99" shows ".50"

  out = t;
  const char groupChar = european ? '.' : ',';
  const char pointChar = european ? ',' : '.';
  size_t f = 0;
  for (size_t i = intEnd + 1; i < t.size(); ++i) {
    if (isNumberDigitPlace(t[i])) out[i] = fracDigits[f++];
  }
  if (point != std::string::npos) out[point] = pointChar;

  long k = static_cast<long>(intDigits.size()) - 1;
  bool signPending = rounded.sign() < 0;
  for (size_t i = intEnd; i-- > 0;) {
    const char c = t[i];
    if (!isNumberDigitPlace(c) && c != ',') continue;  // literal
    if (k >= 0) {
      out[i] = isNumberDigitPlace(c) ? intDigits[k--] : groupChar;
    } else if (signPending) {
      out[i] = '-';
      signPending = false;
    } else {
      out[i] = ' ';
    }
  }
  return k < 0 && !signPending && !value.isOverflow();
}

bool hasNumberTemplate(const Picture& p) {
  for (char c : p.templ)
    if (isNumberDigitPlace(c)) return true;
  return false;
}

}  // namespace

std::string transform(const Decimal& value, std::string_view picture) {
  const Picture p = Picture::parse(picture);
  if (!hasNumberTemplate(p)) {
    if (p.has('Z') && value.isZero()) return "";
    std::string s = value.toString();
    if (p.has('E')) {
      for (char& c : s) c = c == '.' ? ',' : c;
    }
    return s;
  }
  std::string out;
  if (!layNumber(value, p, out)) {
    const std::string& t = p.templ;
    const size_t point = t.find('.');
    const size_t intEnd = point == std::string::npos ? t.size() : point;
    for (size_t i = 0; i < t.size(); ++i) {
      if (isNumberDigitPlace(t[i]) || (t[i] == ',' && i < intEnd)) out[i] = '*';
    }
  }
  return p.has('B') ? leftJustify(out) : out;
}

bool fitsPicture(const Decimal& value, std::string_view picture) {
  const Picture p = Picture::parse(picture);
  if (!hasNumberTemplate(p)) return !value.isOverflow();
  std::string out;
  return layNumber(value, p, out);
}

NumberPlaces numberPlaces(std::string_view picture) {
  const Picture p = Picture::parse(picture);
  NumberPlaces n;
  if (!hasNumberTemplate(p)) return n;
  n.limited = true;
  const size_t point = p.templ.find('.');
  for (size_t i = 0; i < p.templ.size(); ++i) {
    if (!isNumberDigitPlace(p.templ[i])) continue;
    if (point == std::string::npos || i < point) ++n.whole;
    else ++n.decimals;
  }
  return n;
}

bool typedDigitsFit(std::string_view typed, std::string_view picture) {
  const Picture p = Picture::parse(picture);
  const NumberPlaces places = numberPlaces(picture);
  if (!places.limited) return true;
  const char pointChar = p.has('E') ? ',' : '.';
  int whole = 0;
  int decimals = 0;
  bool afterPoint = false;
  for (char c : typed) {
    if (c == pointChar) {
      afterPoint = true;
    } else if (c >= '0' && c <= '9') {
      if (afterPoint) ++decimals;
      else if (whole > 0 || c != '0') ++whole;  // leading zeros take no place
    }
  }
  return whole <= places.whole && decimals <= places.decimals;
}

std::string transform(std::string_view text, std::string_view picture) {
  const Picture p = Picture::parse(picture);
  const bool upperAll = p.has('!');
  if (p.templ.empty()) {
    return upperAll ? cp1252::upper(text) : std::string(text);
  }
  const bool insertLiterals = p.has('R');
  std::string out;
  out.reserve(p.templ.size());
  size_t v = 0;
  for (char c : p.templ) {
    if (isTextPlace(c)) {
      unsigned char ch = v < text.size() ? static_cast<unsigned char>(text[v]) : ' ';
      ++v;
      if (upperAll || c == '!') ch = cp1252::upper(ch);
      out += static_cast<char>(ch);
    } else {
      out += c;
      if (!insertLiterals) ++v;  // the literal stands in place of the value's character
    }
  }
  return p.has('B') ? leftJustify(out) : out;
}

std::string transform(const Date& date, std::string_view picture) {
  const Picture p = Picture::parse(picture);
  if (date.isEmpty() && p.has('Z')) return "";
  std::string s = date.toText();
  if (p.templ == "99/99/99") s.erase(6, 2);
  return s;
}

std::string transformLogical(bool value) { return value ? "S" : "N"; }

Result<Decimal> parseNumber(std::string_view shown, std::string_view picture) {
  const Picture p = Picture::parse(picture);
  const char groupChar = p.has('E') ? '.' : ',';
  const char pointChar = p.has('E') ? ',' : '.';
  auto bad = [&shown]() {
    return Status::error("«" + shownText(shown) + "» no es un número válido.");
  };

  size_t begin = 0;
  size_t end = shown.size();
  while (begin < end && shown[begin] == ' ') ++begin;
  while (end > begin && shown[end - 1] == ' ') --end;
  if (begin == end) return Decimal();

  std::string plain;
  bool sawPoint = false;
  for (size_t i = begin; i < end; ++i) {
    const char c = shown[i];
    if (c >= '0' && c <= '9') {
      plain += c;
    } else if (c == pointChar) {
      if (sawPoint) return bad();
      sawPoint = true;
      plain += '.';
    } else if (c == groupChar) {
      // Only between digits of the integer part.
      const bool digitBefore = !plain.empty() && plain.back() >= '0' && plain.back() <= '9';
      const bool digitAfter = i + 1 < end && shown[i + 1] >= '0' && shown[i + 1] <= '9';
      if (sawPoint || !digitBefore || !digitAfter) return bad();
    } else if ((c == '-' || c == '+') && plain.empty()) {
      plain += c;
    } else if (c != ' ' && c != '*' && p.templ.find(c) != std::string::npos &&
               !isNumberDigitPlace(c)) {
      continue;  // a literal of the template, such as '%'
    } else {
      return bad();
    }
  }
  Result<Decimal> r = Decimal::parse(plain);
  if (!r.isOk()) return bad();
  return r;
}

}  // namespace korvex
