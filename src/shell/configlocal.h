// TConfigLocal: "Configuración del puesto de trabajo", the dialog of the workstation
// parameters (appearance and default printer).
#pragma once

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;
class QStackedWidget;
class QTreeWidget;

namespace korvex::shell {

class TParametros;

class TConfigLocal : public QDialog {
  Q_OBJECT
 public:
  TConfigLocal(TParametros& params, QWidget* parent);
  void Load();
  void Save();
  void TrackBar1Change(int value);
  void DefaultPrinterChange();
  void FondoBtnClick();

  QSlider* slider() const { return oTrackBar1; }
  QLabel* percentLabel() const { return oLCien; }
  QComboBox* styleList() const { return oEstilo; }
  QLineEdit* background() const { return oFondo; }
  QRadioButton* windowsDefault() const { return oDefaultWindows; }
  QRadioButton* ownPrinter() const { return oDefaultPrinter; }
  QComboBox* printerList() const { return oImpresora; }
  QTreeWidget* tree() const { return oTreeView1; }

 private:
  TParametros& params_;
  QTreeWidget* oTreeView1 = nullptr;
  QStackedWidget* oPages1 = nullptr;
  QSlider* oTrackBar1 = nullptr;
  QLabel* oLCien = nullptr;
  QComboBox* oEstilo = nullptr;
  QLineEdit* oFondo = nullptr;
  QRadioButton* oDefaultWindows = nullptr;
  QRadioButton* oDefaultPrinter = nullptr;
  QComboBox* oImpresora = nullptr;
};

// The menu entry: the dialog over the main window, saving on "Aceptar".
void CONFIGLOCAL();

}  // namespace korvex::shell
