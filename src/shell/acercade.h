// TAcercade: the About window. At start-up it is also the splash: shown without modal
// loop over the disabled main window, it closes itself after two seconds, on a click,
// or on Esc or Enter.
#pragma once

#include <QDialog>

class QTimer;

namespace korvex::shell {

class TAcercade : public QDialog {
  Q_OBJECT

 public:
  TAcercade(bool splash, QWidget* parent);
  QTimer* timer() const { return timer_; }
  // "Versión " + the program's version and build.
  static QString versionText();

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  QTimer* timer_ = nullptr;
};

}  // namespace korvex::shell
