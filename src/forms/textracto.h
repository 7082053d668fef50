// TExtracto: a statement window: a few header controls choose a subject and a range
// (a truck, a driver, dates), a grid shows the records that match. Every header change
// re-reads the grid (LineasRefresh: a derived window sets the cursor's scope or filter
// from the header values there, then calls the base). TExtractoEdit makes the grid's
// rows editable in place, within the user's add, modify and delete rights.
//
//   class TExtGastos : public TExtracto {
//    protected:
//     void Initialize() override {
//       oTable = oEmpresa->GetClone("LINEAS", "CAMION");
//       oTable->SetScope(".");                      // empty until a truck is chosen
//       oKeyField = Lookup("Camión", "", 4, ...);
//       oDesde = DateField("Desde", "");
//       Columns({{"Fecha", "FECHA"}, {"Importe", "IMPORTE", "@E 999,999.99"}});
//       TExtracto::Initialize();
//     }
//     void LineasRefresh() override { oTable->SetScope(...); TExtracto::LineasRefresh(); }
//   };
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/tdbf.h"
#include "forms/dbf_source.h"
#include "forms/tform.h"

namespace korvex::forms {

class TExtracto : public TForm {
  Q_OBJECT
 public:
  explicit TExtracto(data::TEmpresa* empresa, QWidget* parent = nullptr);
  ~TExtracto() override;

  std::unique_ptr<engine::TDbf> oTable;
  std::string cPrefix;
  std::function<std::string()> bPrefix;
  kit::KEdit* oKeyField = nullptr;
  std::string cKeyField;
  bool lNavigate = true;
  kit::KBrowse* oLineas = nullptr;
  std::unique_ptr<DbfSource> oSource;

  // Declares the grid over oTable with these columns.
  kit::KBrowse* Columns(std::vector<DbfColumn> columns, int rows = 12);

  void SetChange(QWidget* control);
  virtual void CodigoEnter(QWidget* previous);
  virtual void Reset();
  virtual void LineasRefresh();
  void LineasEnter(QWidget* previous);
  virtual bool LineasKeyDown(int key);
  virtual void Init() {}
  virtual void Load() {}
  virtual void EditLin() {}
  virtual void Primero() {}
  virtual void Anterior() {}
  virtual void Siguiente() {}
  virtual void Ultimo() {}
  virtual void Listado() {}
  void ClickListado() { Listado(); }

 protected:
  void Initialize() override;
  bool WMKeyDown(int key, Qt::KeyboardModifiers mods) override;
  void CloseFiles() override;
  void changeEvent(QEvent* e) override;

 private:
  std::vector<DbfColumn> columns_;
};

class TExtractoEdit : public TExtracto {
  Q_OBJECT
 public:
  using TExtracto::TExtracto;

  // Shows the window (view right) and calls Init.
  bool ShowEdit();
  virtual bool DeleteLin();
  void Delete() { oTable->Delete(); }
  // Writes the edited row into the record: positions or appends like a document's
  // lines, then the editable columns. Derived windows override it for computed rows.
  virtual bool Save(kit::KBrowse& grid, int nNewRecord);
  // Fields of a new row that the header decides (the subject...).
  virtual void Append() {}

 protected:
  void Initialize() override;
};

}  // namespace korvex::forms
