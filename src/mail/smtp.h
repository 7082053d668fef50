// The SMTP route, by libcurl.
//
// smtps:// when the account says SSL, else smtp:// with STARTTLS required: credentials
// never cross a plain connection. An account that allows plain text connects without
// TLS and then never logs in. Certificates are always verified, against the system's
// store or the CA file named in Korvex.ini [Correo] CA.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "core/status.h"

namespace korvex::mail {

// Once per process, before any thread sends (the program's start-up calls it).
void globalInit();

struct SmtpAccount {
  std::string server;  // host name, no scheme
  int port = 25;
  std::string user, password;
  bool ssl = false;
  bool allowPlain = false;
  std::string caFile;  // empty: the system's store
};

enum class SendKind {
  kSent,
  kRefused,  // the server refused this message or one of its recipients: go on
  kFailed,   // connection, TLS, login or cancel: the batch ends
};

struct SendOutcome {
  SendKind kind = SendKind::kFailed;
  std::string answer;  // the server's last answer (UTF-8), or the reason
  bool ok() const { return kind == SendKind::kSent; }
};

// The CA file of the installation's settings (empty when none is set).
std::string configuredCaFile();

// Sends `mime` from `from` to every envelope recipient. `cancel`, when set during the
// transfer, aborts it (kFailed).
SendOutcome sendSmtp(const SmtpAccount& account, const std::string& from, const std::vector<std::string>& recipients,
                     const std::string& mime, const std::atomic<bool>* cancel = nullptr);

}  // namespace korvex::mail
