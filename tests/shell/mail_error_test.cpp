// Error reports: after the error handler told the user, the report follows the
// workstation's preference; what leaves is the log's last 64 KB with secrets masked,
// in the exact form the report service reads, posted to a local HTTPS server.
#include <gtest/gtest.h>

#include <QPushButton>

#include <fstream>

#include "core/ini.h"
#include "mail/informe_error.h"
#include "mail/mail_test_util.h"
#include "shell/mail_error.h"
#include "shell_fixture.h"

namespace korvex::shell {
namespace {

using mail::testutil::Helper;
using mail::testutil::slurp;

// Every test starts with SETMAILERROR on and a default exec hook that presses the second button,
// so no modal report window ever blocks the run.
class MailErrorTest : public testing::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    SETMAILERROR();
    // Unless a test answers it, the report window is refused.
    TMailError::ExecHook() = [](TMailError& d) {
      d.oButton2->click();
      return d.result();
    };
  }
  void TearDown() override {
    // Any report still being sent is waited for first, so it cannot outlive the hooks and the test
    // directory.
    EsperarInforme();
    setErrorReportHook(nullptr);
    TMailError::ExecHook() = [](TMailError& d) { return d.exec(); };
    ShellTest::TearDown();
  }
  // The load result is ignored because the ini may not exist yet; only the save must succeed.
  void ajuste(const char* seccion, const char* clave, const std::string& valor) {
    IniFile ini;
    (void)ini.load("Korvex.ini");
    ini.set(seccion, clave, valor);
    ASSERT_TRUE(ini.save("Korvex.ini"));
  }
  // A local report service: the CA in the Korvex.ini, its address as the report address.
  std::unique_ptr<Helper> servicio() {
    // makeCa writes ca.pem, server.pem and server.key into the test directory. The CA path goes
    // into the ini so the client accepts the local server.
    EXPECT_TRUE(mail::testutil::makeCa(dir_.string()));
    ajuste("Correo", "CA", dir_.string() + "/ca.pem");
    std::filesystem::create_directories(dir_ / "srv");
    auto h = std::make_unique<Helper>(
        "https_server.py",
        std::vector<std::string>{(dir_ / "srv").string(), dir_.string() + "/server.pem", dir_.string() + "/server.key"});
    // The report address is set only once the helper runs and its port is known.
    ajuste("ERRORES", "Servidor", "127.0.0.1:" + std::to_string(h->port()));
    return h;
  }
  // The server stores each request as numbered .req and .body files. Reading stops at the first
  // missing number, so the vector holds the requests in arrival order, each as its header, a
  // newline and its body.
  std::vector<std::string> informesRecibidos() {
    std::vector<std::string> v;
    for (int i = 1;; ++i) {
      char n[16];
      // Three-digit zero padding: i = 7 gives "007".
      std::snprintf(n, sizeof n, "%03d", i);
      if (!std::filesystem::exists(dir_ / "srv" / (std::string(n) + ".req"))) break;
      v.push_back(slurp(dir_ / "srv" / (std::string(n) + ".req")) + "\n" +
                  slurp(dir_ / "srv" / (std::string(n) + ".body")));
    }
    return v;
  }
  void error(const std::string& texto) {
    ui_.expectStop("Se ha producido un error");
    ERRORHANDLER(nullptr, texto);
  }
};

TEST_F(MailErrorTest, ElCuerpoDelInformeEsElQueLeeElServicio) {
  // A fixed boundary of 30 dashes plus eight characters keeps the expected body exact.
  const std::string b = std::string(30, '-') + "1A2B3C4D";
  EXPECT_EQ(mail::cuerpoInforme(b, "korvex", "linea 1\r\nlinea 2\r\n"),
            "--" + b + "\r\nContent-Disposition: form-data; name=\"programa\"\r\n\r\nkorvex\r\n--" + b +
                "\r\nContent-Disposition: form-data; name=\"errorlog\"; filename=\"Error.log\"\r\n"
                "Content-Type: text/plain\r\n\r\nlinea 1\r\nlinea 2\r\n\r\n--" + b + "--");
  // When a free text is given, its part replaces the log part, so the log argument is not sent at
  // all.
  EXPECT_EQ(mail::cuerpoInforme(b, "korvex", "no se envía", "Texto libre"),
            "--" + b + "\r\nContent-Disposition: form-data; name=\"programa\"\r\n\r\nkorvex\r\n--" + b +
                "\r\nContent-Disposition: form-data; name=\"texto\"\r\n\r\nTexto libre\r\n\r\n--" + b + "--");
  const std::string f = mail::fronteraInforme();
  // A generated boundary is 38 characters: 30 dashes and eight more.
  EXPECT_EQ(f.size(), 38u);
  EXPECT_EQ(f.substr(0, 30), std::string(30, '-'));
}

TEST_F(MailErrorTest, ElInformeNoLlevaSecretosNiMasDe64KB) {
  // An old, long log: only its last 64 KB leave, from a whole line on.
  {
    std::ofstream log(kErrorLog, std::ios::binary);
    // 3000 lines of about 60 bytes each make roughly 180 KB, far over the report cap.
    for (int i = 0; i < 3000; ++i) log << "entrada antigua " << i << " " << std::string(40, 'x') << "\r\n";
  }
  // The key is stored in the ini as well as written in the error text, and neither copy may appear
  // in the report.
  ajuste("Correo", "Clave", "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
  error("No se puede conectar: usuario oficina password=s3creto-Clave token: 1//REFRESCO-gmail "
        "clave 00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
  const std::string informe = InformeDeError();
  EXPECT_LE(informe.size(), mail::kMaxInforme);
  // rfind with position 0 is a prefix test: the report must begin with a log entry.
  EXPECT_EQ(informe.rfind("entrada antigua", 0), 0u) << "starts at a whole line";
  EXPECT_EQ(informe.find("entrada antigua 0 "), std::string::npos) << "the oldest entries stay home";
  EXPECT_NE(informe.find("No se puede conectar"), std::string::npos);
  for (const char* secreto : {"s3creto-Clave", "1//REFRESCO", "00112233445566778899aabbccddeeff"})
    EXPECT_EQ(informe.find(secreto), std::string::npos) << secreto << "\n" << informe.substr(informe.size() - 400);
  // Masking reaches the log file on disk too, not only the copy that is sent.
  EXPECT_EQ(slurp(kErrorLog).find("s3creto-Clave"), std::string::npos) << "nor does the log itself";
}

TEST_F(MailErrorTest, LaPreferenciaDecideSiSePreguntaSeEnviaONo) {
  auto srv = servicio();
  int preguntas = 0;
  // Counts every report window shown and checks that Send is offered while a report address is
  // configured.
  TMailError::ExecHook() = [&](TMailError& d) {
    ++preguntas;
    EXPECT_TRUE(d.oSend->isVisibleTo(&d));
    d.oButton2->click();  // "No enviar"
    return d.result();
  };
  struct Caso {
    const char* preferencia;
    int preguntas, enviados;
  };
  int esperadas = 0, enviados = 0;
  // "N" neither asks nor sends; an empty or unknown value asks; "S" sends without asking. The
  // totals run across the cases, so each check covers all cases so far.
  for (const Caso& c : {Caso{"N", 0, 0}, Caso{"", 1, 0}, Caso{"X", 1, 0}, Caso{"S", 0, 1}}) {
    SCOPED_TRACE(c.preferencia);
    ajuste("ERRORES", "EnviarInforme", c.preferencia);
    error("Fallo de prueba");
    // The send runs in the background, so it is awaited before the received files are counted.
    EsperarInforme();
    esperadas += c.preguntas;
    enviados += c.enviados;
    EXPECT_EQ(preguntas, esperadas);
    EXPECT_EQ(informesRecibidos().size(), static_cast<size_t>(enviados));
  }
  // Asked, and the user sends it.
  ajuste("ERRORES", "EnviarInforme", "");
  TMailError::ExecHook() = [](TMailError& d) {
    d.oSend->click();
    return d.result();
  };
  error("Fallo enviado por el usuario");
  EsperarInforme();
  const auto got = informesRecibidos();
  // The earlier "S" case plus this user-approved send make two.
  ASSERT_EQ(got.size(), 2u);
  const std::string& r = got.back();
  EXPECT_EQ(r.rfind("POST /senderror.php", 0), 0u) << r;
  EXPECT_NE(r.find("User-Agent: SendError"), std::string::npos) << r;
  EXPECT_NE(r.find("Accept: text/*"), std::string::npos) << r;
  EXPECT_NE(r.find("Content-Type: multipart/form-data; boundary=\"------------------------------"), std::string::npos);
  // The program field carries the running test binary's name.
  EXPECT_NE(r.find("name=\"programa\"\r\n\r\nshell_tests\r\n"), std::string::npos) << r;
  EXPECT_NE(r.find("filename=\"Error.log\""), std::string::npos) << r;
  EXPECT_NE(r.find("Fallo enviado por el usuario"), std::string::npos) << r;

  // The automatic mode sends whatever the preference says.
  SETMAILERROR(true);
  ajuste("ERRORES", "EnviarInforme", "N");
  error("Fallo automatico");
  EsperarInforme();
  EXPECT_EQ(informesRecibidos().size(), 3u);
}

TEST_F(MailErrorTest, SinDireccionSoloSeOfreceGuardar) {
  ajuste("ERRORES", "EnviarInforme", "S");
  error("Fallo sin servicio");  // nowhere to send: nothing happens, nothing hangs
  EsperarInforme();

  ajuste("ERRORES", "EnviarInforme", "");
  const std::string destino = (dir_ / "guardado.txt").string();
  const auto antes = TMailError::GuardarHook();
  TMailError::GuardarHook() = [&](QWidget*) { return QString::fromStdString(destino); };
  bool visible = true;
  TMailError::ExecHook() = [&](TMailError& d) {
    // Without a report address the Send button is hidden, so only saving remains.
    visible = d.oSend->isVisibleTo(&d);
    d.oGuardar->click();
    d.oButton2->click();
    return d.result();
  };
  error("Fallo a guardar password=s3creto-Clave");
  EXPECT_FALSE(visible) << "no report address: no \"Enviar\"";
  const std::string guardado = slurp(destino);
  EXPECT_NE(guardado.find("Fallo a guardar"), std::string::npos);
  // The saved copy is masked like the sent one.
  EXPECT_EQ(guardado.find("s3creto-Clave"), std::string::npos);
  TMailError::GuardarHook() = antes;
}

}  // namespace
}  // namespace korvex::shell
