// The SMTP route against a real server (aiosmtpd) on a free loopback port, plain,
// STARTTLS and implicit TLS, with a CA the test makes. The assertions are on the bytes
// the server received, decoded back by Python's email package.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/codepage.h"
#include "mail/mail_test_util.h"
#include "mail/mime.h"
#include "mail/smtp.h"

namespace korvex::mail {
namespace {

using nlohmann::json;
using testutil::MailTest;
using testutil::SmtpServer;

// Writes the message to a file, runs decode_mail.py on it and reads all of its standard output.
// parse is called with exceptions off, so bad output gives a non-object, which the caller's
// is_object check catches.
json decode(const std::string& eml, const std::string& dir) {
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

bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

class SmtpTest : public MailTest {
 protected:
  // Every test here needs the CA, so it is made before each one, and the test stops if openssl
  // fails.
  void SetUp() override {
    MailTest::SetUp();
    ASSERT_TRUE(testutil::makeCa(dir_.path())) << "openssl could not make the test CA";
  }
  // caFile points at the test CA so the local server's certificate is accepted; ssl selects
  // implicit TLS instead of STARTTLS.
  SmtpAccount account(int port, bool ssl) const {
    SmtpAccount a;
    a.server = "127.0.0.1";
    a.port = port;
    a.user = "oficina";
    a.password = "s3creto-Clave";
    a.ssl = ssl;
    a.caFile = dir_.path() + "/ca.pem";
    return a;
  }
  // The subject, text and attachment name go through cp1252 so the decode can check that they were
  // labelled and encoded right.
  MailMessage invoice() const {
    MailMessage m;
    m.from = "facturas@transportes.es";
    m.to = {"cliente@example.com"};
    m.cc = {"copia@example.com"};
    m.bcc = {"oculta@example.com"};
    m.subject = cp1252::fromUtf8("Factura nº 000123/26 de Camión");
    m.text = cp1252::fromUtf8("Estimado cliente:\r\nle adjuntamos la factura.");
    m.attachments = {{cp1252::fromUtf8("Factura 123 año.pdf"), path("factura.pdf")}};
    return m;
  }
};

TEST_F(SmtpTest, StartTlsAndImplicitTlsDeliverTheMessageWithLoginAndBlindCopiesOnlyInTheEnvelope) {
  std::string pdf = "%PDF-1.4\n";
  // i * 7 % 256 over 5000 values hits every byte value, because 7 and 256 share no factor: any 256
  // consecutive i give all residues.
  for (int i = 0; i < 5000; ++i) pdf += static_cast<char>(i * 7 % 256);
  testutil::spit(path("factura.pdf"), pdf);
  for (const char* mode : {"starttls", "implicit"}) {
    SCOPED_TRACE(mode);
    SmtpServer server(mode, dir_.path(), path(std::string("out-") + mode));
    ASSERT_GT(server.port(), 0);
    const MailMessage m = invoice();
    Result<std::string> mime = buildMime(m);
    ASSERT_TRUE(mime) << mime.message();
    // ssl is true only in implicit mode; in starttls mode the same plain connection is upgraded.
    SendOutcome r = sendSmtp(account(server.port(), std::string(mode) == "implicit"), m.from,
                             envelopeRecipients(m), *mime);
    ASSERT_TRUE(r.ok()) << r.answer;
    EXPECT_NE(r.answer.find("Aceptado"), std::string::npos) << r.answer;
    auto got = server.received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(has(got[0].env, "from facturas@transportes.es"));
    EXPECT_TRUE(has(got[0].env, "rcpt cliente@example.com"));
    EXPECT_TRUE(has(got[0].env, "rcpt copia@example.com"));
    EXPECT_TRUE(has(got[0].env, "rcpt oculta@example.com"));
    EXPECT_TRUE(has(got[0].env, "auth oficina"));
    // The blind copy must be in the envelope only, never in the transmitted message.
    EXPECT_EQ(got[0].eml.find("oculta@"), std::string::npos) << "the blind copy shows in the message";
    json d = decode(got[0].eml, dir_.path());
    ASSERT_TRUE(d.is_object());
    EXPECT_EQ(d["defects"].size(), 0u) << d["defects"].dump();
    EXPECT_EQ(d["headers"]["subject"], "Factura nº 000123/26 de Camión");
    EXPECT_EQ(d["headers"]["to"], "cliente@example.com");
    EXPECT_EQ(d["headers"]["cc"], "copia@example.com");
    EXPECT_FALSE(d["headers"].contains("bcc"));
    EXPECT_TRUE(d["headers"].contains("date"));
    EXPECT_TRUE(d["headers"].contains("message-id"));
    EXPECT_EQ(d["text"], "Estimado cliente:\r\nle adjuntamos la factura.");
    ASSERT_EQ(d["attachments"].size(), 1u);
    EXPECT_EQ(d["attachments"][0]["filename"], "Factura 123 año.pdf");
    EXPECT_EQ(d["attachments"][0]["type"], "application/pdf");
    // The PDF is compared as lowercase hex, because the JSON from the decoder carries the
    // attachment that way.
    std::string hexPdf;
    for (unsigned char c : pdf) {
      char b[3];
      std::snprintf(b, sizeof b, "%02x", c);
      hexPdf += b;
    }
    EXPECT_EQ(d["attachments"][0]["hex"], hexPdf);
  }
}

TEST_F(SmtpTest, PlainServerIsRefusedUnlessTheAccountAllowsItAndThenNoLoginIsSent) {
  testutil::spit(path("factura.pdf"), "%PDF");
  SmtpServer server("plain", dir_.path(), path("out"));
  MailMessage m = invoice();
  const std::string mime = *buildMime(m);
  SmtpAccount a = account(server.port(), false);
  // The plain server offers no STARTTLS, so the send fails, the answer names STARTTLS, and nothing
  // is delivered.
  SendOutcome refused = sendSmtp(a, m.from, envelopeRecipients(m), mime);
  EXPECT_EQ(refused.kind, SendKind::kFailed);
  EXPECT_NE(refused.answer.find("STARTTLS"), std::string::npos) << refused.answer;
  EXPECT_TRUE(server.received().empty());

  a.allowPlain = true;
  SendOutcome sent = sendSmtp(a, m.from, envelopeRecipients(m), mime);
  ASSERT_TRUE(sent.ok()) << sent.answer;
  auto got = server.received();
  ASSERT_EQ(got.size(), 1u);
  // Both the server's command log and the envelope are checked for login. rfind("auth", 0) == 0 is
  // a starts-with test.
  EXPECT_FALSE(has(server.commands(), "AUTH")) << "credentials crossed a plain connection";
  for (const std::string& l : got[0].env) EXPECT_NE(l.rfind("auth", 0), 0u) << l;
}

TEST_F(SmtpTest, CertificateOfAnotherAuthorityIsRefused) {
  SmtpServer server("implicit", dir_.path(), path("out"));
  SmtpAccount a = account(server.port(), true);
  a.caFile = "/etc/ssl/certs/ca-certificates.crt";  // the system's store: it does not know our CA
  testutil::spit(path("factura.pdf"), "%PDF");
  MailMessage m = invoice();
  SendOutcome r = sendSmtp(a, m.from, envelopeRecipients(m), *buildMime(m));
  EXPECT_EQ(r.kind, SendKind::kFailed);
  EXPECT_NE(r.answer.find("certificado"), std::string::npos) << r.answer;
  EXPECT_TRUE(server.received().empty());
}

TEST_F(SmtpTest, FailuresAreToldApart) {
  testutil::spit(path("factura.pdf"), "%PDF");
  SmtpServer server("starttls", dir_.path(), path("out"));
  MailMessage m = invoice();
  const std::string mime = *buildMime(m);

  // A refused recipient concerns that mail only, with the server's answer.
  SendOutcome refused = sendSmtp(account(server.port(), false), m.from, {"rechazo@example.com"}, mime);
  EXPECT_EQ(refused.kind, SendKind::kRefused) << refused.answer;
  EXPECT_NE(refused.answer.find("550"), std::string::npos) << refused.answer;

  // A wrong password ends the batch.
  SmtpAccount wrong = account(server.port(), false);
  wrong.password = "otra";
  SendOutcome login = sendSmtp(wrong, m.from, {"cliente@example.com"}, mime);
  EXPECT_EQ(login.kind, SendKind::kFailed) << login.answer;
  // A login failure is kFailed, and its answer must not contain the wrong password.
  EXPECT_EQ(login.answer.find("otra"), std::string::npos) << "the password shows in the answer";

  // A server that is gone ends it too.
  const int port = server.port();
  // The port is kept before the kill, so the next send targets a port where nothing listens.
  server.kill();
  SendOutcome gone = sendSmtp(account(port, false), m.from, {"cliente@example.com"}, mime);
  EXPECT_EQ(gone.kind, SendKind::kFailed);
  EXPECT_NE(gone.answer.find("No se puede conectar"), std::string::npos) << gone.answer;

  // Cancelled before the transfer: nothing goes.
  SmtpServer again("starttls", dir_.path(), path("out2"));
  // The flag is already set when sendSmtp starts, so the call fails and the second server receives
  // nothing.
  std::atomic<bool> cancel{true};
  SendOutcome cancelled = sendSmtp(account(again.port(), false), m.from, {"cliente@example.com"}, mime, &cancel);
  EXPECT_EQ(cancelled.kind, SendKind::kFailed);
  EXPECT_TRUE(again.received().empty());
}

}  // namespace
}  // namespace korvex::mail
