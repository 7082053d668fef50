// The company's e-mail account and message template: the SENDMAIL memo of CONFIG.
//
// Stored as JSON (UTF-8, key names fixed for good) enciphered with CIFRAR(..., 0). Key
// look-up ignores case; missing keys take their defaults, and keys this version does
// not know are kept when the settings are saved again. Text members are Windows-1252.
#pragma once

#include <string>

#include "core/status.h"

namespace korvex::data {
class TEmpresa;
}

namespace korvex::mail {

inline constexpr const char* kTipoSmtp = "SMTP";
inline constexpr const char* kTipoGmail = "GMAIL";
// A server setting that begins with this character sends through the relay service;
// the rest is the SMTP server the relay uses.
inline constexpr char kRelayMarker = '*';

struct SendMailSettings {
  std::string cuenta;    // sender address (From)
  std::string servidor;  // SMTP server, or kRelayMarker + server
  std::string usuario;
  std::string clave;     // SMTP password
  int puerto = 25;
  bool ssl = false;      // implicit TLS (smtps); otherwise STARTTLS
  // The account allows a connection without TLS; it then never logs in.
  bool sinCifrar = false;
  std::string tipo = kTipoSmtp;
  std::string token;     // Gmail refresh token, itself enciphered with CIFRAR(..., 0)
  std::string cc, cco, asunto, texto;
  std::string extra;     // JSON object of keys this version does not know

  bool gmail() const;
};

// Settings from their stored text. An empty text gives the defaults; a text that
// cannot be deciphered or read gives the defaults and, in *why, the reason.
SendMailSettings LOADSENDMAIL(const std::string& stored, Status* why = nullptr);
// The current settings of a company (its CONFIG SENDMAIL).
SendMailSettings LOADSENDMAIL(data::TEmpresa& empresa, Status* why = nullptr);
// The stored text; an error only when there is no key to encipher with.
Result<std::string> SAVESENDMAIL(const SendMailSettings& settings);
// The SENDMAIL memo as stored (its memo terminators trimmed).
std::string readSendMailMemo(data::TEmpresa& empresa);
// Writes SENDMAIL under the record lock of CONFIG (with the engine's retries).
Status writeSendMailMemo(data::TEmpresa& empresa, const std::string& memo);

// Whether a mail can go out: a sender address, plus a server for an SMTP account or a
// refresh token for a Gmail one.
bool canSend(const SendMailSettings& s);
// The same for the current settings of a company.
bool PUEDEENVIAREMAIL(data::TEmpresa& empresa);
// For the current company (false with none open).
bool PUEDEENVIAREMAIL();

}  // namespace korvex::mail
