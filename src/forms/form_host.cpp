#include "forms/form_host.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "shell/accesos.h"
#include "shell/principal.h"

namespace korvex::forms {

bool FormHost::Acceder(data::TEmpresa* empresa, int code, char right, bool message) {
  if (code == 0) return true;  // a window without an access code is open to everyone
  return shell::ACCEDER(code, right, message, empresa);
}

QPoint FormHost::nextCascade(int areaWidth, int areaHeight, int windowWidth, int windowHeight) {
  const int stepX = std::max(1, areaWidth / 25), stepY = std::max(1, areaHeight / 25);
  cascadeX_ = cascadeX_ >= 999999 ? 0 : cascadeX_ + stepX;
  cascadeY_ = cascadeY_ >= 999999 ? 0 : cascadeY_ + stepY;
  if (cascadeX_ + windowWidth > areaWidth) cascadeX_ = 0;
  if (cascadeY_ + windowHeight > areaHeight) cascadeY_ = 0;
  return {cascadeX_, cascadeY_};
}

void FormHost::ShowWindow(QWidget* window, data::TEmpresa* empresa) {
  if (shell::TPrincipal* main = shell::oPrincipal()) {
    main->AddChild(window, empresa);
    return;
  }
  QRect area(0, 0, 1024, 768);
  if (QScreen* s = QGuiApplication::primaryScreen()) area = s->availableGeometry();
  window->adjustSize();
  const QPoint p = nextCascade(area.width(), area.height(), window->width(), window->height());
  window->move(area.topLeft() + p);
  window->show();
  window->activateWindow();
}

namespace {
FormHost* g_host = nullptr;
}

FormHost& formHost() {
  static FormHost fallback;
  return g_host != nullptr ? *g_host : fallback;
}

void setFormHost(FormHost* host) { g_host = host; }

}  // namespace korvex::forms
