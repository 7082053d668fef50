// The relay route against a local HTTPS service that deciphers each request on its own
// (Python's cryptography), with a CA the test makes.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/codepage.h"
#include "core/ini.h"
#include "mail/mail_test_util.h"
#include "mail/relay.h"
#include "mail/sender.h"

namespace korvex::mail {
namespace {

using nlohmann::json;
using testutil::MailTest;

// The pairs trace the padding rule: 0 becomes 16, 15 becomes 16, and 16 becomes 32. A length that
// already fills a block still gains a whole block, so at least one pad byte is always added.
TEST(RelayPadding, AlwaysOneToSixteenBlanks) {
  for (const auto& [len, padded] : std::vector<std::pair<size_t, size_t>>{{0, 16}, {1, 16}, {15, 16}, {16, 32},
                                                                           {31, 32}, {32, 48}}) {
    const std::string p = relayPad(std::string(len, 'x'));
    EXPECT_EQ(p.size(), padded) << len;
    // The first byte that is not 'x' sits at index len, so the input comes first unchanged and
    // padding starts right after it.
    EXPECT_EQ(p.find_first_not_of('x'), len);
  }
}

class RelayTest : public MailTest {};

TEST_F(RelayTest, MailAndAccountReachTheServiceEncipheredAndItsAnswerDecides) {
  SendMailSettings s;
  s.cuenta = "facturas@transportes.es";
  s.servidor = std::string(1, kRelayMarker) + "smtp.transportes.es";
  s.usuario = "oficina";
  s.clave = "s3creto-Clave";
  s.puerto = 587;
  MailMessage m;
  m.from = s.cuenta;
  m.to = {"cliente@example.com"};
  m.cc = {"copia@example.com"};
  m.bcc = {"oculta@example.com"};
  m.subject = cp1252::fromUtf8("Factura nº 7 de Camión");
  m.text = "Hola";
  m.html = true;
  testutil::spit(path("f.pdf"), std::string("%PDF\0\x01\xff", 7));
  m.attachments = {{"Factura.pdf", path("f.pdf")}};

  // Without the service's settings nothing is sent, and the user is told which.
  EXPECT_NE(DoxSendMail(m, s).find("RelayHost"), std::string::npos);

  ASSERT_TRUE(testutil::makeCa(dir_.path()));
  std::filesystem::create_directories(path("relay"));
  // The helper is given a folder for the requests it deciphers, the certificate and key made by
  // makeCa, and the key that must match RelayClave below.
  testutil::Helper relay("relay_server.py",
                         {path("relay"), path("server.pem"), path("server.key"), "clave-del-relay"});
  ASSERT_GT(relay.port(), 0);
  IniFile ini;
  (void)ini.load("Korvex.ini");
  ini.set("Correo", "RelayHost", "127.0.0.1:" + std::to_string(relay.port()));
  ini.set("Correo", "RelayClave", "clave-del-relay");
  ini.set("Correo", "CA", path("ca.pem"));
  ASSERT_TRUE(ini.save("Korvex.ini"));

  // An empty return is success; the service's own answer is then read back through
  // DoxSendMailError.
  EXPECT_EQ(DoxSendMail(m, s), "");
  EXPECT_EQ(DoxSendMailError(), "250 Aceptado");
  // 001.json is the first request recorded. Its subject is compared as UTF-8 although m.subject
  // was converted to cp1252 before sending.
  json got = json::parse(testutil::slurp(path("relay/001.json")));
  EXPECT_EQ(got["to"], "cliente@example.com");
  EXPECT_EQ(got["cc"], "copia@example.com");
  EXPECT_EQ(got["bcc"], "oculta@example.com");
  EXPECT_EQ(got["subject"], "Factura nº 7 de Camión");
  EXPECT_EQ(got["server"], "smtp.transportes.es");
  EXPECT_EQ(got["password"], "s3creto-Clave");
  // The port and the HTML flag travel as text, the flag as "S".
  EXPECT_EQ(got["port"], "587");
  EXPECT_EQ(got["html"], "S");
  ASSERT_EQ(got["attachments"].size(), 1u);
  EXPECT_EQ(got["attachments"][0][0], "Factura.pdf");
  EXPECT_EQ(got["attachments"][0][1], base64(std::string("%PDF\0\x01\xff", 7), false));
  const std::string req = testutil::slurp(path("relay/001.req"));
  EXPECT_NE(req.find("agent SendMail"), std::string::npos) << req;
  EXPECT_NE(req.find("accept text/*"), std::string::npos) << req;

  // Any other answer is the error, whole.
  m.to = {"rechazo@example.com"};
  // For this address the service answers with something other than acceptance, and that whole
  // answer comes back after "ERROR ".
  EXPECT_EQ(DoxSendMail(m, s), "ERROR 550 destinatario rechazado");
}

}  // namespace
}  // namespace korvex::mail
