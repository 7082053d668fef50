// The window "Registros VERI*FACTU" under the offscreen platform: the records of two
// invoices with their XML, filtered by state, sent to a local server playing the agency
// from a thread of their own, the refused one shown as refused; sending needs right M.
#include "factwnd/registros_wnd.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "../mail/mail_test_util.h"
#include "forms/forms_fixture.h"
#include "kit/controls.h"
#include "invoicing/verifactu_config.h"
#include "mail/cifrar.h"
#include "operations/factura_fixture.h"
#include "operations/facturacion.h"

namespace korvex::factwnd {
namespace {

using testfix::Ymd;
namespace fs = std::filesystem;

// Fixture with two invoices, 000121 and 000122, one per note, that the window lists and sends.
class RegistrosVf : public testfix::FacturaTest {
 protected:
  static void SetUpTestSuite() { forms::test::ensureApp(); }
  void SetUp() override {
    FacturaTest::SetUp();
    // The window asks this host for rights, so tests can withdraw them.
    forms::setFormHost(&host_);
    fpago("001", 1, 30, 0);
    serie("001", "24", "000120");
    // Mode "5" gives one invoice per note, hence the two invoices expected below.
    cliente("000001", "5");  // one invoice per note
    porte(1, Nota{});
    porte(2, Nota{});
    operations::ParamsFacturar p;
    p.dEmision = Ymd(2024, 3, 31);
    ASSERT_EQ(operations::FacturarPortes(*e_, p).aFacturas.size(), 2u);
  }
  // Puts back the plain modal exec, empty options, the default settings path and no host, so the
  // next test starts from the defaults.
  void TearDown() override {
    TRegistrosVf::ExecHook() = [](TRegistrosVf& d) { return d.exec(); };
    TRegistrosVf::OpcionesHook() = {};
    mail::settingsPath = "Korvex.ini";
    forms::setFormHost(nullptr);
    FacturaTest::TearDown();
  }
  // Selects the state entry whose item data equals `valor`; "" is the entry that lists every
  // state.
  void estado(TRegistrosVf& d, const char* valor) { d.oEstado->setCurrentIndex(d.oEstado->findData(valor)); }
  forms::test::TestHost host_;
};

TEST_F(RegistrosVf, ListsFiltersAndSendsOffTheWindowsThread) {
  const std::string dir = fs::current_path().string();
  // Creates the test CA whose files the certificate commands below use.
  ASSERT_TRUE(mail::testutil::makeCa(dir));
  // Makes a client key and request, signs the request with the test CA for two days and exports
  // both as a PKCS#12 file, protected by the same password later handed to GuardarAjustes.
  const std::string cmd =
      "openssl req -newkey rsa:2048 -nodes -keyout c.key -out c.csr -subj '/CN=EMPRESA' >/dev/null 2>&1 && "
      "openssl x509 -req -in c.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out c.pem -days 2 >/dev/null 2>&1 && "
      "openssl pkcs12 -export -in c.pem -inkey c.key -out empresa.p12 -passout pass:secreto >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  fs::create_directories(dir + "/recibido");
  // Starts the local server script on its own port; it stores what it receives under "recibido"
  // and answers with the "parcial" mode, after which the test expects one record accepted and one
  // refused.
  mail::testutil::Helper agencia("../invoicing/agencia_server.py", {dir + "/recibido", dir + "/server.pem",
                                                                    dir + "/server.key", dir + "/ca.pem", "parcial"});
  // Settings are written into the temporary folder instead of the working one.
  mail::settingsPath = dir + "/Korvex.ini";
  auto a = ajustesVerifactu();
  a.cCertificado = dir + "/empresa.p12";
  // The test-mode address points at the local server, so sending never leaves the machine.
  a.cUrlPruebas = "https://localhost:" + std::to_string(agencia.port()) + "/ws";
  const std::string clave = "secreto";
  ASSERT_TRUE(invoicing::GuardarAjustes(*e_->oDB, a, &clave).isOk());
  // The client is given the test CA so it accepts the local server's certificate.
  TRegistrosVf::OpcionesHook().cCaFichero = dir + "/ca.pem";

  bool abierta = false;
  // Runs in place of the modal loop, while the window is open.
  auto revisar = [&](TRegistrosVf& d) {
    abierta = true;
    EXPECT_EQ(d.windowTitle(), "Registros VERI*FACTU");
    ASSERT_EQ(d.Filas().size(), 2u);
    EXPECT_EQ(d.Filas()[0].cNumSerie, "001 000122/24") << "newest first";
    EXPECT_TRUE(d.oXml->toPlainText().contains("<sf:NumSerieFactura>001 000122/24</sf:NumSerieFactura>"));
    // Before sending, no record is in the refused state.
    estado(d, "Incorrecto");
    EXPECT_TRUE(d.Filas().empty());
    // A start date of 1 April hides both records, whatever the state filter says.
    d.oDesde->SetDate(Ymd(2024, 4, 1));
    estado(d, "");
    EXPECT_TRUE(d.Filas().empty()) << "issued in March";
    // An empty Date clears the start date; Buscar reloads the list.
    d.oDesde->SetDate(Date());
    d.oBuscar->click();
    EXPECT_EQ(d.Filas().size(), 2u);

    // Scripted before the click because the summary only appears when the sending thread has
    // finished.
    ui_.expectInfo("Aceptados: 1. Rechazados: 1. Pendientes: 0.");
    EXPECT_TRUE(d.oEnviar->isEnabled());
    d.oEnviar->click();
    // The click returns while sending still runs on its own thread; the wait keeps processing
    // events for up to 20 seconds until it ends.
    EXPECT_TRUE(d.Enviando());
    EXPECT_FALSE(d.oEnviar->isEnabled()) << "one sending at a time";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d.Enviando(); }, 20000));
    ui_.verify();
    estado(d, "Incorrecto");
    ASSERT_EQ(d.Filas().size(), 1u);
    EXPECT_EQ(d.Filas()[0].cNumSerie, "001 000122/24");
    EXPECT_EQ(d.Filas()[0].cCodigo, "1105");
    EXPECT_TRUE(d.oSubsanar->isEnabled());
    // The refused issue is recorded anew; the new record waits to be sent.
    ui_.expectInfo("subsana el rechazado");
    d.oSubsanar->click();
    ui_.verify();
    estado(d, "Pendiente");
    ASSERT_EQ(d.Filas().size(), 1u);
    EXPECT_TRUE(d.oXml->toPlainText().contains("<sf:Subsanacion>S</sf:Subsanacion>"));
    EXPECT_FALSE(d.oSubsanar->isEnabled()) << "only a refused issue";
    estado(d, "Correcto");
    ASSERT_EQ(d.Filas().size(), 1u);
    EXPECT_EQ(d.Filas()[0].cCsv, "A-CSV0001");
  };
  // The window is never shown modally here; the hook checks it and returns 0 as its result.
  TRegistrosVf::ExecHook() = [&](TRegistrosVf& d) {
    revisar(d);
    return 0;
  };
  EXPECT_TRUE(REGISTROSVF(e_));
  EXPECT_TRUE(abierta);

  // Without right M the list is shown but nothing can be sent.
  host_.rights['M'] = false;
  TRegistrosVf::ExecHook() = [&](TRegistrosVf& d) {
    EXPECT_FALSE(d.oEnviar->isEnabled());
    EXPECT_FALSE(d.oSubsanar->isEnabled());
    return 0;
  };
  EXPECT_TRUE(REGISTROSVF(e_));
  // Without right C the window does not open, and the host shows the refusal as an alert.
  host_.rights['C'] = false;
  ui_.expectAlert("Acceso no autorizado");
  EXPECT_FALSE(REGISTROSVF(e_));
}

}  // namespace
}  // namespace korvex::factwnd
