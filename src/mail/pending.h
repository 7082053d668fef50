// Pending mail: every mail is kept in the company's folder CORREO<code> before its
// first attempt, with copies of its attachments, and removed only once the server
// accepted it. A server that is down, a cancelled batch or a crash never loses a mail,
// and callers may delete their temporary files as soon as the mail is queued.
//
// One folder per mail, written whole under a temporary name and renamed into place;
// its description (mail.json) is replaced the same way after each attempt. While a
// workstation sends a mail it holds the lock of that mail's envio.lck, so that another
// workstation retrying the list skips it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/status.h"
#include "engine/file.h"
#include "mail/mime.h"

namespace korvex::mail {

struct PendingMail {
  std::string id;     // the folder's name
  std::string dir;    // the folder
  std::string to;     // one recipient per mail
  std::vector<std::string> cc, bcc;
  std::string subject, text;  // Windows-1252
  bool html = false;
  std::vector<Attachment> attachments;  // paths inside dir once queued
  int attempts = 0;
  std::string lastAnswer;  // UTF-8
  std::string created;     // "dd/mm/yyyy hh:mm:ss"
};

// "CORREO" + the company code.
std::string pendingFolder(const std::string& code);

// Writes the mail, copies of its attachments included, into the company's folder.
Result<PendingMail> queueMail(const std::string& code, PendingMail mail);
// The company's pending mails, oldest first; folders half written are skipped.
std::vector<PendingMail> listPending(const std::string& code);
// Counts an attempt and keeps the server's answer.
Status recordAttempt(PendingMail& mail, const std::string& answer);
// Removes a sent (or deleted) mail with its attachments.
Status removePending(const PendingMail& mail);

// The lock a workstation holds while it sends one mail.
class SendingLock {
 public:
  // Null when another workstation is sending that mail.
  static std::unique_ptr<SendingLock> acquire(const PendingMail& mail);
  ~SendingLock();

 private:
  std::unique_ptr<engine::File> file_;
};

}  // namespace korvex::mail
