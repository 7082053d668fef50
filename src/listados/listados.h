// The listings over the company's tables, each a function of the company and its typed
// ranges that its dialog and the admin tool call alike.
//
// Eleven are format-driven: they narrow one table (order, record condition, start and
// stop, relations to the tables their formats read) and run a listing format whose name
// matches their mask. Four are laid out in code (consumption, routes and trips per
// truck, driver advances). Every range is inclusive and compares stored texts; an
// empty "Desde" sets no lower bound and an empty "Hasta" no upper one; a "Desde" date
// after its "Hasta" is refused. The parameters start as the dialogs start.
#pragma once

#include <string>

#include "core/date.h"
#include "listados/ejecucion.h"

namespace korvex::listados {

// A range of codes as typed ("Desde" blank, "Hasta" all nines by default).
struct Rango {
  std::string desde, hasta;
};
// A date range: "Desde fecha" empty, "Hasta  fecha" today.
struct Fechas {
  Date desde, hasta = Date::today();
};
// A range of document numbers: period + number on each side, both periods the
// current year's.
struct Documentos {
  std::string desdeNumero, desdePeriodo = PeriodoActual();
  std::string hastaNumero = "999999", hastaPeriodo = PeriodoActual();
};

inline Rango Codigos(int width) { return Rango{"", std::string(static_cast<size_t>(width), '9')}; }

// ---- Format-driven ----------------------------------------------------------------

struct ParamsPartes {
  Documentos numeros;
  Fechas fechas;
  Rango camiones = Codigos(4);
};
Resultado ListarPartes(data::TEmpresa& e, const ParamsPartes& p, const Salida& s);

enum class Facturados { Si, No, Todos };
enum class OrdenPortes { NAlbaran, Cliente, Conductor, Ruta };
struct ParamsPortes {
  std::string serie = "001";
  Documentos numeros;
  Fechas fechas;
  Rango clientes = Codigos(6);
  Rango conductores = Codigos(6);
  Facturados facturados = Facturados::Todos;
  std::string tipos = " 1234567890";  // "Tipos de albaran": a note passes when its type is one of these characters
  OrdenPortes orden = OrdenPortes::NAlbaran;
};
Resultado ListarPortes(data::TEmpresa& e, const ParamsPortes& p, const Salida& s);

struct ParamsFacturas {
  std::string serie = "001";
  Documentos numeros;
  Fechas fechas;
  Rango clientes = Codigos(6);
  std::string tipos = " 1234567890";
  bool resumido = false;
};
Resultado ListarFacturas(data::TEmpresa& e, const ParamsFacturas& p, const Salida& s);

// Store entries ("List. albaranes de compra") and purchase invoices ("List. facturas de
// compra") share their dialog.
struct ParamsCompras {
  Documentos numeros;
  Rango proveedores = Codigos(6);
  Rango conceptos = Codigos(6);  // "Detallado" only
  Fechas fechas;
  bool detallado = false;
};
Resultado ListarAlmacen(data::TEmpresa& e, const ParamsCompras& p, const Salida& s);
Resultado ListarFactCompra(data::TEmpresa& e, const ParamsCompras& p, const Salida& s);

struct ParamsGastos {
  Rango conductores = Codigos(6);
  Rango paises = Codigos(3);
  Fechas fechas;
  Rango camiones = Codigos(4);
  Rango remolques = Codigos(4);
  Rango conceptos = Codigos(6);
};
Resultado ListarGastos(data::TEmpresa& e, const ParamsGastos& p, const Salida& s);

// The portfolio listings' shared choices: "Tipos:" (the ticked effect types, in the
// order "CRGTPILO") and "Estados" ("*" anywhere: every state; otherwise the states
// typed, character by character).
struct Efectos {
  std::string tipos = "CRGTPILO";
  std::string estados = "*";
  Fechas emision;
  Fechas vto{Date(), Date::today().addDays(30)};
};
struct ParamsCartera {
  bool pagar = false;  // "Cartera a:" "Cobrar" / "Pagar"
  Rango bancos = Codigos(6);
  Rango librados = Codigos(6);
  Efectos efectos;
};
Resultado ListarCartera(data::TEmpresa& e, const ParamsCartera& p, const Salida& s);

struct ParamsCartBanco {
  Rango bancos = Codigos(6);
  Efectos efectos;
};
Resultado ListarCartBanco(data::TEmpresa& e, const ParamsCartBanco& p, const Salida& s);

struct ParamsCartPagar {
  Rango proveedores = Codigos(6);
  Rango conductores = Codigos(6);
  Efectos efectos;
};
Resultado ListarCartPagar(data::TEmpresa& e, const ParamsCartPagar& p, const Salida& s);

struct ParamsCartCobrar {
  Rango clientes = Codigos(6);
  Efectos efectos;
  Facturados remesados = Facturados::Todos;  // "Remesados": Si, No, Todos
};
Resultado ListarCartCobrar(data::TEmpresa& e, const ParamsCartCobrar& p, const Salida& s);

struct ParamsRemesas {
  Rango bancos = Codigos(6);
  Fechas emision;
  bool detallado = false;
};
Resultado ListarRemesas(data::TEmpresa& e, const ParamsRemesas& p, const Salida& s);

// ---- Fixed layout -----------------------------------------------------------------

enum class FormatoConsumo { PorViajes, PorMeses, Totales };
struct ParamsConsumos {
  Rango camiones = Codigos(4);
  Fechas fechas;
  char tipoVehiculo = 0;  // 0: every type ("< Todos >")
  FormatoConsumo formato = FormatoConsumo::Totales;
};
Resultado ListarConsumos(data::TEmpresa& e, const ParamsConsumos& p, const Salida& s);

enum class TipoViajes { Internacionales, Nacionales, Todos };
struct ParamsRutas {
  Rango camiones = Codigos(4);
  Fechas fechas;
  char tipoVehiculo = 0;
};
Resultado ListarRutas(data::TEmpresa& e, const ParamsRutas& p, const Salida& s);
Resultado ListarViajes(data::TEmpresa& e, const ParamsRutas& p, TipoViajes tipo, const Salida& s);

struct ParamsEntregas {
  Rango conductores = Codigos(6);
  Rango paises = Codigos(3);
  Fechas fechas;
  bool porPaises = false;
};
Resultado ListarEntregas(data::TEmpresa& e, const ParamsEntregas& p, const Salida& s);

// Registers the listings' entries of the menu with the shell's dispatch.
void registerListadoWindows();

}  // namespace korvex::listados
