// The windows of the print formats: the chooser "Impresión" that SelectFile opens for a
// mask, the editor "Diseño de impresos" and the "Guardar como..." dialog the format
// editors share.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

#include "reports/formato.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;
class QGroupBox;

namespace korvex::reports {

// Makes SelectFile open the chooser for masks (the program calls this at start-up).
void InstalarDialogosFormato();

// The chooser: every file of the folder matching the mask (any letter case) as its name
// padded to 12, " -> " and its description; each entry keeps its real file name.
class TEligeFormato : public QDialog {
  Q_OBJECT
 public:
  explicit TEligeFormato(TFormato& formato, QWidget* parent = nullptr);
  QListWidget* oLista = nullptr;
  QPushButton* oAceptar = nullptr;
  QPushButton* oCancelar = nullptr;

  void Cargar();
  // The selected entry's file name, or nothing.
  std::optional<std::string> Seleccionado() const;
  void Modificar();
  void Crear();
  // lCtrlShift: the keys that let a shipped ("_") format go.
  void Eliminar(bool lCtrlShift);

  // Where the window runs (tests answer it): the dialog's result.
  static std::function<int(TEligeFormato&)>& ExecHook();

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  TFormato& fmt_;
};

std::optional<std::string> ElegirFormato(TFormato& formato);

// "Guardar como...": prefix, a suffix of `longitud` characters (digits unless advanced),
// the extension; "Guardar" only when the suffix is complete and, unless `lSobrescribir`,
// no file of that name exists. The chosen file name, or nothing.
class TGuardarComo : public QDialog {
  Q_OBJECT
 public:
  TGuardarComo(std::string texto, std::string carpeta, std::string prefijo, int longitud, std::string ext,
               std::string propuesta, bool avanzado, bool lSobrescribir, QWidget* parent = nullptr);
  QLineEdit* oNombre = nullptr;
  QPushButton* oGuardar = nullptr;
  std::string Fichero() const;
  static std::function<int(TGuardarComo&)>& ExecHook();

 private:
  void Comprobar();
  std::string carpeta_, prefijo_, ext_;
  int longitud_;
  bool avanzado_, sobrescribir_;
};

class TFormatoEdit : public QDialog {
  Q_OBJECT
 public:
  // cFichero empty: a new format of the kind.
  TFormatoEdit(std::string cFormato, std::string carpeta, std::string prefijo, std::string cFichero, bool avanzado,
               QWidget* parent = nullptr);
  TFormato& Formato() { return fmt_; }

  QLineEdit* oPrefijo = nullptr;
  QLineEdit* oNombre = nullptr;
  QLineEdit* oDescri = nullptr;
  QComboBox* oPapel = nullptr;
  QComboBox* oOrient = nullptr;
  QSpinBox *oAltura = nullptr, *oMargenSup = nullptr, *oMargenInf = nullptr, *oMargenIzq = nullptr,
           *oMembrete = nullptr;
  QTreeWidget* oArbol = nullptr;
  QPushButton *oLinAnadir = nullptr, *oLinInsertar = nullptr, *oLinEliminar = nullptr;
  QPushButton *oCamAnadir = nullptr, *oCamInsertar = nullptr, *oCamEliminar = nullptr;
  QGroupBox* oGrupoLinea = nullptr;
  QComboBox* oCondLinea = nullptr;
  QGroupBox* oGrupoCampo = nullptr;
  QComboBox* oExpresion = nullptr;
  QSpinBox *oAnchura = nullptr, *oDecimales = nullptr, *oAntes = nullptr, *oDespues = nullptr;
  QComboBox* oLetra = nullptr;
  QLineEdit* oPicture = nullptr;
  QComboBox* oCondCampo = nullptr;
  QPushButton *oGuardar = nullptr, *oGuardarComo = nullptr, *oSalir = nullptr;

  // The tree's selection as section, line and field indexes (-1 where none).
  struct Pos {
    int s = -1, l = -1, c = -1;
  };
  Pos Actual() const;
  void Seleccionar(Pos p);
  // Drag rules: a line within its section, a field within its line or to another line
  // of the same section, placed after the item dropped on; nothing crosses sections.
  bool Soltar(Pos arrastrado, Pos destino);
  // Guardar: true when written (the window closes unless lCtrl).
  bool Guardar(bool lCtrl = false);
  bool GuardarComo();
  // The expression was chosen or typed: catalogue or value defaults.
  void ExpresionElegida();
  void AnchuraCambiada();

  static std::function<int(TFormatoEdit&)>& ExecHook();

 private:
  void Rellenar();
  void MostrarSeleccion();
  TFmtLinea* Linea(Pos p);
  TFmtCampo* Campo(Pos p);
  void AnadirLinea(bool insertar);
  void EliminarLinea();
  void AnadirCampo(bool insertar);
  void EliminarCampo();
  bool Escribir(const std::string& file);

  TFormato fmt_;
  std::string prefijo_, fichero_;
  bool avanzado_ = false, cargando_ = false;
};

// Opens the editor modally on a file (a name in the folder) or on a new format.
void EditarFormato(const std::string& cFormato, const std::string& carpeta, const std::string& prefijo,
                   const std::string& cFichero);

}  // namespace korvex::reports
