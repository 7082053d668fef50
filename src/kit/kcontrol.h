// KControl: what every data control of the kit adds to its Qt widget: the enter, exit
// and change handlers the record forms hang their behaviour on.
//
// The exit handler is a validation: it is asked before the focus leaves the control by
// the user's hand (Tab, Shift+Tab, Enter, or a click on another control of the same
// window) and is told which control the focus is going to; returning false keeps the
// focus where it is and swallows the click, so a check box or button clicked while a
// field refuses does not act. Focus moved by program code is never validated: a form
// putting the focus back into its key field must not be stopped by the field it leaves.
// The machinery lives in focus.cpp, installed once on the application.
#pragma once

#include <functional>

class QWidget;

namespace korvex::kit {

class KControl {
 public:
  virtual ~KControl() = default;

  // The focus arrived; `previous` is the control it came from (null when it came from
  // another window or from nowhere).
  std::function<void(QWidget* previous)> onEnter;
  // The user wants to leave towards `next` (null when unknown); false keeps the focus.
  std::function<bool(QWidget* next)> onExit;
  // The value was changed by the user or by SetValue-like calls of other code.
  std::function<void()> onChange;

  virtual QWidget* widget() = 0;
  // Whether Tab, Shift+Tab and Enter are routed through the exit handler (single-line
  // controls); grids and memos keep those keys for themselves.
  virtual bool routesFocusKeys() const { return true; }
  // A check run before onExit, for the control's own rules (a date that is no date);
  // false keeps the focus.
  virtual bool ownExitCheck() { return true; }

  // Runs the exit checks as the focus machinery does; a form's OK button calls it for
  // the focused control.
  bool validate(QWidget* next) {
    if (!ownExitCheck()) return false;
    return !onExit || onExit(next);
  }
  // Changes made by code while this is set do not fire onChange.
  bool lQuiet = false;
  void changed() {
    if (!lQuiet && onChange) onChange();
  }
};

// The KControl a widget belongs to: the widget itself or the nearest ancestor that is
// one, stopping at the window. Null when none.
KControl* controlOf(QWidget* w);

// Installs the application-wide focus control (idempotent; the controls call it).
void installFocusControl();

// The control the focus goes to from `from` with Tab (forward) or Shift+Tab, inside
// the same window; null when none.
QWidget* nextFocusTarget(QWidget* from, bool forward);

}  // namespace korvex::kit
