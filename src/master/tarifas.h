// The price tables of freight notes: general route rates, clients' special route
// prices and the per-kilometre tariff; and the lookups that read them.
#pragma once

#include <QLabel>

#include <memory>
#include <optional>
#include <string>

#include "core/decimal.h"
#include "engine/tdbf.h"
#include "forms/textracto.h"

namespace korvex::master {

// ---- lookups ----------------------------------------------------------------------------

struct PrecioRuta {
  Decimal precio;
  Decimal kms;
  bool especial = false;  // the client's own price
};
// The price of a route for a client: the client's special price when there is one,
// else the general price; nullopt when neither exists. `tablas` is a TABLAS cursor;
// its order and position are restored.
std::optional<PrecioRuta> BuscarPrecioRuta(engine::TDbf& tablas, const std::string& cliente,
                                           const std::string& origen, const std::string& destino);

// HASTAKM as stored: the whole kilometres (rounded half away from zero) as eight
// zero-filled digits, so that text order is numeric order; "" when it does not fit.
std::string HastaKm(const Decimal& kms);
// The rate per kilometre of tariff 1..3 for a distance: the first band whose bound is
// not below it; nullopt when the distance is above every band. `preckm` is a PRECKM
// cursor on order HASTAKM.
std::optional<Decimal> BuscarPrecioKm(engine::TDbf& preckm, const Decimal& kms, int tarifa);

// ---- windows ----------------------------------------------------------------------------

class TTarifas : public forms::TExtractoEdit {
 public:
  using TExtractoEdit::TExtractoEdit;
  std::unique_ptr<engine::TDbf> oTable2;  // places
  bool Save(kit::KBrowse& grid, int nNewRecord) override;
  void LineasRefresh() override;
  // The general rates through a "TARIFA*.FRN" listing format (F9).
  void Listado() override;

 protected:
  void Initialize() override;
  void CloseFiles() override;
};

class TPreciosCli : public forms::TExtractoEdit {
 public:
  using TExtractoEdit::TExtractoEdit;
  std::unique_ptr<engine::TDbf> oTable2;  // places
  std::unique_ptr<engine::TDbf> oClientes;
  kit::KButtonEdit* oCliente = nullptr;
  QLabel* oNombreCliente = nullptr;

  void SetCliente(const std::string& code);
  bool BuscaCliente();
  void LineasRefresh() override;
  bool Save(kit::KBrowse& grid, int nNewRecord) override;
  void Primero() override;
  void Anterior() override;
  void Siguiente() override;
  void Ultimo() override;
  // "Listado de precios" of a range of clients (F9).
  void Listado() override;

 protected:
  void Initialize() override;
  void CloseFiles() override;

 private:
  void LoadFromCursor();
  void GoFirstClientPrice();
  bool IsClientPrice();
};

class TPrecioskm : public forms::TExtractoEdit {
 public:
  using TExtractoEdit::TExtractoEdit;
  bool Save(kit::KBrowse& grid, int nNewRecord) override;
  // The kilometre bands through a "PRECKM*.FRN" listing format (F9).
  void Listado() override;

 protected:
  void Initialize() override;
};

}  // namespace korvex::master
