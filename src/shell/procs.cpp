#include "shell/procs.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>
#include <optional>

#include "core/ini.h"
#include "data/sql_error.h"
#include "shell/accesos.h"
#include "shell/principal.h"

namespace korvex::shell {

namespace {

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
  return s;
}

std::string encodePlace(const std::string& place) {
  // Words are encoded one by one and joined by the service's separator.
  std::string out;
  QString text = QString::fromStdString(place).simplified();
  const QStringList words = text.split(' ', Qt::SkipEmptyParts);
  for (qsizetype i = 0; i < words.size(); ++i) {
    if (i) out += "+";
    out += QUrl::toPercentEncoding(words[i]).toStdString();
  }
  return out;
}

}  // namespace

std::string mapsUrl(const std::string& place, const std::string& to) {
  IniFile ini;
  (void)ini.load(installationSettingsFile());
  std::string search = ini.get("Mapas", "Buscar", "https://www.google.com/maps/search/?api=1&query={1}");
  std::string route =
      ini.get("Mapas", "Ruta", "https://www.google.com/maps/dir/?api=1&origin={1}&destination={2}");
  if (to.empty()) return replaceAll(search, "{1}", encodePlace(place));
  return replaceAll(replaceAll(route, "{1}", encodePlace(place)), "{2}", encodePlace(to));
}

bool GOOGLEMAPS(const std::string& place, const std::string& to) {
  if (QString::fromStdString(place).trimmed().isEmpty()) return false;
  return QDesktopServices::openUrl(QUrl(QString::fromStdString(mapsUrl(place, to)), QUrl::StrictMode));
}

TSqlErrorWindow::TSqlErrorWindow(const QString& message, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Error en la base de datos");
  setObjectName("TSqlErrorWindow");
  auto* lay = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
  top->addWidget(icon, 0, Qt::AlignTop);
  auto* text = new QPlainTextEdit(this);
  text->setReadOnly(true);
  QString m = message;
  m.replace("\r\n", "\n");
  text->setPlainText(m);
  top->addWidget(text, 1);
  lay->addLayout(top, 1);
  auto* ok = new QPushButton("Aceptar", this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  lay->addLayout(row);
  resize(600, 220);
}

void SQLERROR() { data::SQLERROR(); }

bool ISDEV(bool lOwn) {
  static std::optional<bool> own, any;
  std::optional<bool>& slot = lOwn ? own : any;
  if (!slot) {
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString(".");
    if (lOwn) {
      const QString exe = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString("korvex");
      slot = QFileInfo::exists(exe + ".dev");
    } else {
      slot = QFileInfo::exists(dir + "/korvex.dev") || QFileInfo::exists("korvex.dev");
    }
  }
  return *slot;
}

}  // namespace korvex::shell
