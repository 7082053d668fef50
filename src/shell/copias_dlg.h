// The backup window ("Copias de seguridad", COPIAS) and the restore window ("Restaurar
// copia de seguridad", RESTAURAR). Both only gather choices and show progress: the work
// is data::HacerCopia and data::Restaurar, the same functions korvex-admin runs.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "data/copias.h"
#include "data/restaurar.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace korvex::shell {

// Four pages: companies and formats; destination and e-mail; the copy running; result.
class TCopias : public QDialog {
  Q_OBJECT
 public:
  explicit TCopias(QWidget* parent = nullptr);

  QStackedWidget* oPages1 = nullptr;
  QListWidget* oEmpresas = nullptr;
  QCheckBox* oFormatos = nullptr;
  QPushButton* oSelectAll = nullptr;
  QLineEdit* oDestino = nullptr;
  QPushButton* oDestinoBtn = nullptr;
  QCheckBox* oEMail = nullptr;
  QProgressBar* oProgressBar1 = nullptr;
  QLabel* oLabel4 = nullptr;
  QPushButton* oContinuar1 = nullptr;
  QPushButton* oContinuar2 = nullptr;
  QPushButton* oCancelar3 = nullptr;
  QPushButton* oTerminar = nullptr;
  bool lCancelar = false;
  data::ResultadoCopia resultado;

  // The folder remembered in the settings file ([COPIAS] Dir), or the current one.
  static std::string carpetaRecordada();

  void Button1Click();
  void Continuar();
  void Cancelar();
  void DestinoBtnClick();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  void HacerCopia();
  void EnviarEMail();
  std::vector<std::string> codigos() const;
};

// Archive, company in it and code; the restore running; result.
class TRestaurar : public QDialog {
  Q_OBJECT
 public:
  explicit TRestaurar(QWidget* parent = nullptr);

  QStackedWidget* oPages = nullptr;
  QLineEdit* oArchivo = nullptr;
  QPushButton* oArchivoBtn = nullptr;
  QLabel* oInfo = nullptr;
  QListWidget* oEmpresas = nullptr;
  QLineEdit* oCodigo = nullptr;
  QLabel* oDestinoInfo = nullptr;  // new company, or the one that will be replaced
  QCheckBox* oFormatos = nullptr;
  QPushButton* oContinuar = nullptr;
  QProgressBar* oProgress = nullptr;
  QLabel* oResultado = nullptr;
  QPushButton* oTerminar = nullptr;
  data::ResultadoRestaurar resultado;
  // The tool that checks the restored company; empty: the one beside the program.
  std::string admin;

  // Reads the archive named in oArchivo and lists its companies; false (after saying
  // why) when it cannot be restored.
  bool LeerArchivo();
  void Continuar();
  void ArchivoBtnClick();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  data::ContenidoCopia contenido_;
  bool running_ = false;
};

// Menu actions: the modal windows.
void COPIAS();
void RESTAURAR();

}  // namespace korvex::shell
