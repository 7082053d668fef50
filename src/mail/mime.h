// The one MIME builder of the program: the SMTP route and the Gmail route send the
// bytes it makes.
//
// multipart/mixed in UTF-8: the text (HTML or plain) and each attachment in Base64,
// typed by its extension. Blind copies never appear in it: they travel only in the
// envelope. Every header value loses its CR and LF, so no typed text can add a header;
// subjects become RFC 2047 words and attachment names RFC 2231 parameters.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"

namespace korvex::mail {

struct Attachment {
  std::string name;  // shown to the recipient (Windows-1252)
  std::string path;  // the file
};

struct MailMessage {
  std::string from;                 // sender address
  std::vector<std::string> to, cc;  // header recipients
  std::vector<std::string> bcc;     // envelope only
  std::string subject, text;        // Windows-1252
  bool html = false;
  std::vector<Attachment> attachments;
};

// Every envelope recipient: to, cc and bcc, in that order.
std::vector<std::string> envelopeRecipients(const MailMessage& m);

// Value of a header without its line breaks.
std::string headerSafe(std::string_view value);
// The subject (UTF-8) as a header value: as it stands when it is printable ASCII,
// else RFC 2047 Q-encoded words of at most 75 characters each, folded, never splitting
// a UTF-8 character, with blank, "?", "=" and "_" escaped.
std::string encodeSubject(std::string_view utf8);
// The Content-Disposition of an attachment named `utf8`: an ASCII filename= fallback
// and, when the name is not plain ASCII, filename*=UTF-8''... (RFC 2231).
std::string dispositionFor(std::string_view utf8);
// The MIME type for a file name's lower-cased extension.
std::string contentTypeFor(std::string_view fileName);
std::string base64(std::string_view bytes, bool lineBreaks);

// How attachments are read: the file's bytes, or an error. The builder retries a read
// that fails after `pause` (one second), five failures in one message at most.
struct MimeOptions {
  std::time_t now = 0;  // 0: the current time
  std::function<void()> pause;  // null: sleep one second
  // The Gmail route delivers to the recipients of the headers and removes Bcc itself:
  // there, and only there, the blind copies go in a Bcc header.
  bool bccHeader = false;
};

Result<std::string> buildMime(const MailMessage& m, const MimeOptions& options = {});

}  // namespace korvex::mail
