#include "engine/expr_lexer.h"

#include <string>

namespace korvex::engine::expr {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isIdentChar(char c) { return isIdentStart(c) || isDigit(c); }

bool sameWord(std::string_view a, std::string_view upperB) {
  if (a.size() != upperB.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upperB[i]) return false;
  }
  return true;
}

}  // namespace

Status syntaxError(uint32_t pos, std::string_view what) {
  std::string m = "Expresión incorrecta en la posición ";
  m += std::to_string(static_cast<uint64_t>(pos) + 1);
  m += ": ";
  m += what;
  return Status::error(std::move(m));
}

const char* tokenName(Tok kind) {
  switch (kind) {
    case Tok::End: return "el final de la expresión";
    case Tok::Ident: return "un nombre";
    case Tok::Number: return "un número";
    case Tok::String: return "un texto";
    case Tok::True: return "'.T.'";
    case Tok::False: return "'.F.'";
    case Tok::And: return "'.AND.'";
    case Tok::Or: return "'.OR.'";
    case Tok::Not: return "'.NOT.'";
    case Tok::Plus: return "'+'";
    case Tok::Minus: return "'-'";
    case Tok::Star: return "'*'";
    case Tok::Slash: return "'/'";
    case Tok::Eq: return "'='";
    case Tok::EqEq: return "'=='";
    case Tok::Ne: return "'!='";
    case Tok::Lt: return "'<'";
    case Tok::Le: return "'<='";
    case Tok::Gt: return "'>'";
    case Tok::Ge: return "'>='";
    case Tok::Dollar: return "'$'";
    case Tok::LParen: return "'('";
    case Tok::RParen: return "')'";
    case Tok::Comma: return "','";
    case Tok::LBracket: return "'['";
    case Tok::RBracket: return "']'";
    case Tok::Arrow: return "'->'";
  }
  return "?";
}

Result<std::vector<Token>> tokenize(std::string_view s) {
  std::vector<Token> out;
  const size_t n = s.size();
  if (n >= UINT32_MAX) return syntaxError(0, "expresión demasiado larga");
  size_t i = 0;
  auto add = [&](Tok k, size_t start, size_t len) {
    out.push_back(Token{k, static_cast<uint32_t>(start), s.substr(start, len)});
  };
  while (i < n) {
    const char c = s[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    const size_t start = i;
    if (isIdentStart(c)) {
      while (i < n && isIdentChar(s[i])) ++i;
      add(Tok::Ident, start, i - start);
      continue;
    }
    if (isDigit(c) || (c == '.' && i + 1 < n && isDigit(s[i + 1]))) {
      while (i < n && isDigit(s[i])) ++i;
      if (i < n && s[i] == '.') {
        ++i;
        while (i < n && isDigit(s[i])) ++i;
      }
      // "12abc" would otherwise read as a number followed by a field.
      if (i < n && isIdentStart(s[i])) return syntaxError(static_cast<uint32_t>(i), "número mal escrito");
      add(Tok::Number, start, i - start);
      continue;
    }
    if (c == '.') {
      // .T. .F. .Y. .N. .AND. .OR. .NOT.
      size_t j = i + 1;
      while (j < n && isIdentStart(s[j])) ++j;
      if (j < n && s[j] == '.' && j > i + 1) {
        std::string_view word = s.substr(i + 1, j - i - 1);
        Tok k;
        bool known = true;
        if (sameWord(word, "T") || sameWord(word, "Y")) k = Tok::True;
        else if (sameWord(word, "F") || sameWord(word, "N")) k = Tok::False;
        else if (sameWord(word, "AND")) k = Tok::And;
        else if (sameWord(word, "OR")) k = Tok::Or;
        else if (sameWord(word, "NOT")) k = Tok::Not;
        else known = false;
        if (known) {
          add(k, start, j + 1 - start);
          i = j + 1;
          continue;
        }
      }
      return syntaxError(static_cast<uint32_t>(i), "se esperaba '.T.', '.F.', '.AND.', '.OR.' o '.NOT.'");
    }
    if (c == '\'' || c == '"') {
      size_t j = i + 1;
      while (j < n && s[j] != c) ++j;
      if (j >= n) return syntaxError(static_cast<uint32_t>(i), "falta la comilla de cierre del texto");
      add(Tok::String, start, 0);
      out.back().text = s.substr(i + 1, j - i - 1);
      i = j + 1;
      continue;
    }
    const char d = i + 1 < n ? s[i + 1] : '\0';
    switch (c) {
      case '+': add(Tok::Plus, start, 1); ++i; continue;
      case '-':
        if (d == '>') { add(Tok::Arrow, start, 2); i += 2; continue; }
        add(Tok::Minus, start, 1); ++i; continue;
      case '*': add(Tok::Star, start, 1); ++i; continue;
      case '/': add(Tok::Slash, start, 1); ++i; continue;
      case '$': add(Tok::Dollar, start, 1); ++i; continue;
      case '(': add(Tok::LParen, start, 1); ++i; continue;
      case ')': add(Tok::RParen, start, 1); ++i; continue;
      case ',': add(Tok::Comma, start, 1); ++i; continue;
      case '[': add(Tok::LBracket, start, 1); ++i; continue;
      case ']': add(Tok::RBracket, start, 1); ++i; continue;
      case '#': add(Tok::Ne, start, 1); ++i; continue;
      case '=':
        if (d == '=') { add(Tok::EqEq, start, 2); i += 2; continue; }
        add(Tok::Eq, start, 1); ++i; continue;
      case '!':
        if (d == '=') { add(Tok::Ne, start, 2); i += 2; continue; }
        add(Tok::Not, start, 1); ++i; continue;
      case '<':
        if (d == '=') { add(Tok::Le, start, 2); i += 2; continue; }
        if (d == '>') { add(Tok::Ne, start, 2); i += 2; continue; }
        add(Tok::Lt, start, 1); ++i; continue;
      case '>':
        if (d == '=') { add(Tok::Ge, start, 2); i += 2; continue; }
        add(Tok::Gt, start, 1); ++i; continue;
      default: break;
    }
    std::string what = "carácter no válido";
    if (c > ' ' && c < 0x7f) {
      what += " '";
      what += c;
      what += "'";
    }
    return syntaxError(static_cast<uint32_t>(i), what);
  }
  out.push_back(Token{Tok::End, static_cast<uint32_t>(n), {}});
  return out;
}

}  // namespace korvex::engine::expr
