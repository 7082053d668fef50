#include "shell/mail_error.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <fstream>
#include <future>
#include <mutex>

#include "core/ui.h"
#include "mail/informe_error.h"
#include "shell/aplicacion.h"
#include "shell/principal.h"

namespace korvex::shell {

namespace {
bool g_auto = false;
std::mutex g_mutex;
std::future<void> g_envio;

const char* const kExplicacion =
    "      Se ha producido un error en el programa. Si lo desea, puede enviar la información de este error al "
    "Servicio Técnico, para que lo analice y pueda corregir este problema en el caso de que se trate de un error "
    "en el código del programa.\r\n\r\n      Si no desea enviar nunca informes de errores, puede anular esta "
    "función desde la configuración principal del programa.\r\n\r\n      NOTA: El Servicio Técnico no recopila "
    "ningún tipo de información sensible referida a este error. Sólo se envía la información mínima necesaria "
    "para identificar y aislar el problema. Puede ver esta información aquí:";

std::string programa() {
  const QString f = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  return f.isEmpty() ? std::string("korvex") : f.toStdString();
}

// Posts on a worker thread: the user goes on while the report travels.
void enviar(std::string informe) {
  std::lock_guard<std::mutex> g(g_mutex);
  if (g_envio.valid()) g_envio.wait();
  g_envio = std::async(std::launch::async, [informe = std::move(informe)] {
    (void)mail::DoxSendError(programa(), informe);
  });
}
}  // namespace

std::function<int(TMailError&)>& TMailError::ExecHook() {
  static std::function<int(TMailError&)> hook = [](TMailError& d) { return d.exec(); };
  return hook;
}

std::function<QString(QWidget*)>& TMailError::GuardarHook() {
  static std::function<QString(QWidget*)> hook = [](QWidget* parent) {
    return QFileDialog::getSaveFileName(parent, QString::fromUtf8("Guardar información del error"), "Error.txt",
                                        QString::fromUtf8("Texto (*.txt *.log)"));
  };
  return hook;
}

TMailError::TMailError(std::string cInforme, bool lEnviar, QWidget* parent)
    : QDialog(parent), cInforme_(std::move(cInforme)) {
  setObjectName("TMailError");
  setWindowTitle("Error");
  QFont f("Segoe UI", 9);
  setFont(f);
  oLabel1 = new QLabel(QString::fromUtf8("¡ ATENCIÓN !"), this);
  QFont bold = f;
  bold.setBold(true);
  oLabel1->setFont(bold);
  oLabel2 = new QLabel(QString::fromUtf8(kExplicacion), this);
  oLabel2->setWordWrap(true);
  oHyperLink1 = new QPushButton(QString::fromUtf8("Información del error"), this);
  oHyperLink1->setFlat(true);
  oHyperLink1->setStyleSheet("QPushButton { color: blue; text-decoration: underline; border: none; }");
  oHyperLink1->setCursor(Qt::PointingHandCursor);
  oSend = new QPushButton("Enviar", this);
  oGuardar = new QPushButton(QString::fromUtf8("Guardar…"), this);
  oButton2 = new QPushButton("No enviar", this);
  oSend->setDefault(true);
  // Without a report address there is nowhere to send to: only saving is offered.
  oSend->setVisible(lEnviar);
  if (!lEnviar) oButton2->setText("Cerrar");
  auto* v = new QVBoxLayout(this);
  v->addWidget(oLabel1);
  v->addWidget(oLabel2);
  v->addWidget(oHyperLink1, 0, Qt::AlignLeft);
  auto* h = new QHBoxLayout;
  h->addStretch(1);
  h->addWidget(oSend);
  h->addWidget(oGuardar);
  h->addWidget(oButton2);
  v->addLayout(h);
  setMinimumWidth(480);
  connect(oHyperLink1, &QPushButton::clicked, this, &TMailError::HyperLink1Click);
  connect(oSend, &QPushButton::clicked, this, &TMailError::SendClick);
  connect(oGuardar, &QPushButton::clicked, this, &TMailError::GuardarClick);
  connect(oButton2, &QPushButton::clicked, this, [this] { done(2); });
}

void TMailError::HyperLink1Click() {
  QDialog d(this);
  d.setWindowTitle(QString::fromUtf8("Información del error"));
  d.resize(608, 508);
  auto* memo = new QPlainTextEdit(QString::fromStdString(cInforme_), &d);
  memo->setReadOnly(true);
  (new QVBoxLayout(&d))->addWidget(memo);
  d.exec();
}

void TMailError::SendClick() {
  oSend->setEnabled(false);
  enviar(cInforme_);
  lEnviado = true;
  done(1);
}

void TMailError::GuardarClick() {
  const QString file = GuardarHook()(this);
  if (file.isEmpty()) return;
  std::ofstream out(file.toStdString(), std::ios::binary | std::ios::trunc);
  out << cInforme_;
  out.close();
  if (!out) ui().alert("No se ha podido guardar la información del error en " + file.toStdString(), "Error");
}

std::string InformeDeError() { return maskSecrets(mail::colaDelLog(kErrorLog, mail::kMaxInforme)); }

void ReportarError() {
  const mail::EnvioInforme pref = g_auto ? mail::EnvioInforme::kSiempre : mail::preferenciaInforme();
  if (pref == mail::EnvioInforme::kNunca) return;
  const bool direccion = !mail::direccionInformes().empty();
  if (pref == mail::EnvioInforme::kSiempre) {
    if (direccion) enviar(InformeDeError());
    return;
  }
  TMailError dlg(InformeDeError(), direccion, oPrincipal());
  TMailError::ExecHook()(dlg);
}

void EsperarInforme() {
  std::lock_guard<std::mutex> g(g_mutex);
  if (g_envio.valid()) g_envio.wait();
}

void SETMAILERROR(bool lAuto) {
  g_auto = lAuto;
  setErrorReportHook(ReportarError);
}

}  // namespace korvex::shell
