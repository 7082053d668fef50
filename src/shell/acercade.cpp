#include "shell/acercade.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/version.h"
#include "shell/icons.h"

namespace korvex::shell {

QString TAcercade::versionText() {
  return "Versión " + QString::fromLatin1(kProgramVersion.data(), static_cast<qsizetype>(kProgramVersion.size()));
}

TAcercade::TAcercade(bool splash, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Acerca de Korvex");
  setObjectName("TAcercade");
  setProperty("helpId", "ACERCA DE");
  if (splash) setWindowFlags(Qt::SplashScreen | Qt::WindowStaysOnTopHint);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(28, 22, 28, 18);
  auto* logo = new QLabel(this);
  logo->setPixmap(logoPixmap(96));
  logo->setAlignment(Qt::AlignCenter);
  lay->addWidget(logo);
  auto* name = new QLabel("Korvex", this);
  QFont f = name->font();
  f.setPointSize(f.pointSize() * 2);
  f.setBold(true);
  name->setFont(f);
  name->setAlignment(Qt::AlignCenter);
  lay->addWidget(name);
  auto* what = new QLabel("Gestión de empresas de transporte por carretera", this);
  what->setAlignment(Qt::AlignCenter);
  lay->addWidget(what);
  auto* version = new QLabel(versionText(), this);
  version->setObjectName("oVersion");
  version->setAlignment(Qt::AlignCenter);
  lay->addWidget(version);
  if (splash) {
    setStyleSheet("TAcercade { background: white; border: 1px solid #406090; }");
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(2000);
    connect(timer_, &QTimer::timeout, this, &QDialog::accept);
    timer_->start();
  } else {
    auto* ok = new QPushButton("Aceptar", this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    lay->addWidget(ok, 0, Qt::AlignCenter);
  }
  adjustSize();
}

void TAcercade::mousePressEvent(QMouseEvent* e) {
  if (timer_) {
    accept();
    return;
  }
  QDialog::mousePressEvent(e);
}

void TAcercade::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

}  // namespace korvex::shell
