/*
 * Sends a mail through the relay web service. relayJson turns the message and its SMTP account
 * into JSON with Base64 attachments, relayPad and blowfishEcb encipher that text under the
 * installation key, and DoxSendMail posts the Base64 of the ciphertext as a one-field multipart
 * form with libcurl and reads the answer. Every answer, or the local error when there is none, is
 * stored under a mutex in lastAnswer, which DoxSendMailError returns, so the two can be called
 * from different threads.
 */
#include "mail/relay.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>

#include "core/codepage.h"
#include "core/ini.h"
#include "engine/file.h"
#include "mail/cifrar.h"
#include "mail/smtp.h"

namespace korvex::mail {

namespace {

// Cap on the stored answer, 64 KiB. Longer answers are cut, not refused.
constexpr size_t kMaxAnswer = 65536;

std::mutex lastMutex;
std::string lastAnswer;

std::string joined(const std::vector<std::string>& list) {
  std::string out;
  for (const auto& a : list) out += (out.empty() ? "" : ";") + cp1252::toUtf8(a);
  return out;
}

// Returns the full count even when trimming, because a smaller return makes libcurl abort the
// transfer.
size_t keep(char* data, size_t size, size_t n, void* user) {
  auto* s = static_cast<std::string*>(user);
  const size_t k = size * n;
  if (s->size() < kMaxAnswer) s->append(data, std::min(k, kMaxAnswer - s->size()));
  return k;
}

}  // namespace

std::string relayJson(const MailMessage& m, const SendMailSettings& s, std::string& error) {
  nlohmann::json atts = nlohmann::json::array();
  for (const Attachment& a : m.attachments) {
    auto f = engine::FileSystem::get().open(a.path, engine::OpenMode::ReadOnly);
    std::string bytes;
    if (f) {
      auto size = (*f)->size();
      if (size) {
        bytes.resize(*size);
        // A failed read replaces the open result with an error so that the check below rejects the
        // attachment. An empty file gives an empty string.
        if (*size && !(*f)->readExact(0, bytes.data(), bytes.size())) f = Status::error("");
      }
    }
    if (!f) {
      error = "No se puede adjuntar " + cp1252::toUtf8(a.name) + ".";
      return {};
    }
    // Each attachment becomes a two-element array: the name in UTF-8 and the whole file in Base64
    // without line breaks.
    atts.push_back({cp1252::toUtf8(a.name), base64(bytes, false)});
  }
  // The relay marker in front of the server name only selects this route; the service receives the
  // name without it.
  const std::string server = !s.servidor.empty() && s.servidor[0] == kRelayMarker ? s.servidor.substr(1) : s.servidor;
  // Lists are joined with semicolons, the port goes as text and the flags go as S or N.
  nlohmann::json j = {{"to", joined(m.to)},
                      {"cc", joined(m.cc)},
                      {"bcc", joined(m.bcc)},
                      {"subject", cp1252::toUtf8(m.subject)},
                      {"body", cp1252::toUtf8(m.text)},
                      {"from", cp1252::toUtf8(m.from)},
                      {"server", cp1252::toUtf8(server)},
                      {"user", cp1252::toUtf8(s.usuario)},
                      {"password", cp1252::toUtf8(s.clave)},
                      {"port", std::to_string(s.puerto)},
                      {"ssl", s.ssl ? "S" : "N"},
                      {"html", m.html ? "S" : "N"}};
  if (!atts.empty()) j["attachments"] = atts;
  return j.dump();
}

std::string relayPad(std::string json) {
  // At least one blank is always added: a 32-byte text gets 16, a 30-byte text gets 2.
  json.append(16 - json.size() % 16, ' ');
  return json;
}

Result<std::string> blowfishEcb(const std::string& padded, const std::string& key) {
  static OSSL_PROVIDER* legacy = nullptr;
  static std::once_flag once;
  // Loading the legacy provider explicitly stops OpenSSL from loading the default provider
  // implicitly, so the default provider is loaded too. Both stay loaded for the life of the
  // process.
  std::call_once(once, [] {
    legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    if (legacy) OSSL_PROVIDER_load(nullptr, "default");
  });
  EVP_CIPHER* bf = EVP_CIPHER_fetch(nullptr, "BF-ECB", nullptr);
  if (!bf)
    return Status::error(
        "No se puede cifrar para el servicio de envío: falta el proveedor \"legacy\" de OpenSSL "
        "(en Debian, el paquete libssl3 lo trae; revise OPENSSL_MODULES).");
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // The 16 spare bytes cover any output that Final could add; the string is trimmed to n + fin
  // afterwards.
  std::string out(padded.size() + 16, '\0');
  int n = 0, fin = 0;
  // The key length is set before the key because Blowfish takes keys of varying length. Padding is
  // off because relayPad already made the length a multiple of 16, and so of Blowfish's 8-byte
  // block.
  bool ok = EVP_EncryptInit_ex2(ctx, bf, nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_set_key_length(ctx, static_cast<int>(key.size())) == 1 &&
            EVP_EncryptInit_ex2(ctx, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
            EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                              reinterpret_cast<const unsigned char*>(padded.data()), static_cast<int>(padded.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &fin) == 1;
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(bf);
  if (!ok) return Status::error("No se puede cifrar para el servicio de envío.");
  out.resize(static_cast<size_t>(n + fin));
  return out;
}

std::string DoxSendMail(const MailMessage& m, const SendMailSettings& s) {
  IniFile ini;
  (void)ini.load(settingsPath);
  const std::string host = ini.get("Correo", "RelayHost");
  const std::string key = ini.get("Correo", "RelayClave");
  // Every early error is also kept as the last answer for DoxSendMailError.
  auto fail = [](std::string why) {
    std::lock_guard<std::mutex> g(lastMutex);
    lastAnswer = why;
    return why;
  };
  if (host.empty() || key.empty())
    return fail("No está configurado el servicio de envío de correo (RelayHost y RelayClave en [Correo] de Korvex.ini).");
  std::string error;
  const std::string json = relayJson(m, s, error);
  if (!error.empty()) return fail(error);
  Result<std::string> enc = blowfishEcb(relayPad(json), key);
  if (!enc) return fail(enc.message());
  const std::string payload = base64(*enc, false);

  unsigned char r[4];
  RAND_bytes(r, sizeof r);
  char num[16];
  std::snprintf(num, sizeof num, "%02X%02X%02X%02X", r[0], r[1], r[2], r[3]);
  // Thirty dashes followed by eight random hex digits, for example
  // ------------------------------3FA9C01B.
  const std::string boundary = std::string(30, '-') + num;
  const std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"datos\"\r\n\r\n" + payload +
                           "\r\n--" + boundary + "--\r\n";
  globalInit();
  CURL* curl = curl_easy_init();
  if (!curl) return fail("No se puede conectar con el servicio de envío.");
  const std::string url = "https://" + host + "/sendmail.php";
  const std::string ctype = "Content-Type: multipart/form-data; boundary=\"" + boundary + "\"";
  curl_slist* headers = curl_slist_append(nullptr, ctype.c_str());
  headers = curl_slist_append(headers, "Accept: text/*");
  std::string answer;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Only HTTPS transfers are allowed.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "SendMail");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  // NOSIGNAL keeps libcurl's timeouts from using signals when the send runs off the main thread. A
  // transfer slower than 10 bytes a second for 60 seconds is dropped.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 10L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  const std::string ca = configuredCaFile();
  if (!ca.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
  const CURLcode rc = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  // After a transfer error, any part of an answer that did arrive still decides the result.
  if (rc != CURLE_OK && answer.empty())
    return fail("No se puede conectar con el servicio de envío: " + std::string(curl_easy_strerror(rc)));
  {
    std::lock_guard<std::mutex> g(lastMutex);
    lastAnswer = answer;
  }
  // Success is an answer that starts with the success code, and the empty string returned here
  // means sent.
  if (answer.rfind(kRelaySuccess, 0) == 0) return {};
  return answer.empty() ? "El servicio de envío no ha contestado." : answer;
}

std::string DoxSendMailError() {
  std::lock_guard<std::mutex> g(lastMutex);
  return lastAnswer;
}

}  // namespace korvex::mail
