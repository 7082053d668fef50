/*
 * Runs the update check for the user. At start-up it returns early unless a check is due. It
 * fetches the version on a worker thread while a local event loop keeps the window responsive,
 * records the date only after a successful check, and then shows a message.
 */
#include "mailwnd/actualizacion.h"

#include <QEventLoop>
#include <QWidget>

#include <thread>

#include "core/date.h"
#include "core/ui.h"
#include "core/version.h"
#include "mail/version_check.h"

namespace korvex::mailwnd {

void ComprobarActualizaciones(QWidget* parent, bool lInicio) {
  (void)parent;
  const Date hoy = Date::today();
  if (lInicio && !mail::comprobacionPendiente(hoy)) return;
  mail::ComprobacionVersion r;
  QEventLoop loop;
  std::thread worker([&] {
    r = mail::comprobarVersion(std::string(kProgramVersion));
    // The quit is queued to the loop's thread, so it still takes effect if the worker finishes
    // before exec starts.
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  const char* titulo = "Actualizaciones";
  // A failed check leaves Ultima as it was, so the start-up check tries again next time.
  if (r.ok) mail::marcarComprobacion(hoy);
  if (!r.ok) {
    if (!lInicio) ui().alert("No se ha podido comprobar si hay una versión nueva:\r\n\r\n" + r.error, titulo);
  } else if (r.nueva) {
    ui().info("Hay una versión nueva del programa: " + r.publicada + " (la instalada es la " +
                  std::string(kProgramVersion) + ").\r\n\r\nPida la actualización a su distribuidor.",
              titulo);
  } else if (!lInicio) {
    ui().info("Tiene la última versión del programa (" + std::string(kProgramVersion) + ").", titulo);
  }
}

}  // namespace korvex::mailwnd
