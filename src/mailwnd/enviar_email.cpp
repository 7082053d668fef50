/*
 * Shows a modal progress notice while prepared mails go out on a worker thread, and builds the two
 * sending entry points on top of it. runBatch starts the worker, which calls mail::sendBatch with
 * the notice's cancel flag and posts every progress text, and finally finish(), back to the notice
 * as queued calls, so the widgets are only touched on the GUI thread. exec() returns after
 * finish(), then the thread is joined and any replaced Gmail token is stored through
 * guardarTokenGmail. TENVIAREMAIL::SEND and retryPending both load the settings, check canSend,
 * run the batch and show mail::batchReport.
 */
#include "mailwnd/enviar_email.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <thread>

#include "core/codepage.h"
#include "core/ui.h"
#include "data/empresa.h"
#include "mail/cifrar.h"
#include "shell/procs.h"

namespace korvex::mailwnd {

namespace {
// Addresses arrive in cp1252; they are converted to UTF-8 before becoming a QString for the
// notice.
QString q(const std::string& cp) { return QString::fromStdString(cp1252::toUtf8(cp)); }
}  // namespace

TEnviando::TEnviando(QWidget* parent) : QDialog(parent) {
  setObjectName("TEnviando");
  setWindowTitle(QString::fromUtf8("Enviando correo"));
  // With CustomizeWindowHint only the title bar is shown, so the notice has no close button of its
  // own.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(true);
  setFixedSize(450, 110);
  oLabel = new QLabel(QString::fromUtf8("Conectando con el servidor de correo..."), this);
  oLabel->setAlignment(Qt::AlignCenter);
  oLabel->setWordWrap(true);
  oLabel->setAutoFillBackground(true);
  oLabel->setStyleSheet("QLabel { background: rgb(0,0,128); color: white; padding: 6px; }");
  oCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
  auto* v = new QVBoxLayout(this);
  v->addWidget(oLabel, 1);
  auto* h = new QHBoxLayout;
  h->addStretch(1);
  h->addWidget(oCancelar);
  v->addLayout(h);
  // The flag is atomic because sendBatch reads it on the worker thread; the notice stays up until
  // the worker posts finish(), and disabling the button keeps a second click from doing anything
  // more.
  connect(oCancelar, &QPushButton::clicked, this, [this] {
    cancel = true;
    oCancelar->setEnabled(false);
    oLabel->setText(QString::fromUtf8("Cancelando el envío..."));
  });
}

void TEnviando::setTexto(const QString& text) {
  oLabel->setText(text);
  emit textoCambiado(text);
}

void TEnviando::finish() {
  done_ = true;
  accept();
}

// Until finish() has set done_, every close request is ignored, because the worker still refers to
// the notice, which lives on this stack frame.
void TEnviando::closeEvent(QCloseEvent* e) {
  if (done_) e->accept();
  else e->ignore();
}

void TEnviando::keyPressEvent(QKeyEvent* e) {
  // Escape would close the notice with the batch still running.
  if (e->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(e);
}

std::vector<mail::MailResult> runBatch(QWidget* parent, const mail::SendMailSettings& settings,
                                       std::vector<mail::PendingMail>& mails, data::TEmpresa* empresa) {
  TEnviando notice(parent);
  std::vector<mail::MailResult> results;
  std::string token;
  // Capturing by reference is sound only because worker.join() runs before any of these locals go
  // out of scope.
  std::thread worker([&] {
    results = mail::sendBatch(
        settings, mails, &notice.cancel,
        [&](size_t i, size_t n, const std::string& to) {
          const QString text = QString::fromUtf8("Enviando %1 de %2: %3").arg(i + 1).arg(n).arg(q(to));
          // The text is built on the worker with a 1-based index, e.g. i = 1, n = 5 gives
          // "Enviando 2 de 5: ..."; it is captured by value because the lambda runs later, on the
          // GUI thread.
          QMetaObject::invokeMethod(&notice, [&notice, text] { notice.setTexto(text); }, Qt::QueuedConnection);
        },
        &token);
    // Posted after sendBatch returns, so it queues behind the last progress text and ends exec()
    // only once the batch is over.
    QMetaObject::invokeMethod(&notice, [&notice] { notice.finish(); }, Qt::QueuedConnection);
  });
  notice.exec();
  worker.join();
  // The token is stored only when a company was given and the batch reported a new one.
  if (empresa && !token.empty()) guardarTokenGmail(*empresa, token);
  return results;
}

// The settings are read again rather than taken from the caller, the token is encrypted and
// serialised, and every failure before the memo write returns silently, keeping the stored token;
// only a failed write is shown to the clerk.
void guardarTokenGmail(data::TEmpresa& empresa, const std::string& token) {
  Status why;
  mail::SendMailSettings s = mail::LOADSENDMAIL(empresa, &why);
  if (!why) return;  // unreadable now: better keep the old token than write defaults over
  Result<std::string> enc = mail::cifrar(token, 0);
  if (!enc) return;
  s.token = *enc;
  Result<std::string> stored = mail::SAVESENDMAIL(s);
  if (!stored) return;
  if (Status w = mail::writeSendMailMemo(empresa, *stored); !w)
    ui().alert("No se ha podido guardar la nueva autorización de Gmail: " + w.message(), "Enviar e-mail");
}

// With no company given or current, the settings are left as they were; a load error is shown, but
// the settings still take whatever LOADSENDMAIL returned.
void TENVIAREMAIL::NEW(data::TEmpresa* empresa) {
  if (!empresa) empresa = data::OEMPRE();
  if (!empresa) return;
  cCodigo = empresa->cCodigo;
  Status why;
  settings = mail::LOADSENDMAIL(*empresa, &why);
  if (!why) ui().alert(why.message(), "Enviar e-mail");
}

bool TENVIAREMAIL::SEND(const std::string& cSubject, const std::string& cText, QWidget* parent) {
  if (!mail::canSend(settings)) {
    ui().alert("La cuenta de correo de la empresa no está configurada.", "Enviar e-mail");
    return false;
  }
  mail::MailRequest r;
  r.addresses = CEMAIL;
  r.subject = cSubject;
  r.text = cText;
  r.campos = HCAMPOS;
  r.attachments = AATTACHMENTS;
  r.html = LHTML;
  r.titulo = CTITULO;
  std::vector<std::string> problems;
  const mail::SplitAddresses to = mail::splitAddresses(CEMAIL);
  // On a development installation the valid addresses are listed and two confirmations are asked;
  // declining either one sends nothing.
  if (shell::ISDEV()) {
    std::string list;
    for (const auto& a : to.valid) list += "\r\n" + cp1252::toUtf8(a);
    if (!ui().noYes("Instalación de desarrollo. ¿Enviar el correo a estas direcciones?" + list, "Enviar e-mail") ||
        !ui().noYes("¿Seguro que quiere enviarlo?", "Enviar e-mail"))
      return false;
  }
  // Addresses that cannot be used end up in problems without failing the call; only a failed
  // result stops the send.
  Result<std::vector<mail::PendingMail>> mails = mail::prepareMails(cCodigo, settings, r, problems);
  if (!mails) {
    ui().stop(mails.message(), "Enviar e-mail");
    return false;
  }
  std::vector<mail::MailResult> results;
  data::TEmpresa* empresa = nullptr;
  // The company is found among the open ones so that a new Gmail token can be saved; if it is not
  // open, runBatch gets null and no token is stored.
  for (auto& c : data::openCompanies())
    if (c->cCodigo == cCodigo) empresa = c.get();
  if (!mails->empty()) results = runBatch(parent, settings, *mails, empresa);
  // The report is built even when nothing was queued, so the problems are still listed.
  const std::string report = mail::batchReport(results, *mails, problems);
  if (!report.empty()) ui().alert(report, "Enviar e-mail");
  // True needs at least one mail, every result accepted, one result per mail and no problems: with
  // 3 addresses and 1 rejected by prepareMails, the 2 sent still give false.
  if (mails->empty()) return false;
  for (const auto& res : results)
    if (!res.outcome.ok()) return false;
  return results.size() == mails->size() && problems.empty();
}

// Returns false when the company is not open or its account cannot send; otherwise success means
// batchReport had nothing to say.
bool retryPending(const std::string& code, std::vector<mail::PendingMail> mails, QWidget* parent) {
  data::TEmpresa* e = nullptr;
  for (auto& c : data::openCompanies())
    if (c->cCodigo == code) e = c.get();
  if (!e) return false;
  Status why;
  mail::SendMailSettings s = mail::LOADSENDMAIL(*e, &why);
  if (!mail::canSend(s)) {
    ui().alert("La cuenta de correo de la empresa no está configurada.", "Correo pendiente");
    return false;
  }
  auto results = runBatch(parent, s, mails, e);
  const std::string report = mail::batchReport(results, mails, {});
  if (!report.empty()) ui().alert(report, "Correo pendiente");
  return report.empty();
}

}  // namespace korvex::mailwnd
