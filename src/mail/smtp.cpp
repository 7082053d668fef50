/*
 * Sends one prepared MIME message over SMTP with libcurl and classifies the result. sendSmtp
 * builds the URL and the envelope, then gives curl one Transfer shared by three callbacks.
 * readBody feeds the message from it, progress polls it for cancellation, and debug records in it
 * the server's last reply line and the last command verb. After the transfer, those recorded
 * values choose between kSent, kRefused (a recipient or the message was turned down) and kFailed,
 * whose answer is a Spanish reason followed by the server's last line.
 */
#include "mail/smtp.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>

#include "core/codepage.h"
#include "core/ini.h"
#include "mail/cifrar.h"

namespace korvex::mail {

namespace {

constexpr long kConnectTimeout = 30;
// Below 10 bytes a second for a minute the server is taken as gone.
constexpr long kLowSpeedBytes = 10;
constexpr long kLowSpeedSeconds = 60;

// State for one send, shared by readBody, progress and debug. It lives on sendSmtp's stack, so it
// must outlive curl_easy_perform.
struct Transfer {
  const std::string* data = nullptr;
  // Bytes of *data already handed to curl.
  size_t pos = 0;
  const std::atomic<bool>* cancel = nullptr;
  std::string lastAnswer;   // the last reply line of the server
  std::string lastCommand;  // the verb of the last command sent
  // Set once curl first asks for body bytes. It marks a failure during the message itself rather
  // than during connection or login.
  bool inBody = false;
  // Set when QUIT is sent, so that the closing reply does not overwrite the answer that caused the
  // failure.
  bool quitting = false;
};

// Copies up to size*n bytes from pos; returning 0 tells curl the body is complete. For example, a
// 100-byte message with 64 bytes of room is sent as 64, then 36, then 0.
size_t readBody(char* buf, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t room = size * n;
  const size_t left = t->data->size() - t->pos;
  const size_t k = std::min(room, left);
  std::memcpy(buf, t->data->data() + t->pos, k);
  t->pos += k;
  t->inBody = true;
  return k;
}

// A nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK, which sendSmtp reports as
// cancelled. A null cancel never aborts.
int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  return t->cancel && t->cancel->load() ? 1 : 0;
}

// Keeps the server's replies and the verbs we send; never the arguments (an AUTH line
// carries the credentials).
int debug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  auto* t = static_cast<Transfer*>(user);
  // What matters is the answer that made the client give up, not the farewell.
  if (t->quitting) return 0;
  // Incoming header data are the server's reply lines. The last non-empty one, with its line ends
  // removed, is kept, for example "550 5.1.1 User unknown".
  if (type == CURLINFO_HEADER_IN) {
    std::string line(data, size);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (!line.empty()) t->lastAnswer = line;
  } else if (type == CURLINFO_HEADER_OUT) {
    // Only the first 8 bytes are taken, cut at the first space or line end. "RCPT TO:<a@b>" gives
    // "RCPT", so no address or credential is stored.
    std::string verb(data, std::min<size_t>(size, 8));
    verb = verb.substr(0, verb.find_first_of(" \r\n"));
    for (char& c : verb) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (verb == "QUIT") t->quitting = true;
    else t->lastCommand = verb;
  }
  return 0;
}

// Wraps an address in angle brackets, as MAIL FROM and RCPT TO carry it.
std::string angle(const std::string& a) { return "<" + a + ">"; }

}  // namespace

// call_once makes repeated calls from any thread run curl_global_init only once.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Reads [Correo] CA from the settings file on every call. An unreadable file gives an empty name,
// and curl then uses its own default store.
std::string configuredCaFile() {
  IniFile ini;
  if (!ini.load(settingsPath)) return {};
  return ini.get("Correo", "CA");
}

SendOutcome sendSmtp(const SmtpAccount& account, const std::string& from, const std::vector<std::string>& recipients,
                     const std::string& mime, const std::atomic<bool>* cancel) {
  globalInit();
  SendOutcome out;
  // Without a server the result is kFailed (the default kind) with a reason, before curl is
  // touched.
  if (account.server.empty()) {
    out.answer = "No se ha indicado el servidor de correo.";
    return out;
  }
  // No recipients is a refusal of this mail, not a failure of the connection, so a batch can go
  // on.
  if (recipients.empty()) {
    out.kind = SendKind::kRefused;
    out.answer = "No hay destinatarios.";
    return out;
  }
  CURL* curl = curl_easy_init();
  if (!curl) {
    out.answer = "No se puede iniciar la conexión de correo.";
    return out;
  }
  Transfer t;
  t.data = &mime;
  t.cancel = cancel;
  // A port of 0 or less picks the scheme's default: smtps to port 0 becomes :465, smtp becomes
  // :25.
  const std::string url = std::string(account.ssl ? "smtps://" : "smtp://") + account.server + ":" +
                          std::to_string(account.port > 0 ? account.port : (account.ssl ? 465 : 25));
  curl_slist* rcpt = nullptr;
  // Each recipient goes in as "<address>". The list must stay alive until perform returns and is
  // freed right after.
  for (const std::string& r : recipients) rcpt = curl_slist_append(rcpt, angle(r).c_str());
  const std::string mailFrom = angle(from);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, mailFrom.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, readBody);
  curl_easy_setopt(curl, CURLOPT_READDATA, &t);
  curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(mime.size()));
  // Signals are not used, so timeouts keep working when sendSmtp runs on a worker thread.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeout);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
  // Progress must be switched on, or the cancel callback is never called.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  // Verbose mode is what makes curl pass the SMTP dialogue to debug; debug replaces curl's default
  // output.
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, debug);
  curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &t);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string ca = account.caFile.empty() ? configuredCaFile() : account.caFile;
  if (!ca.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
  // TLS is required unless the account neither uses SSL nor allows plain text. Credentials are set
  // only on this branch, so a plain connection never logs in.
  if (account.ssl || !account.allowPlain) {
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    if (!account.user.empty()) {
      curl_easy_setopt(curl, CURLOPT_USERNAME, account.user.c_str());
      curl_easy_setopt(curl, CURLOPT_PASSWORD, account.password.c_str());
    }
  } else {
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_NONE));
  }
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);

  // Blocks until the transfer ends. Afterwards only t and errbuf are used, so rcpt and the handle
  // are released at once.
  const CURLcode rc = curl_easy_perform(curl);
  curl_slist_free_all(rcpt);
  curl_easy_cleanup(curl);

  const std::string answer = cp1252::toUtf8(t.lastAnswer);  // servers answer in ASCII
  if (rc == CURLE_OK) {
    out.kind = SendKind::kSent;
    out.answer = answer;
    return out;
  }
  if (rc == CURLE_ABORTED_BY_CALLBACK) {
    out.answer = "Envío cancelado.";
    return out;
  }
  // A refusal of a recipient or of the message itself concerns this mail only.
  const bool refused = t.lastCommand == "RCPT" || t.lastCommand == "DATA" || t.inBody;
  if (refused && rc != CURLE_OPERATION_TIMEDOUT && !t.lastAnswer.empty() &&
      (t.lastAnswer[0] == '4' || t.lastAnswer[0] == '5')) {
    out.kind = SendKind::kRefused;
    out.answer = answer;
    return out;
  }
  // Uses curl's detailed message when it filled errbuf, else the generic text for the code. Common
  // codes are then replaced, or prefixed with a Spanish reason.
  std::string why = errbuf[0] ? errbuf : curl_easy_strerror(rc);
  if (rc == CURLE_USE_SSL_FAILED) why = "El servidor no admite conexiones cifradas (STARTTLS).";
  else if (rc == CURLE_LOGIN_DENIED) why = "El servidor no acepta el usuario o la contraseña.";
  else if (rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_CACERT_BADFILE)
    why = "El certificado del servidor no es válido: " + why;
  else if (rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_OPERATION_TIMEDOUT)
    why = "No se puede conectar con el servidor de correo " + account.server + ": " + why;
  // The server's last line, when there is one, follows the reason on a new line.
  out.answer = t.lastAnswer.empty() ? why : why + "\r\n" + answer;
  return out;
}

}  // namespace korvex::mail
