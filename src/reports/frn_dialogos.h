// The windows of the listing formats: the chooser ELIGEFRN ("Listado") and the editor
// TFrnEdit ("Formato de listado", EDITFRN).
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

#include "engine/record.h"
#include "reports/frn.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace korvex::reports {

class TEligeFrn : public QDialog {
  Q_OBJECT
 public:
  TEligeFrn(std::string mascara, bool lExcel, QWidget* parent = nullptr);
  QListWidget* oLista = nullptr;
  QCheckBox* oExcel = nullptr;
  QPushButton* oAceptar = nullptr;
  QPushButton* oCancelar = nullptr;
  void Cargar();
  std::optional<std::string> Seleccionado() const;
  void Modificar();
  void Crear();
  void Eliminar(bool lCtrlShift);
  static std::function<int(TEligeFrn&)>& ExecHook();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  std::string mascara_;
};

// The chosen file name (in the current folder), or "" when cancelled; lExcel takes the
// "Enviar a Excel" box (unchecked when it held nothing).
std::string ELIGEFRN(const std::string& mascara, std::optional<bool>* lExcel = nullptr);

// "Seleccionar campo": a registered alias (the current one first selected) and its
// fields, one line each: name padded to 13, type, length in 4, blank, decimals.
class TSeleccionarCampo : public QDialog {
  Q_OBJECT
 public:
  explicit TSeleccionarCampo(QWidget* parent = nullptr);
  QComboBox* oAlias = nullptr;
  QListWidget* oCampos = nullptr;
  void CargarCampos();
  std::string Alias() const;
  std::optional<engine::FieldDesc> Campo() const;
  static std::function<int(TSeleccionarCampo&)>& ExecHook();
};

class TFrnEdit : public QDialog {
  Q_OBJECT
 public:
  // cFile empty (or missing): a new format; the mask gives the name's prefix.
  TFrnEdit(const std::string& cFile, const std::string& mascara, bool avanzado, QWidget* parent = nullptr);
  TFrn& Formato() { return frn_; }

  QLabel* oPrefijo = nullptr;
  QLineEdit* oNombre = nullptr;
  QLineEdit* oDescri = nullptr;
  QPlainTextEdit* oCabecera = nullptr;
  QSpinBox *oAncho = nullptr, *oLineas = nullptr, *oMargenIzq = nullptr, *oMargenDer = nullptr;
  QTabWidget* oPaginas = nullptr;
  QPlainTextEdit* oGrupoExpr = nullptr;
  QLineEdit* oGrupoCab = nullptr;
  QCheckBox* oGrupoSalto = nullptr;
  QPlainTextEdit* oSubExpr = nullptr;
  QLineEdit* oSubCab = nullptr;
  QGroupBox* oColumna = nullptr;
  QLineEdit* oContenido = nullptr;
  QSpinBox *oAnchura = nullptr, *oDecimales = nullptr;
  QCheckBox* oTotalizar = nullptr;
  QLineEdit *oSuma = nullptr, *oTotal = nullptr, *oPicture = nullptr;
  QPlainTextEdit* oEncabezado = nullptr;
  QPushButton *oAnterior = nullptr, *oSiguiente = nullptr, *oAnadir = nullptr, *oInsertar = nullptr,
              *oEliminar = nullptr;
  QPushButton *oGuardar = nullptr, *oGuardarComo = nullptr, *oCancelar = nullptr;

  int nColumna() const { return actual_; }
  void IrAColumna(int i);
  void Anadir(bool insertar);
  void Eliminar();
  // The derived defaults, as the fields are left.
  void DescripcionDejada();
  bool ContenidoDejado();
  void AnchuraDejada();
  void FormatoDejado();
  void EncabezadoDejado();
  // The field picker's choice, inserted at the caret of "Contenido".
  void InsertarCampo(const std::string& alias, const engine::FieldDesc& field);
  void ElegirCampo();
  QPushButton* oBuscarCampo = nullptr;
  bool Guardar();
  bool GuardarComo();
  bool lModificado = false;
  static std::function<int(TFrnEdit&)>& ExecHook();
  // Closing a modified editor asks first.
  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void MostrarColumna();
  void GuardarColumna();
  void CopiarControles();
  char Tipo();
  bool Escribir(const std::string& file);

  TFrn frn_;
  std::string prefijo_, fichero_, contenidoAnterior_;
  bool avanzado_ = false, cargando_ = false;
  int actual_ = 0;
};

// Opens the editor modally.
void EDITFRN(const std::string& cFile, const std::string& mascara);

}  // namespace korvex::reports
