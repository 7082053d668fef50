// The company dialogs and menu actions of the main window: the company chooser
// (SELEMPRESA), create, delete, change code, reindex and compact, and the windows that
// show the progress of rebuilding tables ("Creando ficheros..."), indexing and
// compacting. installCompanyHooks() connects the company context to them and to the
// main window (closing a company's windows, the login, the refresh of menus).
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>
#include <string>

#include "data/progress.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QPlainTextEdit;
class QLabel;
class QProgressBar;

namespace korvex::data {
class TEmpresa;
}

namespace korvex::shell {

void installCompanyHooks();

// Menu actions (each checks its access right with a message).
bool EMPCREAR();
bool EMPBORRAR();
bool EMPCAMBIAR();
bool EMPINDEXAR();
bool EMPCOMPACTAR();

// The chooser: the companies of the data folder; "  " when cancelled. In delete mode
// the first button asks before it accepts.
class TSelEmpresa : public QDialog {
  Q_OBJECT
 public:
  TSelEmpresa(const std::string& title, bool borrar, QWidget* parent);
  QListWidget* list() const { return oList; }
  QPushButton* okButton() const { return oOk; }
  std::string code() const;  // first two characters of the chosen line

 private:
  void okClicked();
  bool borrar_;
  QListWidget* oList = nullptr;
  QPushButton* oOk = nullptr;
  std::vector<std::string> lines_;  // Windows-1252, as GETALLEMPRESAS gives them
};
std::string SELEMPRESA(const std::string& title, bool borrar = false);

// "Crear empresa" on a company object that is not open yet.
class TCrearEmpresa : public QDialog {
  Q_OBJECT
 public:
  TCrearEmpresa(data::TEmpresa& empresa, QWidget* parent);
  QLineEdit* codeEdit() const { return oCodigo; }
  QLineEdit* nameEdit() const { return oNombre; }
  QPushButton* createButton() const { return oCrear; }
  // The code as the field gives it, zero-filled ("7" -> "07").
  std::string code() const;
  void CrearUpdate();
  // What leaving the code field does (with Shift held: `shift`); false keeps the focus.
  bool codeExit(bool shift);
  // What "Crear" does; true when the company was created and opened.
  bool crear();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  data::TEmpresa& empresa_;
  QLineEdit* oCodigo = nullptr;
  QLineEdit* oNombre = nullptr;
  QPushButton* oCrear = nullptr;
  QPushButton* oCancel = nullptr;
};

class TCambiarCodigo : public QDialog {
  Q_OBJECT
 public:
  TCambiarCodigo(data::TEmpresa& empresa, QWidget* parent);
  QLineEdit* codeEdit() const { return oCodigo; }
  QPushButton* changeButton() const { return oCambiar; }
  void update();

 private:
  data::TEmpresa& empresa_;
  QLineEdit* oCodigo = nullptr;
  QPushButton* oCambiar = nullptr;
};

// "Creando ficheros...": the log of a rebuild in a fixed-pitch font; "Continuar" is
// enabled when the rebuild ends.
class TLogWindow : public QDialog, public data::ProgressSink {
  Q_OBJECT
 public:
  explicit TLogWindow(const QString& title, QWidget* parent);
  void log(std::string text) override;
  void highlight(bool on) override;
  void finish();
  QString text() const;
  QPushButton* continueButton() const { return oContinuar; }

 private:
  QPlainTextEdit* oLog = nullptr;
  QPushButton* oContinuar = nullptr;
  bool highlight_ = false;
};

// "Indexar ficheros" / "Compactar ficheros": a label with the table at work and a bar.
class TProgressWindow : public QDialog, public data::ProgressSink {
  Q_OBJECT
 public:
  TProgressWindow(const QString& title, const QString& frameText, QWidget* parent);
  void log(std::string text) override;
  void progress(int done, int total) override;
  QProgressBar* bar() const { return oBar; }
  QLabel* label() const { return oLabel; }

 private:
  QLabel* oLabel = nullptr;
  QProgressBar* oBar = nullptr;
};

// Progress windows opened while an operation runs are finished when it ends: a log
// window waits for "Continuar" (unless auto-continue is on), the others close.
class ProgressScope {
 public:
  ProgressScope();
  ~ProgressScope();
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;
};
// Tests and the screenshot run do not wait for "Continuar".
void setAutoContinue(bool on);
// Called with each progress window when its work has ended, before it closes (the
// screenshot run).
void setProgressWindowObserver(std::function<void(QDialog*)> observer);

}  // namespace korvex::shell
