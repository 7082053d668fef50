// The relay route: the mail and its SMTP account handed to the relay web service over
// HTTPS, which sends it for us. The service's host and key are installation settings
// (Korvex.ini [Correo] RelayHost and RelayClave); there are no defaults.
//
// The request: the mail as JSON, padded with 1 to 16 blanks to a multiple of 16,
// enciphered with Blowfish ECB under the key (OpenSSL's legacy provider), in Base64,
// posted as the one part of a multipart form to /sendmail.php. An answer that begins
// with the service's success code means sent; anything else is the error.
#pragma once

#include <string>

#include "mail/mime.h"
#include "mail/settings.h"

namespace korvex::mail {

inline constexpr const char* kRelaySuccess = "250";

// The JSON text the relay reads (UTF-8).
std::string relayJson(const MailMessage& m, const SendMailSettings& s, std::string& error);
// The JSON padded with 1 to 16 blanks to a multiple of 16.
std::string relayPad(std::string json);
// Blowfish ECB without padding; an error when OpenSSL's legacy provider is missing.
Result<std::string> blowfishEcb(const std::string& padded, const std::string& key);

// Empty on success, else the error text (the relay's whole answer when it answered).
std::string DoxSendMail(const MailMessage& m, const SendMailSettings& s);
// The relay's last answer.
std::string DoxSendMailError();

}  // namespace korvex::mail
