// The eleven format-driven listings: each turns its typed ranges into a selection over
// one of the company's tables and hands it to the runner.
#include <algorithm>
#include <memory>

#include "data/empresa.h"
#include "listados/listados.h"
#include "listados/funciones.h"
#include "operations/rangos.h"

namespace korvex::listados {

namespace {

using engine::RecordPredicate;
using engine::TDbf;
using operations::FiltroRangos;
using Campos = std::vector<std::string>;

// Forces the string to exactly n characters, padding with spaces or cutting the tail. For example,
// ("AB", 4) gives "AB  " and ("ABCDE", 3) gives "ABC".
std::string pad(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}
// An empty string also counts as blank, because find_first_not_of returns npos when there is
// nothing to search.
bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// A code range over `campos`, both bounds behind `prefijo` ("C" + truck).
operations::Rango codigos(Campos campos, const Rango& r, int width, const std::string& prefijo = {}) {
  // A typed bound is run through Cero at the given width and then forced to exactly that width, so
  // with width 4 and prefix "C" a bound is always five characters. An untyped bound leaves the
  // prefix alone.
  std::string from = blank(r.desde) ? prefijo : prefijo + pad(Cero(r.desde, width), static_cast<size_t>(width));
  std::string to = blank(r.hasta) ? prefijo : prefijo + pad(Cero(r.hasta, width), static_cast<size_t>(width));
  return {std::move(campos), std::move(from), std::move(to)};
}

// An empty date gives an empty bound. Otherwise the bound is the date's dtos text, on the single
// field named.
operations::Rango fechas(const std::string& campo, const Fechas& f) {
  return {{campo}, f.desde.isEmpty() ? std::string() : f.desde.dtos(), f.hasta.isEmpty() ? std::string() : f.hasta.dtos()};
}

// Period + number on each side, behind `prefijo` ("AL", or the series).
std::string docDesde(const std::string& prefijo, const Documentos& d) {
  // Once either "Desde" part is typed, the period takes two characters and the number six. With
  // prefix "AL" the bound is ten characters, and an untyped period becomes two spaces.
  if (blank(d.desdePeriodo) && blank(d.desdeNumero)) return prefijo;
  return prefijo + pad(d.desdePeriodo, 2) + pad(Cero(d.desdeNumero, 6), 6);
}
std::string docHasta(const std::string& prefijo, const Documentos& d) {
  // With no number typed, the bound stops at the period, or at the prefix alone. The "mientras"
  // checks below compare only hasta.size() leading characters of the key, so this shorter bound
  // admits every number of that period.
  if (blank(d.hastaNumero)) return prefijo + (blank(d.hastaPeriodo) ? std::string() : pad(d.hastaPeriodo, 2));
  return prefijo + pad(d.hastaPeriodo, 2) + pad(Cero(d.hastaNumero, 6), 6);
}

// Concatenates the fields' text in the order given, with dates turned into their dtos text.
// Composite keys can then be compared as plain strings.
std::string keyOf(TDbf& t, const Campos& campos) {
  std::string k;
  for (const auto& c : campos) {
    const engine::Value v = t.Get(c);
    k += v.type() == engine::ValueType::Date ? v.asDate().dtos() : v.asText();
  }
  return k;
}

// A null predicate stands for no condition, so the other one is returned as is. Two nulls give
// null, and two real predicates are joined with a short-circuit AND.
RecordPredicate both(RecordPredicate a, RecordPredicate b) {
  if (!a) return b;
  if (!b) return a;
  return [a = std::move(a), b = std::move(b)](TDbf& t) { return a(t) && b(t); };
}

// A one-character field that must be one of the characters typed: what was typed is
// only ever a set of characters, never an expression, whatever quotes or operators it
// holds.
RecordPredicate unoDe(std::string campo, std::string caracteres) {
  // An empty field is tested as a space, so it passes only if a space was typed. An empty set of
  // characters rejects every record.
  return [campo = std::move(campo), caracteres = std::move(caracteres)](TDbf& t) {
    const std::string v = t.GetText(campo);
    return caracteres.find(v.empty() ? ' ' : v[0]) != std::string::npos;
  };
}

// Keeps the record when the field's blankness differs from lleno: true keeps filled fields, false
// keeps blank ones.
RecordPredicate vacio(std::string campo, bool lleno) {
  return [campo = std::move(campo), lleno](TDbf& t) { return blank(t.GetText(campo)) != lleno; };
}

// "Tipos:" and "Estados" of the portfolio listings.
RecordPredicate efectos(const Efectos& e) {
  // Starts null, so when neither condition applies the result is null and both() later ignores it.
  RecordPredicate p;
  static const std::string todos = "CRGTPILO";
  if (!std::all_of(todos.begin(), todos.end(), [&](char c) { return e.tipos.find(c) != std::string::npos; }))
    p = unoDe("TIPO", e.tipos);
  // An asterisk anywhere in the states means any state. Otherwise ESTADO must be one of the typed
  // characters.
  if (e.estados.find('*') == std::string::npos) p = both(p, unoDe("ESTADO", e.estados));
  return p;
}

// Checks the issue dates first and returns the first failure. Only then are the due dates checked,
// under their own label.
Status fechasEfectos(const Efectos& e) {
  if (Status s = ComprobarFechas(e.emision.desde, e.emision.hasta); !s.isOk()) return s;
  return ComprobarFechas(e.vto.desde, e.vto.hasta, "fecha de vencimiento");
}

Relacion rel(TDbf* padre, TDbf* hijo, const std::string& orden, engine::KeyFunction clave) {
  return Relacion{padre, hijo, orden, std::move(clave)};
}
engine::KeyFunction campo(std::string name) {
  return [name = std::move(name)](TDbf& t) { return t.GetText(name); };
}
// Prepends a fixed text to the field's value, so that, for example, FPAGO is looked up in oTablas
// under "FP" plus its code.
engine::KeyFunction prefijado(std::string prefijo, std::string name) {
  return [prefijo = std::move(prefijo), name = std::move(name)](TDbf& t) { return prefijo + t.GetText(name); };
}

// The relations of the freight-note and invoice listings.
std::vector<Relacion> relacionesPortes(data::TEmpresa& e) {
  // Freight notes are linked to their client, driver and part (by PERIODO+NUMERO), the part to its
  // own driver, and the client to its payment-form entry in oTablas.
  return {rel(e.oPortes.get(), e.oClientes.get(), "CODIGO", campo("CODCLI")),
          rel(e.oPortes.get(), e.oConductor.get(), "CODIGO", campo("CONDUCTOR")),
          rel(e.oPortes.get(), e.oPartes.get(), "NUMERO",
              [](TDbf& t) { return t.GetText("PERIODO") + t.GetText("NUMERO"); }),
          rel(e.oPartes.get(), e.oConductor.get(), "CODIGO", campo("CONDUCTOR")),
          rel(e.oClientes.get(), e.oTablas.get(), "CODIGO", prefijado("FP", "FPAGO"))};
}

// The portfolio formats may print the drawee's name: _SUJETO(TIPOSUJETO, SUJETO).
std::shared_ptr<engine::ExprScope> conSujeto(data::TEmpresa& e) {
  // Each call builds a fresh scope, so listings never share what RegistrarSujeto puts in it.
  auto scope = std::make_shared<engine::ExprScope>();
  RegistrarSujeto(*scope, e);
  return scope;
}

// Every public listing calls this first, and stops with this error when lOpened is false.
Status abierta(data::TEmpresa& e) {
  return e.lOpened ? Status::ok() : Status::error("La empresa no está abierta.");
}

}  // namespace

Resultado ListarPartes(data::TEmpresa& e, const ParamsPartes& p, const Salida& s) {
  if (Status st = abierta(e); !st.isOk()) return st;
  if (Status st = ComprobarFechas(p.fechas.desde, p.fechas.hasta); !st.isOk()) return st;
  Seleccion sel;
  sel.tabla = e.oPartes.get();
  // The document range has no prefix, so its bounds are just period plus number. Trucks are
  // matched at width 4 with no "C" prefix.
  sel.filtro = FiltroRangos({{{"PERIODO", "NUMERO"}, docDesde("", p.numeros), docHasta("", p.numeros)},
                             fechas("FECHA", p.fechas),
                             codigos({"CAMION"}, p.camiones, 4)});
  sel.mascara = "PARTES*.FRN";
  return EjecutarSeleccion(e, sel, s);
}

Resultado ListarPortes(data::TEmpresa& e, const ParamsPortes& p, const Salida& s) {
  if (Status st = abierta(e); !st.isOk()) return st;
  if (Status st = ComprobarFechas(p.fechas.desde, p.fechas.hasta); !st.isOk()) return st;
  // The series is forced to three characters, so a full note bound is 3+2+6 = 11 characters. That
  // is the width used for the start key in the NAlbaran case.
  const std::string serie = pad(Cero(p.serie, 3), 3);
  const std::string desdeAlb = docDesde(serie, p.numeros), hastaAlb = docHasta(serie, p.numeros);
  const operations::Rango albaranes{{"SERIEF", "PALBARAN", "NALBARAN"}, desdeAlb, hastaAlb};
  const operations::Rango clientes = codigos({"CODCLI"}, p.clientes, 6);
  const operations::Rango conductores = codigos({"CONDUCTOR"}, p.conductores, 6);
  // The date range always goes into the condition. The other ranges are added per order in the
  // switch below, and rangos must be complete before it is moved into sel.filtro.
  std::vector<operations::Rango> rangos{fechas("FALBARAN", p.fechas)};
  Seleccion sel;
  sel.tabla = e.oPortes.get();
  sel.relaciones = relacionesPortes(e);
  sel.mascara = "PORTES*.FRN";
  // The range that drives the start and the stop is left out of the condition.
  const std::string hastaFecha = p.fechas.hasta.isEmpty() ? std::string() : p.fechas.hasta.dtos();
  const std::string desdeFecha = p.fechas.desde.isEmpty() ? std::string() : p.fechas.desde.dtos();
  // Captures sel and rangos by reference, so it must run before sel.filtro is built. The start key
  // is the six-character "Desde" code followed by the dtos text of the start date.
  auto porCodigo = [&](const char* tag, const char* field, const Rango& r, const operations::Rango& otro) {
    sel.orden = tag;
    rangos.push_back(albaranes);
    rangos.push_back(otro);
    const std::string desde = pad(Cero(r.desde, 6), 6);
    // When both the code and the date are blank, no start key is set.
    sel.inicio = blank(desde + desdeFecha) ? std::string() : desde + desdeFecha;
    // Without a "Hasta" code, no "mientras" is set here, and the scan is bounded only by the
    // condition.
    if (!blank(r.hasta)) {
      const std::string hasta = pad(Cero(r.hasta, 6), 6);
      const std::string f = field;
      // Codes below the limit continue and codes above it stop. On the limit code itself, records
      // continue while FALBARAN is not past hastaFecha, which assumes the records of one code come
      // in date order, as the code-plus-date start key does.
      sel.mientras = [f, hasta, hastaFecha](TDbf& t) {
        const std::string code = t.GetText(f);
        if (code != hasta) return code < hasta;
        return hastaFecha.empty() || t.GetDate("FALBARAN").dtos() <= hastaFecha;
      };
    }
  };
  switch (p.orden) {
    case OrdenPortes::NAlbaran: {
      sel.orden = "SERIENALBA";
      rangos.push_back(clientes);
      rangos.push_back(conductores);
      // With no "Desde" typed, desdeAlb is only the series, and padding it to 11 with spaces
      // starts at that series' first key.
      sel.inicio = pad(desdeAlb, 11);
      const std::string hasta = hastaAlb;
      // Compares only the leading hasta.size() characters of SERIEF+PALBARAN+NALBARAN. A bare
      // series "001" therefore keeps every note of that series and stops at the first key whose
      // first three characters exceed it.
      sel.mientras = [hasta](TDbf& t) {
        return keyOf(t, {"SERIEF", "PALBARAN", "NALBARAN"}).compare(0, hasta.size(), hasta) <= 0;
      };
      break;
    }
    case OrdenPortes::Cliente: porCodigo("CLIENTE", "CODCLI", p.clientes, conductores); break;
    case OrdenPortes::Conductor: porCodigo("CONDUCTOR", "CONDUCTOR", p.conductores, clientes); break;
    // No start key or stop check for this order, so all three code ranges go into the condition.
    case OrdenPortes::Ruta:
      sel.orden = "RUTA";
      rangos.push_back(albaranes);
      rangos.push_back(clientes);
      rangos.push_back(conductores);
      break;
  }
  // TIPOALBA is always tested, so an empty set of types lists no notes.
  RecordPredicate extra = unoDe("TIPOALBA", p.tipos);
  if (p.facturados != Facturados::Todos) extra = both(extra, vacio("NFACTURA", p.facturados == Facturados::Si));
  sel.filtro = FiltroRangos(std::move(rangos), std::move(extra));
  return EjecutarSeleccion(e, sel, s);
}

Resultado ListarFacturas(data::TEmpresa& e, const ParamsFacturas& p, const Salida& s) {
  if (Status st = abierta(e); !st.isOk()) return st;
  if (Status st = ComprobarFechas(p.fechas.desde, p.fechas.hasta); !st.isOk()) return st;
  const std::string serie = pad(Cero(p.serie, 3), 3);
  Seleccion sel;
  sel.tabla = e.oPortes.get();
  sel.orden = "NFACTURA";
  sel.relaciones = relacionesPortes(e);
  // Only notes that already carry an invoice number are listed.
  sel.filtro = FiltroRangos({fechas("FFACTURA", p.fechas), codigos({"CODCLI"}, p.clientes, 6)},
                            both(unoDe("TIPOALBA", p.tipos), vacio("NFACTURA", true)));
  // The start key and the prefix stop work as in the NAlbaran order, but on the invoice key
  // SERIEF+PFACTURA+NFACTURA.
  sel.inicio = pad(docDesde(serie, p.numeros), 11);
  const std::string hasta = docHasta(serie, p.numeros);
  sel.mientras = [hasta](TDbf& t) {
    return keyOf(t, {"SERIEF", "PFACTURA", "NFACTURA"}).compare(0, hasta.size(), hasta) <= 0;
  };
  sel.mascara = p.resumido ? "FACR*.FRN" : "FACT*.FRN";
  if (p.resumido) {
    // One line per invoice: the sums of its notes published as MBASE, MIVA, MIRPF and
    // MTOTAL, printed with the fields of its last note.
    auto scope = std::make_shared<engine::ExprScope>();
    // Holds the key of the invoice last summed. It is reset to "!" before each run, so a previous
    // run's key cannot carry over.
    auto clave = std::make_shared<std::string>("!");
    const char* const nombres[] = {"MBASE", "MIVA", "MIRPF", "MTOTAL"};
    const char* const campos[] = {"BASE", "IVA", "IRPF", "TOTAL"};
    // The variables exist, at zero, before the run starts, and are zeroed again by alEmpezar.
    for (const char* n : nombres) scope->set(n, engine::Value::number(Decimal()));
    sel.scope = scope;
    // The lambdas copy both arrays. Their elements point at string literals, so they stay valid
    // after this function returns.
    sel.alEmpezar = [scope, clave, nombres] {
      *clave = "!";
      for (const char* n : nombres) scope->set(n, engine::Value::number(Decimal()));
    };
    sel.condicion = [scope, clave, nombres, campos](TDbf& t) {
      const Campos key{"SERIEF", "PFACTURA", "NFACTURA"};
      const std::string k = keyOf(t, key);
      // A record of the invoice already summed passes without summing again.
      if (k == *clave) return true;
      *clave = k;
      Decimal sum[4];
      // Moves the listed table's own cursor over every consecutive record sharing the key,
      // stopping at Eof or at the first different key.
      while (!t.Eof() && keyOf(t, key) == k) {
        for (int i = 0; i < 4; ++i) sum[i] += t.GetNumber(campos[i]);
        t.Skip();
      }
      // Steps back onto the group's last note, so that note is the current record. With notes 1, 2
      // and 3 of one invoice, the loop stops past note 3 and this returns to it.
      t.Skip(-1);
      for (int i = 0; i < 4; ++i) scope->set(nombres[i], engine::Value::number(sum[i]));
      return true;
    };
  }
  return EjecutarSeleccion(e, sel, s);
}

namespace {

// Shared by the warehouse and purchase-invoice listings. Without detallado it reads oCompras
// headers; with it, it reads oLineas lines, which also adds the concept range.
Resultado compras(data::TEmpresa& e, const ParamsCompras& p, const Salida& s, bool facturas) {
  if (Status st = abierta(e); !st.isOk()) return st;
  if (Status st = ComprobarFechas(p.fechas.desde, p.fechas.hasta); !st.isOk()) return st;
  Seleccion sel;
  // Invoices are dated by FFACTURA, delivery notes by FECHA.
  const std::string fecha = facturas ? "FFACTURA" : "FECHA";
  std::vector<operations::Rango> rangos{codigos({"CODPRO"}, p.proveedores, 6), fechas(fecha, p.fechas)};
  if (!p.detallado) {
    sel.tabla = e.oCompras.get();
    sel.relaciones = {rel(e.oCompras.get(), e.oProveed.get(), "CODIGO", campo("CODPRO"))};
    if (facturas) {
      sel.orden = "FACTURA";
      // The bounds begin with "FA" because TIPO is the first field of the key. Delivery notes use
      // "AL" the same way.
      rangos.push_back({{"TIPO", "PFACTURA", "NFACTURA"}, docDesde("FA", p.numeros), docHasta("FA", p.numeros)});
    } else {
      rangos.push_back({{"TIPO", "PERIODO", "NUMERO"}, docDesde("AL", p.numeros), docHasta("AL", p.numeros)});
    }
    sel.mascara = facturas ? "FCOR*.FRN" : "COMR*.FRN";
  } else {
    sel.tabla = e.oLineas.get();
    sel.relaciones = {rel(e.oLineas.get(), e.oConceptos.get(), "CODIGO", campo("CONCEPTO")),
                      rel(e.oLineas.get(), e.oProveed.get(), "CODIGO", campo("CODPRO"))};
    rangos.push_back(codigos({"CONCEPTO"}, p.conceptos, 6));
    if (facturas) {
      sel.orden = "FACTPROV";
      std::string desde = docDesde("", p.numeros);
      // Both "Desde" fields blank: lines without a supplier invoice number stay out.
      if (blank(p.numeros.desdePeriodo) && blank(p.numeros.desdeNumero)) desde = "       !";
      rangos.push_back({{"PFACTURA", "NFACTURA"}, desde, docHasta("", p.numeros)});
    } else {
      rangos.push_back({{"TIPO", "PERIODO", "NUMERO"}, docDesde("AL", p.numeros), docHasta("AL", p.numeros)});
    }
    sel.mascara = facturas ? "FCOM*.FRN" : "COMD*.FRN";
  }
  sel.filtro = FiltroRangos(std::move(rangos));
  return EjecutarSeleccion(e, sel, s);
}

}  // namespace

// Delivery notes of the warehouse, with no invoice order set.
Resultado ListarAlmacen(data::TEmpresa& e, const ParamsCompras& p, const Salida& s) { return compras(e, p, s, false); }
Resultado ListarFactCompra(data::TEmpresa& e, const ParamsCompras& p, const Salida& s) { return compras(e, p, s, true); }

Resultado ListarGastos(data::TEmpresa& e, const ParamsGastos& p, const Salida& s) {
  if (Status st = abierta(e); !st.isOk()) return st;
  if (Status st = ComprobarFechas(p.fechas.desde, p.fechas.hasta); !st.isOk()) return st;
  Seleccion sel;
  sel.tabla = e.oLineas.get();
  sel.orden = "CONCEPTO";
  // The truck is looked up by C_R+CAMION, and the country as "PA" plus PAIS in oTablas.
  sel.relaciones = {rel(e.oLineas.get(), e.oConductor.get(), "CODIGO", campo("CONDUCTOR")),
                    rel(e.oLineas.get(), e.oCamiones.get(), "CODIGO",
                        [](TDbf& t) { return t.GetText("C_R") + t.GetText("CAMION"); }),
                    rel(e.oLineas.get(), e.oTablas.get(), "CODIGO", prefijado("PA", "PAIS"))};
  // A record passes if C_R+CAMION falls in the truck range (prefix "C") or in the trailer range
  // (prefix "R").
  auto vehiculo = [camiones = FiltroRangos({codigos({"C_R", "CAMION"}, p.camiones, 4, "C")}),
                   remolques = FiltroRangos({codigos({"C_R", "CAMION"}, p.remolques, 4, "R")})](TDbf& t) {
    return camiones(t) || remolques(t);
  };
  sel.filtro = FiltroRangos({codigos({"CONCEPTO"}, p.conceptos, 6), codigos({"CONDUCTOR"}, p.conductores, 6),
                             codigos({"PAIS"}, p.paises, 3), fechas("FECHA", p.fechas)},
                            both([](TDbf& t) { return t.GetText("TIPO").substr(0, 1) == "G"; }, vehiculo));
  sel.mascara = "GASTOS*.FRN";
  return EjecutarSeleccion(e, sel, s);
}

Resultado ListarCartera(data::TEmpresa& e, const ParamsCartera& p, const Salida& s) {
  if (Status st = abierta(e); !st.isOk()) return st;
  if (Status st = fechasEfectos(p.efectos); !st.isOk()) return st;
  Seleccion sel;
  sel.tabla = e.oCartera.get();
  // Equal bounds on CP keep only the receivable or only the payable side.
  const std::string cp = p.pagar ? "P" : "C";
  sel.filtro = FiltroRangos({{{"CP"}, cp, cp}, codigos({"BANCO"}, p.bancos, 6), codigos({"SUJETO"}, p.librados, 6),
                             fechas("FECHA", p.efectos.emision), fechas("VTO", p.efectos.vto)},
                            efectos(p.efectos));
  sel.mascara = p.pagar ? "CARTEP*.FRN" : "CARTEC*.FRN";
  sel.scope = conSujeto(e);
  return EjecutarSeleccion(e, sel, s);
}

Resultado ListarCartBanco(data::TEmpresa& e, const ParamsCartBanco& p, const Salida& s) {
  if (Status st = abierta(e); !st.isOk()) return st;
  if (Status st = fechasEfectos(p.efectos); !st.isOk()) return st;
  Seleccion sel;
  sel.tabla = e.oCartera.get();
  sel.orden = "BANCO";
  // Ordered by BANCO, and limited to effects that have a bank filled in.
  sel.filtro = FiltroRangos({codigos({"BANCO"}, p.bancos, 6), fechas("FECHA", p.efectos.emision),
                             fechas("VTO", p.efectos.vto)},
                            both(vacio("BANCO", true), efectos(p.efectos)));
  sel.mascara = "CARBAN*.FRN";
  sel.scope = conSujeto(e);
  return EjecutarSeleccion(e, sel, s);
}

Resultado ListarCartPagar(data::TEmpresa& e, const ParamsCartPagar& p, const Salida& s) {
  if (Status st = abierta(e); !st.isOk()) return st;
  if (Status st = fechasEfectos(p.efectos); !st.isOk()) return st;
  Seleccion sel;
  sel.tabla = e.oCartera.get();
  // Suppliers are matched behind "PR" and drivers behind "CO" on TIPOSUJETO+SUJETO. Falling in
  // either range is enough.
  auto sujeto = [prov = FiltroRangos({codigos({"TIPOSUJETO", "SUJETO"}, p.proveedores, 6, "PR")}),
                 cond = FiltroRangos({codigos({"TIPOSUJETO", "SUJETO"}, p.conductores, 6, "CO")})](TDbf& t) {
    return prov(t) || cond(t);
  };
  sel.filtro = FiltroRangos({fechas("FECHA", p.efectos.emision), fechas("VTO", p.efectos.vto)},
                            both(sujeto, efectos(p.efectos)));
  sel.mascara = "CARPAG*.FRN";
  sel.scope = conSujeto(e);
  return EjecutarSeleccion(e, sel, s);
}

Resultado ListarCartCobrar(data::TEmpresa& e, const ParamsCartCobrar& p, const Salida& s) {
  if (Status st = abierta(e); !st.isOk()) return st;
  if (Status st = fechasEfectos(p.efectos); !st.isOk()) return st;
  Seleccion sel;
  sel.tabla = e.oCartera.get();
  RecordPredicate extra = efectos(p.efectos);
  if (p.remesados != Facturados::Todos) extra = both(extra, vacio("NREMESA", p.remesados == Facturados::Si));
  // Only subjects behind "CL" on TIPOSUJETO+SUJETO are in range.
  sel.filtro = FiltroRangos({fechas("FECHA", p.efectos.emision), fechas("VTO", p.efectos.vto),
                             codigos({"TIPOSUJETO", "SUJETO"}, p.clientes, 6, "CL")},
                            std::move(extra));
  sel.mascara = "CARCLI*.FRN";
  sel.scope = conSujeto(e);
  return EjecutarSeleccion(e, sel, s);
}

Resultado ListarRemesas(data::TEmpresa& e, const ParamsRemesas& p, const Salida& s) {
  if (Status st = abierta(e); !st.isOk()) return st;
  if (Status st = ComprobarFechas(p.emision.desde, p.emision.hasta); !st.isOk()) return st;
  Seleccion sel;
  // The bank key is a fixed leading text followed by BANCO from whatever table it is given.
  auto banco = [](TDbf& t) { return std::string("B      ") + t.GetText("BANCO"); };
  // Built once and used on remittance records in both branches: on the listed table in the
  // summary, and on the separate cursor in the detailed one.
  auto rango = FiltroRangos({fechas("FECHA", p.emision), codigos({"BANCO"}, p.bancos, 6)});
  if (!p.detallado) {
    sel.tabla = e.oRemesas.get();
    sel.relaciones = {rel(e.oRemesas.get(), e.oBancos.get(), "CODIGO", banco)};
    sel.filtro = rango;
    sel.mascara = "REMESA*.FRN";
  } else {
    sel.tabla = e.oCartera.get();
    sel.orden = "NREMESA";
    TDbf* remesas = e.oRemesas.get();
    // Effects are linked to their remittance by PREMESA+NREMESA and to the client by SUJETO. The
    // bank key is read from the record oRemesas stands on when the key is computed, not from the
    // effect.
    sel.relaciones = {rel(e.oCartera.get(), remesas, "NUMERO",
                          [](TDbf& t) { return t.GetText("PREMESA") + t.GetText("NREMESA"); }),
                      rel(e.oCartera.get(), e.oClientes.get(), "CODIGO", campo("SUJETO")),
                      rel(e.oCartera.get(), e.oBancos.get(), "CODIGO",
                          [remesas, banco](TDbf&) { return banco(*remesas); })};
    // The remittance's date and bank decide; a cursor of our own reads it, since the
    // condition is asked before the relations move.
    std::shared_ptr<TDbf> propia(e.GetRemesas().release());
    sel.filtro = [propia, rango](TDbf& t) {
      const std::string numero = t.GetText("NREMESA");
      if (blank(numero) || !propia) return false;
      // An effect passes only if its remittance is found and that remittance's FECHA and BANCO
      // fall in the typed ranges.
      return propia->Seek(t.GetText("PREMESA") + numero) && rango(*propia);
    };
    sel.mascara = "REMEDT*.FRN";
  sel.scope = conSujeto(e);
  }
  return EjecutarSeleccion(e, sel, s);
}

}  // namespace korvex::listados
