// TRegistrosVf: the window "Registros VERI*FACTU". The company's invoicing records with
// their sending state, filtered by state and by issue date, the XML of the record the
// cursor is on, the correction of a refused issue (a new record, the refused one stays),
// and the sending of what is pending (the records whose request failed
// go again; those the agency accepted or refused never do), run on a thread of its own.
// What it lists and sends is the records' (invoicing/verifactu_envio.h).
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "invoicing/verifactu_envio.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace korvex::data {
class TEmpresa;
}
namespace korvex::kit {
class KDateEdit;
}

namespace korvex::factwnd {

class TRegistrosVf : public QDialog {
  Q_OBJECT
 public:
  explicit TRegistrosVf(data::TEmpresa* empresa, QWidget* parent = nullptr);
  ~TRegistrosVf() override;

  data::TEmpresa* oEmpresa = nullptr;
  QComboBox* oEstado = nullptr;
  kit::KDateEdit* oDesde = nullptr;
  kit::KDateEdit* oHasta = nullptr;
  QPushButton* oBuscar = nullptr;
  QTableView* oLista = nullptr;
  QPlainTextEdit* oXml = nullptr;
  QPushButton* oEnviar = nullptr;
  QPushButton* oSubsanar = nullptr;  // a refused issue: recorded anew as its correction
  QLabel* oResumen = nullptr;

  // Reads the records again with the filters shown.
  void Cargar();
  const std::vector<invoicing::FilaRegistro>& Filas() const { return filas_; }
  // Sends what is pending on a thread of its own; the list is read again when it ends.
  void Enviar();
  bool Enviando() const { return enviando_; }
  // Records the invoice of the refused issue under the cursor again, as its correction.
  void Subsanar();

  // Where the window is run, and the sending options (tests point them at their server).
  static std::function<int(TRegistrosVf&)>& ExecHook();
  static invoicing::OpcionesEnvio& OpcionesHook();

 private:
  void MostrarXml();
  QStandardItemModel* modelo_ = nullptr;
  std::vector<invoicing::FilaRegistro> filas_;
  bool enviando_ = false;
};

// The menu function REGISTROSVF: right 321 (the invoicing run's) to see, M to send.
bool REGISTROSVF(data::TEmpresa* empresa);

// After an invoicing run: sends the company's pending records on a thread of its own when
// its settings name a certificate and its password, without a word to the user (the
// status bar and the records window tell how it went).
void EnviarEnSegundoPlano(data::TEmpresa& empresa);

}  // namespace korvex::factwnd
