// korvex-admin verifactu: the chain check a script runs, and the export of a range.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "../mail/mail_test_util.h"
#include "core/date.h"
#include "data/data_test_util.h"
#include "data/sql_datasource.h"
#include "invoicing/verifactu.h"
#include "invoicing/verifactu_config.h"
#include "mail/cifrar.h"

namespace {

using namespace korvex;

// Drives korvex-admin's verifactu command through a shell and checks its exit codes, its messages
// and the XML it exports. The fixture creates company 01 with the binary, then opens that
// company's database directly and registers three invoices in one transaction, so the binary and
// the test work on the same chain of records. One test alters a stored hash and expects the check
// to report the chain as broken. Another exports a date range, validates it against the XSD with
// xmllint, and runs refusal cases. The demo test invoices with the binary, sends to a local HTTPS
// server using a certificate made with openssl, and then edits the database with sqlite3.
struct Outcome {
  int code;
  std::string out;
};

// The redirections go onto every command, so admin calls, xmllint and sqlite3 all run with no
// input and with merged output; a process ended by a signal yields -1.
Outcome run(const std::string& cmd) {
  Outcome r{0, {}};
  FILE* p = popen((cmd + " </dev/null 2>&1").c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class VerifactuAdminTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // create must succeed first, because it makes Korvex01.db, which db_ opens next; the single
    // quotes pass the accented company name as one argument.
    ASSERT_EQ(admin("create 01 'Transportes Núñez SL'").code, 0);
    db_ = std::make_unique<data::TSQLiteDataSource>(dir_.path() + "/Korvex01.db");
    ASSERT_TRUE(db_->Connect().isOk());
    // The same settings object goes to each of the three registrations.
    invoicing::AjustesVerifactu a;
    a.cNombreProductor = "Productor SL";
    a.cNifProductor = "B00000000";
    a.cNumeroInstalacion = "1";
    // The three registrations are committed together, before any test runs the binary.
    ASSERT_TRUE(db_->BeginTransaction().isOk());
    for (int i = 1; i <= 3; ++i) {
      invoicing::FacturaVerifactu f;
      f.cNifEmisor = "89890001K";
      f.cNombreEmisor = "Transportes";
      // i=1 gives "A-000001/24" dated 10 January 2024, and i=3 gives "A-000003/24" dated 10 March
      // 2024.
      f.cNumSerie = "A-00000" + std::to_string(i) + "/24";
      f.dFecha = Date::fromYmd(2024, i, 10).value();
      f.cNifCliente = "B12345674";
      f.cNombreCliente = "Cliente";
      f.aIva = {{Decimal(21), Decimal(100), Decimal(21)}};
      // Each call gets a distinct, increasing last argument, base plus 1, 2 or 3.
      ASSERT_TRUE(invoicing::RegistrarAlta(*db_, f, a, 1705309200 + i).isOk());
    }
    ASSERT_TRUE(db_->Commit().isOk());
  }

  Outcome admin(const std::string& args) {
    return run("cd '" + dir_.path() + "' && '" + KORVEX_BIN_DIR + "/korvex-admin' " + args);
  }

  data::testutil::TempDir dir_;
  // Stays open while the binary runs, and both use the same file.
  std::unique_ptr<data::TSQLiteDataSource> db_;
};

TEST_F(VerifactuAdminTest, TheCheckFindsAHashChangedByHand) {
  Outcome ok = admin("verifactu 01 --comprobar");
  EXPECT_EQ(ok.code, 0) << ok.out;
  // All three registered records pass the check.
  EXPECT_TRUE(contains(ok.out, "correcta: 3 registros")) << ok.out;

  // The trigger is dropped first so that the following UPDATE on a stored record can run.
  ASSERT_TRUE(db_->Execute("DROP TRIGGER RegistrosFacturacionSinCambios").isOk());
  // Lowercasing record 2's stored hash changes it in place without touching its invoice data. The
  // check must then name record 2 both as mismatched and as the point where the chain breaks.
  ASSERT_TRUE(db_->Execute("UPDATE RegistrosFacturacion SET Huella=lower(Huella) WHERE Orden=2").isOk());
  Outcome broken = admin("verifactu 01 --comprobar");
  // Exit code 1 signals a broken chain, where an intact one gave 0.
  EXPECT_EQ(broken.code, 1) << broken.out;
  EXPECT_TRUE(contains(broken.out, "La huella del registro 2 (factura A-000002/24 de 89890001K) no corresponde"))
      << broken.out;
  EXPECT_TRUE(contains(broken.out, "rota en el registro 2")) << broken.out;
}

TEST_F(VerifactuAdminTest, ExportsTheRecordsOfADateRange) {
  // The invoices fall on the 10th of January, February and March, so 01/02 to 31/03 takes in only
  // the second and third.
  Outcome r = admin("verifactu 01 --exportar envio.xml --del 01/02/2024 --al 31/03/2024");
  ASSERT_EQ(r.code, 0) << r.out;
  std::ifstream in(dir_.path() + "/envio.xml", std::ios::binary);
  // The file is opened in binary mode and read whole, so the UTF-8 bytes are compared unchanged.
  const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // January's invoice is named only as the link of February's record.
  const auto issued = [&](const char* num) {
    // The prefix requires the invoice number to follow the issuer directly inside an IDFactura
    // block, which the link to January's record does not satisfy.
    return contains(xml, std::string("<sf:IDFactura><sf:IDEmisorFactura>89890001K</sf:IDEmisorFactura>"
                                     "<sf:NumSerieFactura>") + num);
  };
  EXPECT_FALSE(issued("A-000001/24"));
  EXPECT_TRUE(issued("A-000002/24"));
  EXPECT_TRUE(issued("A-000003/24"));
  // The header names the company by its name, as UTF-8.
  EXPECT_TRUE(contains(xml, "<sf:NombreRazon>Transportes Núñez SL</sf:NombreRazon><sf:NIF>89890001K</sf:NIF>"))
      << xml.substr(0, 800);
  const std::string schema =
      (std::filesystem::path(KORVEX_SOURCE_DIR).parent_path() / "shared/schemas/verifactu/SuministroLR.xsd").string();
  // --nonet keeps xmllint from fetching anything over the network, and exit code 0 means the file
  // is valid against the schema.
  Outcome lint = run("xmllint --noout --nonet --schema '" + schema + "' '" + dir_.path() + "/envio.xml'");
  EXPECT_EQ(lint.code, 0) << lint.out;

  // Exit code 2 goes with no action, or with two actions at once. Code 1 goes with an impossible
  // date, a reversed range, a range with no records, and an unknown company.
  const std::pair<const char*, int> cases[] = {
      {"verifactu 01", 2},
      {"verifactu 01 --comprobar --exportar x.xml", 2},
      {"verifactu 01 --exportar x.xml --del 31/02/2024", 1},
      {"verifactu 01 --exportar x.xml --del 01/05/2024 --al 01/04/2024", 1},
      {"verifactu 01 --exportar x.xml --del 01/01/2025", 1},  // nothing in the range
      {"verifactu 07 --comprobar", 1},
  };
  for (auto [args, code] : cases) {
    Outcome o = admin(args);
    EXPECT_EQ(o.code, code) << args << "\n" << o.out;
  }
  // None of the failed exports may have created x.xml.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/x.xml"));
}

// The demo company invoiced by the admin tool: its records verify, go to a local server
// playing the agency (with the company's certificate, made here), and a hash changed by
// hand with the sqlite3 program is found.
TEST(VerifactuAdminDemo, AnInvoicedMonthIsCheckedSentAndAChangeFound) {
  data::testutil::TempDir dir;
  auto admin = [&](const std::string& args) {
    return run("cd '" + dir.path() + "' && '" + KORVEX_BIN_DIR + "/korvex-admin' " + args);
  };
  // Uses its own folder and company 97, apart from the fixture's company 01.
  ASSERT_EQ(admin("demo 97").code, 0);
  // Invoices everything up to today in series 001; the check that follows has to pass before
  // anything is sent.
  Outcome f = admin("facturar 97 --serie 001 --hasta " + Date::today().toText());
  ASSERT_EQ(f.code, 0) << f.out;
  Outcome ok = admin("verifactu 97 --comprobar");
  ASSERT_EQ(ok.code, 0) << ok.out;

  ASSERT_TRUE(mail::testutil::makeCa(dir.path()));
  // Makes a key and a request for CN=DEMO, signs it with the test CA for 2 days, and bundles it
  // into demo.p12 with password "demo". The && chain stops at the first failing step, so any
  // failure makes system() nonzero.
  const std::string cmd =
      "cd '" + dir.path() + "' && openssl req -newkey rsa:2048 -nodes -keyout c.key -out c.csr -subj '/CN=DEMO' "
      ">/dev/null 2>&1 && openssl x509 -req -in c.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out c.pem -days 2 "
      ">/dev/null 2>&1 && openssl pkcs12 -export -in c.pem -inkey c.key -out demo.p12 -passout pass:demo >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::filesystem::create_directories(dir.path() + "/recibido");
  mail::testutil::Helper agencia("../invoicing/agencia_server.py",
                                 {dir.path() + "/recibido", dir.path() + "/server.pem", dir.path() + "/server.key",
                                  dir.path() + "/ca.pem", "correcto"});
  int64_t registros = 0;
  {
    mail::settingsPath = dir.path() + "/Korvex.ini";  // the key the admin tool finds beside the data
    data::TSQLiteDataSource db(dir.path() + "/Korvex97.db");
    ASSERT_TRUE(db.Connect().isOk());
    // Loads the company's stored settings, then changes only the certificate and the test URL
    // before saving them back.
    auto a = invoicing::LeerAjustes(db).value();
    a.cCertificado = dir.path() + "/demo.p12";
    a.cUrlPruebas = "https://localhost:" + std::to_string(agencia.port()) + "/ws";
    // Must match the -passout value given to openssl.
    const std::string clave = "demo";
    ASSERT_TRUE(invoicing::GuardarAjustes(db, a, &clave).isOk());
    // Counted after invoicing, so the same number must appear in the earlier check and in the send
    // summary.
    registros = db.QueryValue("SELECT count(*) FROM RegistrosFacturacion").value().toInt();
    // Restores the relative name, so later code in this process stops using this folder's file.
    mail::settingsPath = "Korvex.ini";
  }
  ASSERT_GT(registros, 0);
  EXPECT_TRUE(contains(ok.out, "correcta: " + std::to_string(registros) + " registros")) << ok.out;

  // --ca hands over the test CA, so the tool can accept the local server's certificate.
  Outcome sent = admin("verifactu 97 --enviar --ca '" + dir.path() + "/ca.pem'");
  EXPECT_EQ(sent.code, 0) << sent.out;
  // Every record must be accepted and none left pending.
  EXPECT_TRUE(contains(sent.out, "Correctos: " + std::to_string(registros) + ".")) << sent.out;
  EXPECT_TRUE(contains(sent.out, "Pendientes: 0.")) << sent.out;
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/recibido/001.xml"));

  // The sqlite3 program gets both statements as one double-quoted argument; it drops the trigger,
  // then changes record 2's total tax.
  Outcome edit = run("sqlite3 '" + dir.path() + "/Korvex97.db' \"DROP TRIGGER RegistrosFacturacionSinCambios; "
                     "UPDATE RegistrosFacturacion SET CuotaTotal='0.01' WHERE Orden=2;\"");
  ASSERT_EQ(edit.code, 0) << edit.out;
  // The check runs again on the edited file and must now fail at record 2.
  Outcome broken = admin("verifactu 97 --comprobar");
  EXPECT_EQ(broken.code, 1) << broken.out;
  EXPECT_TRUE(contains(broken.out, "rota en el registro 2")) << broken.out;
}

}  // namespace
