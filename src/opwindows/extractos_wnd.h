// The two dated statements kept per driver and per vehicle, edited in place:
// TDatosEcoCond (advances, payroll, social security, bonuses, days away and
// withholding of a driver; saving a line posts its costs to the trucks he drove that
// month) and TIncideCam (incidents of a truck or trailer). Rows are written through
// conductor_rules.h.
#pragma once

#include <memory>
#include <string>

#include "forms/dbf_source.h"
#include "forms/tform.h"
#include "kit/browse.h"

class QLabel;

namespace korvex::opwindows {

class TDatosEcoCond : public forms::TForm {
  Q_OBJECT
 public:
  explicit TDatosEcoCond(data::TEmpresa* empresa, QWidget* parent = nullptr);
  ~TDatosEcoCond() override;

  kit::KButtonEdit* oConductor = nullptr;
  kit::KEdit* oNombreConductor = nullptr;
  kit::KDateEdit *oDeFecha = nullptr, *oAFecha = nullptr;
  kit::KBrowse* oLineas = nullptr;

  void SetConductor(const std::string& codigo);
  void LineasRefresh();
  bool Save(kit::KBrowse& grid, int nNewRecord);
  bool Delete(kit::KBrowse& grid);
  void Mover(int how);
  // "Listar datos económicos conductor" (F9): drivers and dates through a listing format.
  void Listado();

 protected:
  void Initialize() override;
  bool WMKeyDown(int key, Qt::KeyboardModifiers mods) override;

 private:
  std::unique_ptr<engine::TDbf> lineas_;
  std::unique_ptr<forms::DbfSource> source_;
};

class TIncideCam : public forms::TForm {
  Q_OBJECT
 public:
  explicit TIncideCam(data::TEmpresa* empresa, QWidget* parent = nullptr);
  ~TIncideCam() override;

  std::string cTipo = "C";
  kit::KButtonEdit* oCamion = nullptr;
  kit::KEdit *oMatricula = nullptr, *oDescri = nullptr;
  kit::KDateEdit *oDeFecha = nullptr, *oAFecha = nullptr;
  kit::KBrowse* oLineas = nullptr;
  kit::KNumEdit* oTotal = nullptr;

  void SetTipo(char tipo);
  void SetCamion(const std::string& codigo);
  bool LineasRefresh();
  bool Save(kit::KBrowse& grid, int nNewRecord);
  bool Delete(kit::KBrowse& grid);
  void Mover(int how);
  // "Listado de incidencias" (F9): vehicles of the window's kind and dates.
  void Listado();

 protected:
  void Initialize() override;
  bool WMKeyDown(int key, Qt::KeyboardModifiers mods) override;

 private:
  QLabel* labelCamion_ = nullptr;
  std::unique_ptr<engine::TDbf> lineas_;
  std::unique_ptr<forms::DbfSource> source_;
};

// For the drivers window ("Datos Económicos", F3) and the trucks and trailers windows
// ("Incidencias", F3): open the statement on the record they show.
TDatosEcoCond* abrirDatosEcoCond(data::TEmpresa* empresa, const std::string& conductor);
TIncideCam* abrirIncidencias(data::TEmpresa* empresa, char tipo, const std::string& codigo);

}  // namespace korvex::opwindows
