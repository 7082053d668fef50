// The simple master windows: suppliers, drivers, trucks and trailers, places,
// countries, banks, payment forms and invoice series. Each is a record form over its
// table (or its kind of records in a shared table) declared control by control.
#pragma once

#include <QLabel>

#include <memory>
#include <string>

#include "forms/tstdform.h"
#include "kit/controls.h"
#include "master/direccion.h"
#include "reports/listado_dlg.h"

namespace korvex::master {

// What the windows below share: the observations memo (stored without trailing white
// space), the fixed fields of a shared table written on saving, the listing button
// waiting for the listing formats, and the cursors a window opens besides its own.
class TMaestro : public forms::TStdForm {
 public:
  using TStdForm::TStdForm;
  kit::KMemo* oObserva = nullptr;

  bool Save() override;
  // The window's listing (F9): its dialog of ranges, then a listing format over the
  // table. Windows without a listing give none.
  void Listado() override;
  virtual std::optional<reports::DefListado> DefinicionListado() { return std::nullopt; }

 protected:
  // Writes the fixed fields (TIPO...) of the window's records.
  virtual void Fijos() {}
  // After the base initialisation: the listing button's hint.
  void Terminar();
  void CloseFiles() override;
  std::unique_ptr<engine::TDbf> oTablas;  // TABLAS on order CODIGO, for names
};

class TConductores : public TMaestro, public Direccion {
 public:
  std::optional<reports::DefListado> DefinicionListado() override;
  using TMaestro::TMaestro;
  kit::KEdit *oNIF = nullptr, *oNombre = nullptr;
  void Carta();

 protected:
  void Initialize() override;
};

class TProveed : public TMaestro, public Direccion {
 public:
  std::optional<reports::DefListado> DefinicionListado() override;
  using TMaestro::TMaestro;
  kit::KEdit *oNombre = nullptr, *oRazon = nullptr, *oFPago = nullptr;
  QLabel* oNombreFPago = nullptr;
  bool ValidFPago();
  void Carta();
  void Init() override;
  void Load() override;

 protected:
  void Initialize() override;
};

// Trucks (prefix "C") and trailers ("R") of CAMION.
class TCamiones : public TMaestro {
 public:
  std::optional<reports::DefListado> DefinicionListado() override;
  TCamiones(data::TEmpresa* empresa, char tipo, QWidget* parent = nullptr);
  char cTipo;
  kit::KCombo* oTipoVehicu = nullptr;

 protected:
  void Initialize() override;
  void Fijos() override;
};

class TDestinos : public TMaestro {
 public:
  std::optional<reports::DefListado> DefinicionListado() override;
  using TMaestro::TMaestro;
  kit::KEdit *oNombre = nullptr, *oPais = nullptr;
  QLabel* oNombrePais = nullptr;
  bool ValidPais();
  void Init() override;
  void Load() override;

 protected:
  void Initialize() override;
  void Fijos() override;
};

class TPaises : public TMaestro {
 public:
  std::optional<reports::DefListado> DefinicionListado() override;
  using TMaestro::TMaestro;
  kit::KNumEdit* oPrecio = nullptr;
  bool CambioExit();
  void Init() override;
  void Load() override;
  void Aceptar() override;

 protected:
  void Initialize() override;
  void Fijos() override;
};

// Company banks (prefix "B" + six blanks) or one client's accounts (prefix "C" +
// client code, modal from the client window).
class TBancos : public TMaestro, public Direccion {
 public:
  std::optional<reports::DefListado> DefinicionListado() override;
  // An empty client code: the company's banks.
  TBancos(data::TEmpresa* empresa, const std::string& cCliente = "", QWidget* parent = nullptr);
  std::string cCliente;
  kit::KEdit *oNombre = nullptr, *oIban = nullptr, *oEntidad = nullptr, *oOficina = nullptr, *oCtrDig = nullptr,
             *oCuenta = nullptr, *oBic = nullptr, *oSufijo = nullptr;
  // The account checks run on leaving the account's controls (`from` is the control
  // left; null when called by Load).
  bool ValidIban(kit::KEdit* from);
  void Init() override;
  void Load() override;
  void Carta();
  // Shows the client's first account ("000001"), or prepares it as new.
  void IrPrimeraCuenta();

 protected:
  void Initialize() override;
  void Fijos() override;
};

class TFPago : public TMaestro {
 public:
  std::optional<reports::DefListado> DefinicionListado() override;
  using TMaestro::TMaestro;
  kit::KCombo* oTipoEfec = nullptr;
  void Init() override;

 protected:
  void Initialize() override;
  void Fijos() override;
};

class TSeries : public TMaestro {
 public:
  using TMaestro::TMaestro;

 protected:
  void Initialize() override;
  void Fijos() override;
};

// The entries of the payment-form type list and their letters ("CRGTPILO").
extern const char* const kTiposEfecto[8];
extern const char* const kLetrasEfecto;

}  // namespace korvex::master
