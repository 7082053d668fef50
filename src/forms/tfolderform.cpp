#include "forms/tfolderform.h"

#include <QApplication>

namespace korvex::forms {

namespace {

bool isTabStop(QWidget* w, QWidget* page) {
  return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(page) &&
         w->focusProxy() == nullptr;
}

}  // namespace

void TFolderForm::Initialize() {
  oFolder = oBody->findChild<kit::KFolder*>(QString(), Qt::FindDirectChildrenOnly);
  TStdForm::Initialize();
  if (oFolder == nullptr) return;
  oFolder->onPageChange = [this](int index, int from) { FolderChange(index, from); };
  aLastCtrl.clear();
  for (int p = 0; p < oFolder->count(); ++p) {
    QWidget* page = oFolder->widget(p);
    QWidget* first = nullptr;
    QWidget* last = nullptr;
    for (QWidget* w : page->findChildren<QWidget*>()) {
      kit::KControl* k = dynamic_cast<kit::KControl*>(w);
      if (k != nullptr && k->routesFocusKeys() && first == nullptr) first = w;
      if (isTabStop(w, page) && kit::controlOf(w) != nullptr) last = kit::controlOf(w)->widget();
    }
    if (first != nullptr) {
      auto* k = dynamic_cast<kit::KControl*>(first);
      k->onEnter = [this, first](QWidget* prev) { FirstCtlEnter(first, prev); };
    }
    aLastCtrl.push_back(last);
  }
}

void TFolderForm::ShowPage(int index) {
  paging_ = true;
  oFolder->setCurrentIndex(index);
  paging_ = false;
}

void TFolderForm::Reset(bool lFocus) {
  if (lFocus && oFolder != nullptr && oFolder->currentIndex() != 0) ShowPage(0);
  TStdForm::Reset(lFocus);
}

bool TFolderForm::Buscar(QWidget* next) {
  if (oFolder != nullptr && oFolder->currentIndex() != 0) return true;
  return TStdForm::Buscar(next);
}

void TFolderForm::FolderChange(int, int from) {
  if (!paging_ && from == 0) CheckSave();
}

void TFolderForm::FirstCtlEnter(QWidget* control, QWidget* previous) {
  if (previous == nullptr || previous == control) return;
  if (lEditing && oFolder != nullptr) {
    for (size_t p = 0; p < aLastCtrl.size(); ++p) {
      if (aLastCtrl[p] != previous) continue;
      if (static_cast<int>(p) + 1 < oFolder->count() && oFolder->currentIndex() + 1 < oFolder->count()) {
        ShowPage(oFolder->currentIndex() + 1);
        QWidget* page = oFolder->currentWidget();
        for (QWidget* w : page->findChildren<QWidget*>())
          if (isTabStop(w, page) && kit::controlOf(w) != nullptr) {
            w->setFocus(Qt::TabFocusReason);
            break;
          }
      } else {
        CheckSave();
        Reset();
      }
      return;
    }
  }
  if (control == oKeyField) {
    CheckSave();
    Unlock();
    Reset(false);
  }
}

}  // namespace korvex::forms
