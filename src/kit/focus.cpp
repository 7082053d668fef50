// The application-wide focus control behind KControl's enter and exit handlers.
//
// Qt moves the focus first and tells afterwards; the forms need to be asked before.
// So the keys and clicks that would move the focus are caught on their way in, the
// exit handler of the focused control is asked with the control they would move it
// to, and the event is swallowed when it says no. Enter is turned into Tab here too
// (the program's convention: Enter moves on like Tab in single-line controls).
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTabBar>
#include <QWidget>
#include <QWindow>

#include "kit/kcontrol.h"

namespace korvex::kit {

namespace {

// The window a control belongs to for focus purposes: a top-level window, or a child
// window inside the main frame (marked by the forms with the property "korvexForm").
QWidget* formOf(QWidget* w) {
  for (QWidget* p = w; p != nullptr; p = p->parentWidget()) {
    if (p->isWindow() || p->property("korvexForm").toBool()) return p;
  }
  return nullptr;
}

bool isTabStop(QWidget* c, QWidget* form) {
  if (c->focusProxy() != nullptr) return false;
  if (!(c->focusPolicy() & Qt::TabFocus)) return false;
  if (!c->isVisible() || !c->isEnabled()) return false;
  if (qobject_cast<QTabBar*>(c) != nullptr) return false;
  return formOf(c) == form;
}

// The widget a click on `w` would give the focus to, as Qt decides it.
QWidget* clickFocusTarget(QWidget* w) {
  for (QWidget* p = w; p != nullptr; p = p->parentWidget()) {
    if (!p->isEnabled()) return nullptr;
    if (p->focusPolicy() & Qt::ClickFocus) {
      QWidget* t = p;
      while (t->focusProxy() != nullptr) t = t->focusProxy();
      return t;
    }
    if (p->isWindow()) break;
  }
  return nullptr;
}

class FocusControl : public QObject {
 public:
  FocusControl() {
    connect(qApp, &QApplication::focusChanged, this, &FocusControl::focusChanged);
  }

 protected:
  bool eventFilter(QObject* obj, QEvent* ev) override {
    switch (ev->type()) {
      case QEvent::KeyPress:
        return keyPress(obj, static_cast<QKeyEvent*>(ev));
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        return mousePress(obj, static_cast<QMouseEvent*>(ev));
      case QEvent::MouseButtonRelease:
        if (swallowRelease_ && qobject_cast<QWindow*>(obj) != nullptr) {
          if (static_cast<QMouseEvent*>(ev)->buttons() == Qt::NoButton) swallowRelease_ = false;
          return true;
        }
        return false;
      default:
        return false;
    }
  }

 private:
  bool keyPress(QObject* obj, QKeyEvent* ke) {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || obj != focus) return false;  // only once, at the receiver
    const int key = ke->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool tab = key == Qt::Key_Tab || key == Qt::Key_Backtab;
    if (!enter && !tab) return false;
    if (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    KControl* c = controlOf(focus);
    if (c == nullptr || !c->routesFocusKeys()) return false;
    if (auto* combo = qobject_cast<QComboBox*>(c->widget()); combo && combo->view()->isVisible())
      return false;
    const bool forward =
        !(key == Qt::Key_Backtab || (tab && (ke->modifiers() & Qt::ShiftModifier)));
    QWidget* next = nextFocusTarget(c->widget(), forward);
    QPointer<QWidget> guard(c->widget());
    if (!c->validate(next)) return true;
    if (next != nullptr && guard && QApplication::focusWidget() == focus)
      next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }

  // Caught where the press reaches the window, before Qt gives the focus to the control
  // under the mouse (which it does before any filter on the control sees the press).
  bool mousePress(QObject* obj, QMouseEvent* me) {
    auto* win = qobject_cast<QWindow*>(obj);
    if (win == nullptr) return false;
    swallowRelease_ = false;  // a new press: whatever came before is over
    QWidget* top = nullptr;
    for (QWidget* t : QApplication::topLevelWidgets())
      if (t->windowHandle() == win) top = t;
    if (top == nullptr || top->windowType() == Qt::Popup) return false;
    QWidget* w = top->childAt(me->position().toPoint());
    if (w == nullptr) w = top;
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) return false;
    KControl* c = controlOf(focus);
    if (c == nullptr || !c->routesFocusKeys() || !c->onExit) return false;
    QWidget* target = clickFocusTarget(w);
    if (target == nullptr) return false;
    if (target == c->widget() || c->widget()->isAncestorOf(target)) return false;
    if (formOf(target) != formOf(focus)) return false;
    if (c->validate(target)) return false;
    swallowRelease_ = true;
    return true;
  }

  void focusChanged(QWidget* old, QWidget* now) {
    if (now == nullptr || old == nullptr || dispatching_) return;
    KControl* cNow = controlOf(now);
    KControl* cOld = controlOf(old);
    if (cNow == nullptr || cNow == cOld || !cNow->onEnter) return;
    if (formOf(old) != formOf(now)) return;
    dispatching_ = true;
    QWidget* previous = cOld != nullptr ? cOld->widget() : old;
    cNow->onEnter(previous);
    dispatching_ = false;
  }

  bool swallowRelease_ = false;
  bool dispatching_ = false;
};

}  // namespace

KControl* controlOf(QWidget* w) {
  for (QWidget* p = w; p != nullptr; p = p->parentWidget()) {
    if (auto* c = dynamic_cast<KControl*>(p)) return c;
    if (p->isWindow() || p->property("korvexForm").toBool()) break;
  }
  return nullptr;
}

void installFocusControl() {
  static FocusControl* installed = nullptr;
  if (installed != nullptr || qApp == nullptr) return;
  installed = new FocusControl;
  installed->setParent(qApp);
  qApp->installEventFilter(installed);
}

QWidget* nextFocusTarget(QWidget* from, bool forward) {
  QWidget* form = formOf(from);
  QWidget* c = from;
  for (int guard = 0; guard < 10000; ++guard) {
    c = forward ? c->nextInFocusChain() : c->previousInFocusChain();
    if (c == nullptr || c == from) return nullptr;
    // A composite control (a grid's viewport...) counts as its control.
    if (isTabStop(c, form)) {
      if (KControl* k = controlOf(c); k != nullptr && k->widget() != c && k->widget()->isAncestorOf(c)) {
        if (k->widget() == from || k->widget()->isAncestorOf(from)) continue;
      }
      return c;
    }
  }
  return nullptr;
}

}  // namespace korvex::kit
