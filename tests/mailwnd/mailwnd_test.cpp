// The mail windows offscreen: the account window's rules, the template's field menu and
// copy checks, the configuration and printer hooks, and the sender against a real
// SMTP server with its progress notice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTableWidget>
#include <QTimer>

#include "core/codepage.h"
#include "core/ini.h"
#include "data/empresa.h"
#include "mail/mail_test_util.h"
#include "mail/pending.h"
#include "mailwnd/correo_pendiente.h"
#include "mailwnd/cuenta_email.h"
#include "mailwnd/enviar_email.h"
#include "reports/printer.h"
#include "shell/config_dlg.h"

namespace korvex::mailwnd {
namespace {

using mail::testutil::MailTest;
using mail::testutil::SmtpServer;

// Creates the process's single QApplication once. argc and argv are static because Qt needs them
// to stay valid while the application lives.
void ensureApp() {
  if (QApplication::instance()) return;
  static int argc = 1;
  static char name[] = "mailwnd_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

class MailWndTest : public MailTest {
 protected:
  // The application must exist before the base setup and before any widget is built.
  void SetUp() override {
    ensureApp();
    MailTest::SetUp();
  }
  void TearDown() override {
    data::openCompanies().clear();
    MailTest::TearDown();
  }
  mail::SendMailSettings smtp() const {
    mail::SendMailSettings s;
    s.cuenta = "facturas@transportes.es";
    s.servidor = "smtp.transportes.es";
    s.usuario = "oficina";
    s.clave = "s3creto-Clave";
    s.puerto = 587;
    return s;
  }
  // Collects the text of each action, to compare a menu's entries as a list.
  QStringList actions(QMenu* m) {
    QStringList out;
    for (QAction* a : m->actions()) out << a->text();
    return out;
  }
};

TEST_F(MailWndTest, AccountWindowPortFollowsSslAndOkNeedsACompleteAccount) {
  TCUENTAEMAIL w(smtp());
  EXPECT_TRUE(w.oBtnOk->isEnabled());
  EXPECT_EQ(w.oPort->text(), "587");
  // Checking SSL switches the port from 587 to 465, and unchecking it switches back to 587.
  w.oSSL->setChecked(true);
  EXPECT_EQ(w.oPort->text(), "465");
  // A port typed by hand survives changes to other fields, but the next SSL toggle overwrites it.
  w.oPort->setText("2525");  // typed by hand: it stays until SSL changes
  w.oServer->setText("otro.transportes.es");
  EXPECT_EQ(w.oPort->text(), "2525");
  w.oSSL->setChecked(false);
  EXPECT_EQ(w.oPort->text(), "587");

  // With no password an SMTP account cannot be accepted. The plain option or a Gmail account lifts
  // that, and an empty address blocks OK again.
  w.oPassword->clear();
  EXPECT_FALSE(w.oBtnOk->isEnabled()) << "an SMTP account with no password";
  w.oSinCifrar->setChecked(true);
  EXPECT_TRUE(w.oBtnOk->isEnabled()) << "a plain account never logs in";
  w.oSinCifrar->setChecked(false);
  w.oTipoGmail->setChecked(true);
  EXPECT_TRUE(w.oBtnOk->isEnabled()) << "a Gmail account needs only its address";
  // A Gmail account shows page 1 of oPages1 and hides the delete button.
  EXPECT_EQ(w.oPages1->currentIndex(), 1);
  EXPECT_FALSE(w.oBtnDel->isVisibleTo(&w));
  w.oCuenta->clear();
  EXPECT_FALSE(w.oBtnOk->isEnabled());

  // A '+' in the user part raises the alert, and the dialog is not accepted.
  w.oCuenta->setText("a+b@transportes.es");
  ui_.expectAlert("El nombre de usuario contiene caracteres no válidos");
  w.oBtnOk->click();
  EXPECT_EQ(w.result(), 0) << "a bad sender address was accepted";
  // Upper case is accepted. The result keeps the Gmail type, the server typed earlier and port
  // 587.
  w.oCuenta->setText("Facturas@Transportes.es");
  w.oBtnOk->click();
  EXPECT_EQ(w.result(), QDialog::Accepted);
  const mail::SendMailSettings s = w.settings();
  EXPECT_EQ(s.tipo, mail::kTipoGmail);
  EXPECT_EQ(s.servidor, "otro.transportes.es");
  EXPECT_EQ(s.puerto, 587);
}

TEST_F(MailWndTest, TemplateOffersFieldsAndChecksEachCopyAddress) {
  mail::SendMailSettings s = smtp();
  s.asunto = "Factura ";
  // A name starting with '*' is offered only in the text's menu, and its entry shows without the
  // star.
  TMensajeEMail w(s, {"Nombre", cp1252::fromUtf8("NºFactura"), "*Fecha"});
  EXPECT_EQ(w.oCuenta->text(), "facturas@transportes.es");
  // Finds the field submenu by its text, ampersand included.
  auto submenu = [&](QMenu* m) -> QMenu* {
    for (QAction* a : m->actions())
      if (a->text() == "&Insertar campo") return a->menu();
    return nullptr;
  };
  QMenu* subjectMenu = w.contextMenu(false);
  QMenu* sub = submenu(subjectMenu);
  ASSERT_TRUE(sub);
  EXPECT_EQ(actions(sub), (QStringList{"Nombre", QString::fromUtf8("NºFactura")})) << "a * field only in the text";
  // Position 8 is the end of "Factura ", so the field is appended there.
  w.oAsunto->setCursorPosition(8);
  sub->actions()[1]->trigger();
  EXPECT_EQ(w.oAsunto->text(), QString::fromUtf8("Factura [NºFactura]"));
  QMenu* textMenu = w.contextMenu(true);
  QMenu* tsub = submenu(textMenu);
  ASSERT_TRUE(tsub);
  EXPECT_EQ(actions(tsub).last(), "Fecha");
  w.oTexto->setPlainText("Fecha: XX");
  QTextCursor c = w.oTexto->textCursor();
  // The selection from 7 to 9 covers "XX", which the inserted field replaces.
  c.setPosition(7);
  c.setPosition(9, QTextCursor::KeepAnchor);  // the selection is replaced
  w.oTexto->setTextCursor(c);
  tsub->actions().last()->trigger();
  EXPECT_EQ(w.oTexto->toPlainText(), "Fecha: [Fecha]");
  // contextMenu returns menus the caller owns, so the test deletes them.
  delete subjectMenu;
  delete textMenu;

  // The copy list is checked when OK is pressed; one bad piece keeps the dialog open and names
  // that piece.
  w.oCC->setText("copia@example.com; mal@@x.es");
  ui_.expectAlert("mal@@x.es parece ser incorrecta");
  w.oBtnOk->click();
  EXPECT_EQ(w.result(), 0);
  w.oCC->setText("copia@example.com; otra@example.com");
  w.oBtnOk->click();
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_EQ(w.settings().cc, "copia@example.com; otra@example.com");
  EXPECT_EQ(w.settings().asunto, cp1252::fromUtf8("Factura [NºFactura]"));
}

TEST_F(MailWndTest, RegisteringInstallsTheConfigurationAndPrinterHooks) {
  // The hooks are cleared first, so that only registerMailWindows installs them.
  shell::setConfigMailHooks({});
  reports::TPrinter::SetEMailHook(nullptr);
  registerMailWindows();
  const auto& h = shell::configMailHooks();
  ASSERT_TRUE(h.cuenta && h.editarCuenta && h.editarPlantilla);
  // The cuenta hook reads the account address from stored settings text; empty text gives an empty
  // address.
  EXPECT_EQ(h.cuenta(*mail::SAVESENDMAIL(smtp())), "facturas@transportes.es");
  EXPECT_EQ(h.cuenta(""), "");
  EXPECT_TRUE(reports::TPrinter::HasEMailHook());
  // Clearing the hooks again keeps them from reaching other tests.
  shell::setConfigMailHooks({});
  reports::TPrinter::SetEMailHook(nullptr);
}

TEST_F(MailWndTest, SenderShowsItsProgressAndReportsWhatWasNotSent) {
  ASSERT_TRUE(mail::testutil::makeCa(dir_.path()));
  IniFile ini;
  (void)ini.load("Korvex.ini");
  ini.set("Correo", "CA", dir_.path() + "/ca.pem");
  ASSERT_TRUE(ini.save("Korvex.ini"));
  SmtpServer server("starttls", dir_.path(), path("out"));
  auto e = std::make_unique<data::TEmpresa>();
  ASSERT_TRUE(e->ChkEmpresa("01", false));
  ASSERT_TRUE(e->Crear("01", "TRANSPORTES PRUEBA"));
  data::openCompanies().insert(data::openCompanies().begin(), std::move(e));
  mail::SendMailSettings s = smtp();
  s.servidor = "127.0.0.1";
  s.puerto = server.port();
  s.asunto = cp1252::fromUtf8("Factura [nºfactura]");
  s.texto = "Hola [nombre]";
  // The settings go into the company's memo, where TENVIAREMAIL reads them.
  ASSERT_TRUE(mail::writeSendMailMemo(*data::openCompanies().front(), *mail::SAVESENDMAIL(s)));

  // Every notice shown is followed from the moment it appears: its steps are queued
  // to it by the worker, so none can be missed however quick the batch is.
  QStringList notices;
  // Watches Show events on the whole application. The "watched" property stops a notice shown
  // twice from being connected twice.
  struct Watch : QObject {
    QStringList* out;
    explicit Watch(QStringList* o) : out(o) {}
    bool eventFilter(QObject* o, QEvent* ev) override {
      if (ev->type() == QEvent::Show)
        if (auto* n = qobject_cast<TEnviando*>(o); n && !n->property("watched").toBool()) {
          n->setProperty("watched", true);
          QObject::connect(n, &TEnviando::textoCambiado, [this](const QString& t) { *out << t; });
        }
      // Returning false lets every event go on to its widget.
      return false;
    }
  } watch(&notices);
  qApp->installEventFilter(&watch);
  TENVIAREMAIL sender;
  sender.NEW();
  sender.CEMAIL = "uno@example.com; rechazo@example.com; mal@";
  sender.HCAMPOS = {{cp1252::fromUtf8("nºfactura"), "000007/26"}, {"nombre", "ACME & Cia"}};
  ui_.expectAlert("rechazo@example.com: 550");
  // SEND returns false when any mail is not sent. The alert names the refused address with its
  // answer.
  EXPECT_FALSE(sender.SEND());
  qApp->removeEventFilter(&watch);
  // The last transcript entry is the batch report, which must name the bad piece "mal@".
  const std::string report = ui_.transcript().empty() ? "" : ui_.transcript().back();
  EXPECT_NE(report.find("mal@"), std::string::npos) << report;
  auto got = server.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(got[0].eml.find("Subject: Factura 000007/26"), std::string::npos);
  EXPECT_EQ(mail::listPending("01").size(), 1u);
  // The notice showed each address as its turn came.
  ASSERT_EQ(notices.size(), 2) << notices.join(" | ").toStdString();
  EXPECT_TRUE(notices[0].startsWith(QString::fromUtf8("Enviando 1 de 2: uno@example.com"))) << notices[0].toStdString();
  EXPECT_TRUE(notices[1].startsWith(QString::fromUtf8("Enviando 2 de 2: rechazo@example.com"))) << notices[1].toStdString();
}

}  // namespace
}  // namespace korvex::mailwnd

namespace korvex::mailwnd {
namespace {

TEST_F(MailWndTest, PendingMailWindowListsRetriesAndDeletes) {
  ASSERT_TRUE(mail::testutil::makeCa(dir_.path()));
  IniFile ini;
  (void)ini.load("Korvex.ini");
  ini.set("Correo", "CA", dir_.path() + "/ca.pem");
  ASSERT_TRUE(ini.save("Korvex.ini"));
  auto e = std::make_unique<data::TEmpresa>();
  ASSERT_TRUE(e->ChkEmpresa("01", false));
  ASSERT_TRUE(e->Crear("01", "TRANSPORTES PRUEBA"));
  data::openCompanies().insert(data::openCompanies().begin(), std::move(e));
  for (const char* to : {"uno@example.com", "dos@example.com", "tres@example.com"}) {
    mail::PendingMail m;
    m.to = to;
    m.subject = "Factura";
    m.text = "Hola";
    ASSERT_TRUE(mail::queueMail("01", m));
  }
  TCorreoPendiente w("01");
  ASSERT_EQ(w.oLista->rowCount(), 3);
  EXPECT_EQ(w.oLista->item(0, 0)->text(), "uno@example.com");

  w.oLista->selectRow(1);
  // The first answer is No and nothing is deleted; the second is Yes and removes the selected
  // second row.
  ui_.expectNoYes("Borrar 1 correo pendiente", false);
  w.oBorrar->click();
  EXPECT_EQ(w.oLista->rowCount(), 3) << "deleted though the user said no";
  ui_.expectNoYes("Borrar 1 correo pendiente", true);
  w.oBorrar->click();
  ASSERT_EQ(w.oLista->rowCount(), 2);
  EXPECT_EQ(w.oLista->item(1, 0)->text(), "tres@example.com");

  SmtpServer server("starttls", dir_.path(), path("out"));
  mail::SendMailSettings s = smtp();
  s.servidor = "127.0.0.1";
  s.puerto = server.port();
  ASSERT_TRUE(mail::writeSendMailMemo(*data::openCompanies().front(), *mail::SAVESENDMAIL(s)));
  w.oLista->clearSelection();
  // With no row selected, every pending mail is retried, and each sent one leaves the list.
  w.oReintentar->click();  // none selected: all of them
  EXPECT_EQ(w.oLista->rowCount(), 0);
  // The retry button is disabled once the list is empty.
  EXPECT_FALSE(w.oReintentar->isEnabled());
  auto got = server.received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NE(got[0].eml.find("To: uno@example.com"), std::string::npos);
  EXPECT_NE(got[1].eml.find("To: tres@example.com"), std::string::npos);
}

}  // namespace
}  // namespace korvex::mailwnd

namespace korvex::mailwnd {
namespace {

TEST_F(MailWndTest, ProbarSendsToTheSenderAndShowsTheAnswerLeavingNothingPending) {
  ASSERT_TRUE(mail::testutil::makeCa(dir_.path()));
  IniFile ini;
  (void)ini.load("Korvex.ini");
  ini.set("Correo", "CA", dir_.path() + "/ca.pem");
  ASSERT_TRUE(ini.save("Korvex.ini"));
  SmtpServer server("starttls", dir_.path(), path("out"));
  mail::SendMailSettings s = smtp();
  s.servidor = "127.0.0.1";
  s.puerto = server.port();
  TCUENTAEMAIL w(s);
  ui_.expectInfo("Aceptado");
  // The test message goes to the account's own address, and the server's answer is shown.
  w.oProbar->click();
  auto got = server.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(got[0].eml.find("To: facturas@transportes.es"), std::string::npos);
  // With a wrong password an alert is shown, nothing new arrives, and no pending folder named
  // PRUEBA is created.
  w.oPassword->setText("otra");
  ui_.expectAlert("No se ha podido enviar el mensaje de prueba");
  w.oProbar->click();
  EXPECT_EQ(server.received().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(mail::pendingFolder("PRUEBA")));
}

}  // namespace
}  // namespace korvex::mailwnd

namespace korvex::mailwnd {
namespace {

TEST_F(MailWndTest, ActualizacionesDesdeElBotonYAlIniciar) {
  ASSERT_TRUE(mail::testutil::makeCa(dir_.path()));
  std::filesystem::create_directories(path("srv"));
  mail::testutil::Helper srv("https_server.py", {path("srv"), path("server.pem"), path("server.key")});
  IniFile ini;
  (void)ini.load("Korvex.ini");
  ini.set("Correo", "CA", dir_.path() + "/ca.pem");
  ini.set("ACTUALIZAR", "Direccion", "https://127.0.0.1:" + std::to_string(srv.port()) + "/version.txt");
  ASSERT_TRUE(ini.save("Korvex.ini"));
  registerMailWindows();
  const auto& h = shell::configMailHooks();
  // Both update hooks must be installed by registerMailWindows.
  ASSERT_TRUE(h.comprobarActualizaciones && h.actualizacionesAlIniciar);

  // The button tells every outcome; start-up only a newer version, once per period.
  ui_.expectAlert("No se ha podido comprobar");
  // version.txt does not exist yet, so the check fails with a 404 and the button says so.
  h.comprobarActualizaciones(nullptr);  // 404
  mail::testutil::spit(path("srv/version.txt"), "99.0\n");
  ui_.expectInfo("Hay una versión nueva del programa: 99.0");
  // A newer version is announced at start-up once. The second call the same day is not due, so no
  // second notice is expected.
  h.actualizacionesAlIniciar(nullptr);
  h.actualizacionesAlIniciar(nullptr);  // checked today: not asked again
  mail::testutil::spit(path("srv/version.txt"), "0.1\n");
  ui_.expectInfo("Tiene la última versión");
  // The button reports even when there is nothing new.
  h.comprobarActualizaciones(nullptr);
}

}  // namespace
}  // namespace korvex::mailwnd
