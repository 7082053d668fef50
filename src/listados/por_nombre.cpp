/*
 * Maps a listing name, upper-cased, to one of three kinds and runs it. The kinds are a
 * profitability analysis (exact name), a fixed-layout listing or its menu function, and a format
 * file ending in .FRN that starts with a known prefix. EsListado and ListarPorNombre test the
 * kinds in that same order. For each kind the dialog's default parameters are built first. Then
 * the given dates and the first code range overwrite only what was supplied, and the matching
 * listing function runs. Format listings also get the typed name as their output format.
 */
#include "listados/por_nombre.h"

#include "analisis/explotacion_dlg.h"
#include "core/codepage.h"
#include "data/empresa.h"
#include "reports/listado.h"
#include "settlements/informe_explotacion.h"

namespace korvex::listados {

namespace {

bool empieza(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Discards every progress message, so the analysis runs without reporting.
class SinProgreso : public data::ProgressSink {
 public:
  void log(std::string) override {}
};

// Lays the given dates over the dialog's. sinHastaFecha wins over hastaFecha and leaves an empty
// upper date.
void fechas(Fechas& f, const RangosNombre& r) {
  if (r.desdeFecha) f.desde = *r.desdeFecha;
  if (r.hastaFecha) f.hasta = *r.hastaFecha;
  if (r.sinHastaFecha) f.hasta = Date();
}
// An empty given bound keeps the default, so "" cannot clear the all-nines upper bound.
void codigos(Rango& rango, const RangosNombre& r) {
  if (!r.desde.empty()) rango.desde = r.desde;
  if (!r.hasta.empty()) rango.hasta = r.hasta;
}

std::optional<settlements::Analisis> analisisDe(const std::string& n) {
  using settlements::Analisis;
  if (n == "EXPCAMI") return Analisis::Camiones;
  if (n == "EXPREMO") return Analisis::Remolques;
  if (n == "EXPCAMIREM") return Analisis::CamionesRemolques;
  if (n == "EXPCOND") return Analisis::Conductores;
  if (n == "EXPRESUMEN") return Analisis::Resumen;
  return std::nullopt;
}

// Accepts the four fixed names or their menu functions and returns the canonical name; it returns
// "" for anything else.
std::string fijo(const std::string& n) {
  for (const char* f : {"CONSUMOS", "RUTAS", "VIAJES", "ENTREGAS"})
    if (n == f) return f;
  if (n == "LSTCONSUMOSCAMION") return "CONSUMOS";
  if (n == "LSTRUTASCAMION") return "RUTAS";
  if (n == "LSTVIAJESCAMION") return "VIAJES";
  if (n == "LSTENTREGAS") return "ENTREGAS";
  return {};
}

// The format prefixes, longest first where one begins another.
const char* const kPrefijos[] = {"PARTES", "PORTES", "FACT", "FACR", "COMR", "COMD", "FCOR", "FCOM", "GASTOS",
                                 "CARTEC", "CARTEP", "CARBAN", "CARPAG", "CARCLI", "REMEDT", "REMESA"};

// Needs at least five characters ending in .FRN. It then returns the first entry of kPrefijos, in
// array order, that the name starts with: "FACR02.FRN" fails "FACT" and gives "FACR".
std::string prefijo(const std::string& n) {
  if (n.size() < 5 || n.substr(n.size() - 4) != ".FRN") return {};
  for (const char* p : kPrefijos)
    if (empieza(n, p)) return p;
  return {};
}

}  // namespace

bool EsListado(const std::string& nombre) {
  const std::string n = cp1252::upper(nombre);
  return !prefijo(n).empty() || !fijo(n).empty() || analisisDe(n).has_value();
}

Resultado ListarPorNombre(data::TEmpresa& e, const std::string& nombre, const RangosNombre& r, const Salida& salida) {
  const std::string n = cp1252::upper(nombre);
  if (auto a = analisisDe(n)) {
    settlements::PeticionExplotacion p;
    p.tipo = *a;
    if (!r.desde.empty()) p.desde = r.desde;
    if (!r.hasta.empty()) p.hasta = r.hasta;
    // Today is the default upper date, as in the dialog, until the given dates override it.
    p.dHasta = Date::today();
    if (r.desdeFecha) p.dDesde = *r.desdeFecha;
    if (r.hastaFecha) p.dHasta = *r.hastaFecha;
    if (r.sinHastaFecha) p.dHasta = Date();
    SinProgreso progreso;
    auto informe = settlements::InformeExplotacion(e, p, progreso);
    if (!informe) return informe.status();
    // The analysis is computed before EjecutarFijo, so its error returns before the printing
    // callback ever runs.
    return EjecutarFijo(e, informe->titulo, true, salida, [&](reports::TListado& l) {
      analisis::ImprimirInforme(*informe, l, progreso);
    });
  }
  if (const std::string f = fijo(n); !f.empty()) {
    if (f == "ENTREGAS") {
      ParamsEntregas p;
      fechas(p.fechas, r);
      codigos(p.conductores, r);
      return ListarEntregas(e, p, salida);
    }
    if (f == "CONSUMOS") {
      ParamsConsumos p;
      fechas(p.fechas, r);
      codigos(p.camiones, r);
      return ListarConsumos(e, p, salida);
    }
    // Any other fixed name here is RUTAS or VIAJES, and VIAJES lists every trip type.
    ParamsRutas p;
    fechas(p.fechas, r);
    codigos(p.camiones, r);
    return f == "RUTAS" ? ListarRutas(e, p, salida) : ListarViajes(e, p, TipoViajes::Todos, salida);
  }
  const std::string pre = prefijo(n);
  if (pre.empty()) return Status::error("No hay ning\xc3\xban listado llamado \"" + nombre + "\".");
  Salida s = salida;
  // The typed name, in its original case, becomes the format to run.
  s.formato = nombre;
  if (pre == "PARTES") {
    ParamsPartes p;
    fechas(p.fechas, r);
    codigos(p.camiones, r);
    return ListarPartes(e, p, s);
  }
  if (pre == "PORTES") {
    ParamsPortes p;
    fechas(p.fechas, r);
    codigos(p.clientes, r);
    if (!r.serie.empty()) p.serie = r.serie;
    return ListarPortes(e, p, s);
  }
  if (pre == "FACT" || pre == "FACR") {
    ParamsFacturas p;
    fechas(p.fechas, r);
    codigos(p.clientes, r);
    if (!r.serie.empty()) p.serie = r.serie;
    p.resumido = pre == "FACR";
    return ListarFacturas(e, p, s);
  }
  if (pre == "COMR" || pre == "COMD" || pre == "FCOR" || pre == "FCOM") {
    ParamsCompras p;
    fechas(p.fechas, r);
    codigos(p.proveedores, r);
    p.detallado = pre == "COMD" || pre == "FCOM";
    // COMR and COMD are store entries, FCOR and FCOM purchase invoices; COMD and FCOM are the
    // detailed forms.
    return pre[0] == 'C' ? ListarAlmacen(e, p, s) : ListarFactCompra(e, p, s);
  }
  if (pre == "GASTOS") {
    ParamsGastos p;
    fechas(p.fechas, r);
    codigos(p.camiones, r);
    return ListarGastos(e, p, s);
  }
  if (pre == "CARTEC" || pre == "CARTEP") {
    ParamsCartera p;
    p.pagar = pre == "CARTEP";
    fechas(p.efectos.emision, r);
    codigos(p.librados, r);
    return ListarCartera(e, p, s);
  }
  if (pre == "CARBAN") {
    ParamsCartBanco p;
    fechas(p.efectos.emision, r);
    codigos(p.bancos, r);
    return ListarCartBanco(e, p, s);
  }
  if (pre == "CARPAG") {
    ParamsCartPagar p;
    fechas(p.efectos.emision, r);
    codigos(p.proveedores, r);
    return ListarCartPagar(e, p, s);
  }
  if (pre == "CARCLI") {
    ParamsCartCobrar p;
    fechas(p.efectos.emision, r);
    codigos(p.clientes, r);
    return ListarCartCobrar(e, p, s);
  }
  // Only REMESA and REMEDT reach here; REMEDT is the detailed form.
  ParamsRemesas p;
  fechas(p.emision, r);
  codigos(p.bancos, r);
  p.detallado = pre == "REMEDT";
  return ListarRemesas(e, p, s);
}

}  // namespace korvex::listados
