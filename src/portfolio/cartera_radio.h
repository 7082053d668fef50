// A radio menu: a few exclusive options laid out in columns, one data control for the
// focus machinery (its exit handler is asked when the focus leaves the group, not when
// it moves between the options). Its value is the position of the chosen option.
#pragma once

#include <QWidget>

#include <vector>

#include "kit/kcontrol.h"

class QButtonGroup;
class QRadioButton;

namespace korvex::portfolio {

class TRadioMenu : public QWidget, public kit::KControl {
  Q_OBJECT
 public:
  TRadioMenu(const std::vector<QString>& captions, int columns, QWidget* parent = nullptr);
  QWidget* widget() override { return this; }

  int Value() const;          // 0-based; -1 when none is chosen
  void SetValue(int index);   // without firing onChange
  QRadioButton* Option(int index) const { return options_[static_cast<size_t>(index)]; }
  int Count() const { return static_cast<int>(options_.size()); }

 protected:
  bool eventFilter(QObject* obj, QEvent* ev) override;

 private:
  QButtonGroup* group_ = nullptr;
  std::vector<QRadioButton*> options_;
};

}  // namespace korvex::portfolio
