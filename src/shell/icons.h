// The program's images, drawn at run time (no image files to ship): toolbar and menu
// icons by their names ("Abrir", "Cerrar", "Ruta"...), the logo and the background.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <string>

namespace korvex::shell {

QIcon shellIcon(const std::string& name);
QPixmap drawIcon(const std::string& name, int size);
QPixmap logoPixmap(int size);
// The built-in background of the MDI client area.
QPixmap builtinBackground(QSize size);

}  // namespace korvex::shell
