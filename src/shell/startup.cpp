#include "shell/startup.h"

#include <QApplication>
#include <QStyleFactory>

#include "engine/tdbf.h"
#include "shell/aplicacion.h"
#include "shell/conventions.h"
#include "shell/mail_error.h"
#include "shell/parametros.h"
#include "shell/usuarios_dlg.h"

namespace korvex::shell {

namespace {

// The four menu styles of the workstation parameters, from the plainest to the
// richest: how the menu bar and menus are drawn.
const char* menuStyleSheet(int style) {
  switch (style) {
    case 1:
      return "QMenuBar { background: #f0f0f0; } QMenu::item:selected { background: #c1d2ee; color: black; }";
    case 2:
      return "QMenuBar { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #e3efff, stop:1 #c4daf8); }"
             "QMenu::item:selected { background: #ffeec2; color: black; }";
    case 3:
      return "QMenuBar { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #dfe9f5, stop:1 #c9d9ee); }"
             "QMenu { background: #fafafa; } QMenu::item:selected { background: #fde7a4; color: black; }";
    default:
      return "QMenuBar { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #e8f0fb, stop:1 #c6d8f0); }"
             "QMenuBar::item { padding: 4px 10px; }"
             "QMenu { background: #fbfbfb; border: 1px solid #9bb2d0; }"
             "QMenu::item { padding: 4px 28px 4px 28px; }"
             "QMenu::item:selected { background: #fde7a4; color: black; border: 1px solid #e3b94f; }"
             "QMenu::item:disabled { color: #9a9a9a; }"
             "QMenu::separator { height: 1px; background: #d5dde8; margin: 3px 8px; }";
  }
}

}  // namespace

void START() {
  engine::SetDeleted(true);
  installErrorHandler();
  SETMAILERROR();
  TParametros& p = oParametros().Load();
  if (QStyleFactory::keys().contains("Fusion")) QApplication::setStyle("Fusion");
  QFont f = QApplication::font();
  if (p.Scale != 100 && f.pointSizeF() > 0) {
    f.setPointSizeF(f.pointSizeF() * p.Scale / 100.0);
    QApplication::setFont(f);
  }
  qApp->setStyleSheet(menuStyleSheet(p.MenuStyle));
  installWindowConventions();
  installLoginDialog();
}

}  // namespace korvex::shell
