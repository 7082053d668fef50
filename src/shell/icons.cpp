#include "shell/icons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <map>

namespace korvex::shell {

namespace {

QColor tint(const std::string& name) {
  unsigned h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return QColor::fromHsv(static_cast<int>(h % 360), 150, 190);
}

void folder(QPainter& p, double s) {
  p.setPen(QPen(QColor(150, 110, 20), s * 0.03));
  p.setBrush(QColor(245, 200, 80));
  QPainterPath path;
  path.moveTo(s * 0.1, s * 0.25);
  path.lineTo(s * 0.4, s * 0.25);
  path.lineTo(s * 0.47, s * 0.33);
  path.lineTo(s * 0.9, s * 0.33);
  path.lineTo(s * 0.9, s * 0.82);
  path.lineTo(s * 0.1, s * 0.82);
  path.closeSubpath();
  p.drawPath(path);
}

void sheet(QPainter& p, double s, double dx, double dy) {
  p.setPen(QPen(QColor(90, 90, 110), s * 0.03));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(s * (0.22 + dx), s * (0.12 + dy), s * 0.5, s * 0.68));
  p.setPen(QPen(QColor(70, 110, 170), s * 0.035));
  for (int i = 0; i < 4; ++i)
    p.drawLine(QPointF(s * (0.3 + dx), s * (0.28 + dy + i * 0.12)), QPointF(s * (0.64 + dx), s * (0.28 + dy + i * 0.12)));
}

void truck(QPainter& p, double s) {
  p.setPen(QPen(QColor(40, 40, 60), s * 0.03));
  p.setBrush(QColor(60, 120, 200));
  p.drawRect(QRectF(s * 0.08, s * 0.3, s * 0.55, s * 0.38));
  p.setBrush(QColor(220, 70, 60));
  p.drawRect(QRectF(s * 0.63, s * 0.42, s * 0.27, s * 0.26));
  p.setBrush(QColor(180, 220, 250));
  p.drawRect(QRectF(s * 0.7, s * 0.46, s * 0.14, s * 0.1));
  p.setBrush(QColor(30, 30, 30));
  for (double x : {0.22, 0.5, 0.77}) p.drawEllipse(QPointF(s * x, s * 0.74), s * 0.08, s * 0.08);
}

void gear(QPainter& p, double s) {
  p.setPen(QPen(QColor(60, 60, 70), s * 0.03));
  p.setBrush(QColor(160, 165, 175));
  p.save();
  p.translate(s / 2, s / 2);
  for (int i = 0; i < 8; ++i) {
    p.drawRect(QRectF(-s * 0.06, -s * 0.42, s * 0.12, s * 0.2));
    p.rotate(45);
  }
  p.drawEllipse(QPointF(0, 0), s * 0.28, s * 0.28);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(0, 0), s * 0.1, s * 0.1);
  p.restore();
}

void key(QPainter& p, double s) {
  p.setPen(QPen(QColor(120, 90, 10), s * 0.04));
  p.setBrush(QColor(235, 190, 50));
  p.drawEllipse(QPointF(s * 0.3, s * 0.4), s * 0.17, s * 0.17);
  p.drawRect(QRectF(s * 0.44, s * 0.36, s * 0.46, s * 0.09));
  p.drawRect(QRectF(s * 0.72, s * 0.45, s * 0.07, s * 0.14));
  p.drawRect(QRectF(s * 0.83, s * 0.45, s * 0.07, s * 0.1));
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(s * 0.27, s * 0.4), s * 0.05, s * 0.05);
}

void cross(QPainter& p, double s, double cx, double cy, double r) {
  p.setPen(QPen(QColor(200, 30, 30), s * 0.1, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(cx - r, cy - r), QPointF(cx + r, cy + r));
  p.drawLine(QPointF(cx - r, cy + r), QPointF(cx + r, cy - r));
}

void monitor(QPainter& p, double s) {
  p.setPen(QPen(QColor(50, 50, 60), s * 0.03));
  p.setBrush(QColor(50, 60, 80));
  p.drawRoundedRect(QRectF(s * 0.1, s * 0.15, s * 0.8, s * 0.52), s * 0.04, s * 0.04);
  p.setBrush(QColor(110, 180, 240));
  p.drawRect(QRectF(s * 0.16, s * 0.21, s * 0.68, s * 0.4));
  p.setBrush(QColor(120, 120, 130));
  p.drawRect(QRectF(s * 0.42, s * 0.67, s * 0.16, s * 0.1));
  p.drawRect(QRectF(s * 0.28, s * 0.77, s * 0.44, s * 0.06));
}

void pencil(QPainter& p, double s) {
  p.save();
  p.translate(s * 0.5, s * 0.5);
  p.rotate(45);
  p.setPen(QPen(QColor(60, 60, 60), s * 0.03));
  p.setBrush(QColor(250, 200, 40));
  p.drawRect(QRectF(-s * 0.1, -s * 0.4, s * 0.2, s * 0.6));
  QPainterPath tip;
  tip.moveTo(-s * 0.1, s * 0.2);
  tip.lineTo(s * 0.1, s * 0.2);
  tip.lineTo(0, s * 0.38);
  tip.closeSubpath();
  p.setBrush(QColor(240, 210, 170));
  p.drawPath(tip);
  p.restore();
}

void arrows(QPainter& p, double s) {
  p.setPen(QPen(QColor(30, 120, 60), s * 0.08, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(QRectF(s * 0.2, s * 0.2, s * 0.6, s * 0.6), 30 * 16, 270 * 16);
  p.setBrush(QColor(30, 120, 60));
  QPainterPath head;
  head.moveTo(s * 0.78, s * 0.18);
  head.lineTo(s * 0.82, s * 0.45);
  head.lineTo(s * 0.58, s * 0.33);
  head.closeSubpath();
  p.drawPath(head);
}

void letterTile(QPainter& p, double s, const std::string& name) {
  QColor c = tint(name);
  p.setPen(QPen(c.darker(140), s * 0.03));
  QLinearGradient g(0, 0, 0, s);
  g.setColorAt(0, c.lighter(130));
  g.setColorAt(1, c);
  p.setBrush(g);
  p.drawRoundedRect(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8), s * 0.15, s * 0.15);
  p.setPen(Qt::white);
  QFont f;
  f.setBold(true);
  f.setPixelSize(static_cast<int>(s * 0.45));
  p.setFont(f);
  p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, QString::fromUtf8(name.substr(0, 1).c_str()));
}

}  // namespace

QPixmap drawIcon(const std::string& name, int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = size;
  if (name == "Abrir") {
    folder(p, s);
  } else if (name == "Cerrar") {
    folder(p, s);
    cross(p, s, s * 0.68, s * 0.66, s * 0.13);
  } else if (name == "Empresas") {
    sheet(p, s, 0.08, 0.06);
    sheet(p, s, -0.04, -0.02);
  } else if (name == "Extractos" || name == "Facturas") {
    sheet(p, s, 0, 0);
  } else if (name == "Indexar" || name == "Compactar") {
    arrows(p, s);
  } else if (name == "Config") {
    gear(p, s);
  } else if (name == "Ruta" || name == "Camiones") {
    truck(p, s);
  } else if (name == "Llave") {
    key(p, s);
  } else if (name == "Terminal") {
    monitor(p, s);
  } else if (name == "Editor") {
    pencil(p, s);
  } else if (name == "BBorrar" || name == "Cancel") {
    cross(p, s, s / 2, s / 2, s * 0.28);
  } else if (name == "Salir") {
    p.setPen(QPen(QColor(80, 50, 30), s * 0.03));
    p.setBrush(QColor(150, 100, 60));
    p.drawRect(QRectF(s * 0.2, s * 0.12, s * 0.42, s * 0.76));
    p.setPen(QPen(QColor(200, 40, 40), s * 0.08, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s * 0.5, s * 0.5), QPointF(s * 0.9, s * 0.5));
    p.drawLine(QPointF(s * 0.9, s * 0.5), QPointF(s * 0.76, s * 0.38));
    p.drawLine(QPointF(s * 0.9, s * 0.5), QPointF(s * 0.76, s * 0.62));
  } else if (name == "Ejecutar") {
    p.setPen(QPen(QColor(20, 130, 40), s * 0.12, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s * 0.2, s * 0.55), QPointF(s * 0.42, s * 0.78));
    p.drawLine(QPointF(s * 0.42, s * 0.78), QPointF(s * 0.82, s * 0.25));
  } else if (!name.empty()) {
    letterTile(p, s, name);
  }
  return pm;
}

QIcon shellIcon(const std::string& name) {
  static std::map<std::string, QIcon> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  QIcon icon;
  if (!name.empty())
    for (int sz : {16, 32}) icon.addPixmap(drawIcon(name, sz));
  cache[name] = icon;
  return icon;
}

QPixmap logoPixmap(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = size;
  QLinearGradient g(0, 0, s, s);
  g.setColorAt(0, QColor(20, 90, 170));
  g.setColorAt(1, QColor(10, 40, 90));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.18, s * 0.18);
  p.setPen(QPen(QColor(255, 190, 40), s * 0.13, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(QPointF(s * 0.32, s * 0.22), QPointF(s * 0.32, s * 0.78));
  p.drawLine(QPointF(s * 0.7, s * 0.22), QPointF(s * 0.36, s * 0.5));
  p.drawLine(QPointF(s * 0.36, s * 0.5), QPointF(s * 0.72, s * 0.78));
  return pm;
}

QPixmap builtinBackground(QSize size) {
  if (size.isEmpty()) size = QSize(800, 600);
  QPixmap pm(size);
  QPainter p(&pm);
  QLinearGradient g(0, 0, 0, size.height());
  g.setColorAt(0, QColor(70, 110, 160));
  g.setColorAt(1, QColor(25, 45, 80));
  p.fillRect(pm.rect(), g);
  p.setRenderHint(QPainter::Antialiasing);
  // A road disappearing towards the horizon, faint.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 18));
  QPainterPath road;
  road.moveTo(size.width() * 0.47, size.height() * 0.45);
  road.lineTo(size.width() * 0.53, size.height() * 0.45);
  road.lineTo(size.width() * 0.8, size.height());
  road.lineTo(size.width() * 0.2, size.height());
  road.closeSubpath();
  p.drawPath(road);
  QFont f;
  f.setBold(true);
  f.setPixelSize(std::max(24, size.height() / 8));
  p.setFont(f);
  p.setPen(QColor(255, 255, 255, 40));
  p.drawText(QRect(0, 0, size.width(), static_cast<int>(size.height() * 0.42)), Qt::AlignCenter, "Korvex");
  return pm;
}

}  // namespace korvex::shell
