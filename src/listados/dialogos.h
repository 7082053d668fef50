// The listings' dialogs: one small modal form of ranges and options per listing, named
// after it (TLstPartes, TLstPortes...). Each starts as its parameters start, reads its
// controls into them (Params), and its entry function (LSTPARTES...) checks the access
// right, shows it and runs the listing with the print dialog or the format chooser.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "listados/listados.h"

class QGridLayout;
class QRadioButton;
class QVBoxLayout;

namespace korvex::kit {
class KEdit;
class KDateEdit;
class KCombo;
class KCheck;
}  // namespace korvex::kit

namespace korvex::listados {

class TLstDialogo : public QDialog {
  Q_OBJECT
 public:
  TLstDialogo(data::TEmpresa* empresa, const std::string& titleUtf8, QWidget* parent);

  data::TEmpresa* oEmpresa = nullptr;

  struct Par {
    kit::KEdit *desde = nullptr, *hasta = nullptr;
    Rango Valor() const;
  };
  struct ParFechas {
    kit::KDateEdit *desde = nullptr, *hasta = nullptr;
    Fechas Valor() const;
  };
  struct ParDocs {
    kit::KEdit *desdeNumero = nullptr, *desdePeriodo = nullptr, *hastaNumero = nullptr, *hastaPeriodo = nullptr;
    Documentos Valor() const;
  };

  // Where a dialog is run (tests fill it in instead).
  static std::function<int(TLstDialogo&)>& ExecHook();

 protected:
  // Rows "Desde x" / "Hasta  x" (labels and initial values as the listings start).
  Par Codigos(const std::string& nombreUtf8, int width, std::function<bool(kit::KEdit*)> buscar);
  ParFechas Fechas_(const std::string& nombreUtf8 = "fecha", const Date& hasta = Date::today());
  ParDocs Documentos_(const std::string& nombreUtf8);
  kit::KEdit* Texto(const std::string& captionUtf8, int width, const std::string& initial);
  std::vector<QRadioButton*> Radios(const std::string& captionUtf8, const std::vector<std::string>& itemsUtf8,
                                    int selected);
  kit::KCombo* Lista(const std::string& captionUtf8, const std::vector<std::string>& itemsCp1252);
  kit::KCheck* Marca(const std::string& captionUtf8);
  kit::KCombo* TipoVehiculo();
  void Terminar();  // "Aceptar" and "Cancelar"
  static int Elegido(const std::vector<QRadioButton*>& radios);

 private:
  QVBoxLayout* main_ = nullptr;
  QGridLayout* grid_ = nullptr;
  int row_ = 0;
};

// The portfolio listings' "Tipos:" check boxes and "Estados".
struct ControlesEfectos {
  std::vector<kit::KCheck*> tipos;
  kit::KEdit* estados = nullptr;
  TLstDialogo::ParFechas emision, vto;
};

class TLstPartes : public TLstDialogo {
 public:
  TLstPartes(data::TEmpresa* e, QWidget* parent = nullptr);
  ParDocs oNumeros;
  ParFechas oFechas;
  Par oCamiones;
  ParamsPartes Params() const;
};

class TLstPortes : public TLstDialogo {
 public:
  TLstPortes(data::TEmpresa* e, QWidget* parent = nullptr);
  kit::KEdit* oSerie = nullptr;
  ParDocs oNumeros;
  ParFechas oFechas;
  Par oClientes, oConductores;
  std::vector<QRadioButton*> oFacturados;
  kit::KEdit* oTipos = nullptr;
  kit::KCombo* oOrden = nullptr;
  ParamsPortes Params() const;
};

class TLstFacturas : public TLstDialogo {
 public:
  TLstFacturas(data::TEmpresa* e, QWidget* parent = nullptr);
  kit::KEdit* oSerie = nullptr;
  ParDocs oNumeros;
  ParFechas oFechas;
  Par oClientes;
  kit::KEdit* oTipos = nullptr;
  std::vector<QRadioButton*> oListado;
  ParamsFacturas Params() const;
};

// Store entries and purchase invoices.
class TLstCompras : public TLstDialogo {
 public:
  TLstCompras(data::TEmpresa* e, bool facturas, QWidget* parent = nullptr);
  ParDocs oNumeros;
  Par oProveedores, oConceptos;
  ParFechas oFechas;
  std::vector<QRadioButton*> oModo;  // "Resumido", "Detallado"
  ParamsCompras Params() const;
};
class TLstAlmacen : public TLstCompras {
 public:
  explicit TLstAlmacen(data::TEmpresa* e, QWidget* parent = nullptr) : TLstCompras(e, false, parent) {}
};
class TLstFactCompra : public TLstCompras {
 public:
  explicit TLstFactCompra(data::TEmpresa* e, QWidget* parent = nullptr) : TLstCompras(e, true, parent) {}
};

class TLstGastos : public TLstDialogo {
 public:
  TLstGastos(data::TEmpresa* e, QWidget* parent = nullptr);
  Par oConductores, oPaises;
  ParFechas oFechas;
  Par oCamiones, oRemolques, oConceptos;
  ParamsGastos Params() const;
};

class TLstCartera : public TLstDialogo {
 public:
  TLstCartera(data::TEmpresa* e, QWidget* parent = nullptr);
  std::vector<QRadioButton*> oCartera;
  Par oBancos, oLibrados;
  ControlesEfectos oEfectos;
  ParamsCartera Params() const;
};
class TLstCartBanco : public TLstDialogo {
 public:
  TLstCartBanco(data::TEmpresa* e, QWidget* parent = nullptr);
  Par oBancos;
  ControlesEfectos oEfectos;
  ParamsCartBanco Params() const;
};
class TLstCartPagar : public TLstDialogo {
 public:
  TLstCartPagar(data::TEmpresa* e, QWidget* parent = nullptr);
  Par oProveedores, oConductores;
  ControlesEfectos oEfectos;
  ParamsCartPagar Params() const;
};
class TLstCartCobrar : public TLstDialogo {
 public:
  TLstCartCobrar(data::TEmpresa* e, QWidget* parent = nullptr);
  Par oClientes;
  ControlesEfectos oEfectos;
  kit::KCombo* oRemesados = nullptr;
  ParamsCartCobrar Params() const;
};
class TLstRemesas : public TLstDialogo {
 public:
  TLstRemesas(data::TEmpresa* e, QWidget* parent = nullptr);
  Par oBancos;
  ParFechas oEmision;
  kit::KCheck* oDetallado = nullptr;
  ParamsRemesas Params() const;
};

class TLstConsumosCamion : public TLstDialogo {
 public:
  TLstConsumosCamion(data::TEmpresa* e, QWidget* parent = nullptr);
  Par oCamiones;
  ParFechas oFechas;
  kit::KCombo* oTipo = nullptr;
  std::vector<QRadioButton*> oFormato;
  ParamsConsumos Params() const;
};
class TLstRutasCamion : public TLstDialogo {
 public:
  TLstRutasCamion(data::TEmpresa* e, bool viajes, QWidget* parent = nullptr);
  Par oCamiones;
  ParFechas oFechas;
  kit::KCombo* oTipo = nullptr;
  std::vector<QRadioButton*> oViajes;  // trips only: "Internacionales", "Nacionales", "Todos"
  ParamsRutas Params() const;
  TipoViajes Tipo() const;
};
class TLstViajesCamion : public TLstRutasCamion {
 public:
  explicit TLstViajesCamion(data::TEmpresa* e, QWidget* parent = nullptr) : TLstRutasCamion(e, true, parent) {}
};

class TLstEntregas : public TLstDialogo {
 public:
  TLstEntregas(data::TEmpresa* e, QWidget* parent = nullptr);
  Par oConductores, oPaises;
  ParFechas oFechas;
  kit::KCheck* oPorPaises = nullptr;
  ParamsEntregas Params() const;
};

// The entry functions: the access check, the dialog, the run; the record windows and
// the menu call them. False when nothing was listed (refused, cancelled, or an error,
// which the user was told).
bool LSTPARTES(data::TEmpresa* e, QWidget* parent = nullptr);
bool LSTPORTES(data::TEmpresa* e, QWidget* parent = nullptr);
bool LSTFACTURAS(data::TEmpresa* e, QWidget* parent = nullptr);
bool LSTALMACEN(data::TEmpresa* e, QWidget* parent = nullptr);
bool LSTFACTCOMPRA(data::TEmpresa* e, QWidget* parent = nullptr);
bool LSTGASTOS(data::TEmpresa* e, QWidget* parent = nullptr);
bool LSTCARTERA(data::TEmpresa* e, QWidget* parent = nullptr);
bool LSTCARTBANCO(data::TEmpresa* e, QWidget* parent = nullptr);
bool LSTCARTPAGAR(data::TEmpresa* e, QWidget* parent = nullptr);
bool LSTCARTCOBRAR(data::TEmpresa* e, QWidget* parent = nullptr);
bool LSTREMESAS(data::TEmpresa* e, QWidget* parent = nullptr);
bool LSTCONSUMOSCAMION(data::TEmpresa* e, QWidget* parent = nullptr);
bool LSTRUTASCAMION(data::TEmpresa* e, QWidget* parent = nullptr);
bool LSTVIAJESCAMION(data::TEmpresa* e, QWidget* parent = nullptr);
bool LSTENTREGAS(data::TEmpresa* e, QWidget* parent = nullptr);

}  // namespace korvex::listados
