// The rules of sending a mail, without windows: the recipient list, the template's
// fields, the HTML body, queueing and the batch. The sender window (TENVIAREMAIL) runs
// `sendBatch` on a worker thread and shows its progress; tables and questions stay on
// the GUI thread.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "mail/gmail.h"
#include "mail/pending.h"
#include "mail/settings.h"
#include "mail/smtp.h"

namespace korvex::mail {

struct SplitAddresses {
  std::vector<std::string> valid;
  std::vector<std::pair<std::string, std::string>> invalid;  // piece, reason (UTF-8)
};

// Splits a list typed by people ("a@b.es; c@d.es, e@f.es") at blanks, ";" and ",";
// each piece that VALIDEMAIL refuses is reported with its reason, never sent.
SplitAddresses splitAddresses(const std::string& text);

using Campos = std::vector<std::pair<std::string, std::string>>;  // lower-case name, value

// Replaces the first "[name]" of each field, found in the lower-cased text; a field not
// in `campos` stays as it is. In an HTML body the values are escaped.
std::string replaceCampos(const std::string& text, const Campos& campos, bool html = false);
// Whether the text is an HTML document already ("<!DOCTYPE" or "<HTML>").
bool looksHtml(const std::string& text);
// The text as an HTML body: after an existing "<BODY...>" only, else all of it behind a
// preamble; "&", "<", ">" escaped when the text was plain, line ends as <br>.
std::string toHtml(const std::string& text, bool alreadyHtml);
std::string escapeHtml(const std::string& text);

// What a caller asks to send (texts Windows-1252).
struct MailRequest {
  std::string addresses;           // CEMAIL
  std::string subject, text;       // empty: the template's
  bool useTemplateSubject = true;  // false: `subject` as given even when empty
  bool useTemplateText = true;
  // The document's title: the subject when neither the caller nor the template gives one.
  std::string titulo;
  Campos campos;
  std::vector<Attachment> attachments;
  bool html = true;
};

// The mails of a request, one per valid address, each with the template's copies,
// queued in the company's pending folder. `problems` receives the pieces of the
// address lists that were not sent, with their reasons.
Result<std::vector<PendingMail>> prepareMails(const std::string& code, const SendMailSettings& settings,
                                              const MailRequest& request, std::vector<std::string>& problems);

struct MailResult {
  std::string to;
  SendOutcome outcome;
};

// Sends one pending mail through the account's route; removes it when accepted,
// otherwise counts the attempt with the server's answer.
// `gmail`: the batch's Gmail client (a Gmail account), authorised once for the batch.
SendOutcome sendPending(const SendMailSettings& settings, PendingMail& mail, const std::atomic<bool>* cancel,
                        TGMAILSEND* gmail = nullptr);

// Sends the mails in order. A refused mail goes on to the next; a failed connection,
// TLS, login or a cancel ends the batch, leaving the rest pending (not attempted).
// `progress(i, n, to)` is called before each mail (on the calling thread).
// A Gmail account refreshes its access token once for the whole batch; when the
// service gave a new refresh token, `refreshToken` receives it (plain) for the caller
// to store, on the GUI thread, in the company's settings.
std::vector<MailResult> sendBatch(const SendMailSettings& settings, std::vector<PendingMail>& mails,
                                  const std::atomic<bool>* cancel,
                                  const std::function<void(size_t, size_t, const std::string&)>& progress = {},
                                  std::string* refreshToken = nullptr);

// The closing message of a batch: empty when everything went, else the unsent
// addresses with the server's answers, and that they stay in "Correo pendiente".
std::string batchReport(const std::vector<MailResult>& results, const std::vector<PendingMail>& mails,
                        const std::vector<std::string>& problems);

}  // namespace korvex::mail
