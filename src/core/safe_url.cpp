#include "core/safe_url.h"

#include <cctype>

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
  if (trim(utf8).empty()) return Status::ok();
  if (trim(utf8).find(' ') != std::string_view::npos)
    return Status::error("La dirección no puede llevar espacios en blanco.");
  auto r = SafeWebUrl(utf8);
  return r ? Status::ok() : r.status();
}

Status VALIDEMAIL(std::string_view utf8) {
  const std::string_view a = trim(utf8);
  if (a.empty()) return Status::ok();
  if (hasControl(a)) return Status::error("La dirección contiene caracteres de control.");
  if (a.find(' ') != std::string_view::npos) return Status::error("La dirección no puede llevar espacios en blanco.");
  const size_t at = a.find('@');
  if (at == std::string_view::npos) return Status::error("Falta la arroba (@).");
  if (a.find('@', at + 1) != std::string_view::npos) return Status::error("Hay más de una arroba (@).");
  const std::string_view local = a.substr(0, at), domain = a.substr(at + 1);
  if (local.empty()) return Status::error("Falta el nombre delante de la arroba (@).");
  if (domain.empty()) return Status::error("Falta el dominio detrás de la arroba (@).");
  if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos)
    return Status::error("El nombre delante de la arroba no puede empezar ni acabar en punto ni llevar dos puntos seguidos.");
  for (char c : local) {
    const bool ok = static_cast<unsigned char>(c) >= 0x80 || isAlpha(c) || isDigit(c) ||
                    std::string_view("!#$%&'*+-/=?^_`{|}~.").find(c) != std::string_view::npos;
    if (!ok) return Status::error("El nombre delante de la arroba no puede llevar el carácter \"" + std::string(1, c) + "\".");
  }
  if (domain.find('.') == std::string_view::npos) return Status::error("El dominio no tiene punto (por ejemplo empresa.es).");
  if (domain.front() == '.' || domain.back() == '.' || domain.find("..") != std::string_view::npos ||
      domain.front() == '-')
    return Status::error("El dominio no es válido.");
  for (char c : domain) {
    const bool ok = static_cast<unsigned char>(c) >= 0x80 || isAlpha(c) || isDigit(c) || c == '.' || c == '-';
    if (!ok) return Status::error("El dominio no puede llevar el carácter \"" + std::string(1, c) + "\".");
  }
  const std::string_view tld = domain.substr(domain.rfind('.') + 1);
  if (tld.size() < 2) return Status::error("La terminación del dominio es demasiado corta.");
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
