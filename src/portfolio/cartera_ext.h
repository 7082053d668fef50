// The portfolio statements: the effects of one client (TCartCobrar), of one supplier or
// driver (TCartPagar) or of one company bank (TCartBanco) between two due dates, by
// effect type and state, with their totals. PgUp/PgDn walk through the subjects that
// have effects passing the filters; Enter on a row opens the effect in TCartera, on
// its own page.
//
// Scope, filter, totals and the walk are the portfolio rules'
// (operations/cartera_extractos.h); the windows read the header and show the answer.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "forms/textracto.h"
#include "operations/cartera_extractos.h"

class QLabel;
class QTabBar;

namespace korvex::portfolio {

class TCartExtracto : public forms::TExtracto {
  Q_OBJECT
 public:
  explicit TCartExtracto(data::TEmpresa* empresa, QWidget* parent = nullptr);

  kit::KButtonEdit* oSujeto = nullptr;  // the key control
  QLabel* oLblSujeto = nullptr;
  QLabel *oNombre = nullptr, *oInfo1 = nullptr, *oInfo2 = nullptr;
  kit::KDateEdit *oDesde = nullptr, *oHasta = nullptr;
  kit::KEdit* oEstados = nullptr;
  std::array<kit::KCheck*, 8> aTipos{};
  kit::KNumEdit *oTotal = nullptr, *oCobrar = nullptr, *oPagar = nullptr, *oSaldo = nullptr;
  operations::TotalesEfectos nTotales;

  // The header as a filter ("Estados" as typed, blanks included).
  operations::FiltroEfectos Filtro() const;
  // The subject's code, zero-filled.
  std::string Codigo() const;
  // Sets the subject as if typed and left.
  void SetSujeto(const std::string& codigo);
  // Scope, filter and totals from the header; false (and no effects) when the subject
  // is empty or does not exist.
  bool Refrescar();

  void Init() override;
  void Load() override;
  void LineasRefresh() override;
  void GetTotales();
  void EditLin() override;
  // The statement's listing, with the list right of its code.
  void Listado() override;
  std::function<bool(data::TEmpresa*, QWidget*)> bListar;
  void Primero() override { Navegar(operations::PasoSujeto::kPrimero); }
  void Anterior() override { Navegar(operations::PasoSujeto::kAnterior); }
  void Siguiente() override { Navegar(operations::PasoSujeto::kSiguiente); }
  void Ultimo() override { Navegar(operations::PasoSujeto::kUltimo); }

 protected:
  // The key part before the subject's code ("CCL", "PPR", "PCO"; "" for banks).
  virtual std::string Grupo() const = 0;
  // Fills the information fields; true when the subject exists.
  virtual bool BuscaSujeto() = 0;
  // Whether an effect of the grid opens on page "Pagar".
  virtual bool EsPago() { return oTable->GetText("CP") == "P"; }
  // Declares the header, grid and totals; `banco` gives the bank statement's totals.
  void Declarar(const QString& titulo, const QString& sujeto, const QString& info1, const QString& info2,
                int anchoEstados, std::vector<forms::DbfColumn> columnas, bool banco);
  std::vector<forms::DbfColumn> PrimerasColumnas(bool banco) const;
  std::string NombreDe(const std::string& tipoSujeto, const std::string& codigo);
  std::string NombreBanco(const std::string& tipo, const std::string& cliente, const std::string& codigo);
  void Initialize() override;  // the base's, after the derived window's declarations
  void CloseFiles() override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  // Moves the totals under the amount columns.
  void AlinearTotales();

  std::unique_ptr<engine::TDbf> oClientes, oProveed, oConductor, oBancos;

 private:
  void Navegar(operations::PasoSujeto paso);
  QWidget* espacio_ = nullptr;  // before the totals
};

class TCartCobrar : public TCartExtracto {
  Q_OBJECT
 public:
  using TCartExtracto::TCartExtracto;

 protected:
  void Initialize() override;
  std::string Grupo() const override { return "CCL"; }
  bool BuscaSujeto() override;
  bool EsPago() override { return false; }
};

class TCartPagar : public TCartExtracto {
  Q_OBJECT
 public:
  using TCartExtracto::TCartExtracto;
  QTabBar* oTabCtrl1 = nullptr;  // "Proveedores", "Conductores"
  void TabCtrl1Change(int index);

 protected:
  void Initialize() override;
  std::string Grupo() const override { return "P" + cPrefix; }
  bool BuscaSujeto() override;
  bool EsPago() override { return true; }
};

class TCartBanco : public TCartExtracto {
  Q_OBJECT
 public:
  using TCartExtracto::TCartExtracto;

 protected:
  void Initialize() override;
  std::string Grupo() const override { return ""; }
  bool BuscaSujeto() override;
};

TCartCobrar* CARTCOBRAR(data::TEmpresa* empresa);
TCartPagar* CARTPAGAR(data::TEmpresa* empresa);
TCartBanco* CARTBANCO(data::TEmpresa* empresa);

}  // namespace korvex::portfolio
