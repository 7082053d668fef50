// TForm: what the record and statement windows share: the company, the command bar
// (toolbar) along the top, the status strip with the company along the bottom, the
// body where the derived window declares its controls, the keyboard hook WMKeyDown
// that sees a key before the focused control does, and Show guarded by the view right.
//
// Declaring controls. Each builder call creates a kit control, puts it with its label
// on the next row of the current container (the body, or a page after Page()) and,
// when a field is named, binds it to that field so that the record forms fill it,
// read it back and blank it without code in the derived window:
//
//   Edit("Nombre", "NOMBRE", 40);
//   Number("Importe", "IMPORTE", "@E 999,999.99");
//   DateField("Fecha", "FECHA");
//
// Several controls on one row: Row("Periodo") then the builders with an empty label.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "kit/browse.h"
#include "kit/controls.h"

class QAction;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class QVBoxLayout;

namespace korvex::data {
class TEmpresa;
}

namespace korvex::forms {

// A control bound to a table field.
struct Binding {
  kit::KControl* control = nullptr;
  std::string field;
};

// A statement shortcut: caption, action and key (Qt key code); an empty caption is a
// separator in the drop-down.
struct Extracto {
  QString caption;
  std::function<void()> action;
  int key = 0;
};

class TForm : public QWidget {
  Q_OBJECT
 public:
  explicit TForm(data::TEmpresa* empresa, QWidget* parent = nullptr);
  ~TForm() override;

  data::TEmpresa* oEmpresa = nullptr;
  int nHelp = 0;  // access-right code of the window

  // Runs Initialize once, then shows the window through the form host when the user
  // holds the view right; otherwise tells him and closes (deletes) the window.
  bool Show();
  // The same for a modal use (tests and dialogs): true when it was shown.
  bool ShowModal();
  bool IsInitialized() const { return lInitialized; }
  // ACCEDER for this window's code.
  bool Acceder(char right, bool message = true);

  QToolBar* oToolbar = nullptr;
  QLabel* oStatusBar = nullptr;
  QWidget* oBody = nullptr;

  // Builders (see the top of the file).
  kit::KEdit* Edit(const QString& label, std::string field, int width, std::string picture = {});
  kit::KButtonEdit* Lookup(const QString& label, std::string field, int width,
                           std::function<void(kit::KButtonEdit*)> search, std::string picture = {});
  kit::KNumEdit* Number(const QString& label, std::string field, std::string picture);
  kit::KDateEdit* DateField(const QString& label, std::string field);
  kit::KMemo* Memo(const QString& label, std::string field);
  kit::KCheck* Check(const QString& caption, std::string field);
  kit::KCombo* Combo(const QString& label, std::string field, const std::vector<std::string>& captions,
                     const std::vector<std::string>& codes = {});
  kit::KBrowse* Grid(int heightRows = 8);
  kit::KFolder* Folder();
  QWidget* Page(const QString& title);  // a page of the folder; later controls go there
  void Row(const QString& label);        // starts a row holding several controls
  void EndRow();
  // Places any widget on the next row (or the open row).
  void Place(const QString& label, QWidget* w, bool stretch = false);
  void Bind(kit::KControl* control, std::string field);

  std::vector<Binding> aBindings;

  // Toolbar buttons (icon by name: "BNEW", "BBORRAR", "BFIRST"... or any standard one).
  QAction* AddButton(const QString& image, const QString& tooltip, std::function<void()> action);
  void AddSeparator();
  QAction* AddExtractos(const std::vector<Extracto>& entries);

 protected:
  virtual void Initialize() {}
  // Keys before the focused control gets them; true consumes the key.
  virtual bool WMKeyDown(int key, Qt::KeyboardModifiers mods) { (void)key; (void)mods; return false; }
  // Closes the window's cursors.
  virtual void CloseFiles() {}
  // Whether the window may close (a record form offers to save first).
  virtual bool CanClose() { return true; }

  bool eventFilter(QObject* obj, QEvent* ev) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void wireKeys();  // installs the key hook on every child (Initialize does it)

  bool lInitialized = false;
  bool lFilesClosed = false;

 private:
  QWidget* container();
  QVBoxLayout* main_ = nullptr;
  QGridLayout* grid_ = nullptr;       // of the current container
  QHBoxLayout* rowBox_ = nullptr;     // open Row()
  kit::KFolder* folder_ = nullptr;
  int row_ = 0;
  std::vector<QMenu*> menus_;
};

QIcon ButtonIcon(const QString& name);

}  // namespace korvex::forms
