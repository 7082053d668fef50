/*
 * Builds a grid of exclusive radio buttons that acts as one data control. The button group numbers
 * options by position, a click fires changed(), and SetValue checks an option with lQuiet raised
 * so no change is reported. Each option is filtered for focus-in.
 */
#include "portfolio/cartera_radio.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QFocusEvent>
#include <QRadioButton>
#include <QTimer>

namespace korvex::portfolio {

TRadioMenu::TRadioMenu(const std::vector<QString>& captions, int columns, QWidget* parent) : QWidget(parent) {
  kit::installFocusControl();
  group_ = new QButtonGroup(this);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(2);
  // Rows needed for the columns: 5 options in 2 columns give 3 rows, and option 4 lands at row 1,
  // column 1.
  const int rows = (static_cast<int>(captions.size()) + columns - 1) / columns;
  for (size_t i = 0; i < captions.size(); ++i) {
    auto* b = new QRadioButton(captions[i], this);
    group_->addButton(b, static_cast<int>(i));
    // Filled down each column first, as the options are read.
    grid->addWidget(b, static_cast<int>(i) % rows, static_cast<int>(i) / rows);
    options_.push_back(b);
    b->installEventFilter(this);
  }
  grid->setColumnStretch(columns, 1);
  connect(group_, &QButtonGroup::idClicked, this, [this](int) { changed(); });
}

bool TRadioMenu::eventFilter(QObject* obj, QEvent* ev) {
  // Tabbing into the menu lands on the chosen option, as in any radio group.
  if (ev->type() == QEvent::FocusIn) {
    const auto reason = static_cast<QFocusEvent*>(ev)->reason();
    QAbstractButton* chosen = group_->checkedButton();
    // Deferred so Qt finishes delivering this focus change before the focus moves on.
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && chosen != nullptr && chosen != obj)
      QTimer::singleShot(0, chosen, [chosen] { chosen->setFocus(Qt::OtherFocusReason); });
  }
  return QWidget::eventFilter(obj, ev);
}

int TRadioMenu::Value() const { return group_->checkedId(); }

void TRadioMenu::SetValue(int index) {
  lQuiet = true;
  // An out-of-range index leaves the choice as it was.
  if (index >= 0 && index < Count()) options_[static_cast<size_t>(index)]->setChecked(true);
  lQuiet = false;
}

}  // namespace korvex::portfolio
