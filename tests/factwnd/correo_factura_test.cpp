// The e-mail of a printed invoice: the windows offer it only for one invoice of a client
// with an address when the company's account can send, the printer hands the PDF over
// once with the client's fields, and the mail reaches a real SMTP server with the
// template's subject and the PDF attached.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/codepage.h"
#include "core/ini.h"
#include "factwnd/correo_factura.h"
#include "factwnd/factdirecta_wnd.h"
#include "factwnd/factrep_wnd.h"
#include "forms/forms_fixture.h"
#include "mail/mail_test_util.h"
#include "mail/pending.h"
#include "mail/settings.h"
#include "mail/smtp.h"
#include "operations/facturacion.h"
#include "operations/factura_fixture.h"
#include "reports/formatos_entregados.h"
#include "reports/reports_fixture.h"

namespace korvex::factwnd {
namespace {

using testfix::Ymd;

// One hand-off captured by the send hook: the CorreoFactura as it was given, whether its PDF
// existed at that moment, and the PDF's text. The text has to be read inside the hook because the
// printer erases that file afterwards.
struct Entrega {
  CorreoFactura correo;
  bool pdfExistia = false;
  std::string texto;  // the PDF's text when it was handed over
};

class CorreoFacturaTest : public testfix::FacturaTest {
 protected:
  // Every test builds real widgets, so the application object must exist before any window is
  // created.
  static void SetUpTestSuite() { forms::test::ensureApp(); }
  // The formats are installed into the working directory so that BEGINFACT can find FACT___1.FTO.
  // The series counter starts at 000120, so the four notes below become invoices 000121 to 000124.
  // Client 000001 ticks FACTMAIL, 000002 has an address but a blank FACTMAIL, and 000003 has no
  // address at all.
  void SetUp() override {
    FacturaTest::SetUp();
    forms::setFormHost(&host_);
    ASSERT_TRUE(reports::InstalarFormatos(std::string(KORVEX_SOURCE_DIR) + "/formats", ".").isOk());
    fpago("001", 1, 30, 0);
    serie("001", "24", "000120");
    cliente("000001", "5");  // one invoice per note
    cliente("000002", "5");
    cliente("000003", "5");
    datosCorreo("000001", "contabilidad@cliente1.es", "S");
    datosCorreo("000002", "pagos@cliente2.es", "");
    porte(1, Nota{});
    porte(2, Nota{});
    Nota otro;
    otro.cliente = "000002";
    porte(3, otro);
    otro.cliente = "000003";  // no address
    porte(4, otro);
    operations::ParamsFacturar p;
    p.dEmision = Ymd(2024, 3, 31);
    // With one invoice per note, notes 1 and 2 give 000121 and 000122 for 000001, note 3 gives
    // 000123 for 000002, and note 4 gives 000124 for 000003.
    ASSERT_EQ(operations::FacturarPortes(*e_, p).aFacturas.size(), 4u);  // 000121 to 000124
    // Replaces the real sending. Each hand-off is recorded and reported as sent, so no mail leaves
    // these tests except in the SMTP test, which calls EnviarFacturaPorEmail directly.
    TImprFact::EnvioHook() = [this](data::TEmpresa&, const CorreoFactura& c) {
      Entrega e{c, std::filesystem::exists(c.cPdf), ""};
      if (e.pdfExistia) e.texto = reports::testing::pdfText(c.cPdf);
      entregas_.push_back(e);
      return true;
    };
    // Paper goes to a PDF of the test's own: no print dialog here.
    TFactRep::ComenzarHook() = [this](TImprFact& i) {
      // When lEmail is set, the path is left empty. The PDF then reaches the send hook as the
      // printer's own temporary file, which is checked below to be gone after the hand-off.
      return i.BEGINFACT("FACT___1.FTO", i.lEmail ? "" : dir_.path() + "/papel.pdf");
    };
  }
  // The hooks are static and shared by every test. Each one is put back to its default here,
  // because the lambdas installed by this fixture capture `this` or locals of a finished test.
  void TearDown() override {
    TImprFact::EnvioHook() = EnviarFacturaPorEmail;
    TFactRep::ExecHook() = [](TFactRep& d) { return d.exec(); };
    TFactRep::ComenzarHook() = [](TImprFact& p) { return p.BEGINFACT(); };
    TFactAlbaran::ExecHook() = [](TFactAlbaran& d) { return d.exec(); };
    forms::setFormHost(nullptr);
    FacturaTest::TearDown();
  }
  // The record must be locked before its fields are written and unlocked after. A code that Seek
  // cannot find fails the test instead of writing to another client.
  void datosCorreo(const char* codigo, const char* email, const char* factmail) {
    auto t = e_->GetClone("CLIENT", "CODIGO");
    ASSERT_TRUE(t->Seek(codigo));
    ASSERT_TRUE(t->RegLock());
    t->PutText("EMAIL", email);
    t->PutText("FACTMAIL", factmail);
    t->RegUnlock();
  }
  // The windows disable the e-mail box until this memo exists. The subject is converted to cp1252
  // so that its [nºfactura] placeholder matches the cp1252 key used in hCampos.
  void configurarCorreo(const std::string& servidor = "smtp.transportes.es", int puerto = 587) {
    mail::SendMailSettings s;
    s.cuenta = "facturas@transportes.es";
    s.servidor = servidor;
    s.usuario = "oficina";
    s.clave = "s3creto-Clave";
    s.puerto = puerto;
    s.asunto = cp1252::fromUtf8("Su factura [nºfactura] del [fecha]");
    s.texto = "Estimado cliente [nombre]:\r\nle adjuntamos la factura.";
    ASSERT_TRUE(mail::writeSendMailMemo(*e_, *mail::SAVESENDMAIL(s)));
  }
  // Typing key by key runs the edit's own input handling, which a direct setText would skip.
  static void teclear(kit::KEdit* e, const char* texto) {
    e->clear();
    QTest::keyClicks(e, QString::fromUtf8(texto));
  }
  // Types the range into the reprint window, leaving each field as a user would.
  static void rango(TFactRep& d, const char* de, const char* a) {
    // Each field is typed and then its exit handler is run, as leaving it would. The tests read
    // the e-mail box only after these calls.
    teclear(d.oSerie, "1");
    for (auto [campo, valor] : {std::pair{d.oDeFactura, de}, {d.oDePeriodo, "24"}, {d.oAFactura, a},
                                {d.oAPeriodo, "24"}}) {
      teclear(campo, valor);
      d.DeFacturaExit(campo);
    }
  }
  // The modal exec is replaced by a hook that fills the dialog, clicks OK and returns the dialog's
  // result. FACTREP then goes on to print as it would after a real OK.
  void reimprimir(const std::function<void(TFactRep&)>& fill) {
    TFactRep::ExecHook() = [&](TFactRep& d) {
      fill(d);
      QTest::mouseClick(d.oOk, Qt::LeftButton);
      return d.result();
    };
    FACTREP(e_);
  }
  forms::test::TestHost host_;
  std::vector<Entrega> entregas_;
};

// Even invoice 000121, whose client asks for mail, has its box disabled when no sending account is
// configured. The reprint window and the note window give the same reason.
TEST_F(CorreoFacturaTest, SinCuentaConfiguradaNoSeOfreceElCorreo) {
  TFactRep d(e_);
  rango(d, "121", "121");
  EXPECT_FALSE(d.oEMail->isEnabled());
  EXPECT_EQ(d.oEMail->toolTip().toStdString(), kSinCorreo);

  TFactAlbaran a(e_);
  teclear(a.oNAlbaran, "1");
  teclear(a.oPAlbaran, "24");
  a.NAlbaranExit();
  EXPECT_FALSE(a.oEmail->isEnabled());
  EXPECT_EQ(a.oEmail->toolTip().toStdString(), kSinCorreo);
}

TEST_F(CorreoFacturaTest, ReimpresionOfreceElCorreoSoloParaUnaFacturaDeUnClienteConDireccion) {
  configurarCorreo();
  struct Caso {
    const char *de, *a;
    bool habilitada, marcada;
    const char* motivo;
  };
  // The tooltip carries the reason the box is disabled, and it is empty when the box can be used.
  // A range whose ends differ is refused before the client is looked at.
  const Caso casos[] = {
      {"121", "121", true, true, ""},     // FACTMAIL "S": ticked
      {"123", "123", true, false, ""},    // an address, but invoices on paper
      {"124", "124", false, false, "El cliente no tiene dirección de correo electrónico"},
      {"121", "122", false, false, "Sólo se envía por correo electrónico una factura (desde y hasta iguales)"},
      {"999", "999", false, false, "La factura no tiene cliente"},
  };
  // SCOPED_TRACE labels any failure with the range being tried.
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.de) + "-" + c.a);
    TFactRep d(e_);
    rango(d, c.de, c.a);
    EXPECT_EQ(d.oEMail->isEnabled(), c.habilitada);
    EXPECT_EQ(d.oEMail->Value(), c.marcada);
    EXPECT_EQ(d.oEMail->toolTip().toStdString(), c.motivo);
  }
  // A tick the user removed stays removed while the range does not change.
  TFactRep d(e_);
  rango(d, "121", "121");
  d.oEMail->SetValue(false);
  d.DeFacturaExit(d.oAPeriodo);
  EXPECT_FALSE(d.oEMail->Value());
}

// The title and the fields come from the invoice and its client. The fields are the ones the
// subject and body templates fill in.
TEST_F(CorreoFacturaTest, LaReimpresionEntregaElPdfDeLaFacturaConLosCamposDelCliente) {
  configurarCorreo();
  reimprimir([](TFactRep& d) { rango(d, "121", "121"); });
  ASSERT_EQ(entregas_.size(), 1u);
  const Entrega& e = entregas_[0];
  EXPECT_EQ(e.correo.cEmail, "contabilidad@cliente1.es");
  EXPECT_EQ(e.correo.cTitulo, "Factura 000121/24");
  const mail::Campos esperados = {
      {"nombre", "CLIENTE 000001"}, {cp1252::fromUtf8("nºfactura"), "000121/24"}, {"fecha", "31/03/2024"}};
  EXPECT_EQ(e.correo.hCampos, esperados);
  ASSERT_TRUE(e.pdfExistia);
  EXPECT_NE(e.texto.find("000121/24"), std::string::npos) << e.texto;
  EXPECT_FALSE(std::filesystem::exists(e.correo.cPdf)) << "the printer's temporary PDF is erased after the hand-off";

  // Unticked: printed, not mailed.
  reimprimir([](TFactRep& d) {
    rango(d, "121", "121");
    d.oEMail->SetValue(false);
  });
  EXPECT_EQ(entregas_.size(), 1u);
  // A range of several invoices is never mailed, whatever the box said before.
  reimprimir([](TFactRep& d) {
    rango(d, "121", "121");
    teclear(d.oAFactura, "123");
  });
  EXPECT_EQ(entregas_.size(), 1u);
}

// One printer is used directly with lEmail set. Invoices 000121 and 000123 belong to different
// clients, so ENDFACT warns and still succeeds, but nothing is handed over.
TEST_F(CorreoFacturaTest, ElDocumentoConFacturasDeVariosClientesNoSeEnvia) {
  configurarCorreo();
  TImprFact p(*e_);
  p.lEmail = true;
  ASSERT_TRUE(p.BEGINFACT("FACT___1.FTO"));
  for (const char* n : {"000121", "000123"}) ASSERT_TRUE(p.IMPR_FACT(*operations::LeerFactura(*e_, "001", "24", n)));
  ui_.expectAlert("varios clientes");
  EXPECT_TRUE(p.ENDFACT());
  EXPECT_TRUE(entregas_.empty());

  // Two invoices of one client go together.
  ASSERT_TRUE(p.BEGINFACT("FACT___1.FTO"));
  for (const char* n : {"000121", "000122"}) ASSERT_TRUE(p.IMPR_FACT(*operations::LeerFactura(*e_, "001", "24", n)));
  EXPECT_TRUE(p.ENDFACT());
  ASSERT_EQ(entregas_.size(), 1u);
  EXPECT_NE(entregas_[0].texto.find("000122/24"), std::string::npos);
}

// Client code "1" (not "5") and no other pending note, so note 5 becomes invoice 000125, the next
// number after SetUp's four.
TEST_F(CorreoFacturaTest, FacturarUnAlbaranLoEnviaAlClienteQueLoPidio) {
  configurarCorreo();
  cliente("000004", "1");
  datosCorreo("000004", "admin@cliente4.es", "S");
  Nota n;
  n.cliente = "000004";
  porte(5, n);
  // The print is emulated here: mail is asked for only when the box is both enabled and ticked.
  // This hook is not reset in TearDown, which is why the end of this test restores it.
  TFactAlbaran::ImprimirHook() = [](TFactAlbaran& d, const operations::Factura& f) {
    TImprFact impresora(*d.oEmpresa);
    impresora.lEmail = d.oEmail->isEnabled() && d.oEmail->Value();
    if (!impresora.BEGINFACT("FACT___1.FTO")) return true;
    const bool ok = impresora.IMPR_FACT(f, d.oNCopias->value());
    return impresora.ENDFACT() && ok;
  };
  TFactAlbaran a(e_);
  teclear(a.oNAlbaran, "5");
  teclear(a.oPAlbaran, "24");
  a.NAlbaranExit();
  EXPECT_TRUE(a.oEmail->isEnabled());
  EXPECT_TRUE(a.oEmail->Value()) << "FACTMAIL ticks it";
  a.OkClick();
  ASSERT_EQ(entregas_.size(), 1u);
  EXPECT_EQ(entregas_[0].correo.cEmail, "admin@cliente4.es");
  EXPECT_EQ(entregas_[0].correo.cTitulo, "Factura 000125/24");
  EXPECT_FALSE(a.oEmail->isEnabled()) << "reset for the next note";
  EXPECT_FALSE(a.oEmail->Value());
  TFactAlbaran::ImprimirHook() = [](TFactAlbaran&, const operations::Factura&) { return true; };
}

TEST_F(CorreoFacturaTest, ElCorreoLlegaAlServidorConElAsuntoDeLaPlantillaYElPdf) {
  // A CA is made in the test directory, and Korvex.ini is pointed at it so the STARTTLS session
  // with the local server can be verified. A failed load only means the file does not exist yet.
  ASSERT_TRUE(mail::testutil::makeCa(dir_.path()));
  IniFile ini;
  (void)ini.load("Korvex.ini");
  ini.set("Correo", "CA", dir_.path() + "/ca.pem");
  ASSERT_TRUE(ini.save("Korvex.ini"));
  // The server writes each received message under out/. Port 587 in the settings is replaced by
  // the port this server listens on.
  mail::testutil::SmtpServer server("starttls", dir_.path(), dir_.path() + "/out");
  configurarCorreo("127.0.0.1", server.port());
  mail::globalInit();
  const std::string pdf = dir_.path() + "/f.pdf";
  mail::testutil::spit(pdf, "%PDF-1.4 factura de prueba\n");
  CorreoFactura c;
  c.cEmail = "contabilidad@cliente1.es";
  c.hCampos = {{"nombre", "CLIENTE 000001"}, {cp1252::fromUtf8("nºfactura"), "000121/24"}, {"fecha", "31/03/2024"}};
  c.cTitulo = "Factura 000121/24";
  c.cPdf = pdf;
  EXPECT_TRUE(EnviarFacturaPorEmail(*e_, c));
  const auto got = server.received();
  ASSERT_EQ(got.size(), 1u);
  const auto m = nlohmann::json::parse(mail::testutil::decodeMailJson(got[0].eml, dir_.path()));
  // The subject template is filled from hCampos: [nºfactura] becomes 000121/24 and [fecha] becomes
  // 31/03/2024.
  EXPECT_EQ(m["headers"]["subject"], "Su factura 000121/24 del 31/03/2024");
  EXPECT_EQ(m["headers"]["to"], "contabilidad@cliente1.es");
  EXPECT_NE(m["text"].get<std::string>().find("Estimado cliente CLIENTE 000001:"), std::string::npos) << m.dump();
  ASSERT_EQ(m["attachments"].size(), 1u);
  // The attachment name comes from cTitulo with "/" turned into "-", so "Factura 000121/24" is
  // sent as "Factura 000121-24.pdf".
  EXPECT_EQ(m["attachments"][0]["filename"], "Factura 000121-24.pdf");
  EXPECT_EQ(m["attachments"][0]["type"], "application/pdf");
  std::string hex;
  // Each byte becomes two lowercase hex digits, high nibble first; for example '%' (0x25) gives
  // "25". This matches the decoded attachment's "hex" field.
  for (unsigned char ch : mail::testutil::slurp(pdf)) {
    static const char* d = "0123456789abcdef";
    hex += d[ch >> 4];
    hex += d[ch & 15];
  }
  EXPECT_EQ(m["attachments"][0]["hex"], hex) << "the PDF arrives byte for byte";
  EXPECT_TRUE(mail::listPending("01").empty()) << "sent: nothing left pending";
}

}  // namespace
}  // namespace korvex::factwnd
