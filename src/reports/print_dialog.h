// The print dialog "Imprimir" (TImprimir) and IMPRIMIR, which every document and
// listing asks before it prints: printer, destination (printer, screen, spreadsheet,
// e-mail), copies and collation.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace korvex::reports {

class TImprimir : public QDialog {
  Q_OBJECT
 public:
  // lExcelChoice: the "&Excel" destination may be chosen.
  explicit TImprimir(bool lExcelChoice, QWidget* parent = nullptr);

  QComboBox* oImpresora = nullptr;
  QPushButton* oConfigurar = nullptr;
  QRadioButton* oDestImpresora = nullptr;
  QRadioButton* oDestPantalla = nullptr;
  QRadioButton* oDestExcel = nullptr;
  QRadioButton* oDestEMail = nullptr;
  QSpinBox* oCopias = nullptr;
  QCheckBox* oIntercaladas = nullptr;
  QPushButton* oAceptar = nullptr;
  QPushButton* oCancelar = nullptr;

  // Where the dialog is run (tests replace it to answer it): the dialog's result.
  static std::function<int(TImprimir&)>& ExecHook();

  // Applies the choices to the printer object (on "Aceptar"); the spreadsheet choice.
  bool Apply();

 private:
  void ImpresoraChange(int index);
  void ConfigurarClick();
  void DestinoChange();
  void showCopies();
  bool hasPrinters_ = false;
};

// Saves the printer settings (Printer().Backup()), makes cPrinter current when it is
// installed and, with lShow, asks. lExcel: nullptr leaves out the spreadsheet choice;
// otherwise it receives it. True to go on; false (cancelled) restores the settings.
bool IMPRIMIR(std::optional<bool>* lExcel = nullptr, const std::string& cPrinter = {}, bool lShow = true);

}  // namespace korvex::reports
