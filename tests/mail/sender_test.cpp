// The company's mail settings and the sender's rules: the address list, the template's
// fields, the HTML body, the pending folder, and batches against a real SMTP server,
// one that goes down half-way included.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/codepage.h"
#include "core/ini.h"
#include "data/empresa.h"
#include "engine/tdbf.h"
#include "mail/cifrar.h"
#include "mail/mail_test_util.h"
#include "mail/sender.h"
#include "mail/settings.h"

namespace korvex::mail {
namespace {

using testutil::MailTest;
using testutil::SmtpServer;

// Converts a UTF-8 literal to cp1252, the encoding the settings, fields and results are compared
// in.
std::string u(const char* utf8) { return cp1252::fromUtf8(utf8); }

// Linear search, used to find one recorded envelope line such as "rcpt x@y".
bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

class SenderTest : public MailTest {
 protected:
  // Empties the shared list of open companies so that the next test starts with none.
  void TearDown() override {
    data::openCompanies().clear();
    MailTest::TearDown();
  }
  data::TEmpresa& company(const std::string& code) {
    auto e = std::make_unique<data::TEmpresa>();
    EXPECT_TRUE(e->ChkEmpresa(code, false));
    EXPECT_TRUE(e->Crear(code, "TRANSPORTES PRUEBA"));
    data::openCompanies().insert(data::openCompanies().begin(), std::move(e));
    return *data::openCompanies().front();
  }
  // A complete account on loopback with a copy and a blind copy. The subject and text carry the
  // [nºfactura] and [nombre] placeholders that invoiceFor fills.
  SendMailSettings account(int port) const {
    SendMailSettings s;
    s.cuenta = "facturas@transportes.es";
    s.servidor = "127.0.0.1";
    s.puerto = port;
    s.usuario = "oficina";
    s.clave = "s3creto-Clave";
    s.cc = "copia@example.com";
    s.cco = "oculta@example.com";
    s.asunto = u("Factura [nºfactura]");
    s.texto = u("Estimado [nombre]:\r\nadjuntamos la factura [nºfactura].");
    return s;
  }
  // Makes the test CA and points Correo/CA in Korvex.ini at it, so the certificate of the local
  // STARTTLS server can be verified.
  void useCa() {
    ASSERT_TRUE(testutil::makeCa(dir_.path()));
    IniFile ini;
    (void)ini.load("Korvex.ini");
    ini.set("Correo", "CA", dir_.path() + "/ca.pem");
    ASSERT_TRUE(ini.save("Korvex.ini"));
  }
  // The addresses stay as one raw typed string. The field key with º goes through u(), and nombre
  // holds &, < and > so that escaping shows.
  MailRequest invoiceFor(const std::string& addresses) {
    testutil::spit(path("tmp-factura.pdf"), "%PDF-1.4 factura");
    MailRequest r;
    r.addresses = addresses;
    r.campos = {{"nombre", u("Camiones & Grúas <S.L.>")}, {u("nºfactura"), "000123/26"}, {"fecha", "14/12/2026"}};
    r.attachments = {{"Factura.pdf", path("tmp-factura.pdf")}};
    return r;
  }
};

TEST_F(SenderTest, SettingsSurviveTheCompanyMemoAndOnlyACompleteAccountCanSend) {
  data::TEmpresa& e = company("01");
  EXPECT_FALSE(PUEDEENVIAREMAIL(e));
  SendMailSettings s = account(587);
  // Accents, guillemets and the euro sign plus 300 extra characters check that the stored form
  // keeps cp1252 text of any length.
  s.texto = u("Texto largo con acentos: camión, año, «comillas» y € ") + std::string(300, 'x');
  // Unknown JSON in extra must come back unchanged after the round trip.
  s.extra = R"({"futuro":"se conserva"})";
  Result<std::string> stored = SAVESENDMAIL(s);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->find("s3creto"), std::string::npos);
  ASSERT_TRUE(writeSendMailMemo(e, *stored));
  EXPECT_TRUE(PUEDEENVIAREMAIL(e));
  EXPECT_TRUE(PUEDEENVIAREMAIL());  // the current company
  Status why;
  SendMailSettings back = LOADSENDMAIL(e, &why);
  EXPECT_TRUE(why);
  EXPECT_EQ(back.clave, s.clave);
  EXPECT_EQ(back.texto, s.texto);
  EXPECT_EQ(back.puerto, 587);
  EXPECT_EQ(back.asunto, s.asunto);
  EXPECT_NE(back.extra.find("se conserva"), std::string::npos);

  // Keys are found whatever their case; missing ones take their defaults.
  SendMailSettings odd = LOADSENDMAIL(*cifrar(R"({"CUENTA":"a@b.es","Servidor":"smtp.b.es"})", 0));
  EXPECT_EQ(odd.cuenta, "a@b.es");
  EXPECT_EQ(odd.servidor, "smtp.b.es");
  EXPECT_EQ(odd.puerto, 25);
  EXPECT_FALSE(odd.ssl);
  // An address and a server alone are enough to send; no user or password is required for this
  // account.
  EXPECT_TRUE(canSend(odd));

  // A Gmail account needs its authorisation; damaged settings read as the defaults.
  SendMailSettings gmail;
  gmail.cuenta = "a@gmail.com";
  gmail.tipo = kTipoGmail;
  EXPECT_FALSE(canSend(gmail));
  std::string damaged = *stored;
  // Swaps one character at index 30 between 'A' and 'B'. LOADSENDMAIL then reports failure through
  // why and returns defaults, not partial settings.
  damaged[30] = damaged[30] == 'A' ? 'B' : 'A';
  SendMailSettings bad = LOADSENDMAIL(damaged, &why);
  EXPECT_FALSE(why);
  EXPECT_TRUE(bad.cuenta.empty());
  EXPECT_FALSE(canSend(bad));
}

TEST_F(SenderTest, AddressListsSplitAndBadPiecesAreReported) {
  // Semicolons, commas, CRLF and spaces all split the list, and the empty piece between ";;" is
  // dropped. "g@h" counts as valid without a dot in its domain.
  SplitAddresses s = splitAddresses(u("a@b.es; c@d.es,e@f.es\r\n  mal@@x.es;josé@x.es ;; g@h"));
  EXPECT_EQ(s.valid, (std::vector<std::string>{"a@b.es", "c@d.es", "e@f.es", "g@h"}));
  ASSERT_EQ(s.invalid.size(), 2u);
  EXPECT_EQ(s.invalid[0].first, "mal@@x.es");
  EXPECT_EQ(s.invalid[0].second, "Contiene más de una @");
  EXPECT_EQ(s.invalid[1].second, "El nombre de usuario contiene vocales acentuadas");
}

TEST_F(SenderTest, FieldsReplaceTheirFirstPlaceholderFoundLowerCased) {
  const Campos campos = {{u("nºfactura"), "000123/26"}, {"nombre", u("Grúas & <Hijos>")}};
  // Each row is input, HTML flag and expected result. A placeholder matches whatever its case,
  // only its first occurrence is replaced, an unknown field stays as written, and the HTML flag
  // escapes the value's &, < and >.
  const std::tuple<const char*, bool, const char*> cases[] = {
      {"Factura [NºFACTURA]", false, "Factura 000123/26"},
      {"[nºfactura] y [nºfactura]", false, "000123/26 y [nºfactura]"},
      {"Sin campo [fecha]", false, "Sin campo [fecha]"},
      {"Hola [Nombre]", false, "Hola Grúas & <Hijos>"},
      {"<p>Hola [nombre]</p>", true, "<p>Hola Grúas &amp; &lt;Hijos&gt;</p>"},
  };
  for (const auto& [in, html, out] : cases) EXPECT_EQ(replaceCampos(u(in), campos, html), u(out)) << in;
}

TEST_F(SenderTest, PlainTemplatesBecomeHtmlThatShowsTheirLinesAndSymbols) {
  EXPECT_TRUE(looksHtml("<!doctype html><p>x"));
  EXPECT_TRUE(looksHtml("<HTML><body>x"));
  EXPECT_FALSE(looksHtml("Hola <b>"));
  // escapeHtml runs first, so toHtml(..., false) only turns CRLF into <br>. With true, text that
  // already looks like HTML comes back unchanged.
  const std::string html = toHtml(escapeHtml("Hola & adiós\r\n<firma>"), false);
  EXPECT_NE(html.find("Hola &amp; adiós<br>"), std::string::npos) << html;
  EXPECT_NE(html.find("&lt;firma&gt;"), std::string::npos) << html;
  EXPECT_EQ(toHtml("<html><body>x</body></html>", true), "<html><body>x</body></html>");
}

TEST_F(SenderTest, OneMailPerAddressWithTheCopiesAndARefusedOneStaysPending) {
  useCa();
  SmtpServer server("starttls", dir_.path(), path("out"));
  company("01");
  const SendMailSettings s = account(server.port());
  std::vector<std::string> problems;
  // Four pieces give three mails and one problem, for "mal@". The rechazo address is prepared like
  // the others, because only the server refuses it.
  auto mails = prepareMails("01", s, invoiceFor("uno@example.com; rechazo@example.com, dos@example.com; mal@"), problems);
  ASSERT_TRUE(mails) << mails.message();
  ASSERT_EQ(mails->size(), 3u);
  ASSERT_EQ(problems.size(), 1u);
  // The caller's temporary PDF may go as soon as the mails are queued.
  std::filesystem::remove(path("tmp-factura.pdf"));
  // Every prepared mail is pending before the batch starts; the sent ones leave the folder.
  EXPECT_EQ(listPending("01").size(), 3u);

  std::vector<std::string> seen;
  // The callback gets a zero-based index and the total before each mail, hence i + 1 in the
  // recorded text.
  auto results = sendBatch(s, *mails, nullptr, [&](size_t i, size_t n, const std::string& to) {
    seen.push_back(std::to_string(i + 1) + "/" + std::to_string(n) + " " + to);
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"1/3 uno@example.com", "2/3 rechazo@example.com", "3/3 dos@example.com"}));
  ASSERT_EQ(results.size(), 3u);
  EXPECT_TRUE(results[0].outcome.ok());
  EXPECT_EQ(results[1].outcome.kind, SendKind::kRefused);
  EXPECT_TRUE(results[2].outcome.ok());

  // Only the two accepted mails arrived. Each one carries the copy and blind copy in its envelope,
  // but the blind copy never appears in the message text.
  auto got = server.received();
  ASSERT_EQ(got.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const std::string to = i == 0 ? "uno@example.com" : "dos@example.com";
    EXPECT_TRUE(has(got[i].env, "rcpt " + to));
    EXPECT_TRUE(has(got[i].env, "rcpt copia@example.com"));
    EXPECT_TRUE(has(got[i].env, "rcpt oculta@example.com"));
    EXPECT_NE(got[i].eml.find("To: " + to + "\r\n"), std::string::npos);
    EXPECT_NE(got[i].eml.find("Cc: copia@example.com\r\n"), std::string::npos);
    EXPECT_EQ(got[i].eml.find("oculta"), std::string::npos);
    EXPECT_NE(got[i].eml.find("Factura.pdf"), std::string::npos);
  }
  auto pending = listPending("01");
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].to, "rechazo@example.com");
  // The refused mail stays pending with one attempt counted and the server's 550 answer kept.
  EXPECT_EQ(pending[0].attempts, 1);
  EXPECT_NE(pending[0].lastAnswer.find("550"), std::string::npos);
  // The report names the refused address with its answer and the bad piece, and points to the
  // pending mail.
  const std::string report = batchReport(results, *mails, problems);
  EXPECT_NE(report.find("rechazo@example.com: 550"), std::string::npos) << report;
  EXPECT_NE(report.find("mal@"), std::string::npos) << report;
  EXPECT_NE(report.find("Correo pendiente"), std::string::npos) << report;
}

TEST_F(SenderTest, ServerDownHalfWayKeepsTheRestAndARetrySendsEachOnce) {
  useCa();
  company("01");
  auto server = std::make_unique<SmtpServer>("starttls", dir_.path(), path("out1"));
  SendMailSettings s = account(server->port());
  std::vector<std::string> problems;
  auto mails = prepareMails("01", s, invoiceFor("uno@example.com, dos@example.com, tres@example.com"), problems);
  ASSERT_TRUE(mails);
  // The server is killed when the callback announces the second mail (i == 1), so that connection
  // fails. A failed connection stops the batch, so the third mail is never tried and only two
  // results come back.
  auto results = sendBatch(s, *mails, nullptr, [&](size_t i, size_t, const std::string&) {
    if (i == 1) server->kill();
  });
  ASSERT_EQ(results.size(), 2u) << "a failed connection ends the batch";
  EXPECT_TRUE(results[0].outcome.ok());
  EXPECT_EQ(results[1].outcome.kind, SendKind::kFailed);
  const std::string report = batchReport(results, *mails, problems);
  EXPECT_NE(report.find("dos@example.com: No se puede conectar"), std::string::npos) << report;
  EXPECT_NE(report.find("tres@example.com: sin intentar"), std::string::npos) << report;
  EXPECT_EQ(server->received().size(), 1u);

  auto pending = listPending("01");
  ASSERT_EQ(pending.size(), 2u);
  // The attempts add up to 1: the failed mail counts one, the untried mail none.
  EXPECT_EQ(pending[0].attempts + pending[1].attempts, 1);

  SmtpServer again("starttls", dir_.path(), path("out2"));
  s.puerto = again.port();
  // The pending entries are sent again through a fresh server on a new port, in queue order.
  auto retried = sendBatch(s, pending, nullptr);
  ASSERT_EQ(retried.size(), 2u);
  EXPECT_TRUE(retried[0].outcome.ok() && retried[1].outcome.ok());
  auto got = again.received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(has(got[0].env, "rcpt dos@example.com"));
  EXPECT_TRUE(has(got[1].env, "rcpt tres@example.com"));
  EXPECT_TRUE(listPending("01").empty());
  // Sending the already-sent entries again must not report the first as sent, and the server count
  // stays at 2.
  EXPECT_TRUE(sendBatch(s, pending, nullptr)[0].outcome.kind != SendKind::kSent) << "a sent mail went twice";
  EXPECT_EQ(again.received().size(), 2u);
}

TEST_F(SenderTest, OneWorkstationSendsAGivenMailAtATime) {
  company("01");
  PendingMail m;
  m.to = "a@b.es";
  auto q = queueMail("01", m);
  ASSERT_TRUE(q);
  // The holder keeps the lock. While it lives, a second acquire fails and sendPending refuses the
  // mail with an "Otro puesto" answer.
  auto first = SendingLock::acquire(*q);
  ASSERT_TRUE(first);
  EXPECT_FALSE(SendingLock::acquire(*q));
  SendOutcome o = sendPending(account(1), *q, nullptr);
  EXPECT_EQ(o.kind, SendKind::kRefused);
  EXPECT_NE(o.answer.find("Otro puesto"), std::string::npos);
  // Resetting the holder releases the lock, so it can be acquired again.
  first.reset();
  EXPECT_TRUE(SendingLock::acquire(*q));
}

TEST_F(SenderTest, PendingMailGoesWithTheCompanyWhenItsCodeChangesOrItIsDeleted) {
  data::TEmpresa& e = company("01");
  testutil::spit(path("f.pdf"), "%PDF");
  PendingMail m;
  m.to = "a@b.es";
  m.attachments = {{"f.pdf", path("f.pdf")}};
  ASSERT_TRUE(queueMail("01", m));
  // Changing the company code to 02 moves its pending mail and the attachment copies with it.
  ASSERT_TRUE(e.Cambiar("02"));
  EXPECT_TRUE(listPending("01").empty());
  auto moved = listPending("02");
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(testutil::slurp(moved[0].attachments[0].path), "%PDF");

  ASSERT_TRUE(data::EMPCERRAR());
  ASSERT_TRUE(data::BorrarEmpresa("02", false));
  // Deleting company 02 also removes the CORREO02 folder in the working directory.
  EXPECT_FALSE(std::filesystem::exists("CORREO02"));
}

}  // namespace
}  // namespace korvex::mail
