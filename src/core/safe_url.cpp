#include "core/safe_url.h"

#include <cctype>

#include "core/codepage.h"

namespace korvex {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The accented vowels and eñes the address checks name (Windows-1252, lower case).
constexpr const char* kAcentos = "\xE1\xE9\xED\xF3\xFA";
constexpr const char* kEnes = "\xF1\xD1";

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool hasControl(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// The scheme of "scheme:rest", or "" when the text does not start with one.
std::string_view schemeOf(std::string_view s) {
  if (s.empty() || !isAlpha(s[0])) return {};
  for (size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == ':') return s.substr(0, i);
    if (!(isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.')) return {};
  }
  return {};
}

const char* kOnlyHttp = "Sólo se pueden abrir direcciones web que empiecen por http:// o https://.";

// Checks "http(s)://authority/rest" and returns it encoded.
Result<std::string> checkHttp(std::string_view url) {
  const size_t colon = url.find(':');
  std::string_view rest = url.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return Status::error("Falta \"//\" detrás de \"" + std::string(url.substr(0, colon + 1)) + "\".");
  rest.remove_prefix(2);
  const size_t end = rest.find_first_of("/?#");
  const std::string_view authority = rest.substr(0, end);
  if (authority.find('@') != std::string_view::npos)
    return Status::error("La dirección no puede llevar un usuario o una contraseña delante del servidor.");
  std::string_view host = authority;
  if (const size_t c = host.rfind(':'); c != std::string_view::npos && host.find(']') == std::string_view::npos) {
    const std::string_view port = host.substr(c + 1);
    if (port.empty() || port.size() > 5) return Status::error("El puerto de la dirección no es válido.");
    for (char p : port)
      if (!isDigit(p)) return Status::error("El puerto de la dirección no es válido.");
    host = host.substr(0, c);
  }
  if (host.empty()) return Status::error("Falta el nombre del servidor.");
  if (host.front() == '[') {
    if (host.back() != ']') return Status::error("El nombre del servidor no es válido.");
    for (char h : host.substr(1, host.size() - 2))
      if (!(isHex(h) || h == ':' || h == '.')) return Status::error("El nombre del servidor no es válido.");
  } else {
    if (host.front() == '.' || host.back() == '.' || host.front() == '-')
      return Status::error("El nombre del servidor no es válido.");
    for (char h : host) {
      if (static_cast<unsigned char>(h) >= 0x80)
        return Status::error("El nombre del servidor sólo puede llevar letras sin acentos, cifras, puntos y guiones.");
      if (!(isAlpha(h) || isDigit(h) || h == '.' || h == '-'))
        return Status::error("El nombre del servidor no puede llevar el carácter \"" + std::string(1, h) + "\".");
    }
    if (host.find('.') == std::string_view::npos && lower(host) != "localhost")
      return Status::error("El nombre del servidor no tiene dominio (falta un punto).");
  }
  return PercentEncodeUrl(url);
}

}  // namespace

std::string PercentEncodeUrl(std::string_view s) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const bool keep = isAlpha(static_cast<char>(c)) || isDigit(static_cast<char>(c)) ||
                      std::string_view("-._~:/?#[]@!$&'()*+,;=").find(static_cast<char>(c)) != std::string_view::npos;
    if (keep) {
      out += static_cast<char>(c);
    } else if (c == '%' && i + 2 < s.size() && isHex(s[i + 1]) && isHex(s[i + 2])) {
      out += '%';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

Result<std::string> SafeServiceUrl(std::string_view utf8) {
  const std::string_view url = trim(utf8);
  if (url.empty()) return Status::error("No hay ninguna dirección que abrir.");
  if (hasControl(url)) return Status::error("La dirección contiene caracteres de control.");
  const std::string scheme = lower(schemeOf(url));
  if (scheme != "http" && scheme != "https") return Status::error(kOnlyHttp);
  return checkHttp(url);
}

Result<std::string> SafeWebUrl(std::string_view utf8) {
  const std::string_view url = trim(utf8);
  if (url.empty()) return Status::error("No hay ninguna dirección que abrir.");
  if (hasControl(url)) return Status::error("La dirección contiene caracteres de control.");
  if (url.find('\\') != std::string_view::npos)
    return Status::error("La dirección no puede llevar barras invertidas (\\).");
  const std::string_view scheme = schemeOf(url);
  bool hostAndPort = false;
  if (!scheme.empty()) {
    const std::string_view after = url.substr(scheme.size() + 1);
    hostAndPort = !after.empty() && isDigit(after[0]) &&
                  (scheme.find('.') != std::string_view::npos || lower(scheme) == "localhost");
  }
  if (scheme.empty() || hostAndPort) {
    // No scheme (or "host:port"): a web address typed the way people write them.
    if (url.substr(0, 2) == "//") return checkHttp("http:" + std::string(url));
    return checkHttp("http://" + std::string(url));
  }
  const std::string s = lower(scheme);
  if (s != "http" && s != "https") return Status::error(kOnlyHttp);
  return checkHttp(url);
}

Status VALIDWEB(std::string_view utf8) {
  const std::string a = cp1252::lower(cp1252::fromUtf8(trim(utf8)));
  if (a.empty()) return Status::ok();
  if (a.find(' ') != std::string::npos) return Status::error("Contiene espacios");
  if (a.find('.') == std::string::npos) return Status::error("No contiene un nombre de dominio");
  if (a.front() == '.' || a.front() == '-') return Status::error("Empieza con un carácter no válido");
  if (a.back() == '.' || a.back() == '-') return Status::error("Termina con un carácter no válido");
  if (a.find_first_of(kAcentos) != std::string::npos) return Status::error("Contiene vocales acentuadas");
  if (a.find_first_of(kEnes) != std::string::npos) return Status::error("Contiene eñes");
  // Whatever passes still has to be an address the system's browser may be handed.
  auto r = SafeWebUrl(utf8);
  return r ? Status::ok() : r.status();
}

Status VALIDEMAIL(std::string_view utf8) {
  // Tested lower-cased, in the program's code page, as the master windows hold it.
  const std::string a = cp1252::lower(cp1252::fromUtf8(trim(utf8)));
  if (a.empty()) return Status::ok();
  if (a.find(' ') != std::string::npos) return Status::error("Contiene espacios");
  const size_t at = a.find('@');
  if (at == std::string::npos) return Status::error("No contiene una @");
  const std::string user = a.substr(0, at), server = a.substr(at + 1);
  if (server.find('@') != std::string::npos) return Status::error("Contiene más de una @");
  if (user.empty()) return Status::error("No contiene nombre de usuario");
  if (server.empty()) return Status::error("No contiene nombre de servidor");
  auto edge = [](char c) { return c == '.' || c == '-'; };
  if (edge(user.front())) return Status::error("Empieza con un carácter no válido");
  if (edge(user.back())) return Status::error("Hay un carácter no válido antes de la @");
  if (edge(server.back())) return Status::error("Termina con un carácter no válido");
  if (edge(server.front())) return Status::error("Hay un carácter no válido después de la @");
  auto part = [](const std::string& p) -> std::string {
    for (char c : p) {
      if (std::string_view(kAcentos).find(c) != std::string_view::npos) return "contiene vocales acentuadas";
      if (std::string_view(kEnes).find(c) != std::string_view::npos) return "contiene eñes";
      if (std::string_view("abcdefghijklmnopqrstuvwxyz0123456789.-_").find(c) == std::string_view::npos)
        return "contiene caracteres no válidos";
    }
    // Mail servers refuse two dots in a row outside quotes.
    if (p.find("..") != std::string::npos) return "contiene dos puntos seguidos";
    return {};
  };
  if (std::string why = part(user); !why.empty()) return Status::error("El nombre de usuario " + why);
  if (std::string why = part(server); !why.empty()) return Status::error("El nombre del servidor " + why);
  return Status::ok();
}

Result<std::string> MailtoUrl(std::string_view utf8) {
  const std::string_view a = trim(utf8);
  if (a.empty()) return Status::error("No hay ninguna dirección de e-mail.");
  if (Status s = VALIDEMAIL(a); !s) return s;
  // Inside a mailto address '?', '#', '&' and '/' would start headers or other parts.
  std::string enc = PercentEncodeUrl(a);
  std::string out = "mailto:";
  for (char c : enc) {
    switch (c) {
      case '?': out += "%3F"; break;
      case '#': out += "%23"; break;
      case '&': out += "%26"; break;
      case '/': out += "%2F"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace korvex
