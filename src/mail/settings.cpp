/*
 * Converts between the company's enciphered SENDMAIL memo and a SendMailSettings. LOADSENDMAIL
 * deciphers the stored text, parses it as a JSON object and fills each member through a
 * case-insensitive key look-up, turning UTF-8 text into Windows-1252. Every key it does not read
 * goes into extra. SAVESENDMAIL starts from those extra keys, writes every known key back in UTF-8
 * and enciphers the dump, so a load followed by a save keeps unknown keys. readSendMailMemo and
 * writeSendMailMemo move the raw memo to and from CONFIG, and canSend and PUEDEENVIAREMAIL judge
 * loaded settings.
 */
#include "mail/settings.h"

#include "data/config_empresa.h"

#include <nlohmann/json.hpp>

#include "core/codepage.h"
#include "data/empresa.h"
#include "engine/table_error.h"
#include "engine/tdbf.h"
#include "mail/cifrar.h"

namespace korvex::mail {

using nlohmann::json;

namespace {

// The stored key names. Never change them: stored settings must stay readable.
constexpr const char* kCuenta = "cuenta";
constexpr const char* kServidor = "servidor";
constexpr const char* kUsuario = "usuario";
constexpr const char* kClave = "clave";
constexpr const char* kPuerto = "puerto";
constexpr const char* kSsl = "ssl";
constexpr const char* kSinCifrar = "sincifrar";
constexpr const char* kTipo = "tipo";
constexpr const char* kToken = "token";
constexpr const char* kCc = "cc";
constexpr const char* kCco = "cco";
constexpr const char* kAsunto = "asunto";
constexpr const char* kTexto = "texto";
// Every key that LOADSENDMAIL reads into a member; any other key ends up in extra. A key added
// here but not read and written below is lost on the next save, because it would be neither in a
// member nor in extra.
const char* const kKnown[] = {kCuenta, kServidor, kUsuario, kClave, kPuerto, kSsl, kSinCifrar,
                              kTipo,   kToken,    kCc,      kCco,   kAsunto, kTexto};

// Only A to Z are lowered, so bytes above 127 in a UTF-8 key pass through unchanged and compare
// byte for byte.
std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool known(const std::string& lowerKey) {
  for (const char* k : kKnown)
    if (lowerKey == k) return true;
  return false;
}

// Returns the first member whose lowered key equals key, so "Servidor" and "SERVIDOR" both match
// "servidor". If both spellings are present, the one that comes first in the object's iteration
// order wins. The pointer is valid only while obj lives.
const json* find(const json& obj, const char* key) {
  for (auto it = obj.begin(); it != obj.end(); ++it)
    if (lowerAscii(it.key()) == key) return &it.value();
  return nullptr;
}

// A missing key or a non-string value leaves out untouched, so a number stored under a text key
// keeps the default.
void readText(const json& obj, const char* key, std::string& out) {
  if (const json* v = find(obj, key); v && v->is_string()) out = cp1252::fromUtf8(v->get<std::string>());
}

// Accepts a boolean, any number (0 is false, 2.5 is true) or a string, where only "S" and "true"
// mean true and "N" or "yes" mean false. Null, arrays and objects leave the default.
void readBool(const json& obj, const char* key, bool& out) {
  const json* v = find(obj, key);
  if (!v) return;
  if (v->is_boolean()) out = v->get<bool>();
  else if (v->is_number()) out = v->get<double>() != 0;
  else if (v->is_string()) out = v->get<std::string>() == "S" || v->get<std::string>() == "true";
}

}  // namespace

// The comparison is on the upper-cased text, so a stored tipo of "gmail" also counts as Gmail.
bool SendMailSettings::gmail() const { return cp1252::upper(tipo) == kTipoGmail; }

SendMailSettings LOADSENDMAIL(const std::string& stored, Status* why) {
  SendMailSettings s;
  if (why) *why = Status::ok();
  // A blank or whitespace-only text means nothing was ever stored. It gives the defaults with an
  // ok status, not an error.
  if (stored.find_first_not_of(" \r\n\t") == std::string::npos) return s;
  Result<std::string> text = descifrar(stored);
  if (!text) {
    if (why) *why = Status::error("No se pueden leer los datos de la cuenta de correo.\r\n" + text.message());
    return s;
  }
  // Parses without throwing; a failed parse gives a discarded value, which the next check catches.
  json obj = json::parse(*text, nullptr, false);
  if (obj.is_discarded() || !obj.is_object()) {
    if (why) *why = Status::error("Los datos de la cuenta de correo están dañados.");
    return s;
  }
  readText(obj, kCuenta, s.cuenta);
  readText(obj, kServidor, s.servidor);
  readText(obj, kUsuario, s.usuario);
  readText(obj, kClave, s.clave);
  // The port may be stored as an integer or as a string. atoi turns a non-numeric string into 0,
  // and a float or any other type keeps the default 25.
  if (const json* v = find(obj, kPuerto)) {
    if (v->is_number_integer()) s.puerto = v->get<int>();
    else if (v->is_string()) s.puerto = std::atoi(v->get<std::string>().c_str());
  }
  readBool(obj, kSsl, s.ssl);
  readBool(obj, kSinCifrar, s.sinCifrar);
  readText(obj, kTipo, s.tipo);
  readText(obj, kToken, s.token);
  readText(obj, kCc, s.cc);
  readText(obj, kCco, s.cco);
  readText(obj, kAsunto, s.asunto);
  readText(obj, kTexto, s.texto);
  // Keeps each unread key with its original spelling and value, so that SAVESENDMAIL can write it
  // back unchanged.
  json extra = json::object();
  for (auto it = obj.begin(); it != obj.end(); ++it)
    if (!known(lowerAscii(it.key()))) extra[it.key()] = it.value();
  // extra stays empty when every key is known, which SAVESENDMAIL takes to mean there is nothing
  // to carry over.
  if (!extra.empty()) s.extra = extra.dump();
  return s;
}

Result<std::string> SAVESENDMAIL(const SendMailSettings& s) {
  json obj = json::object();
  // Starts from the carried-over keys. An extra that does not parse to an object is ignored, and
  // the object starts empty.
  if (!s.extra.empty()) {
    json extra = json::parse(s.extra, nullptr, false);
    if (extra.is_object()) obj = extra;
  }
  // Known keys are written in lower case after the extra keys, so they win over any same-spelled
  // copy. Differently cased copies such as "Servidor" were already kept out of extra by
  // LOADSENDMAIL.
  obj[kCuenta] = cp1252::toUtf8(s.cuenta);
  obj[kServidor] = cp1252::toUtf8(s.servidor);
  obj[kUsuario] = cp1252::toUtf8(s.usuario);
  obj[kClave] = cp1252::toUtf8(s.clave);
  obj[kPuerto] = s.puerto;
  obj[kSsl] = s.ssl;
  obj[kSinCifrar] = s.sinCifrar;
  obj[kTipo] = cp1252::toUtf8(s.tipo);
  obj[kToken] = cp1252::toUtf8(s.token);
  obj[kCc] = cp1252::toUtf8(s.cc);
  obj[kCco] = cp1252::toUtf8(s.cco);
  obj[kAsunto] = cp1252::toUtf8(s.asunto);
  obj[kTexto] = cp1252::toUtf8(s.texto);
  return cifrar(obj.dump(), 0);
}

std::string readSendMailMemo(data::TEmpresa& empresa) {
  if (!empresa.lOpened || !empresa.oConfig) return {};
  // SENDMAIL comes from the first record of CONFIG. An empty table gives an empty memo, which
  // LOADSENDMAIL turns into the defaults.
  empresa.oConfig->GoTop();
  if (empresa.oConfig->Eof()) return {};
  std::string m = empresa.oConfig->GetText("SENDMAIL");
  while (!m.empty() && (m.back() == '\0' || m.back() == '\x1a' || m.back() == ' ')) m.pop_back();
  return m;
}

Status writeSendMailMemo(data::TEmpresa& empresa, const std::string& memo) {
  // A company that is not open, or has no CONFIG table, is reported as a failure to lock rather
  // than being written.
  if (!empresa.lOpened || !empresa.oConfig) return Status::error("No se puede bloquear la configuración de la empresa.");
  return data::GuardarMemoConfig(*empresa.oConfig, "SENDMAIL", memo, "la cuenta de correo");
}

SendMailSettings LOADSENDMAIL(data::TEmpresa& empresa, Status* why) {
  return LOADSENDMAIL(readSendMailMemo(empresa), why);
}

// A Gmail account needs a token and an SMTP account needs a server. For example, tipo "GMAIL" with
// a server set but no token gives false.
bool canSend(const SendMailSettings& s) {
  if (s.cuenta.empty()) return false;
  return s.gmail() ? !s.token.empty() : !s.servidor.empty();
}

// Unreadable settings load as defaults with an empty cuenta, so they count as not able to send.
bool PUEDEENVIAREMAIL(data::TEmpresa& empresa) { return canSend(LOADSENDMAIL(empresa)); }

bool PUEDEENVIAREMAIL() {
  // With no current company, OEMPRE gives null and the answer is false.
  data::TEmpresa* e = data::OEMPRE();
  return e && PUEDEENVIAREMAIL(*e);
}

}  // namespace korvex::mail
