/*
 * Builds a whole multipart/mixed message from a MailMessage. buildMime first reads every
 * attachment, retrying failed reads under one shared limit. It then writes the headers, converting
 * Windows-1252 text to UTF-8 and stripping CR and LF. The body follows as base64 UTF-8, then one
 * base64 part per attachment, closed by the final boundary. encodeSubject and dispositionFor
 * encode non-ASCII subjects and file names for headers, and envelopeRecipients gives the To, Cc
 * and Bcc addresses without conversion.
 */
#include "mail/mime.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "core/codepage.h"
#include "engine/file.h"

namespace korvex::mail {

namespace {

// Failed reads allowed across all attachments of one message together, not per file.
constexpr int kMaxReadFailures = 5;

std::string hex(const unsigned char* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

// Each random byte gives two lower-case hex digits, so 12 bytes make a 24-character string.
std::string randomHex(size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  RAND_bytes(raw.data(), static_cast<int>(raw.size()));
  return hex(raw.data(), raw.size());
}

// Entries that are empty after conversion and stripping are skipped, so no stray ", " appears.
std::string joinAddresses(const std::vector<std::string>& list) {
  std::string out;
  for (const std::string& a : list) {
    std::string v = headerSafe(cp1252::toUtf8(a));
    if (v.empty()) continue;
    if (!out.empty()) out += ", ";
    out += v;
  }
  return out;
}

// gmtime_r gives UTC, hence the fixed "+0000"; the English names come from the tables, not the
// locale.
std::string rfc5322Date(std::time_t t) {
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[tm.tm_wday], tm.tm_mday,
                months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string domainOf(const std::string& address) {
  size_t at = address.rfind('@');
  std::string d = at == std::string::npos ? std::string() : address.substr(at + 1);
  std::string clean;
  for (char c : d)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') clean += c;
  return clean.empty() ? "localhost" : clean;
}

Result<std::string> readWhole(const std::string& path) {
  auto& fs = engine::FileSystem::get();
  auto f = fs.open(path, engine::OpenMode::ReadOnly);
  if (!f) return f.status();
  auto size = (*f)->size();
  if (!size) return size.status();
  // An empty file yields "" without a read.
  std::string bytes(*size, '\0');
  if (*size)
    if (Status s = (*f)->readExact(0, bytes.data(), bytes.size()); !s) return s;
  return bytes;
}

// Printable ASCII only, so a tab or any 8-bit byte makes the subject take the encoded form.
bool plainAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

}  // namespace

// Addresses are passed on as given, without the code-page conversion the headers get, and Bcc is
// always included; only empty entries are dropped.
std::vector<std::string> envelopeRecipients(const MailMessage& m) {
  std::vector<std::string> all;
  for (const auto* list : {&m.to, &m.cc, &m.bcc})
    for (const std::string& a : *list)
      if (!a.empty()) all.push_back(headerSafe(a));
  return all;
}

std::string headerSafe(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

std::string encodeSubject(std::string_view raw) {
  const std::string utf8 = headerSafe(raw);
  // Kept as is when printable ASCII, no longer than 900, and free of "=?", which a reader would
  // take as the start of an encoded word.
  if (plainAscii(utf8) && utf8.find("=?") == std::string::npos && utf8.size() <= 900) return utf8;
  static const std::string open = "=?UTF-8?Q?", close = "?=";
  // The first word shares its line with "Subject: ", so that no line passes 78.
  const size_t wordRoom = 75 - open.size() - close.size();
  // wordRoom is 75 - 10 - 2 = 63; the first word gets 54 because "Subject: " takes 9, so a line is
  // at most 75 characters, or 76 with a folding space.
  size_t room = wordRoom - 9;
  std::vector<std::string> words;
  std::string cur;
  size_t i = 0;
  while (i < utf8.size()) {
    // One whole UTF-8 character at a time, so that no word splits one.
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    // A stray continuation byte counts as length 1, and the min keeps a sequence cut at the end
    // inside the string.
    size_t len = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 1;
    len = std::min(len, utf8.size() - i);
    std::string enc;
    for (size_t k = 0; k < len; ++k) {
      const unsigned char c = static_cast<unsigned char>(utf8[i + k]);
      // Space, '?', '=', '_', '"' and non-ASCII are written as =XX; "é", bytes C3 A9, becomes
      // "=C3=A9".
      const bool keep = c > 0x20 && c < 0x7f && c != '?' && c != '=' && c != '_' && c != '"';
      if (keep) {
        enc += static_cast<char>(c);
      } else {
        char b[4];
        std::snprintf(b, sizeof b, "=%02X", c);
        enc += b;
      }
    }
    if (cur.size() + enc.size() > room) {
      words.push_back(open + cur + close);
      cur.clear();
      room = wordRoom;
    }
    cur += enc;
    i += len;
  }
  // An empty remainder adds no extra word unless no word exists yet.
  if (!cur.empty() || words.empty()) words.push_back(open + cur + close);
  std::string out;
  for (size_t w = 0; w < words.size(); ++w) out += (w ? "\r\n " : "") + words[w];
  return out;
}

std::string dispositionFor(std::string_view raw) {
  const std::string utf8 = headerSafe(raw);
  std::string fallback;
  for (unsigned char c : utf8)
    fallback += (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') ? static_cast<char>(c) : '_';
  // The encoded name goes first: readers that know both take the first they find.
  std::string out = "attachment";
  // An extra encoded name goes only when the name has a replaced byte: "año.pdf" gives
  // filename*=UTF-8''a%C3%B1o.pdf and filename="a__o.pdf", one underscore per UTF-8 byte.
  if (fallback != utf8) {
    out += ";\r\n filename*=UTF-8''";
    for (unsigned char c : utf8) {
      if (std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == '~') {
        out += static_cast<char>(c);
      } else {
        char b[4];
        std::snprintf(b, sizeof b, "%%%02X", c);
        out += b;
      }
    }
  }
  out += ";\r\n filename=\"" + fallback + "\"";
  return out;
}

std::string contentTypeFor(std::string_view fileName) {
  size_t dot = fileName.rfind('.');
  // Only the text after the last dot counts, so "a.tar.gz" gives "gz" and
  // application/octet-stream.
  std::string ext = dot == std::string_view::npos ? std::string() : cp1252::lower(fileName.substr(dot + 1));
  static const std::pair<const char*, const char*> types[] = {
      {"pdf", "application/pdf"},   {"txt", "text/plain"},       {"csv", "text/csv"},
      {"htm", "text/html"},         {"html", "text/html"},       {"xml", "application/xml"},
      {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},      {"png", "image/png"},
      {"gif", "image/gif"},         {"zip", "application/zip"},  {"doc", "application/msword"},
      {"xls", "application/vnd.ms-excel"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
  };
  for (const auto& [e, t] : types)
    if (ext == e) return t;
  return "application/octet-stream";
}

std::string base64(std::string_view bytes, bool lineBreaks) {
  // 57 input bytes make one 76-character line.
  const size_t chunk = lineBreaks ? 57 : 48 * 1024;
  std::string out;
  out.reserve(bytes.size() / 3 * 4 + bytes.size() / 57 * 2 + 8);
  std::vector<unsigned char> buf(chunk / 3 * 4 + 4);
  for (size_t i = 0; i < bytes.size(); i += chunk) {
    const size_t n = std::min(chunk, bytes.size() - i);
    int len = EVP_EncodeBlock(buf.data(), reinterpret_cast<const unsigned char*>(bytes.data() + i), static_cast<int>(n));
    out.append(reinterpret_cast<const char*>(buf.data()), static_cast<size_t>(len));
    if (lineBreaks) out += "\r\n";
  }
  return out;
}

Result<std::string> buildMime(const MailMessage& m, const MimeOptions& options) {
  // Attachments first: a message whose files cannot be read is not built at all.
  std::vector<std::string> contents;
  int failures = 0;
  for (const Attachment& a : m.attachments) {
    for (;;) {
      Result<std::string> bytes = readWhole(a.path);
      if (bytes) {
        contents.push_back(std::move(bytes).value());
        break;
      }
      // One count for the whole message: a share that keeps failing stops it, however
      // the failures spread over its files.
      if (++failures >= kMaxReadFailures)
        return Status::error("No se puede adjuntar " + cp1252::toUtf8(a.name) + ":\r\n" + bytes.message());
      // options.pause replaces the one-second wait, so tests can skip it.
      if (options.pause) options.pause();
      else std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  }
  // A zero options.now means the current time.
  const std::time_t now = options.now ? options.now : std::time(nullptr);
  // Base64 never contains "=_", so the boundary cannot appear inside an encoded part.
  const std::string boundary = "=_korvex_" + randomHex(12);
  std::string out;
  out += "From: " + headerSafe(cp1252::toUtf8(m.from)) + "\r\n";
  out += "To: " + joinAddresses(m.to) + "\r\n";
  if (std::string cc = joinAddresses(m.cc); !cc.empty()) out += "Cc: " + cc + "\r\n";
  // Written only when options.bccHeader is set; otherwise the bcc addresses are left out of the
  // headers.
  if (std::string bcc = joinAddresses(m.bcc); options.bccHeader && !bcc.empty()) out += "Bcc: " + bcc + "\r\n";
  out += "Subject: " + encodeSubject(cp1252::toUtf8(m.subject)) + "\r\n";
  out += "Date: " + rfc5322Date(now) + "\r\n";
  out += "Message-ID: <" + randomHex(16) + "@" + domainOf(m.from) + ">\r\n";
  out += "MIME-Version: 1.0\r\n";
  out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  out += "--" + boundary + "\r\n";
  out += std::string("Content-Type: ") + (m.html ? "text/html" : "text/plain") + "; charset=UTF-8\r\n";
  out += "Content-Transfer-Encoding: base64\r\n\r\n";
  out += base64(cp1252::toUtf8(m.text), true);
  // contents holds the files in the same order as m.attachments, so index i matches.
  for (size_t i = 0; i < m.attachments.size(); ++i) {
    const std::string name = headerSafe(cp1252::toUtf8(m.attachments[i].name));
    out += "--" + boundary + "\r\n";
    // The type is taken from the unconverted name; cp1252::lower reads its extension.
    out += "Content-Type: " + contentTypeFor(m.attachments[i].name) + "\r\n";
    out += "Content-Disposition: " + dispositionFor(name) + "\r\n";
    out += "Content-Transfer-Encoding: base64\r\n\r\n";
    out += base64(contents[i], true);
  }
  out += "--" + boundary + "--\r\n";
  return out;
}

}  // namespace korvex::mail
