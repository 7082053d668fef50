#include "shell/aplicacion.h"

#include <QDateTime>
#include <QDialog>
#include <QEvent>
#include <QMdiSubWindow>
#include <QMetaEnum>
#include <QPointer>
#include <QStringDecoder>
#include <QSysInfo>

#include <cstdio>
#include <regex>
#include <vector>

#include "core/codepage.h"
#include "core/ui.h"
#include "core/version.h"
#include "data/empresa.h"
#include "data/sql_error.h"
#include "engine/table_error.h"
#include "shell/principal.h"

namespace korvex::shell {

namespace {

// Engine and system messages are UTF-8, but a table or field name inside one may be
// Windows-1252 bytes; the log and the message box want UTF-8 either way.
std::string asUtf8(const std::string& text) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  (void)QString(decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size()))));
  return decoder.hasError() ? cp1252::toUtf8(text) : text;
}

std::string describe(const QObject* o) {
  if (!o) return {};
  std::string s = o->metaObject()->className();
  if (!o->objectName().isEmpty()) s += " \"" + o->objectName().toStdString() + "\"";
  return s;
}

std::string eventName(const QEvent* e) {
  const char* key = QMetaEnum::fromType<QEvent::Type>().valueToKey(e->type());
  return key ? key : std::to_string(static_cast<int>(e->type()));
}

// The window an object belongs to and the modal dialogs in between, up to (and not
// including) the main window: the MDI child, or the outermost top-level window.
struct Blame {
  QWidget* widget = nullptr;          // the receiver or its nearest widget ancestor
  QPointer<QWidget> window;           // what to close; null for the main window's own
  std::vector<QPointer<QDialog>> dialogs;  // innermost first
};

Blame blame(QObject* receiver) {
  Blame b;
  for (QObject* o = receiver; o; o = o->parent())
    if (o->isWidgetType()) {
      b.widget = static_cast<QWidget*>(o);
      break;
    }
  QWidget* main = oPrincipal();
  for (QWidget* p = b.widget; p && p != main; p = p->parentWidget()) {
    if (auto* d = qobject_cast<QDialog*>(p)) b.dialogs.emplace_back(d);
    const Qt::WindowType type = p->windowType();
    if (qobject_cast<QMdiSubWindow*>(p) || (p->isWindow() && type != Qt::Popup && type != Qt::ToolTip))
      b.window = p;
  }
  return b;
}

// The widget whose caption and class name the window by: an MDI child's form.
const QWidget* content(const QWidget* window) {
  if (auto* sub = qobject_cast<const QMdiSubWindow*>(window); sub && sub->widget()) return sub->widget();
  return window;
}

bool g_showing = false;
std::function<void()> g_report;

}  // namespace

TAplicacion::TAplicacion(int& argc, char** argv) : QApplication(argc, argv) {}

bool TAplicacion::notify(QObject* receiver, QEvent* event) {
  const QPointer<QObject> guard(receiver);
  const std::string what = describe(receiver) + ", evento " + eventName(event);
  try {
    return QApplication::notify(receiver, event);
  } catch (const engine::EngineError& e) {
    ERRORHANDLER(guard, e.what(), what);
  } catch (const std::exception& e) {
    ERRORHANDLER(guard, e.what(), what);
  } catch (...) {
    ERRORHANDLER(guard, "Error desconocido", what);
  }
  return false;
}

std::string maskSecrets(std::string text) {
  static const std::regex named(
      R"(\b((?:clave|contraseña|contrasena|password|passwd|pwd|token|secret|key|apikey)\w*)(\s*[=:]\s*)("[^"]*"|\S+))",
      std::regex::icase);
  static const std::regex hex(R"(\b[0-9A-Fa-f]{32,}\b)");
  text = std::regex_replace(text, named, "$1$2***");
  return std::regex_replace(text, hex, "***");
}

bool appendErrorLog(const ErrorEntry& e) {
  std::string entry = e.when + "\r\n";
  auto line = [&](const char* label, const std::string& value) {
    if (value.empty()) return;
    std::string v = maskSecrets(value);
    for (size_t i = 0; (i = v.find('\n', i)) != std::string::npos; i += 2)
      if (i == 0 || v[i - 1] != '\r') v.insert(i++, 1, '\r');
    entry += std::string(label) + ": " + v + "\r\n";
  };
  line("Versión", e.version);
  line("Puesto", e.workstation);
  line("Empresa", e.company);
  line("Usuario", e.user);
  line("Error", e.error);
  line("Origen", e.origin);
  entry += std::string(80, '=') + "\r\n";
  // One write, so that the entries of two workstations sharing the folder never mix.
  std::FILE* f = std::fopen(kErrorLog, "ab");
  if (!f) return false;
  bool ok = std::fwrite(entry.data(), 1, entry.size(), f) == entry.size();
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

void ERRORHANDLER(QObject* receiver, const std::string& error, const std::string& origin) {
  Blame b = blame(receiver);
  data::TEmpresa* empresa = b.widget ? TPrincipal::companyOf(b.widget) : nullptr;
  if (!empresa) empresa = data::OEMPRE();

  std::string windowText;
  if (b.window) {
    const QWidget* c = content(b.window);
    windowText = "\"" + c->windowTitle().toStdString() + "\" (" + c->metaObject()->className() + ")";
  }
  ErrorEntry entry;
  entry.when = QDateTime::currentDateTime().toString("dd/MM/yyyy hh:mm:ss").toStdString();
  entry.version = std::string(kProgramVersion);
  entry.workstation = QSysInfo::machineHostName().toStdString();
  if (empresa && !empresa->cCodigo.empty() && empresa->cCodigo != "  ")
    entry.company = cp1252::toUtf8(empresa->cCodigo + " - " + empresa->cNombre);
  if (empresa) entry.user = cp1252::toUtf8(empresa->cUsuario);
  entry.error = asUtf8(error);
  entry.origin = windowText.empty() ? origin : "ventana " + windowText + (origin.empty() ? "" : ", " + origin);
  // Logged before anything is shown: the entry is there even if the program is ended
  // while the message is on screen.
  const bool logged = appendErrorLog(entry);

  // The operation is abandoned with its window: the modal dialogs in the way end
  // their loops, and the window goes once control is back in the event loop (deleting
  // it here would pull it from under the handlers still on the stack). Its destructor
  // closes its cursors, which frees the records and files it held locked.
  for (auto& d : b.dialogs)
    if (d) d->done(QDialog::Rejected);
  if (b.window) {
    b.window->hide();
    if (qobject_cast<QMdiSubWindow*>(b.window.data()) || b.window->testAttribute(Qt::WA_DeleteOnClose))
      b.window->deleteLater();
  }

  std::string message = "Se ha producido un error y se ha abandonado la operación en curso:\r\n\r\n" + entry.error;
  if (b.window) message += "\r\n\r\nSe ha cerrado la ventana " + windowText.substr(0, windowText.find(" (")) + ".";
  message += logged ? "\r\n\r\nEl error ha quedado anotado en el fichero Error.log."
                    : "\r\n\r\nNo se ha podido anotar el error en el fichero Error.log.";
  // An error raised while the message is on screen (a repaint of a half-built window)
  // is logged, and not told again on top of the first.
  if (g_showing) return;
  g_showing = true;
  ui().stop(message, "Error");
  if (g_report) g_report();
  g_showing = false;
}

void setErrorReportHook(std::function<void()> hook) { g_report = std::move(hook); }

void installErrorHandler() {
  data::setOtherErrorHandler([](const data::SqlError& e) {
    std::string origin = e.routine;
    if (e.line > 0) origin += ", línea " + std::to_string(e.line);
    if (!e.database.empty()) origin += (origin.empty() ? "" : ", ") + std::string("base de datos ") + e.database;
    ERRORHANDLER(nullptr, e.description, origin);
  });
}

}  // namespace korvex::shell
