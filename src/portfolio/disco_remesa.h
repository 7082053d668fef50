// TDiscoRemesa ("Generar disquete"): writes a stored remittance's bank file in one of
// the bank formats. The window gathers the format and the file name, remembers the
// name per workstation ([REMESAS] Fichero of the workstation settings file), runs the
// writer inside a progress window with "Cancelar" and tells the summary or the
// refusal. Reading, checks and the safe replacement of the file are the writers'
// (operations/ficheros_banco.h).
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "operations/ficheros_banco.h"

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace korvex::data {
class TEmpresa;
}

namespace korvex::portfolio {

class TDiscoRemesa : public QDialog {
  Q_OBJECT
 public:
  // The remittance `periodo` (2) + `numero` (6, zero-filled) of `empresa`, as stored.
  TDiscoRemesa(QWidget* parent, data::TEmpresa& empresa, std::string periodo, std::string numero);

  data::TEmpresa& oEmpresa;
  std::string cPeriodo, cNumero;

  QButtonGroup* oTipo = nullptr;  // ids: the FormatoBanco values
  QRadioButton *oSepa = nullptr, *oNorma19 = nullptr, *oNorma58 = nullptr, *oSepaXml = nullptr;
  QLineEdit* oFichero = nullptr;  // UTF-8 path
  QPushButton *oBtnOk = nullptr, *oBtnCancel = nullptr;

  // Run before anything is written: the remittance window saves a header the user
  // changed, so that the file is made from what is stored. False stops.
  std::function<bool()> bGuardarCabecera;
  // The clock of the file's stamp (tests fix it).
  operations::Reloj oReloj = operations::AhoraSistema;

  operations::FormatoBanco Formato() const;
  void SetFormato(operations::FormatoBanco f);
  // Writes the file; tells the summary (info) or the failure (stop). True when written.
  bool BtnOkClick();
  void FicheroBtnClick();
  const operations::ResultadoFichero& Resultado() const { return oResultado; }

  // The file name remembered for this workstation, or remesa.txt in the user's
  // documents folder.
  static std::string FicheroGuardado();
  static void GuardarFichero(const std::string& path);

  // Where the dialog is run (tests replace it to fill it in and answer it).
  static std::function<int(TDiscoRemesa&)>& ExecHook();

 private:
  void CreateForm();
  operations::ResultadoFichero oResultado;
};

// "Generar un disquete" of the remittance window: the dialog over the stored
// remittance; `guardarCabecera` as TDiscoRemesa::bGuardarCabecera.
void DISCOREMESA(QWidget* parent, data::TEmpresa& empresa, const std::string& periodo, const std::string& numero,
                 std::function<bool()> guardarCabecera = {});

}  // namespace korvex::portfolio
