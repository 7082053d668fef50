/*
 * Sends mail through the Gmail API after an OAuth authorisation with PKCE. GETAUTHCODE opens the
 * browser on the authorisation endpoint and waits on a loopback listener for the redirect.
 * GETACCESSTOKEN trades the code for tokens, REFRESHTOKEN renews the access token, and DOSENDMAIL
 * posts the message as base64url MIME. SEND checks the message and runs AUTHORIZE, which picks
 * among those steps from the tokens held, then calls DOSENDMAIL. The verifier and redirect made by
 * GETAUTHCODE must stay unchanged until GETACCESSTOKEN sends them. Errors land in NERROR and
 * CERROR.
 */
#include "mail/gmail.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>

#include "core/codepage.h"
#include "core/ini.h"
#include "mail/cifrar.h"
#include "mail/https.h"

namespace korvex::mail {

namespace {
using nlohmann::json;

// n random bytes as unpadded base64url: 16 bytes give 22 characters, and 32 bytes give 43.
std::string randomUrl(size_t n) {
  std::string b(n, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(b.data()), static_cast<int>(n));
  return base64Url(b);
}

// Splits on '&', compares the part before '=' with key, and decodes + and %XX in the first match:
// "state=a%2Fb" gives "a/b". A missing key gives "", and a '%' without two characters after it is
// kept as is.
std::string queryValue(const std::string& query, const std::string& key) {
  size_t i = 0;
  while (i <= query.size()) {
    size_t amp = query.find('&', i);
    if (amp == std::string::npos) amp = query.size();
    const std::string pair = query.substr(i, amp - i);
    const size_t eq = pair.find('=');
    if (pair.substr(0, eq) == key) {
      std::string v = eq == std::string::npos ? "" : pair.substr(eq + 1), out;
      for (size_t k = 0; k < v.size(); ++k) {
        if (v[k] == '+') out += ' ';
        else if (v[k] == '%' && k + 2 < v.size()) {
          out += static_cast<char>(std::stoi(v.substr(k + 1, 2), nullptr, 16));
          k += 2;
        } else out += v[k];
      }
      return out;
    }
    i = amp + 1;
  }
  return {};
}

// The one-shot listener the browser comes back to.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      close();
      return;
    }
    port_ = ntohs(a.sin_port);
  }
  ~Listener() { close(); }
  int port() const { return port_; }
  // The query of the first request that brings one, answering the browser with `page`
  // chosen by `answer`; "" after `seconds` without one.
  std::string wait(int seconds, const std::function<std::string(const std::string& query)>& answer) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // Polls in 200 ms steps so the deadline is checked even when no browser connects.
    while (fd_ >= 0 && std::chrono::steady_clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      std::string req;
      char buf[2048];
      pollfd pc{c, POLLIN, 0};
      // Reads until the end of the headers, about 16 KB, or 2 seconds without data; only the
      // request line is used.
      while (req.find("\r\n\r\n") == std::string::npos && req.size() < 16384 && ::poll(&pc, 1, 2000) > 0) {
        const ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        req.append(buf, static_cast<size_t>(n));
      }
      // "GET /?code=...&state=... HTTP/1.1"
      std::string query;
      if (req.rfind("GET ", 0) == 0) {
        // The request target runs from after "GET " to the next space.
        const std::string target = req.substr(4, req.find(' ', 4) - 4);
        if (const size_t q = target.find('?'); q != std::string::npos) query = target.substr(q + 1);
      }
      if (query.empty()) {  // a favicon or a probe: not the answer
        const std::string r = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        (void)!::write(c, r.data(), r.size());
        ::close(c);
        continue;
      }
      // Any request with a query reaches answer and ends the wait, whatever answer decides.
      const std::string page = answer(query);
      const std::string r = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Length: " +
                            std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
      (void)!::write(c, r.data(), r.size());
      ::close(c);
      return query;
    }
    return {};
  }

 private:
  // Closing twice does nothing more, because fd_ is reset to -1.
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
  int port_ = 0;
};

std::string pagina(const std::string& texto) {
  return "<!DOCTYPE html><html><head><meta charset=\"UTF-8\"><title>Korvex</title></head><body><p>" + texto +
         "</p></body></html>";
}
}  // namespace

// Standard base64 made URL-safe: + becomes -, / becomes _, and padding is removed.
std::string base64Url(std::string_view bytes) {
  std::string s = base64(bytes, false);
  for (char& c : s) {
    if (c == '+') c = '-';
    else if (c == '/') c = '_';
  }
  while (!s.empty() && s.back() == '=') s.pop_back();
  return s;
}

// Percent-encodes every byte except letters, digits and -_.~ with upper-case hex: a space gives
// %20 and "/" gives %2F.
std::string formEncode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out += static_cast<char>(c);
    else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// A process-wide hook that opens a URL in a browser, copied into each object by GMAILOBJECT. While
// it is empty, GETAUTHCODE fails.
std::function<bool(const std::string&)>& navegadorPorDefecto() {
  static std::function<bool(const std::string&)> f;
  return f;
}

// Any failure of the HTTPS post gives "", which CHECKERROR reports as no answer.
std::string POSTREQUEST(const std::string& host, const std::string& path, const std::vector<std::string>& headers,
                        const std::string& body) {
  HttpsAnswer a = httpsPost(httpsUrl(host, path), headers, body, "Korvex", kMaxAnswer);
  return a.ok ? a.body : std::string();
}

// Builds a sender from the [Gmail] settings. The load result is ignored, and each endpoint keeps
// its default unless a non-empty setting replaces it.
TGMAILSEND GMAILOBJECT() {
  IniFile ini;
  (void)ini.load(settingsPath);
  TGMAILSEND g;
  g.CCLIENTID = ini.get("Gmail", "ClienteId");
  g.CSECRETID = ini.get("Gmail", "ClienteSecreto");
  g.CLANGUAGE = ini.get("Gmail", "Idioma");
  if (std::string v = ini.get("Gmail", "Autorizacion"); !v.empty()) g.endpoints.auth = v;
  if (std::string v = ini.get("Gmail", "Token"); !v.empty()) g.endpoints.token = v;
  if (std::string v = ini.get("Gmail", "Api"); !v.empty()) g.endpoints.api = v;
  g.abrirNavegador = navegadorPorDefecto();
  return g;
}

// Records the error and returns false, so callers can write return fail(...).
bool TGMAILSEND::fail(int n, std::string text) {
  NERROR = n;
  CERROR = std::move(text);
  return false;
}

// Returns true when answer is an error: empty, or a JSON object with an "error" member. An object
// error gives its code and message. A string error gives error_description if present, else the
// error text. A non-JSON answer counts as no error.
bool TGMAILSEND::CHECKERROR(const std::string& answer) {
  if (answer.empty()) {
    CERROR = "El servicio de Gmail no ha contestado.";
    return true;
  }
  const json j = json::parse(answer, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("error")) return false;
  const json& e = j["error"];
  if (e.is_object()) {
    if (e.contains("code") && e["code"].is_number_integer()) NERROR = e["code"].get<int>();
    CERROR = e.value("message", std::string("Error del servicio de Gmail"));
  } else {
    const std::string code = e.is_string() ? e.get<std::string>() : e.dump();
    CERROR = j.contains("error_description") && j["error_description"].is_string()
                 ? j["error_description"].get<std::string>()
                 : code;
  }
  return true;
}

bool TGMAILSEND::GETAUTHCODE() {
  CAUTHCODE.clear();
  Listener l;
  if (l.port() == 0) return fail(kGmailSinCodigo, "No se puede esperar la respuesta del navegador.");
  // state ties the browser's answer to this request. The verifier stays in the object for the code
  // exchange, and only its SHA-256, as base64url, goes in the URL.
  const std::string state = randomUrl(16);
  cVerifier_ = randomUrl(32);
  unsigned char h[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(cVerifier_.data()), cVerifier_.size(), h);
  const std::string challenge = base64Url(std::string_view(reinterpret_cast<const char*>(h), sizeof h));
  // The token request repeats this redirect, so it is kept in cRedirect_.
  cRedirect_ = "http://127.0.0.1:" + std::to_string(l.port()) + "/";
  std::string url = endpoints.auth + (endpoints.auth.find('?') == std::string::npos ? "?" : "&") +
                    "client_id=" + formEncode(CCLIENTID) + "&redirect_uri=" + formEncode(cRedirect_) +
                    "&response_type=code&scope=" + formEncode("https://www.googleapis.com/auth/gmail.send") +
                    "&code_challenge=" + challenge + "&code_challenge_method=S256&state=" + state +
                    "&access_type=offline&prompt=consent";
  if (!CLANGUAGE.empty()) url += "&hl=" + formEncode(CLANGUAGE);
  if (!abrirNavegador || !abrirNavegador(url)) return fail(kGmailSinCodigo, "No se puede abrir el navegador.");
  std::string refused;
  // The wait ends on the first request with a query, even a refused one. A timeout leaves
  // CAUTHCODE empty.
  l.wait(nEspera, [&](const std::string& q) {
    // Only the answer to our own request counts: another page cannot slip a code in.
    if (queryValue(q, "state") != state) {
      refused = "La respuesta de la autorización no corresponde a la petición.";
      return pagina("Autorizaci&oacute;n rechazada: la respuesta no corresponde a la petici&oacute;n.");
    }
    if (std::string err = queryValue(q, "error"); !err.empty()) {
      refused = "Autorización denegada (" + err + ").";
      return pagina("Autorizaci&oacute;n denegada. Puede cerrar esta ventana.");
    }
    // A query without code still ends the wait, leaving CAUTHCODE empty and the generic failure
    // below.
    CAUTHCODE = queryValue(q, "code");
    return pagina("Autorizaci&oacute;n concedida. Puede cerrar esta ventana y volver al programa.");
  });
  if (CAUTHCODE.empty())
    return fail(kGmailSinCodigo, refused.empty() ? "No se ha obtenido la autorización." : refused);
  return true;
}

bool TGMAILSEND::tokens(const std::string& answer, bool keepRefresh) {
  if (CHECKERROR(answer)) return false;
  const json j = json::parse(answer, nullptr, false);
  // Success needs a non-empty access_token. A JSON answer without one returns false and sets no
  // error text of its own.
  const std::string access = j.is_object() ? j.value("access_token", std::string()) : std::string();
  if (access.empty()) return false;
  CACCESSTOKEN = access;
  // An answer without a refresh token leaves the one held: it still serves. A refresh
  // that brings a new one (the service rotated it) replaces it.
  (void)keepRefresh;
  if (j.contains("refresh_token") && j["refresh_token"].is_string() && !j["refresh_token"].get<std::string>().empty())
    CTOKEN = j["refresh_token"].get<std::string>();
  const long secs = j.contains("expires_in") && j["expires_in"].is_number() ? j["expires_in"].get<long>() : 0;
  // A missing expires_in gives 0, so the token counts as expired at once for the next AUTHORIZE
  // that holds a refresh token.
  TEXPIRES = std::time(nullptr) + secs;
  return true;
}

bool TGMAILSEND::GETACCESSTOKEN() {
  // At most two token requests: the second comes only after invalid_grant and a new authorisation.
  for (int intento = 0; intento < 2; ++intento) {
    const std::string body = "code=" + formEncode(CAUTHCODE) + "&client_id=" + formEncode(CCLIENTID) +
                             "&client_secret=" + formEncode(CSECRETID) + "&redirect_uri=" + formEncode(cRedirect_) +
                             "&grant_type=authorization_code&code_verifier=" + formEncode(cVerifier_);
    // Counts every token request, refreshes included.
    ++nPeticionesToken;
    const std::string answer =
        POSTREQUEST(endpoints.token, "", {"Content-Type: application/x-www-form-urlencoded"}, body);
    const json j = json::parse(answer, nullptr, false);
    const bool invalidGrant = j.is_object() && j.contains("error") && j["error"].is_string() &&
                              cp1252::lower(j["error"].get<std::string>()) == "invalid_grant";
    // A stale or missing code: one new authorisation, then one more try.
    if (invalidGrant && intento == 0) {
      // A failed re-authorisation keeps its own message in CERROR.
      if (!GETAUTHCODE()) return fail(kGmailSinCodigo, CERROR);
      continue;
    }
    return tokens(answer, false);
  }
  return false;
}

bool TGMAILSEND::REFRESHTOKEN() {
  const std::string body = "client_id=" + formEncode(CCLIENTID) + "&client_secret=" + formEncode(CSECRETID) +
                           "&refresh_token=" + formEncode(CTOKEN) + "&grant_type=refresh_token";
  ++nPeticionesToken;
  const std::string answer = POSTREQUEST(endpoints.token, "", {"Content-Type: application/x-www-form-urlencoded"}, body);
  // On success the access token and expiry are renewed. After a failure CACCESSTOKEN stays empty,
  // since AUTHORIZE cleared it.
  return tokens(answer, true);
}

bool TGMAILSEND::AUTHORIZE() {
  NERROR = 0;
  CERROR.clear();
  if (CCLIENTID.empty() || CSECRETID.empty())
    return fail(kGmailSinCliente, "Falta el identificador o el secreto de cliente de Gmail en la configuración.");
  // Refreshes when a refresh token exists and the access token is missing or expired. The outcome
  // matters only through CACCESSTOKEN below: if it is still empty, GETACCESSTOKEN runs, and its
  // invalid_grant retry asks for a new code.
  if (!CTOKEN.empty() && (CACCESSTOKEN.empty() || std::time(nullptr) >= TEXPIRES)) {
    CACCESSTOKEN.clear();
    REFRESHTOKEN();
  }
  // With no tokens at all, a fresh browser authorisation comes first.
  if (CTOKEN.empty() && CACCESSTOKEN.empty()) {
    if (!GETAUTHCODE()) return false;
  }
  if (CACCESSTOKEN.empty()) {
    if (!GETACCESSTOKEN()) {
      // Keeps a more specific error already set, or else sets a generic one.
      if (NERROR == 0 && CERROR.empty()) fail(kGmailSinAcceso, "No se ha podido obtener el acceso a Gmail.");
      return false;
    }
  }
  return true;
}

bool TGMAILSEND::SEND() {
  NERROR = 0;
  CERROR.clear();
  // A recipient list of only spaces counts as none.
  if (CTO.find_first_not_of(' ') == std::string::npos) return fail(kGmailSinDestino, "No hay destinatario.");
  if (CSUBJECT.empty() && CTEXT.empty()) return fail(kGmailSinMensaje, "El mensaje no tiene asunto ni texto.");
  if (!AUTHORIZE()) return false;
  return DOSENDMAIL();
}

bool TGMAILSEND::DOSENDMAIL() {
  // Splits a list on ',' or ';', trims spaces and drops empty items: " a ; ,b " gives "a" and "b".
  auto lista = [](const std::string& s) {
    std::vector<std::string> v;
    std::string piece;
    for (char c : s + ",") {
      if (c == ',' || c == ';') {
        while (!piece.empty() && piece.back() == ' ') piece.pop_back();
        while (!piece.empty() && piece.front() == ' ') piece.erase(0, 1);
        if (!piece.empty()) v.push_back(piece);
        piece.clear();
      } else piece += c;
    }
    return v;
  };
  MailMessage m;
  m.from = CFROM;
  m.to = lista(CTO);
  m.cc = lista(CCC);
  m.bcc = lista(CBCC);
  m.subject = CSUBJECT;
  m.text = CTEXT;
  m.html = LHTML;
  m.attachments = AATTACHMENTS;
  MimeOptions o;
  // The Bcc header stays in the MIME text, the only place where the posted body carries those
  // recipients.
  o.bccHeader = true;
  Result<std::string> mime = buildMime(m, o);
  if (!mime) return fail(0, mime.message());
  // The whole MIME message goes as base64url in a JSON "raw" member.
  const std::string body = json{{"raw", base64Url(*mime)}}.dump();
  const std::string answer =
      POSTREQUEST(endpoints.api, "/gmail/v1/users/me/messages/send",
                  {"Authorization: Bearer " + CACCESSTOKEN, "Content-Type: application/json"}, body);
  if (CHECKERROR(answer)) return false;
  const json j = json::parse(answer, nullptr, false);
  // Success needs the message id in the answer; an answer without one fails with NERROR 0.
  CMESSAGEID = j.is_object() ? j.value("id", std::string()) : std::string();
  if (CMESSAGEID.empty()) return fail(0, "El servicio de Gmail no ha confirmado el envío.");
  return true;
}

}  // namespace korvex::mail
