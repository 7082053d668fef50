// TStdForm: the maintenance window of one table, one record at a time.
//
// A derived window is mostly declarations. Its Initialize sets the table and declares
// the key field and the data controls, each bound to its field; the base does the rest
// (the record cycle below). A whole window:
//
//   class TConductores : public TStdForm {
//    public:
//     using TStdForm::TStdForm;
//    protected:
//     void Initialize() override {
//       nHelp = 31;
//       setWindowTitle("Conductores");
//       oTable = oEmpresa->GetConductor();
//       Key("Código", "CODIGO", 6, [this](kit::KButtonEdit* e) { BUSCACONDUCTOR(e, oTable.get()); });
//       Edit("Nombre", "NOMBRE", 40);
//       Edit("N.I.F.", "NIF", 14, "@!");
//       Memo("Observaciones", "OBSERVA");
//       TStdForm::Initialize();
//     }
//   };
//
// The hooks Init, Load, Save, Nuevo, Borrar, Listado and CloseFiles are virtual; a
// window overrides one only to do something special and calls the base at the end
// (Load, Save) or where the comment of the hook says.
//
// Record cycle. Browsing: a record (or nothing) is shown, nothing locked. Leaving the
// key field with a new code shows that record (or blank controls for a new one with
// that code); leaving it a second time with the same code starts editing: the record
// is locked (existing) or prepared (new), and the focus moves on. The first change
// enables OK and Cancel. A new record exists in the table only from Aceptar on: it is
// appended with the marker "??????", written by Save, numbered (numbering.h) and shown.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/tdbf.h"
#include "forms/tform.h"

namespace korvex::forms {

// The placeholder cursor of a window whose table is not set yet: never open, so every
// movement does nothing and it is always at end of file.
engine::TDbf& TEmptyTable();

class TStdForm : public TForm {
  Q_OBJECT
 public:
  explicit TStdForm(data::TEmpresa* empresa, QWidget* parent = nullptr);
  ~TStdForm() override;

  // Members.
  std::unique_ptr<engine::TDbf> oTable;  // the window's own cursor (a clone)
  std::string cPrefix;                   // key prefix of the window's subset ("" = all)
  std::function<std::string()> bPrefix;  // the current record's part of the key matching cPrefix
  kit::KEdit* oKeyField = nullptr;
  kit::KEdit* oKeyField2 = nullptr;  // a second key control Init leaves alone (a period)
  std::string cKeyField;
  std::string cOldValue;
  bool lModificado = false;
  bool lEditing = false;
  bool lLocked = false;
  std::vector<Extracto> aExtractos;  // set before Initialize's base part runs
  QAction* oBtnNuevo = nullptr;
  QAction* oBtnBorrar = nullptr;
  QAction* oBtnAceptar = nullptr;
  QAction* oBtnCancelar = nullptr;
  QAction* oBtnListado = nullptr;

  // The table, or the empty placeholder.
  engine::TDbf& Table() { return oTable ? *oTable : TEmptyTable(); }

  // Declares the key field: a code edit with a search button, bound to `field`.
  kit::KButtonEdit* Key(const QString& label, std::string field, int width,
                        std::function<void(kit::KButtonEdit*)> search = {});

  // Framework operations (public: buttons, lookups and tests call them).
  bool SetChange(QWidget* control);
  virtual void CodigoEnter(QWidget* previous);
  virtual bool Buscar(QWidget* next = nullptr);
  virtual void ControlChange();
  virtual void Reset(bool lFocus = true);
  virtual void SetOldValue();
  bool Lock();
  void Unlock();
  void Delete();
  virtual void Primero();
  virtual void Anterior();
  virtual void Siguiente();
  virtual void Ultimo();
  virtual void Aceptar();
  virtual void Cancelar();
  virtual void CheckSave();
  void ClickNuevo();
  void ClickListado();

  // Hooks.
  virtual void Init();                     // blank every bound control (not the key)
  virtual void Load();                     // bound controls from the record, then unlock and reset
  virtual bool Save();                     // bound controls into the record, then numbering
  virtual void Nuevo(bool lReset = true);  // the marker into the key field, then Init
  virtual void Borrar();
  virtual void Listado() {}
  virtual void SGD() {}
  bool HasSGD = false;

  // The key field's text, trimmed.
  std::string KeyValue() const;
  // The key as cOldValue keeps it (a document: period + number).
  virtual std::string CurrentKey() const { return KeyValue(); }
  // v padded (blank on the right) to the key field's width, for seeks.
  std::string PadKey(const std::string& v) const;
  int KeyWidth() const;
  bool InGroup();  // the current record belongs to cPrefix's subset

 protected:
  void Initialize() override;
  bool WMKeyDown(int key, Qt::KeyboardModifiers mods) override;
  void CloseFiles() override;
  bool CanClose() override;

  // Fills the bound controls from the current record / blanks them / writes them.
  void LoadBindings();
  void InitBindings();
  void SaveBindings();
  // The focused control's own check (OK pressed while it holds a bad value).
  bool ValidateFocused();
  // Positioning for Ultimo without loading.
  void GoLast();
  void BuildPrefix();
  void SetButtons(bool on);
};

}  // namespace korvex::forms
