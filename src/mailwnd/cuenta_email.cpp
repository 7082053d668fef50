/*
 * Holds the dialogs and hooks for the company's e-mail settings. TCUENTAEMAIL edits the account
 * (an SMTP server or a Gmail authorisation) and TMensajeEMail edits the copies and message
 * template. Each starts from a SendMailSettings, and its settings() returns that base with only
 * its own fields replaced, so the fields of the other dialog and the extra keys survive.
 * registerMailWindows connects them to the configuration through shell hooks that load, edit and
 * re-save the SENDMAIL text. It also installs the browser opener, the pending-mail window, the
 * update-check hooks and the printer's e-mail hooks.
 */
#include "mailwnd/cuenta_email.h"

#include <QApplication>
#include <QCheckBox>
#include <QThread>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <QDesktopServices>
#include <QEventLoop>
#include <QUrl>

#include <filesystem>
#include <thread>

#include "core/codepage.h"
#include "core/safe_url.h"
#include "core/ui.h"
#include "mail/cifrar.h"
#include "mail/gmail.h"
#include "mail/sender.h"
#include "mail/smtp.h"
#include "mailwnd/actualizacion.h"
#include "mailwnd/correo_pendiente.h"
#include "mailwnd/enviar_email.h"
#include "reports/printer.h"
#include "shell/config_dlg.h"

namespace korvex::mailwnd {

namespace {

// Turns stored Windows-1252 text into a QString.
QString q(const std::string& cp) { return QString::fromStdString(cp1252::toUtf8(cp)); }
// Turns widget text back into Windows-1252 for storage.
std::string cp(const QString& s) { return cp1252::fromUtf8(s.toStdString()); }

}  // namespace

TCUENTAEMAIL::TCUENTAEMAIL(const mail::SendMailSettings& s, QWidget* parent)
    : QDialog(parent), base_(s), cToken_(s.token) {
  setObjectName("TCUENTAEMAIL");
  setWindowTitle(QString::fromUtf8("Cuenta de correo electrónico"));
  auto* main = new QVBoxLayout(this);
  auto* top = new QFormLayout;
  oCuenta = new QLineEdit(q(s.cuenta), this);
  oCuenta->setMaxLength(255);
  top->addRow(QString::fromUtf8("Dirección del remitente:"), oCuenta);
  auto* tipos = new QHBoxLayout;
  oTipoSmtp = new QRadioButton(QStringLiteral("Servidor SMTP"), this);
  oTipoGmail = new QRadioButton(QStringLiteral("Cuenta de Gmail"), this);
  tipos->addWidget(oTipoSmtp);
  tipos->addWidget(oTipoGmail);
  top->addRow(QStringLiteral("Tipo:"), tipos);
  main->addLayout(top);

  oPages1 = new QStackedWidget(this);
  auto* smtp = new QWidget(oPages1);
  auto* f = new QFormLayout(smtp);
  oServer = new QLineEdit(q(s.servidor), smtp);
  oUser = new QLineEdit(q(s.usuario), smtp);
  oPassword = new QLineEdit(q(s.clave), smtp);
  oPassword->setEchoMode(QLineEdit::Password);
  for (auto* e : {oServer, oUser, oPassword}) e->setMaxLength(255);
  oPort = new QLineEdit(smtp);
  oPort->setMaxLength(6);
  // Accepts only whole numbers from 1 to 65535.
  oPort->setValidator(new QIntValidator(1, 65535, oPort));
  // Shows 587 when no server is set yet or the stored port is 0, so a new account starts on the
  // STARTTLS port rather than the default 25.
  oPort->setText(QString::number(s.puerto > 0 && !s.servidor.empty() ? s.puerto : 587));
  oSSL = new QCheckBox(QString::fromUtf8("SSL (conexión cifrada desde el principio; si no, STARTTLS)"), smtp);
  oSSL->setChecked(s.ssl);
  oSinCifrar = new QCheckBox(QString::fromUtf8("Permitir conexión sin cifrar (sin usuario ni contraseña)"), smtp);
  oSinCifrar->setChecked(s.sinCifrar);
  oProbar = new QPushButton(QStringLiteral("&Probar"), smtp);
  f->addRow(QStringLiteral("Servidor:"), oServer);
  f->addRow(QStringLiteral("Usuario:"), oUser);
  f->addRow(QString::fromUtf8("Contraseña:"), oPassword);
  f->addRow(QStringLiteral("Puerto:"), oPort);
  f->addRow(oSSL);
  f->addRow(oSinCifrar);
  f->addRow(oProbar);
  auto* gmail = new QWidget(oPages1);
  auto* g = new QVBoxLayout(gmail);
  oEstado = new QLabel(gmail);
  QFont bold = oEstado->font();
  bold.setBold(true);
  oEstado->setFont(bold);
  oBtnGet = new QPushButton(gmail);
  oBtnDel = new QPushButton(QString::fromUtf8("Olvidar la autorización"), gmail);
  oBtnDel->setVisible(false);
  g->addWidget(oEstado);
  g->addWidget(oBtnGet);
  g->addWidget(oBtnDel);
  g->addStretch(1);
  // Page 0 is SMTP and page 1 is Gmail; TIPOCHANGE depends on this order.
  oPages1->addWidget(smtp);
  oPages1->addWidget(gmail);
  main->addWidget(oPages1);

  oBtnOk = new QPushButton(QStringLiteral("&Aceptar"), this);
  oBtnCancel = new QPushButton(QStringLiteral("&Cancelar"), this);
  oBtnOk->setDefault(true);
  auto* hb = new QHBoxLayout;
  hb->addStretch(1);
  hb->addWidget(oBtnOk);
  hb->addWidget(oBtnCancel);
  main->addLayout(hb);

  (s.gmail() ? oTipoGmail : oTipoSmtp)->setChecked(true);
  // Only the SMTP radio is connected. Because the two radios exclude each other, it toggles on
  // every switch of type.
  connect(oTipoSmtp, &QRadioButton::toggled, this, [this] { TIPOCHANGE(); });
  connect(oSSL, &QCheckBox::toggled, this, [this] { SSLCHANGE(); });
  for (auto* e : {oCuenta, oServer, oUser, oPassword, oPort})
    connect(e, &QLineEdit::textChanged, this, [this] { VALIDAR(); });
  connect(oSinCifrar, &QCheckBox::toggled, this, [this] { VALIDAR(); });
  connect(oBtnGet, &QPushButton::clicked, this, [this] { BTNGETCLICK(); });
  connect(oBtnDel, &QPushButton::clicked, this, [this] { BTNDELCLICK(); });
  connect(oProbar, &QPushButton::clicked, this, [this] { PROBARCLICK(); });
  connect(oBtnOk, &QPushButton::clicked, this, &TCUENTAEMAIL::accept);
  connect(oBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Brings the page, the Gmail status and the buttons in line with the initial values.
  TIPOCHANGE();
}

void TCUENTAEMAIL::TIPOCHANGE() {
  oPages1->setCurrentIndex(oTipoGmail->isChecked() ? 1 : 0);
  VALIDAR();
}

// Toggling SSL overwrites any port typed by the user with 465 or 587.
void TCUENTAEMAIL::SSLCHANGE() { oPort->setText(oSSL->isChecked() ? "465" : "587"); }

void TCUENTAEMAIL::VALIDAR() {
  const bool gmail = oTipoGmail->isChecked();
  if (gmail) {
    const bool held = !cToken_.empty();
    oEstado->setText(held ? QString::fromUtf8("Autorizado") : QString::fromUtf8("Sin autorizar"));
    oBtnGet->setText(held ? QString::fromUtf8("Renovar la autorización") : QString::fromUtf8("Obtener la autorización"));
    oBtnDel->setVisible(held);
  }
  // A login is required unless plain connection is allowed. For example, a user with an empty
  // password and no plain-connection option keeps Aceptar disabled for SMTP.
  const bool login = oSinCifrar->isChecked() || (!oUser->text().isEmpty() && !oPassword->text().isEmpty());
  const bool smtpOk = !oServer->text().trimmed().isEmpty() && !oPort->text().isEmpty() && login;
  // A Gmail account needs only the sender address to be accepted; the token is not required at
  // this point.
  oBtnOk->setEnabled(!oCuenta->text().trimmed().isEmpty() && (gmail || smtpOk));
  // Probar is offered only for SMTP and only when the values would be accepted.
  oProbar->setEnabled(oBtnOk->isEnabled() && !gmail);
}

void TCUENTAEMAIL::BTNGETCLICK() {
  mail::TGMAILSEND g = mail::GMAILOBJECT();
  // Getting or renewing alike asks the user in the browser: a held token that still
  // works would otherwise be kept.
  const bool teniaToken = !cToken_.empty();
  g.CFROM = cp1252::fromUtf8(oCuenta->text().trimmed().toStdString());
  // The browser round trip waits on a worker thread; the window keeps painting.
  oBtnGet->setEnabled(false);
  oEstado->setText(QString::fromUtf8("Esperando la autorización en el navegador..."));
  bool ok = false;
  QEventLoop loop;
  // g, ok and loop are used by the worker only until join, which follows the end of the loop, so
  // the references stay valid.
  std::thread worker([&] {
    ok = g.AUTHORIZE();
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  oBtnGet->setEnabled(true);
  if (!ok) {
    ui().alert("No se ha obtenido la autorización de Gmail:\r\n\r\n" + g.CERROR + " (error " +
                   std::to_string(g.NERROR) + ")",
               "Cuenta de correo");
  } else {
    if (teniaToken) ui().info("Se ha renovado la autorización de Gmail.", "Cuenta de correo");
    // The token is kept enciphered with key 0. If enciphering fails, the previous cToken_ stays.
    Result<std::string> enc = mail::cifrar(g.CTOKEN, 0);
    if (enc) cToken_ = *enc;
  }
  VALIDAR();
}

void TCUENTAEMAIL::BTNDELCLICK() {
  cToken_.clear();
  VALIDAR();
}

mail::SendMailSettings TCUENTAEMAIL::settings() const {
  mail::SendMailSettings s = base_;
  // The address and server are trimmed, but the user and password are kept exactly as typed.
  s.cuenta = cp(oCuenta->text().trimmed());
  s.servidor = cp(oServer->text().trimmed());
  s.usuario = cp(oUser->text());
  s.clave = cp(oPassword->text());
  // Empty text gives 0, which is possible only for a Gmail account because VALIDAR requires a port
  // for SMTP.
  s.puerto = oPort->text().toInt();
  s.ssl = oSSL->isChecked();
  s.sinCifrar = oSinCifrar->isChecked();
  s.tipo = oTipoGmail->isChecked() ? mail::kTipoGmail : mail::kTipoSmtp;
  s.token = cToken_;
  return s;
}

void TCUENTAEMAIL::accept() {
  // Checks the enabled state again for paths into accept that do not come through the button.
  if (!oBtnOk->isEnabled()) return;
  if (Status s = VALIDEMAIL(oCuenta->text().toStdString()); !s) {
    oCuenta->setFocus();
    ui().alert("La dirección de e-mail parece ser incorrecta a causa de:\r\n\r\n" + s.message(), "Cuenta de correo");
    return;
  }
  QDialog::accept();
}

void TCUENTAEMAIL::PROBARCLICK() {
  mail::SendMailSettings s = settings();
  if (Status v = VALIDEMAIL(cp1252::toUtf8(s.cuenta)); !v) {
    ui().alert("La dirección de e-mail parece ser incorrecta a causa de:\r\n\r\n" + v.message(), "Probar");
    return;
  }
  // A test mail is not kept for retrying: it goes now or the user sees why.
  mail::PendingMail m;
  m.to = s.cuenta;
  m.subject = cp1252::fromUtf8("Prueba de la cuenta de correo de Korvex");
  m.text = cp1252::fromUtf8("Este mensaje comprueba que la cuenta de correo está bien configurada.");
  // Queued under the code "PRUEBA" so that runBatch sends it like any pending mail. Afterwards its
  // entry is removed by id, and the folder is removed.
  Result<mail::PendingMail> queued = mail::queueMail("PRUEBA", m);
  if (!queued) {
    ui().stop(queued.message(), "Probar");
    return;
  }
  std::vector<mail::PendingMail> one{*queued};
  auto results = runBatch(this, s, one);
  for (const auto& p : mail::listPending("PRUEBA"))
    if (p.id == queued->id) (void)mail::removePending(p);
  std::error_code ec;
  // Removing a folder succeeds only when it is empty; any error goes into ec and is ignored.
  std::filesystem::remove(mail::pendingFolder("PRUEBA"), ec);
  // An empty result from runBatch is reported as a cancelled send.
  if (!results.empty() && results[0].outcome.ok())
    ui().info("El servidor ha aceptado el mensaje de prueba para " + cp1252::toUtf8(s.cuenta) + ":\r\n\r\n" +
                  results[0].outcome.answer,
              "Probar");
  else
    ui().alert("No se ha podido enviar el mensaje de prueba:\r\n\r\n" +
                   (results.empty() ? std::string("Envío cancelado.") : results[0].outcome.answer),
               "Probar");
}

// ---------------------------------------------------------------------------------------

TMensajeEMail::TMensajeEMail(const mail::SendMailSettings& s, std::vector<std::string> aCampos, QWidget* parent)
    : QDialog(parent), base_(s), aCampos_(std::move(aCampos)) {
  setObjectName("TMensajeEMail");
  setWindowTitle(QString::fromUtf8("Configurar mensaje de correo electrónico"));
  auto* f = new QFormLayout;
  oCuenta = new QLabel(q(s.cuenta), this);
  oCC = new QLineEdit(q(s.cc), this);
  oCCO = new QLineEdit(q(s.cco), this);
  oAsunto = new QLineEdit(q(s.asunto), this);
  for (auto* e : {oCC, oCCO, oAsunto}) e->setMaxLength(255);
  oTexto = new QPlainTextEdit(q(s.texto), this);
  f->addRow(QStringLiteral("Remitente"), oCuenta);
  f->addRow(QStringLiteral("CC"), oCC);
  f->addRow(QStringLiteral("CCO"), oCCO);
  f->addRow(QStringLiteral("Asunto"), oAsunto);
  f->addRow(QStringLiteral("Texto"), oTexto);
  oBtnOk = new QPushButton(QStringLiteral("&Aceptar"), this);
  oBtnCancel = new QPushButton(QStringLiteral("&Cancelar"), this);
  oBtnOk->setDefault(true);
  auto* hb = new QHBoxLayout;
  hb->addStretch(1);
  hb->addWidget(oBtnOk);
  hb->addWidget(oBtnCancel);
  auto* v = new QVBoxLayout(this);
  v->addLayout(f);
  v->addLayout(hb);
  // Only the subject and the body get the field menu.
  for (QWidget* w : {static_cast<QWidget*>(oAsunto), static_cast<QWidget*>(oTexto)}) {
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint& at) {
      QMenu* menu = contextMenu(w == oTexto);
      menu->exec(w->mapToGlobal(at));
      // The menu is deleted only after exec returns, so its actions have already run.
      menu->deleteLater();
    });
  }
  connect(oBtnOk, &QPushButton::clicked, this, &TMensajeEMail::accept);
  connect(oBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QMenu* TMensajeEMail::contextMenu(bool lText) {
  QMenu* menu = lText ? oTexto->createStandardContextMenu() : oAsunto->createStandardContextMenu();
  if (aCampos_.empty()) return menu;
  menu->addSeparator();
  QMenu* sub = menu->addMenu(QStringLiteral("&Insertar campo"));
  for (const std::string& name : aCampos_) {
    // A name starting with '*' is offered only in the body and is shown without the '*'.
    const bool textOnly = !name.empty() && name[0] == '*';
    if (textOnly && !lText) continue;
    const QString caption = q(textOnly ? name.substr(1) : name);
    sub->addAction(caption, this, [this, lText, caption] {
      // Inserts the field at the cursor in brackets, for example "[Fecha]".
      const QString mark = "[" + caption + "]";
      if (lText) oTexto->insertPlainText(mark);
      else oAsunto->insert(mark);
    });
  }
  return menu;
}

// Only the copies, subject and text are replaced; the account fields come from base_ unchanged.
mail::SendMailSettings TMensajeEMail::settings() const {
  mail::SendMailSettings s = base_;
  s.cc = cp(oCC->text().trimmed());
  s.cco = cp(oCCO->text().trimmed());
  s.asunto = cp(oAsunto->text());
  s.texto = cp(oTexto->toPlainText());
  return s;
}

void TMensajeEMail::accept() {
  // Each copy address is checked when the dialog is left, so that none is dropped
  // silently at sending time.
  for (QLineEdit* e : {oCC, oCCO}) {
    // The first invalid address of each field is reported and focus moves to that field.
    const mail::SplitAddresses split = mail::splitAddresses(cp(e->text()));
    if (!split.invalid.empty()) {
      e->setFocus();
      ui().alert("La dirección de e-mail " + cp1252::toUtf8(split.invalid[0].first) +
                     " parece ser incorrecta a causa de:\r\n\r\n" + split.invalid[0].second,
                 "Mensaje de correo");
      return;
    }
  }
  QDialog::accept();
}

std::vector<std::string> camposFactura() { return {"Nombre", cp1252::fromUtf8("NºFactura"), "Fecha"}; }

void registerMailWindows() {
  mail::globalInit();
  // The Gmail authorisation opens in the system's browser; the client asks from a worker
  // thread, the desktop services answer on the GUI thread.
  mail::navegadorPorDefecto() = [](const std::string& url) {
    bool ok = false;
    QMetaObject::invokeMethod(
        qApp, [&] { ok = QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); },
        QThread::currentThread() == qApp->thread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection);
    return ok;
  };
  registerCorreoPendiente();
  shell::ConfigMailHooks h;
  // Only the sender address is needed here, so a load error simply gives an empty cuenta.
  h.cuenta = [](const std::string& sendmail) { return mail::LOADSENDMAIL(sendmail).cuenta; };
  auto edit = [](QWidget* parent, std::string& sendmail, bool cuenta) {
    Status why;
    mail::SendMailSettings s = mail::LOADSENDMAIL(sendmail, &why);
    // Damaged settings are reported, but editing goes on from the defaults, which replace them if
    // the dialog is accepted.
    if (!why) ui().alert(why.message(), "Correo electrónico");
    mail::SendMailSettings out;
    if (cuenta) {
      TCUENTAEMAIL dlg(s, parent);
      if (dlg.exec() != QDialog::Accepted) return false;
      out = dlg.settings();
    } else {
      TMensajeEMail dlg(s, camposFactura(), parent);
      if (dlg.exec() != QDialog::Accepted) return false;
      out = dlg.settings();
    }
    Result<std::string> stored = mail::SAVESENDMAIL(out);
    // On failure, sendmail is left untouched and false tells the caller that nothing changed.
    if (!stored) {
      ui().stop(stored.message(), "Correo electrónico");
      return false;
    }
    sendmail = *stored;
    return true;
  };
  h.editarCuenta = [edit](QWidget* p, std::string& m) { return edit(p, m, true); };
  h.editarPlantilla = [edit](QWidget* p, std::string& m) { return edit(p, m, false); };
  h.comprobarActualizaciones = [](QWidget* p) { ComprobarActualizaciones(p, false); };
  h.actualizacionesAlIniciar = [](QWidget* p) { ComprobarActualizaciones(p, true); };
  shell::setConfigMailHooks(std::move(h));

  // The printer offers e-mail only when the current company's settings can send.
  reports::TPrinter::SetEMailCheck([] { return mail::PUEDEENVIAREMAIL(); });
  reports::TPrinter::SetEMailHook([](const std::string& address, const std::string& pdf) {
    TENVIAREMAIL e;
    e.NEW();
    e.CEMAIL = address;
    std::string title = reports::TPrinter::EMailTitle();
    // A report without a title is sent as "Documento".
    if (title.empty()) title = "Documento";
    std::string file = title;
    // Characters not allowed in Windows file names become '_', so "Factura 1/24" becomes "Factura
    // 1_24.pdf".
    for (char& c : file)
      if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '_';
    e.AATTACHMENTS = {{file + ".pdf", pdf}};
    return e.SEND(title, {});
  });
}

}  // namespace korvex::mailwnd
