// The MIME builder: what a mail program reads back (Python's email package decodes
// it), headers no typed text can add to, and the attachment read retries.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>

#include "core/codepage.h"
#include "engine/file.h"
#include "mail/mail_test_util.h"
#include "mail/mime.h"

namespace korvex::mail {
namespace {

using nlohmann::json;
using testutil::MailTest;

// Writes the message to decode.eml in dir, runs decode_mail.py on it and parses its output. With
// exceptions off, a failed decode gives a discarded value instead of throwing, so it shows up as
// failed field checks.
json decodeWithPython(const std::string& eml, const std::string& dir) {
  const std::string file = dir + "/decode.eml";
  testutil::spit(file, eml);
  const std::string cmd =
      "/usr/bin/python3 '" + std::string(KORVEX_SOURCE_DIR) + "/tests/mail/decode_mail.py' '" + file + "'";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return json::parse(out, nullptr, false);
}

class MimeTest : public MailTest {
 protected:
  // The subject is given in UTF-8 and turned into Windows-1252, which is the encoding of the
  // message's text fields.
  MailMessage plain(const std::string& subjectUtf8) {
    MailMessage m;
    m.from = "a@transportes.es";
    m.to = {"b@example.com"};
    m.subject = cp1252::fromUtf8(subjectUtf8);
    m.text = "hola";
    return m;
  }
};

TEST_F(MimeTest, SubjectsReadBackWholeAndEncodedWordsStayShort) {
  const std::string cases[] = {
      "Factura 000123/26",                                   // plain ASCII: as it stands
      "Factura nº 123",
      "¿Pagó? = sí _ seguro",                                // blank, ?, = and _ escaped
      std::string(60, 'a') + "ñ" + std::string(60, 'b'),   // long, one character to encode
      [] { std::string s; for (int i = 0; i < 80; ++i) s += "ñ"; return s; }(),  // never split
      "=?UTF-8?Q?falso?= asunto",                            // looks encoded: it is encoded
      "€ – “comillas” ’",                                     // Windows-1252 beyond Latin-1
  };
  for (const std::string& subject : cases) {
    SCOPED_TRACE(subject);
    Result<std::string> eml = buildMime(plain(subject));
    ASSERT_TRUE(eml) << eml.message();
    // Each line ending in CRLF must hold at most 78 characters, not counting the CRLF.
    for (size_t pos = 0, end; (end = eml->find("\r\n", pos)) != std::string::npos; pos = end + 2)
      EXPECT_LE(end - pos, 78u) << eml->substr(pos, end - pos);
    const std::string header = encodeSubject(subject);
    // Each encoded word, from "=?" to "?=", stays within 75 characters. The search for the close
    // starts 10 characters in, past a prefix such as =?UTF-8?Q?, so the prefix's own question
    // marks are not taken for the end.
    for (size_t w = header.find("=?"); w != std::string::npos; w = header.find("=?", w + 2)) {
      const size_t close = header.find("?=", w + 10);
      ASSERT_NE(close, std::string::npos);
      EXPECT_LE(close + 2 - w, 75u);
      w = close;
    }
    json d = decodeWithPython(*eml, dir_.path());
    EXPECT_EQ(d["headers"]["subject"], subject);
    // Python's decoder must report no defects for any of the subjects.
    EXPECT_EQ(d["defects"].size(), 0u) << d["defects"].dump();
  }
  EXPECT_EQ(encodeSubject("Factura 000123/26"), "Factura 000123/26");
  const std::string escaped = encodeSubject("¿a b?c=d_e");
  // In the Q encoding, blank, ?, = and _ become =20, =3F, =3D and =5F.
  for (const char* e : {"=20", "=3F", "=3D", "=5F"}) EXPECT_NE(escaped.find(e), std::string::npos) << escaped;
}

TEST_F(MimeTest, LineBreaksInTypedValuesNeverAddHeaders) {
  // Line breaks are put into the subject, the recipients and an attachment's name. The decoded
  // message shows them dropped and the rest kept as plain text.
  MailMessage m = plain("Hola\r\nBcc: espia@example.com");
  m.to = {"b@example.com\r\nX-Inyectado: 1"};
  m.cc = {"c@example.com\nBcc: otro@example.com"};
  testutil::spit(path("f.pdf"), "%PDF");
  m.attachments = {{"doc\r\nX-Adjunto: 1.pdf", path("f.pdf")}};
  Result<std::string> eml = buildMime(m);
  ASSERT_TRUE(eml);
  json d = decodeWithPython(*eml, dir_.path());
  EXPECT_FALSE(d["headers"].contains("bcc"));
  EXPECT_FALSE(d["headers"].contains("x-inyectado"));
  EXPECT_EQ(d["headers"]["subject"], "HolaBcc: espia@example.com");
  EXPECT_EQ(eml->find("\r\nX-Adjunto"), std::string::npos);
  EXPECT_EQ(eml->find("\nBcc:"), std::string::npos);
  ASSERT_EQ(d["attachments"].size(), 1u);
  EXPECT_EQ(d["attachments"][0]["filename"], "docX-Adjunto: 1.pdf");
}

TEST_F(MimeTest, AttachmentsAreTypedByExtension) {
  const std::map<std::string, std::string> cases = {
      {"Factura.PDF", "application/pdf"}, {"listado.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"foto.JPG", "image/jpeg"},         {"sin_extension", "application/octet-stream"},
      {"copia.zip", "application/zip"},   {"raro.xyz", "application/octet-stream"},
  };
  // The PDF and JPG cases show that extensions match regardless of case. A missing or unknown
  // extension gives application/octet-stream.
  for (const auto& [name, type] : cases) EXPECT_EQ(contentTypeFor(name), type) << name;
}

// Opens of the named files fail the given number of times, then work.
class FlakyOpens final : public engine::FileSystem {
 public:
  std::map<std::string, int> failures;
  int opens = 0;
  Result<std::unique_ptr<engine::File>> open(const std::string& p, engine::OpenMode mode, bool create) override {
    ++opens;
    // Failures are keyed by full path, and each failed open uses up one of them.
    if (auto it = failures.find(p); it != failures.end() && it->second > 0) {
      --it->second;
      return Status::error("El recurso compartido no responde: " + p);
    }
    return engine::platformFileSystem().open(p, mode, create);
  }
  bool exists(const std::string& p) override { return engine::platformFileSystem().exists(p); }
  Status remove(const std::string& p) override { return engine::platformFileSystem().remove(p); }
  Status rename(const std::string& a, const std::string& b) override { return engine::platformFileSystem().rename(a, b); }
  Result<std::vector<std::string>> list(const std::string& d) override { return engine::platformFileSystem().list(d); }
};

TEST_F(MimeTest, AttachmentReadsAreRetriedFiveFailuresPerMessageAtMost) {
  testutil::spit(path("uno.pdf"), "UNO");
  testutil::spit(path("dos.pdf"), "DOS");
  struct Case {
    int failUno, failDos;
    bool built;
    const char* names;  // the attachment the error names
  } cases[] = {
      {4, 0, true, ""},         // four failures, then it reads
      {5, 0, false, "uno.pdf"},  // the fifth stops the message
      {3, 2, false, "dos.pdf"},  // one count for the whole message
      {2, 2, true, ""},
  };
  for (const Case& c : cases) {
    FlakyOpens fs;
    fs.failures[path("uno.pdf")] = c.failUno;
    fs.failures[path("dos.pdf")] = c.failDos;
    // The flaky file system serves only this build. It is reset right after, so the next case and
    // later tests open files normally.
    engine::FileSystem::setDefault(&fs);
    int pauses = 0;
    MailMessage m = plain("x");
    m.attachments = {{"uno.pdf", path("uno.pdf")}, {"dos.pdf", path("dos.pdf")}};
    MimeOptions o;
    // Pauses are counted between retries. With {3, 2}, uno.pdf fails three times and then reads,
    // and dos.pdf fails once for the fourth failure and pause. Its next failure is the fifth,
    // which stops the message naming dos.pdf, so there are min(5, 4) = 4 pauses.
    o.pause = [&] { ++pauses; };
    Result<std::string> eml = buildMime(m, o);
    engine::FileSystem::setDefault(nullptr);
    EXPECT_EQ(eml.isOk(), c.built) << c.failUno << "+" << c.failDos;
    EXPECT_EQ(pauses, std::min(c.failUno + c.failDos, 4));
    if (!c.built) {
      EXPECT_NE(eml.message().find(c.names), std::string::npos) << eml.message();
    }
  }
}

TEST_F(MimeTest, HtmlBodyAndDateAndMessageId) {
  MailMessage m = plain("x");
  m.html = true;
  m.text = "<html><body>Hola <b>Señor</b></body></html>";
  MimeOptions o;
  // A fixed time makes the Date header exact.
  o.now = 1781431200;  // 14/06/2026 10:00:00 UTC
  Result<std::string> eml = buildMime(m, o);
  ASSERT_TRUE(eml);
  json d = decodeWithPython(*eml, dir_.path());
  EXPECT_EQ(d["content_type"], "multipart/mixed");
  EXPECT_EQ(d["text_type"], "text/html");
  EXPECT_EQ(d["text"], cp1252::toUtf8(m.text));
  EXPECT_EQ(d["headers"]["date"], "Sun, 14 Jun 2026 10:00:00 +0000");
  const std::string id = d["headers"]["message-id"];
  EXPECT_EQ(id.front(), '<');
  EXPECT_NE(id.find("@transportes.es>"), std::string::npos) << id;
  // A second build with the same options must differ, because each build gets its own Message-ID.
  EXPECT_NE(*buildMime(m, o), *eml) << "two messages share a Message-ID";
}

}  // namespace
}  // namespace korvex::mail
