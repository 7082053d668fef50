// TFolderForm: a record form whose controls lie on the pages of a folder. Declared as a
// TStdForm with Page("...") before each page's controls. Tabbing out of a page's last
// control while editing walks on to the next page; after the last page it offers to
// save and returns to the first. Leaving page 1 by a click on another page offers to
// save too.
#pragma once

#include <vector>

#include "forms/tstdform.h"

namespace korvex::forms {

class TFolderForm : public TStdForm {
  Q_OBJECT
 public:
  using TStdForm::TStdForm;

  kit::KFolder* oFolder = nullptr;
  std::vector<QWidget*> aLastCtrl;  // per page, its last tab-stop control

  void Reset(bool lFocus = true) override;
  bool Buscar(QWidget* next = nullptr) override;
  void FolderChange(int index, int from);
  void FirstCtlEnter(QWidget* control, QWidget* previous);
  // Shows a page without the save question of a user's click.
  void ShowPage(int index);

 protected:
  void Initialize() override;

 private:
  bool paging_ = false;
};

}  // namespace korvex::forms
