// The windows of the user system: the login "Identificación", the users and groups
// window "Usuarios" (TUsuarios), the rights grid "Privilegios de acceso" (TAccesos)
// and "Cambiar clave de acceso".
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "shell/accesos.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QTabBar;
class QTableWidget;
class QComboBox;
class QLabel;

namespace korvex::shell {

// Installs the login dialog as IDENTIFICACION's prompt.
void installLoginDialog();

class TIdentificacion : public QDialog {
  Q_OBJECT
 public:
  TIdentificacion(const QString& company, const QString& user, QWidget* parent);
  QLineEdit* userEdit() const { return oUser; }
  QLineEdit* passwordEdit() const { return oPassword; }
  Credentials credentials() const;

 private:
  QLineEdit* oUser = nullptr;
  QLineEdit* oPassword = nullptr;
};

// The rights grid of one user or group. Cell states: 0 the right does not apply,
// 1 granted, 2 refused for this user, 3 granted through the group, 4 refused (or
// refused through the group).
class TAccesos : public QDialog {
  Q_OBJECT
 public:
  // groups: every group of the users window, built-in ones first.
  TAccesos(const std::vector<Grupo>& groups, QWidget* parent);
  void SetGrupo(bool grupo);
  bool lGrupo = false;
  int nUser = 0;   // 1-based position of the edited user or group; 0 for a new one
  int nGrupo = 0;  // 0-based position of the chosen group

  // Fills the grid: an existing entry's rights (empty for a new one).
  void Load(const std::string& name, const Rights* rights);
  void LoadGrupo();
  void GroupChange(int index);
  // The new state of a cell in this mode when the group's character is groupChar.
  static int ChangeStatus(int state, char groupChar, bool grupo);
  void changeCell(int row, int col);
  // The keys of the grid on the current row: C A M B L and the space bar.
  void keyOnRow(int row, int key);
  // The rights texts the cells give (" SNSN" for a group, " SNsn" for a user).
  Rights rights() const;
  std::string name() const;
  std::string groupName() const;
  int state(int row, int col) const { return cells_[row][col]; }
  QTableWidget* grid() const { return oLineas; }
  QLineEdit* userEdit() const { return oUser; }
  QComboBox* groupCombo() const { return oGroup; }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void redraw(int row);
  char groupChar(int row, int col) const;
  const std::vector<Grupo>& groups_;
  std::vector<std::array<int, 5>> cells_;
  QLabel* oLabel1 = nullptr;
  QLabel* oLabel2 = nullptr;
  QLineEdit* oUser = nullptr;
  QComboBox* oGroup = nullptr;
  QTableWidget* oLineas = nullptr;
};

class TUsuarios : public QDialog {
  Q_OBJECT
 public:
  TUsuarios(data::TEmpresa& empresa, QWidget* parent);
  // Reads the company's memo; false when the window must not be shown (the user system
  // was off and the user declined to switch it on).
  bool Load(const std::string& memo);
  void TabCtrl1Change(int tab);
  void BtnNewClick();
  void BtnEditClick();
  void BtnDeleteClick();
  void BtnPasswordClick();
  void BtnOkClick();
  // Text of the memo for the current lists.
  std::string memoText() const;

  std::vector<Usuario> aUsers;
  std::vector<Grupo> aGrupos;  // the two built-in groups first
  bool lModif = false;
  QListWidget* list() const { return oUser; }
  QTabBar* tabs() const { return oTabCtrl1; }
  QPushButton* passwordButton() const { return oBtnPassword; }
  // Where the editing windows are shown (tests replace it to fill them in).
  std::function<int(QDialog&)> execDialog = [](QDialog& d) { return d.exec(); };

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void refresh(const std::string& select = "", int row = -1);
  bool confirmClose();
  data::TEmpresa& empresa_;
  QTabBar* oTabCtrl1 = nullptr;
  QListWidget* oUser = nullptr;
  QPushButton* oBtnPassword = nullptr;
  bool closing_ = false;
};

// The users window for the current company (checks right 15 itself).
bool USUARIOS();

}  // namespace korvex::shell
