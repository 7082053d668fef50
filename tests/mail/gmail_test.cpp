// The Gmail client against a local HTTPS server that plays Google's authorisation page,
// token endpoint and send operation: the browser round trip with state and PKCE, the
// token rules, errors 1 to 5, and a batch that refreshes once.
#include <gtest/gtest.h>
#include <curl/curl.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "core/codepage.h"
#include "core/ini.h"
#include "mail/gmail.h"
#include "mail/mail_test_util.h"
#include "mail/sender.h"
#include "mail/smtp.h"

namespace korvex::mail {
namespace {

using testutil::Helper;
using testutil::MailTest;
using testutil::slurp;

// Each test gets its own CA and a local HTTPS server (https_server.py) that stores what it
// receives in srv. Korvex.ini points the CA and every Gmail address at that server, so no request
// leaves the loopback.
class GmailTest : public MailTest {
 protected:
  void SetUp() override {
    MailTest::SetUp();
    globalInit();
    ASSERT_TRUE(testutil::makeCa(dir_.path()));
    std::filesystem::create_directories(path("srv"));
    // The helper's constructor blocks until the script prints its port, so base_ is usable right
    // away.
    srv_ = std::make_unique<Helper>("https_server.py", std::vector<std::string>{path("srv"), path("server.pem"),
                                                                                path("server.key")});
    base_ = "https://127.0.0.1:" + std::to_string(srv_->port());
    IniFile ini;
    (void)ini.load("Korvex.ini");
    ini.set("Correo", "CA", path("ca.pem"));
    ini.set("Gmail", "ClienteId", "cliente-prueba");
    ini.set("Gmail", "ClienteSecreto", "secreto-prueba");
    ini.set("Gmail", "Autorizacion", base_ + "/auth");
    ini.set("Gmail", "Token", base_ + "/token");
    ini.set("Gmail", "Api", base_);
    ASSERT_TRUE(ini.save("Korvex.ini"));
  }
  void TearDown() override {
    // Every browser thread is joined before the server and folder go away, since a thread may
    // still be fetching.
    for (auto& t : browsers_) t.join();
    MailTest::TearDown();
  }
  // The system's browser: follows the authorisation page's redirect back to the
  // program's listener. `extra` is added to the address (the page's test switches).
  std::function<bool(const std::string&)> navegador(const std::string& extra = "") {
    return [this, extra](const std::string& url) {
      urls_.push_back(url);
      // The fetch runs on its own thread, so the callback returns true at once while AUTHORIZE
      // goes on to wait for the redirect.
      browsers_.emplace_back([url = url + extra, ca = path("ca.pem")] {
        CURL* c = curl_easy_init();
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        // Following redirects is what carries the request from the authorisation page back to the
        // redirect_uri.
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
        // The body is thrown away; returning s * n tells curl that every byte was taken, so the
        // transfer is not aborted.
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
        curl_easy_perform(c);
        curl_easy_cleanup(c);
      });
      return true;
    };
  }
  // The requests the server saw, "METHOD /path" each.
  std::vector<std::string> peticiones() {
    std::vector<std::string> v;
    // Request files are numbered 001.req, 002.req and so on, and reading stops at the first
    // missing number. Each first line is kept up to the first '?', so queries are not part of what
    // is compared.
    for (int i = 1;; ++i) {
      char n[16];
      std::snprintf(n, sizeof n, "%03d.req", i);
      if (!std::filesystem::exists(path("srv") + "/" + n)) break;
      const std::string r = slurp(path("srv") + "/" + n);
      const std::string line = r.substr(0, r.find('\n'));
      v.push_back(line.substr(0, line.find('?')));
    }
    return v;
  }
  size_t veces(const std::string& what) {
    size_t n = 0;
    for (const auto& p : peticiones()) n += p == what;
    return n;
  }
  std::unique_ptr<Helper> srv_;
  std::string base_;
  std::vector<std::thread> browsers_;
  std::vector<std::string> urls_;
};

// An empty answer or a JSON "error" counts as an error. NERROR gets the number only when "error"
// is an object with a code. For a string error, CERROR takes error_description if there is one,
// else the error text. An answer that is not JSON is not an error.
TEST(GmailCheckError, CadaFormaDeRespuesta) {
  struct Caso {
    const char* answer;
    bool error;
    int nerror;
    const char* cerror;
  };
  const Caso casos[] = {
      {"", true, 0, "El servicio de Gmail no ha contestado."},
      {R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})", true, 0,
       "Token has been expired or revoked."},
      {R"({"error":"unsupported_grant_type"})", true, 0, "unsupported_grant_type"},
      {R"({"error":{"code":401,"message":"Invalid Credentials"}})", true, 401, "Invalid Credentials"},
      {R"({"id":"MSG1"})", false, 0, ""},
      {"<html>no JSON</html>", false, 0, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.answer);
    TGMAILSEND g;
    EXPECT_EQ(g.CHECKERROR(c.answer), c.error);
    EXPECT_EQ(g.NERROR, c.nerror);
    EXPECT_EQ(g.CERROR, c.cerror);
  }
}

TEST_F(GmailTest, ErroresUnoATres) {
  TGMAILSEND g = GMAILOBJECT();
  EXPECT_EQ(g.endpoints.token, base_ + "/token");
  // The numbers follow the first missing piece: no client id gives 1, no recipient gives 2, and a
  // recipient without a subject gives 3.
  g.CCLIENTID.clear();
  EXPECT_FALSE(g.AUTHORIZE());
  EXPECT_EQ(g.NERROR, 1);
  g = GMAILOBJECT();
  g.CSUBJECT = "Asunto";
  EXPECT_FALSE(g.SEND());
  EXPECT_EQ(g.NERROR, 2);
  g.CTO = "cliente@example.com";
  g.CSUBJECT.clear();
  EXPECT_FALSE(g.SEND());
  EXPECT_EQ(g.NERROR, 3);
  // Every one of these refusals comes before any request to the server.
  EXPECT_TRUE(peticiones().empty()) << "nothing asked of the service";
  // No client id compiled in: an installation without the settings has none.
  IniFile ini;
  (void)ini.load("Korvex.ini");
  ini.set("Gmail", "ClienteId", "");
  ini.set("Gmail", "Token", "");
  ASSERT_TRUE(ini.save("Korvex.ini"));
  const TGMAILSEND d = GMAILOBJECT();
  EXPECT_EQ(d.CCLIENTID, "");
  // With the Token setting empty, GMAILOBJECT falls back to Google's own token address.
  EXPECT_EQ(d.endpoints.token, "https://oauth2.googleapis.com/token") << "Google's by default";
}

TEST_F(GmailTest, AutorizacionEnElNavegadorConEstadoYPkce) {
  TGMAILSEND g = GMAILOBJECT();
  g.nEspera = 20;
  g.abrirNavegador = navegador();
  ASSERT_TRUE(g.AUTHORIZE()) << g.NERROR << " " << g.CERROR;
  EXPECT_EQ(g.CTOKEN, "1//REFRESCO");
  EXPECT_EQ(g.CACCESSTOKEN, "ya29.ACCESO");
  // The access token's expiry lies more than 3000 seconds ahead of now, as taken from the token
  // answer.
  EXPECT_GT(g.TEXPIRES, std::time(nullptr) + 3000);
  ASSERT_EQ(urls_.size(), 1u);
  const std::string& u = urls_[0];
  // The redirect address is a loopback http listener on a port, and it appears percent-encoded in
  // the URL.
  EXPECT_NE(u.find("redirect_uri=http%3A%2F%2F127.0.0.1%3A"), std::string::npos) << u;
  EXPECT_NE(u.find("code_challenge_method=S256"), std::string::npos) << u;
  EXPECT_NE(u.find("&state="), std::string::npos) << u;
  EXPECT_EQ(u.find("secreto-prueba"), std::string::npos) << "the secret never goes to the browser";

  // The page answers with another state, refuses, or no browser opens: error 4, no code.
  for (const char* extra : {"&login_hint=estado-falso", "&login_hint=rechazo", ""}) {
    SCOPED_TRACE(extra);
    TGMAILSEND h = GMAILOBJECT();
    h.nEspera = 20;
    if (*extra) h.abrirNavegador = navegador(extra);
    else h.abrirNavegador = [](const std::string&) { return false; };
    EXPECT_FALSE(h.AUTHORIZE());
    EXPECT_EQ(h.NERROR, 4) << h.CERROR;
    EXPECT_TRUE(h.CAUTHCODE.empty());
    EXPECT_TRUE(h.CTOKEN.empty());
  }
  // Only the first, successful authorisation posted to /token.
  EXPECT_EQ(veces("POST /token"), 1u) << "a refused authorisation asks for no token";
}

TEST_F(GmailTest, ElEnvioRefrescaUnaVezYConservaElTokenGuardado) {
  TGMAILSEND g = GMAILOBJECT();
  g.CTOKEN = "1//REFRESCO";
  g.CFROM = "facturas@transportes.es";
  g.CTO = "cliente@example.com";
  g.CBCC = "archivo@transportes.es";
  g.CSUBJECT = cp1252::fromUtf8("Factura nº 7");
  g.CTEXT = "Hola";
  testutil::spit(path("f.pdf"), "%PDF-1.4 prueba");
  g.AATTACHMENTS = {{"Factura.pdf", path("f.pdf")}};
  // Starting from a refresh token alone, SEND must refresh once to get an access token before it
  // can send.
  ASSERT_TRUE(g.SEND()) << g.NERROR << " " << g.CERROR;
  EXPECT_EQ(g.CTOKEN, "1//REFRESCO") << "a refresh answer without a refresh token keeps the stored one";
  EXPECT_EQ(g.CACCESSTOKEN, "ya29.REFRESCADO");
  EXPECT_EQ(g.CMESSAGEID.rfind("MSG", 0), 0u);
  ASSERT_TRUE(g.SEND());
  EXPECT_EQ(veces("POST /token"), 1u) << "an access token not yet expired is used as it is";
  EXPECT_EQ(veces("POST /gmail/v1/users/me/messages/send"), 2u);
  // The message is read back from the server's stored copy and decoded the way a mail program
  // would read it.
  const auto m = nlohmann::json::parse(testutil::decodeMailJson(slurp(path("srv/002.eml")), dir_.path()));
  EXPECT_EQ(m["headers"]["subject"], "Factura nº 7");
  EXPECT_EQ(m["headers"]["bcc"], "archivo@transportes.es") << "Gmail delivers blind copies from the header";
  ASSERT_EQ(m["attachments"].size(), 1u);
  EXPECT_EQ(m["attachments"][0]["filename"], "Factura.pdf");

  // A revoked refresh token: no access, error reported, nothing sent.
  TGMAILSEND r = GMAILOBJECT();
  // The server refuses this refresh token, so the send count stays at the two from before.
  r.CTOKEN = "revocado";
  r.CTO = "cliente@example.com";
  r.CTEXT = "Hola";
  EXPECT_FALSE(r.SEND());
  EXPECT_NE(r.NERROR, 0);
  EXPECT_EQ(veces("POST /gmail/v1/users/me/messages/send"), 2u);
}

TEST_F(GmailTest, UnLoteRefrescaUnaVezYDevuelveElTokenSoloSiCambia) {
  // A refresh answer without a refresh token leaves the returned token empty. One that rotates it
  // hands back the new value.
  for (const auto& [stored, nuevo] : {std::pair{"1//REFRESCO", ""}, {"1//ROTAR", "1//NUEVO"}}) {
    SCOPED_TRACE(stored);
    SendMailSettings s;
    s.cuenta = "facturas@transportes.es";
    s.tipo = kTipoGmail;
    // The token is stored enciphered, as it lies in the settings.
    s.token = *cifrar(stored, 0);
    std::vector<PendingMail> mails;
    for (const char* to : {"uno@example.com", "dos@example.com", "tres@example.com"}) {
      PendingMail m;
      m.to = to;
      m.subject = "Aviso";
      m.text = "Texto";
      mails.push_back(*queueMail("01", m));
    }
    const size_t antes = veces("POST /token");
    std::string token;
    const auto res = sendBatch(s, mails, nullptr, {}, &token);
    ASSERT_EQ(res.size(), 3u);
    for (const auto& r : res) EXPECT_TRUE(r.outcome.ok()) << r.outcome.answer;
    // Three mails share a single refresh, and after every one is sent none stays pending for "01".
    EXPECT_EQ(veces("POST /token") - antes, 1u) << "one refresh for the whole batch";
    EXPECT_EQ(token, nuevo);
    EXPECT_TRUE(listPending("01").empty());
  }
}

TEST_F(GmailTest, PostRequestLeeLaRespuestaEntera) {
  // /grande answers with more than 200000 bytes, and the JSON parse only succeeds if all of them
  // were read.
  const std::string a = POSTREQUEST(base_, "/grande", {"Content-Type: application/json"}, "{}");
  ASSERT_GT(a.size(), 200000u);
  const auto j = nlohmann::json::parse(a, nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << "a long answer is read whole, not cut at 64 KB";
  EXPECT_EQ(j["fin"], "completo");
  // Nothing listens on port 1, so the request gets no connection.
  EXPECT_EQ(POSTREQUEST("127.0.0.1:1", "/token", {}, ""), "") << "no connection: an empty answer";
}

}  // namespace
}  // namespace korvex::mail
