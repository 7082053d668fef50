// Korvex: the program. Every company file lies in the data folder, which becomes the
// working folder before anything else runs.
#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "analisis/explotacion_dlg.h"
#include "factwnd/factwnd.h"
#include "portfolio/portfolio.h"
#include "listados/listados.h"
#include "extractos/extractos.h"
#include "kit/ui_qt.h"
#include "mailwnd/cuenta_email.h"
#include "opwindows/opwindows.h"
#include "master/master.h"
#include "reports/formato_dialogos.h"
#include "reports/formatos_entregados.h"
#include "reports/reportform.h"
#include "shell/aplicacion.h"
#include "shell/principal.h"
#include "shell/startup.h"

namespace {

void usage() {
  std::fprintf(stderr, "uso: korvex [--dir CARPETA] [--version]\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  if (const char* env = std::getenv("KORVEX_DATA")) dir = env;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--version") {
      std::printf("Korvex %s\n", KORVEX_VERSION);
      return 0;
    } else if (a == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (a.rfind("--dir=", 0) == 0) {
      dir = std::string(a.substr(6));
    } else if (a == "--help" || a == "-h") {
      usage();
      return 0;
    }
  }

  // Its notify() is the error handler: an error of the tables costs the operation and
  // its window, never the program.
  korvex::shell::TAplicacion app(argc, argv);
  QApplication::setApplicationName("Korvex");
  QApplication::setApplicationVersion(KORVEX_VERSION);
  if (!dir.empty() && !QDir::setCurrent(QString::fromLocal8Bit(dir.c_str()))) {
    std::fprintf(stderr, "korvex: no se puede usar la carpeta de datos \"%s\".\n", dir.c_str());
    return 1;
  }

  korvex::QtUi qtUi;
  korvex::setUi(&qtUi);
  korvex::reports::InstalarDialogosFormato();
  korvex::reports::InstalarListadosFormato();
  // The formats that come with the program reach the data folder once; the user's own
  // and edited ones are never replaced.
  for (const QString& shipped : {QApplication::applicationDirPath() + "/formats",
                                 QApplication::applicationDirPath() + "/../formats",
                                 QApplication::applicationDirPath() + "/../../formats"}) {
    if (!QDir(shipped).exists()) continue;
    if (korvex::Status s = korvex::reports::InstalarFormatos(shipped.toStdString(), "."); !s)
      std::fprintf(stderr, "korvex: %s\n", s.message().c_str());
    break;
  }
  int rc = 1;
  // What runs outside the event loop (start-up, the screenshot run) has no notify()
  // around it: its errors are logged and shown here, and the program ends.
  try {
    korvex::shell::START();
    korvex::opwindows::registerOperationsWindows();
    korvex::master::registerMasterWindows();
    korvex::analisis::registerAnalisisWindows();
    korvex::mailwnd::registerMailWindows();
    korvex::factwnd::registerInvoicingWindows();
    korvex::portfolio::registerPortfolioWindows();
    korvex::listados::registerListadoWindows();
    korvex::extractos::registerExtractoWindows();
    if (const char* shots = std::getenv("KORVEX_SCREENSHOTS"); shots && *shots) {
      rc = korvex::shell::runScreenshots(shots);
    } else {
      korvex::shell::TPrincipal w(true);
      w.showMaximized();
      rc = app.exec();
    }
  } catch (const std::exception& e) {
    korvex::shell::ERRORHANDLER(nullptr, e.what(), "arranque del programa");
  }
  korvex::setUi(nullptr);
  return rc;
}
