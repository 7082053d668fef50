// Sending the records to a local HTTPS server that plays the agency (a CA and a client
// certificate made by openssl here): each record's answer stored, nothing accepted sent
// again, the wait the answers ask for, server errors and bad certificates that send or
// lose nothing, and requests the agency's schemas accept.
#include "invoicing/verifactu_envio.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../mail/mail_test_util.h"
#include "../test_paths.h"
#include "data/progress.h"
#include "data/sql_create.h"
#include "data/sql_error.h"
#include "invoicing/verifactu_config.h"
#include "mail/cifrar.h"

namespace korvex::invoicing {
namespace {

namespace fs = std::filesystem;
constexpr int64_t kAhora = 1721125800;  // 2024-07-16
constexpr char kNif[] = "89890001K";

// Reads the file as raw bytes. A file that cannot be opened gives an empty string, so `clienteDe`
// returns "" when the server stored no name.
std::string leer(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The agency for one test: answers as `respuestas` says, one word a request.
class Agencia {
 public:
  // The comma expression creates `dir/recibido` before its path is stored in `out_`. `out_` is
  // declared before `helper_`, so it is initialised first, and the folder exists before the server
  // script is started with it. The script also gets the server's key pair, the CA and the answer
  // list.
  Agencia(const std::string& dir, const std::string& respuestas)
      : out_((fs::create_directories(dir + "/recibido"), dir + "/recibido")),
        helper_("../invoicing/agencia_server.py",
                {out_, dir + "/server.pem", dir + "/server.key", dir + "/ca.pem", respuestas}) {}
  // The port is the one the helper reports for its server. Tests hand this address to the sender
  // through `cUrlPruebas` in `ajustes`.
  std::string url() const { return "https://localhost:" + std::to_string(helper_.port()) + "/ws/VerifactuSOAP"; }
  // The bodies received, in order.
  std::vector<std::string> peticiones() const {
    std::vector<std::string> out;
    // Reads 001.xml, 002.xml and so on, and stops at the first number with no file. The size of
    // the result is therefore the number of requests received, as long as the numbering has no
    // gap.
    for (int i = 1;; ++i) {
      char n[16];
      std::snprintf(n, sizeof n, "%03d.xml", i);
      if (!fs::exists(fs::path(out_) / n)) break;
      out.push_back(leer(fs::path(out_) / n));
    }
    return out;
  }
  // `i` counts from 1, the same as the bodies. Each .cn file sits beside its .xml and holds the
  // name the server took from the client certificate of that request.
  std::string clienteDe(int i) const {
    char n[16];
    std::snprintf(n, sizeof n, "%03d.cn", i);
    return leer(fs::path(out_) / n);
  }

 private:
  std::string out_;
  mail::testutil::Helper helper_;
};

class EnvioTest : public ::testing::Test {
 protected:
  // Points the SQL error log and the settings file into the temporary directory. It then makes a
  // test CA, a client certificate signed by that CA, and a company database. The clock and the
  // wait are injected here, so no test depends on real time.
  void SetUp() override {
    data::setSqlErrorLogFile(dir_.path() + "/SqlError.log");
    mail::settingsPath = dir_.path() + "/Korvex.ini";
    ASSERT_TRUE(mail::testutil::makeCa(dir_.path()));
    // Makes a key and a request whose CN is "EMPRESA 89890001K", and an extension file granting
    // clientAuth. It signs the certificate with the test CA for two days and packs it in a PKCS#12
    // under "clave-buena". Output is discarded, so only the exit status shows a failure.
    const std::string cmd =
        "cd '" + dir_.path() + "' && "
        "openssl req -newkey rsa:2048 -nodes -keyout cliente.key -out cliente.csr -subj '/CN=EMPRESA 89890001K' "
        ">/dev/null 2>&1 && printf 'extendedKeyUsage=clientAuth\\n' > cli.cnf && "
        "openssl x509 -req -in cliente.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out cliente.pem -days 2 "
        "-extfile cli.cnf >/dev/null 2>&1 && "
        "openssl pkcs12 -export -in cliente.pem -inkey cliente.key -out cliente.p12 -passout pass:clave-buena "
        ">/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    data::StringProgress log;
    ASSERT_TRUE(data::CREARSQLITE("01", log, {dir_.path()})) << log.text();
    db_ = std::make_unique<data::TSQLiteDataSource>(dir_.path() + "/Korvex01.db");
    ASSERT_TRUE(db_->Connect().isOk());
    // The sender checks the server against the test CA only, so the certificate made by `makeCa`
    // is accepted.
    opciones_.cCaFichero = dir_.path() + "/ca.pem";
    opciones_.ahora = [this] { return ahora_; };
    // Each requested wait is recorded in `esperas_` and moves `ahora_` on by that many seconds. A
    // wait therefore costs no real time, and a later `ahora()` already sees it.
    opciones_.esperar = [this](int s) {
      esperas_.push_back(s);
      ahora_ += s;
    };
  }
  // `settingsPath` is global, so it is put back for the tests that run after this one.
  void TearDown() override { mail::settingsPath = "Korvex.ini"; }

  // Stores the settings with the given certificate password (nullptr stores none), then reads them
  // back with `LeerAjustes`. Tests therefore send with the settings as stored, not with the struct
  // built here.
  AjustesVerifactu ajustes(const std::string& url, const char* clave = "clave-buena") {
    AjustesVerifactu a;
    a.cNombreProductor = "Productor SL";
    a.cNifProductor = "B00000000";
    a.cNumeroInstalacion = "1";
    a.cCertificado = dir_.path() + "/cliente.p12";
    a.cUrlPruebas = url;
    // `c` lives until the end of the function because its address is what `GuardarAjustes`
    // receives.
    const std::string c = clave ? clave : "";
    EXPECT_TRUE(GuardarAjustes(*db_, a, clave ? &c : nullptr).isOk());
    return LeerAjustes(*db_).value();
  }
  // Issues invoices A-<from> to A-<to>.
  void registros(int desde, int hasta) {
    AjustesVerifactu a;
    a.cNombreProductor = "Productor SL";
    a.cNifProductor = "B00000000";
    a.cNumeroInstalacion = "1";
    // All records are written in one transaction, each stamped `kAhora + i`. Each is a 100 base
    // with 21 of VAT at 21 %. No certificate is set, since issuing does not use one.
    ASSERT_TRUE(db_->BeginTransaction().isOk());
    for (int i = desde; i <= hasta; ++i) {
      FacturaVerifactu f;
      f.cNifEmisor = kNif;
      f.cNombreEmisor = "Transportes";
      char num[20];
      std::snprintf(num, sizeof num, "A-%06d/24", i);
      f.cNumSerie = num;
      f.dFecha = Date::fromYmd(2024, 7, 1).value();
      f.cNifCliente = "B12345674";
      f.cNombreCliente = "Cliente";
      f.aIva = {{Decimal(21), Decimal(100), Decimal(21)}};
      ASSERT_TRUE(RegistrarAlta(*db_, f, a, kAhora + i).isOk());
    }
    ASSERT_TRUE(db_->Commit().isOk());
  }
  // Sends the pending records of issuer `kNif` through the injected clock and wait in `opciones_`.
  Result<ResultadoEnvio> enviar(const AjustesVerifactu& a) { return EnviarPendientes(*db_, kNif, "Transportes", a, opciones_); }
  // Estado, code and CSV of every record, in order.
  std::vector<std::string> estados() {
    std::vector<std::string> out;
    // Rows are ordered by `Orden`, so each string matches the issue order. A string is the Estado,
    // followed by the error code and the CSV when those are set, e.g. "Incorrecto 1105" or
    // "Correcto A-CSV0001".
    const auto rows = db_->QueryArray("SELECT Estado, CodigoError, CSV FROM RegistrosFacturacion ORDER BY Orden");
    for (const auto& r : rows.value())
      out.push_back(r[0].toText() + (r[1].toText().empty() ? "" : " " + r[1].toText()) +
                    (r[2].toText().empty() ? "" : " " + r[2].toText()));
    return out;
  }
  std::string schemaErrors(const std::string& soap) {
    // Only the Body's contents are checked against the schema. 14 is the length of
    // "<soapenv:Body>", so the substring runs from just after the opening tag to just before the
    // closing one.
    const size_t a = soap.find("<soapenv:Body>"), b = soap.find("</soapenv:Body>");
    if (a == std::string::npos || b == std::string::npos) return "no SOAP body";
    const std::string file = dir_.path() + "/cuerpo.xml";
    std::ofstream(file, std::ios::binary) << soap.substr(a + 14, b - a - 14);
    const std::string schema =
        (fs::path(korvex_test_paths::sourceDir()).parent_path() / "shared/schemas/verifactu/SuministroLR.xsd").string();
    FILE* p = popen(("xmllint --noout --nonet --schema '" + schema + "' '" + file + "' 2>&1").c_str(), "r");
    std::string out;
    char buf[512];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    // xmllint exits non-zero on invalid input, and its messages are returned. A valid body gives
    // "".
    return pclose(p) == 0 ? "" : out;
  }

  data::testutil::TempDir dir_;
  std::unique_ptr<data::TSQLiteDataSource> db_;
  OpcionesEnvio opciones_;
  // Sending starts an hour after `kAhora`, later than the issue stamps of the small batches.
  int64_t ahora_ = kAhora + 3600;
  std::vector<int> esperas_;
};

TEST_F(EnvioTest, AnswersAreStoredAndNothingAcceptedOrRefusedIsSentAgain) {
  // Answers go one per request: "parcial" for the first, "espera30" for the second. All three
  // records of the first run go in one request.
  Agencia agencia(dir_.path(), "parcial,espera30");
  const AjustesVerifactu a = ajustes(agencia.url());
  registros(1, 3);
  auto r = enviar(a);
  ASSERT_TRUE(r.isOk()) << r.message();
  EXPECT_EQ(r->cError, "");
  EXPECT_EQ(r->nCorrectos, 2);
  EXPECT_EQ(r->nIncorrectos, 1);
  EXPECT_EQ(r->nPendientes, 0);
  // The middle record was refused with code 1105 and has no CSV. The two accepted ones share the
  // CSV of their request.
  EXPECT_EQ(estados(), (std::vector<std::string>{"Correcto A-CSV0001", "Incorrecto 1105", "Correcto A-CSV0001"}));
  EXPECT_NE(db_->QueryValue("SELECT DescripcionError FROM RegistrosFacturacion WHERE Orden=2")->toText().find(
                "no est\xC3\xA1 identificado"),
            std::string::npos);
  ASSERT_EQ(agencia.peticiones().size(), 1u);
  EXPECT_EQ(schemaErrors(agencia.peticiones()[0]), "");
  EXPECT_EQ(agencia.clienteDe(1), "EMPRESA 89890001K") << "authenticated by the company's certificate";
  // `nEsperaHasta` is an absolute time on the injected clock: 60 seconds after the send time.
  EXPECT_EQ(r->nEsperaHasta, ahora_ + 60);

  // Two more: within the wait the agency asked for nothing goes; after it, only they go.
  registros(4, 5);
  // One second short of `nEsperaHasta`, so no request goes and both new records stay pending.
  ahora_ += 59;
  r = enviar(a);
  ASSERT_TRUE(r.isOk());
  EXPECT_EQ(r->nPendientes, 2);
  EXPECT_EQ(agencia.peticiones().size(), 1u);
  // Exactly `nEsperaHasta` is enough to send.
  ahora_ += 1;
  r = enviar(a);
  ASSERT_TRUE(r.isOk());
  EXPECT_EQ(r->nPendientes, 0);
  const auto p = agencia.peticiones();
  ASSERT_EQ(p.size(), 2u);
  // (the third is named again only as the link of the fourth)
  const std::string id = "<sf:IDFactura><sf:IDEmisorFactura>89890001K</sf:IDEmisorFactura><sf:NumSerieFactura>";
  // A-000003/24 is named in the second request only inside the link of the fourth record, so the
  // `IDFactura` prefix does not match it there.
  for (const char* num : {"A-000001/24", "A-000002/24", "A-000003/24"})
    EXPECT_EQ(p[1].find(id + num), std::string::npos) << num << " was sent again";
  EXPECT_NE(p[1].find(id + "A-000004/24"), std::string::npos);
  EXPECT_NE(p[1].find(id + "A-000005/24"), std::string::npos);
  // The fifth record carries the CSV of the second request.
  EXPECT_EQ(estados()[4], "Correcto A-CSV0002");
  EXPECT_EQ(ContarPendientes(*db_).value(), 0);
}

TEST_F(EnvioTest, AServerErrorLeavesTheRecordsPendingForTheNextRun) {
  Agencia agencia(dir_.path(), "error,correcto");
  const AjustesVerifactu a = ajustes(agencia.url());
  registros(1, 2);
  auto r = enviar(a);
  ASSERT_TRUE(r.isOk()) << r.message();
  EXPECT_NE(r->cError.find("Servicio no disponible"), std::string::npos) << r->cError;
  // A server error does not fail the `Result`. It is reported in `cError` and stored as each
  // record's DescripcionError, and the records stay pending.
  EXPECT_EQ(estados(), (std::vector<std::string>{"Pendiente", "Pendiente"}));
  EXPECT_NE(db_->QueryValue("SELECT DescripcionError FROM RegistrosFacturacion WHERE Orden=1")->toText().find(
                "Servicio no disponible"),
            std::string::npos);
  r = enviar(a);
  ASSERT_TRUE(r.isOk());
  EXPECT_EQ(r->cError, "");
  // The second run sends both records in one request, and both take its CSV.
  EXPECT_EQ(estados(), (std::vector<std::string>{"Correcto A-CSV0002", "Correcto A-CSV0002"}));

  // A server that cannot be reached: the records wait, with the reason.
  registros(3, 3);
  ahora_ += 60;  // past the wait the last answer asked for
  // Port 1 on localhost has nothing listening, so the connection itself fails.
  const AjustesVerifactu lejos = ajustes("https://localhost:1/ws");
  r = enviar(lejos);
  ASSERT_TRUE(r.isOk());
  EXPECT_NE(r->cError.find("No se ha podido conectar"), std::string::npos) << r->cError;
  EXPECT_EQ(estados()[2], "Pendiente");
}

// While one sends, another workstation that starts sending finds the sending claimed
// and sends nothing: no record goes twice.
TEST_F(EnvioTest, OneSendingAtATime) {
  Agencia agencia(dir_.path(), "correcto");
  const AjustesVerifactu a = ajustes(agencia.url());
  registros(1, 2);
  data::TSQLiteDataSource otro(dir_.path() + "/Korvex01.db");
  ASSERT_TRUE(otro.Connect().isOk());
  std::optional<Result<ResultadoEnvio>> delOtro;
  int llamadas = 0;
  // Counts clock reads and, on the third, starts a second run on another connection to the same
  // database file. The count ties the nested run to how many times the sender reads the clock
  // before its first request goes.
  opciones_.ahora = [&] {
    // The first request is on its way once the sending is claimed.
    if (++llamadas == 3 && !delOtro) {
      OpcionesEnvio o;
      o.cCaFichero = opciones_.cCaFichero;
      o.ahora = [this] { return ahora_; };
      delOtro = EnviarPendientes(otro, kNif, "Transportes", a, o);
    }
    return ahora_;
  };
  auto r = enviar(a);
  ASSERT_TRUE(r.isOk()) << r.message();
  ASSERT_TRUE(delOtro.has_value());
  ASSERT_TRUE(delOtro->isOk()) << delOtro->message();
  // The second run returns ok but makes no request. The first run alone sends, in one request.
  EXPECT_EQ((*delOtro)->nPeticiones, 0);
  EXPECT_EQ(r->nCorrectos, 2);
  EXPECT_EQ(agencia.peticiones().size(), 1u);
}

TEST_F(EnvioTest, AThousandRecordsARequestWithTheWaitBetween) {
  Agencia agencia(dir_.path(), "espera30");
  const AjustesVerifactu a = ajustes(agencia.url());
  // A request holds at most 1000 records: A-001000/24 is in the first and A-001001/24 only in the
  // second. The single recorded wait of 30 comes between the two requests.
  registros(1, 1001);
  auto r = enviar(a);
  ASSERT_TRUE(r.isOk()) << r.message();
  EXPECT_EQ(r->nPeticiones, 2);
  EXPECT_EQ(r->nCorrectos, 1001);
  EXPECT_EQ(esperas_, (std::vector<int>{30}));
  const auto p = agencia.peticiones();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_NE(p[0].find("A-001000/24"), std::string::npos);
  EXPECT_EQ(p[0].find("A-001001/24"), std::string::npos);
  EXPECT_NE(p[1].find("A-001001/24"), std::string::npos);
}

TEST_F(EnvioTest, ACertificateThatCannotBeOpenedSendsNothing) {
  Agencia agencia(dir_.path(), "correcto");
  registros(1, 1);
  struct Caso {
    const char* nombre;
    const char* clave;  // nullptr: none stored
    std::string certificado;
    const char* mensaje;
  };
  // Each case gives a label, the password to store, a certificate path to use instead of
  // cliente.p12 (empty keeps it), and part of the expected message. ca.pem exists but is not a
  // PKCS#12 file.
  const Caso casos[] = {
      {"wrong password", "clave-mala", "", "contraseña del certificado de la empresa no es correcta"},
      {"no password", nullptr, "", "No se ha indicado la contraseña del certificado"},
      {"no file", "clave-buena", dir_.path() + "/otro.p12", "No se encuentra el certificado"},
      {"not a certificate", "clave-buena", dir_.path() + "/ca.pem", "no es un certificado PKCS#12"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    // Clears the stored password first, so a password stored by an earlier case cannot carry into
    // the case that stores none.
    ASSERT_TRUE(db_->Execute("UPDATE Config SET VfClave='' WHERE Id=1").isOk());
    AjustesVerifactu a = ajustes(agencia.url(), c.clave);
    if (!c.certificado.empty()) a.cCertificado = c.certificado;
    auto r = enviar(a);
    ASSERT_FALSE(r.isOk());
    EXPECT_NE(r.message().find(c.mensaje), std::string::npos) << r.message();
    // Both passwords used begin with "clave-", so this checks that neither appears in the message.
    EXPECT_EQ(r.message().find("clave-"), std::string::npos) << "the password is never shown";
    EXPECT_TRUE(agencia.peticiones().empty());
    // The failure comes before any request: nothing reached the server and the record is still
    // pending.
    EXPECT_EQ(estados(), (std::vector<std::string>{"Pendiente"}));
  }
}

}  // namespace
}  // namespace korvex::invoicing
