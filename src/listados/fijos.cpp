// The four listings laid out in code: consumption, routes and trips per truck, driver
// advances and cash expenses. Each reads its records through the truck-and-date (or
// driver) indexes, from a seek to the lower bound forward to the upper one, into rows
// kept in memory for the one run, then prints them through the listing engine.
#include <algorithm>
#include <map>

#include "core/ui.h"
#include "data/empresa.h"
#include "listados/listados.h"
#include "operations/rangos.h"
#include "reports/listado.h"
#include "settlements/liquidac.h"

namespace korvex::listados {

namespace {

using engine::TDbf;
using engine::Value;
using reports::Celda;

// Removes only spaces from both ends.
std::string trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  return s.substr(b);
}
// Shorter strings are padded with spaces, and longer ones are cut to n characters.
std::string pad(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}
// This is also true for an empty string.
bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// An empty lower bound gives "", which compares below any date key. An empty upper bound gives
// "99999999", which compares at or above any eight-digit dtos key, so open ends need no special
// case in the loops.
std::string desdeFecha(const Fechas& f) { return f.desde.isEmpty() ? std::string() : f.desde.dtos(); }
std::string hastaFecha(const Fechas& f) { return f.hasta.isEmpty() ? std::string("99999999") : f.hasta.dtos(); }

// "Marzo" of a date (Windows-1252), as CMES without its padding.
std::string mes(const Date& d) {
  static const char* const nombres[] = {"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio", "Julio",
                                        "Agosto", "Septiembre", "Octubre", "Noviembre", "Diciembre"};
  // The month number 1 to 12 indexes the table; an empty date gives "".
  return d.isEmpty() ? std::string() : nombres[d.month() - 1];
}
// A date in month 3 gives "Marzo/" followed by its full year.
std::string mesAno(const Date& d) { return mes(d) + "/" + std::to_string(d.year()); }

std::string titulo(const std::string& base, const Fechas& f) {
  return base + " (Del " + f.desde.toText() + " al " + f.hasta.toText() + ")";
}

// The trucks of the range and vehicle type, in code order: code and plate.
std::vector<std::pair<std::string, std::string>> camiones(data::TEmpresa& e, const Rango& r, char tipo) {
  std::vector<std::pair<std::string, std::string>> out;
  auto c = e.GetCamiones();
  if (!c) return out;
  const std::string hasta = blank(r.hasta) ? std::string() : pad(Cero(r.hasta, 4), 4);
  c->Seek("C" + Cero(r.desde, 4), true);
  for (; !c->Eof() && c->GetText("TIPO") == "C"; c->Skip()) {
    const std::string code = c->GetText("CODIGO");
    if (!hasta.empty() && code > hasta) break;
    if (tipo != 0 && c->GetText("TIPOVEHICU") != std::string(1, tipo)) continue;
    out.emplace_back(code, trim(c->GetText("MATRICULA")));
  }
  return out;
}

// A blank code or a failed seek on the prefix plus code gives "".
std::string matricula(TDbf& camiones, const std::string& cr, const std::string& code) {
  if (blank(code) || !camiones.Seek(cr + code)) return {};
  return trim(camiones.GetText("MATRICULA"));
}

Celda num(const Decimal& d) { return Value::number(d); }
// When LitrosCien gives no value, the cell stays empty instead of showing a number.
Celda ratio(const Decimal& litros, const Decimal& kms) {
  auto r = settlements::LitrosCien(litros, kms);
  return r ? Celda(Value::number(*r)) : Celda();
}

// Without a sink nothing is reported, so the loops can call this freely.
void progreso(const Salida& s, int done, int total) {
  if (s.progreso) s.progreso->progress(done, total);
}

}  // namespace

// ---- Consumption per truck -------------------------------------------------------

Resultado ListarConsumos(data::TEmpresa& e, const ParamsConsumos& p, const Salida& s) {
  // Both checks run before the listing object is opened, so a bad range shows only the message.
  if (!e.lOpened) return Status::error("La empresa no está abierta.");
  if (Status st = ComprobarFechas(p.fechas.desde, p.fechas.hasta); !st.isOk()) return st;
  struct Fila {
    std::string camion, matricula, parte, remolque;
    Date fecha;
    Decimal kms, litros;
  };
  return EjecutarFijo(e, titulo("Consumos por cami\xf3n", p.fechas), true, s, [&](reports::TListado& l) {
    std::vector<Fila> filas;
    // This holds indexes rather than references, because push_back may reallocate filas. A
    // returned reference is used only until the next call to fila.
    std::map<std::string, size_t> porClave;  // the month's or the truck's row
    auto partes = e.GetPartes();
    auto lineas = e.GetLineas();
    auto conceptos = e.GetConceptos();
    auto vehiculos = e.GetCamiones();
    // The throw is turned by EjecutarFijo into the interrupted-listing message.
    if (!partes || !lineas || !conceptos || !vehiculos) throw std::runtime_error("no se pueden abrir las tablas");
    lineas->OrdSetFocus("NPARTE");
    // This moves conceptos. A line counts as fuel when its concept exists with EXPLOT "01".
    auto esGasoil = [&](TDbf& t) { return conceptos->Seek(t.GetText("CONCEPTO")) && conceptos->GetText("EXPLOT") == "01"; };
    // The key decides which lines merge. PorViajes gives sheets an empty key, so each sheet gets
    // its own row, and gives out-of-sheet fuel truck plus year-month plus "F". PorMeses keys on
    // truck plus the six-character year-month of dtos, and Totales on the truck alone. For
    // example, truck "0012" in PorMeses merges every sheet of one month into one row.
    auto fila = [&](const std::string& camion, const std::string& plate, const Date& fecha, bool final) -> Fila& {
      std::string key;
      switch (p.formato) {
        case FormatoConsumo::PorViajes: key = final ? camion + fecha.dtos().substr(0, 6) + "F" : std::string(); break;
        case FormatoConsumo::PorMeses: key = camion + fecha.dtos().substr(0, 6); break;
        case FormatoConsumo::Totales: key = camion; break;
      }
      if (!key.empty())
        if (auto it = porClave.find(key); it != porClave.end()) return filas[it->second];
      // The index is registered before push_back, so it equals the new row's position.
      if (!key.empty()) porClave[key] = filas.size();
      filas.push_back(Fila{camion, plate, {}, {}, fecha, {}, {}});
      return filas.back();
    };
    const auto trucks = camiones(e, p.camiones, p.tipoVehiculo);
    const std::string desde = desdeFecha(p.fechas), hasta = hastaFecha(p.fechas);
    int n = 0;
    for (const auto& [code, plate] : trucks) {
      progreso(s, n++, static_cast<int>(trucks.size()));
      // Its sheets as first truck and as second truck, each with its own readings.
      for (const char* tag : {"CAMION", "CAMION2"}) {
        const bool segundo = std::string(tag) == "CAMION2";
        partes->OrdSetFocus(tag);
        // Under the tag's order the key is truck plus date. The loop stops when the truck changes
        // or the date passes hasta.
        partes->Seek(code + desde, true);
        for (; !partes->Eof() && partes->GetText(tag) == code && partes->GetDate("FECHA").dtos() <= hasta;
             partes->Skip()) {
          const Date fecha = partes->GetDate("FECHA");
          // In merged formats the last sheet read overwrites date, number and trailer, while
          // kilometres and litres accumulate.
          Fila& f = fila(code, plate, fecha, false);
          f.fecha = fecha;
          f.parte = partes->GetText("NUMERO") + "/" + partes->GetText("PERIODO");
          f.remolque = partes->GetText("REMOLQUE");
          f.kms += settlements::CALCULARKMS(partes->GetNumber(segundo ? "KM_SAL2" : "KM_SAL"),
                                            partes->GetNumber(segundo ? "KM_LLEG2" : "KM_LLEG"));
          // Lines whose order key starts with "GA", period, number, "C" and the truck are this
          // sheet's lines for this truck; only fuel lines add litres.
          const std::string key = "GA" + partes->GetText("PERIODO") + partes->GetText("NUMERO") + "C" + code;
          lineas->Seek(key, true);
          for (; !lineas->Eof() && lineas->OrdKeyVal().compare(0, key.size(), key) == 0; lineas->Skip())
            if (esGasoil(*lineas)) f.litros += lineas->GetNumber("CANTIDAD");
        }
      }
      // Fuel bought outside any trip sheet: one row per month, dated its last day.
      const std::string key = "GA        C" + code;
      lineas->Seek(key + desde, true);
      for (; !lineas->Eof() && lineas->OrdKeyVal().compare(0, key.size(), key) == 0; lineas->Skip()) {
        const Date fecha = lineas->GetDate("FECHA");
        if (fecha.dtos() > hasta) break;
        if (!esGasoil(*lineas)) continue;
        Fila& f = fila(code, plate, fecha.lastDayOfMonth(), true);
        // In Totales the row has no part or date to show. Elsewhere a new row becomes "[ Final ]"
        // on the month's last day, and a month row already made from sheets keeps its sheet data.
        if (p.formato != FormatoConsumo::Totales) {
          if (f.parte.empty()) f.parte = "[ Final ]";
          if (f.fecha.isEmpty() || f.parte == "[ Final ]") f.fecha = fecha.lastDayOfMonth();
        }
        f.litros += lineas->GetNumber("CANTIDAD");
      }
    }
    // The sheets handle is dropped once reading is done, before printing starts.
    partes.reset();
    // The stable sort orders rows by truck, then by date. Rows with the same date keep their
    // reading order: first-truck sheets, then second-truck sheets, then final fuel.
    std::stable_sort(filas.begin(), filas.end(), [](const Fila& a, const Fila& b) {
      return a.camion != b.camion ? a.camion < b.camion : a.fecha.dtos() < b.fecha.dtos();
    });

    const char* kms = "@EZ 99,999,999";
    const char* lts = "@EZ 99,999,999.99";
    const char* rat = "@E 999,999.99";
    Decimal gk, gl;
    // The leading blank cells put the totals under Kmtrs., Litros and l/100Km. That is 3 blanks in
    // PorViajes (part, date, trailer), 2 in PorMeses and 1 in Totales.
    auto totalCells = [&](size_t skip, const Decimal& k, const Decimal& li) {
      std::vector<Celda> c(skip);
      c.push_back(num(k));
      c.push_back(num(li));
      c.push_back(ratio(li, k));
      return c;
    };
    if (p.formato == FormatoConsumo::PorViajes) {
      l.AddColumn("N\xbaParte", 'C', 9);
      l.AddColumn("Fecha", 'D', 10);
      l.AddColumn("Remolque", 'C', 17);
      l.AddColumn("Kmtrs.", 'N', 10, 0, kms, "R");
      l.AddColumn("Litros", 'N', 13, 2, lts, "R");
      l.AddColumn("l/100Km", 'N', 10, 2, rat, "R");
      Decimal ck, cl, mk, ml;
      for (size_t i = 0; i < filas.size(); ++i) {
        const Fila& f = filas[i];
        // A new truck opens a group and resets the truck sums, and a new month or new truck opens
        // a month group.
        const bool nuevoCamion = i == 0 || filas[i - 1].camion != f.camion;
        if (nuevoCamion) {
          l.AddGroup({"Cami\xf3n: " + f.camion + " " + f.matricula});
          ck = cl = Decimal();
        }
        if (nuevoCamion || filas[i - 1].fecha.dtos().substr(0, 6) != f.fecha.dtos().substr(0, 6)) {
          l.AddGroup({"Mes: " + mesAno(f.fecha)});
          mk = ml = Decimal();
        }
        std::string remolque;
        // The trailer is shown as its code plus its plate, found under the "R" prefix.
        if (!blank(f.remolque)) remolque = f.remolque + " " + matricula(*vehiculos, "R", f.remolque);
        l.AddRow({Value::text(f.parte), Value::date(f.fecha), Value::text(remolque), num(f.kms), num(f.litros),
                  f.parte == "[ Final ]" ? Celda() : ratio(f.litros, f.kms)});
        mk += f.kms, ml += f.litros;
        const bool ultimoCamion = i + 1 == filas.size() || filas[i + 1].camion != f.camion;
        // The month total is printed when the next row belongs to another month or truck, then
        // folded into the truck's sums; the truck total is folded into the grand sums the same
        // way.
        if (ultimoCamion || filas[i + 1].fecha.dtos().substr(0, 6) != f.fecha.dtos().substr(0, 6)) {
          l.AddTotal(std::vector<std::string>{"Totales mes..."}, totalCells(3, mk, ml));
          ck += mk, cl += ml;
        }
        if (ultimoCamion) {
          l.AddTotal(std::vector<std::string>{"Totales cami\xf3n..."}, totalCells(3, ck, cl));
          gk += ck, gl += cl;
        }
        // Progress restarts here, counting printed rows instead of trucks.
        progreso(s, static_cast<int>(i + 1), static_cast<int>(filas.size()));
      }
      l.AddTotal(std::vector<std::string>{"Totales..."}, totalCells(3, gk, gl));
    } else if (p.formato == FormatoConsumo::PorMeses) {
      l.AddColumn("Cami\xf3n", 'C', 20);
      l.AddColumn("Mes", 'C', 15);
      l.AddColumn("Kmtrs.", 'N', 10, 0, kms, "R");
      l.AddColumn("Litros", 'N', 13, 2, lts, "R");
      l.AddColumn("l/100Km", 'N', 10, 2, rat, "R");
      Decimal ck, cl;
      for (size_t i = 0; i < filas.size(); ++i) {
        const Fila& f = filas[i];
        const bool primero = i == 0 || filas[i - 1].camion != f.camion;
        // The truck's name appears only on its first row.
        l.AddRow({Value::text(primero ? f.camion + " " + f.matricula : std::string()), Value::text(mesAno(f.fecha)),
                  num(f.kms), num(f.litros), ratio(f.litros, f.kms)});
        ck += f.kms, cl += f.litros;
        // The truck's sums are reset after its total, because the next truck reuses them.
        if (i + 1 == filas.size() || filas[i + 1].camion != f.camion) {
          l.AddTotal(std::vector<std::string>{"Totales cami\xf3n..."}, totalCells(2, ck, cl));
          gk += ck, gl += cl;
          ck = cl = Decimal();
        }
        progreso(s, static_cast<int>(i + 1), static_cast<int>(filas.size()));
      }
      l.AddTotal(std::vector<std::string>{"Totales..."}, totalCells(2, gk, gl));
    } else {
      l.AddColumn("Cami\xf3n", 'C', 30);
      l.AddColumn("Kmtrs.", 'N', 10, 0, kms, "R");
      l.AddColumn("Litros", 'N', 13, 2, lts, "R");
      l.AddColumn("l/100Km", 'N', 10, 2, rat, "R");
      for (size_t i = 0; i < filas.size(); ++i) {
        const Fila& f = filas[i];
        l.AddRow({Value::text(f.camion + " " + f.matricula), num(f.kms), num(f.litros), ratio(f.litros, f.kms)});
        gk += f.kms, gl += f.litros;
        progreso(s, static_cast<int>(i + 1), static_cast<int>(filas.size()));
      }
      l.AddTotal(std::vector<std::string>{"Totales..."}, totalCells(1, gk, gl));
    }
  });
}

// ---- Routes and trips per truck --------------------------------------------------

namespace {

// Without viajes this is the routes listing, with the company heading. With it, the title names
// the trip type and no heading is printed.
Resultado cruce(data::TEmpresa& e, const ParamsRutas& p, std::optional<TipoViajes> viajes, const Salida& s) {
  if (!e.lOpened) return Status::error("La empresa no está abierta.");
  if (Status st = ComprobarFechas(p.fechas.desde, p.fechas.hasta); !st.isOk()) return st;
  std::string base = "Rutas por cami\xf3n";
  if (viajes)
    base = *viajes == TipoViajes::Internacionales ? "Viajes Internacionales por cami\xf3n"
           : *viajes == TipoViajes::Nacionales    ? "Viajes Nacionales por cami\xf3n"
                                                  : "Viajes por cami\xf3n";
  auto trucks = camiones(e, p.camiones, p.tipoVehiculo);
  // Only the first 200 trucks are kept, and the user is told before the run starts.
  if (trucks.size() > 200) {
    ui().alert("Hay demasiados camiones para listar. Se imprimirán los 200 primeros camiones solamente.");
    trucks.resize(200);
  }
  return EjecutarFijo(e, titulo(base, p.fechas), !viajes, s, [&](reports::TListado& l) {
    auto portes = e.GetPortes();
    auto tablas = e.GetTablas();
    if (!portes || !tablas) throw std::runtime_error("no se pueden abrir las tablas");
    portes->OrdSetFocus("CAMION");
    // A place's country; a place missing from the table is not national.
    std::map<std::string, std::string> paises;
    auto pais = [&](const std::string& code) {
      auto it = paises.find(code);
      if (it != paises.end()) return it->second;
      const std::string v = tablas->Seek("RU" + code) ? tablas->GetText("PAIS") : std::string("???");
      return paises[code] = v;
    };
    auto nombre = [&](const std::string& code) {
      return tablas->Seek("RU" + code) ? trim(tablas->GetText("NOMBRE")) : std::string();
    };
    const size_t n = trucks.size();
    // The map key is origin plus destination, so rows come out in code order. Each vector holds
    // one count per truck plus a final total; the split at six characters assumes six-character
    // origin codes.
    std::map<std::string, std::vector<int>> rutas;  // origin + destination: count per truck, then the total
    const std::string desde = desdeFecha(p.fechas), hasta = hastaFecha(p.fechas);
    for (size_t i = 0; i < n; ++i) {
      const std::string& code = trucks[i].first;
      portes->Seek(code + desde, true);
      for (; !portes->Eof() && portes->GetText("CAMION") == code && portes->GetDate("FALBARAN").dtos() <= hasta;
           portes->Skip()) {
        const std::string o = portes->GetText("ORIGEN"), d = portes->GetText("DESTINO");
        if (viajes && *viajes != TipoViajes::Todos) {
          const bool nacional = pais(o) == "000" && pais(d) == "000";
          if (nacional != (*viajes == TipoViajes::Nacionales)) continue;
        }
        auto& counts = rutas[o + d];
        // The counts are sized on first sight, with n plus 1 slots.
        if (counts.empty()) counts.assign(n + 1, 0);
        ++counts[i];
        ++counts[n];
      }
    }
    // Column sets of up to nine fields, the totals closing the last; one in a workbook.
    const size_t campos = n + 1;
    // Sets have nine fields, a workbook one set. For example, 20 trucks give 21 fields: sets 0–8,
    // 9–17 and 18–20, each after the first on a new page.
    const size_t porHoja = l.lExcel ? campos : 9;
    int primera = -1;
    for (size_t from = 0; from < campos; from += porHoja) {
      const size_t to = std::min(campos, from + porHoja);
      if (from > 0) l.NewPage();
      l.AddColumn("Origen", 'C', 30);
      l.AddColumn("Destino", 'C', 30);
      // This starts at 62 for the two 30-wide place columns, adding 13 per truck and 8 for totals.
      // Example: a first set of 9 trucks is 179 wide; a last set of 2 trucks plus totals is 96, so
      // nRMargin becomes 82.
      int width = 62;
      for (size_t k = from; k < to; ++k) {
        if (k < n) {
          l.AddColumn(trucks[k].second, 'N', 12, 0, "@EZ 999,999", "R");
          width += 13;
        } else {
          l.AddColumn("Totales", 'N', 7, 0, "@E 999,999", "R");
          width += 8;
        }
      }
      if (primera < 0) primera = width;
      else if (width < primera) l.nRMargin = primera - width - 1;
      std::vector<Decimal> sumas(to - from);
      int done = 0;
      for (const auto& [ruta, counts] : rutas) {
        std::vector<Celda> row{Value::text(nombre(ruta.substr(0, 6))), Value::text(nombre(ruta.substr(6)))};
        for (size_t k = from; k < to; ++k) {
          // A zero count prints an empty cell but still adds zero to the set's sums.
          row.push_back(counts[k] ? Celda(Value::number(Decimal(counts[k]))) : Celda());
          sumas[k - from] += Decimal(counts[k]);
        }
        l.AddRow(row);
        // Progress restarts for each column set.
        progreso(s, ++done, static_cast<int>(rutas.size()));
      }
      std::vector<Celda> total(2);
      for (const Decimal& d : sumas) total.push_back(Value::number(d));
      l.AddTotal(std::vector<std::string>{"Totales..."}, total);
    }
  });
}

}  // namespace

Resultado ListarRutas(data::TEmpresa& e, const ParamsRutas& p, const Salida& s) { return cruce(e, p, std::nullopt, s); }
Resultado ListarViajes(data::TEmpresa& e, const ParamsRutas& p, TipoViajes tipo, const Salida& s) {
  return cruce(e, p, tipo, s);
}

// ---- Driver advances and cash expenses -------------------------------------------

Resultado ListarEntregas(data::TEmpresa& e, const ParamsEntregas& p, const Salida& s) {
  if (!e.lOpened) return Status::error("La empresa no está abierta.");
  if (Status st = ComprobarFechas(p.fechas.desde, p.fechas.hasta); !st.isOk()) return st;
  return EjecutarFijo(e, "Extracto de Conductores", true, s, [&](reports::TListado& l) {
    // The lines are read in the ENTREGAS2 order, whose key begins with "GS", driver (6
    // characters), country (3) and date, as the seek below builds it.
    auto lineas = e.GetLineas();
    auto tablas = e.GetTablas();
    auto conductores = e.GetConductor();
    if (!lineas || !tablas || !conductores) throw std::runtime_error("no se pueden abrir las tablas");
    lineas->OrdSetFocus("ENTREGAS2");
    // A blank bound gives "", meaning no bound. Otherwise the bound is zero-filled and fitted to
    // the width, for example "15" with width 6 giving "000015".
    auto rango = [](const Rango& r, int w) {
      return std::pair{blank(r.desde) ? std::string() : pad(Cero(r.desde, w), static_cast<size_t>(w)),
                       blank(r.hasta) ? std::string() : pad(Cero(r.hasta, w), static_cast<size_t>(w))};
    };
    const auto [dc, hc] = rango(p.conductores, 6);
    const auto [dp, hp] = rango(p.paises, 3);
    const std::string df = desdeFecha(p.fechas), hf = hastaFecha(p.fechas);
    // The seek only reaches the first candidate, so every record is tested against all six bounds.
    // The tests are plain string comparisons of fixed-width codes and dtos keys.
    auto pasa = [&](TDbf& t) {
      const std::string c = t.GetText("CONDUCTOR"), pa = t.GetText("PAIS"), f = t.GetDate("FECHA").dtos();
      return (dc.empty() || c >= dc) && (hc.empty() || c <= hc) && (dp.empty() || pa >= dp) &&
             (hp.empty() || pa <= hp) && f >= df && f <= hf;
    };
    auto nombrePais = [&](const std::string& code) {
      return tablas->Seek("PA" + code) ? trim(tablas->GetText("NOMBRE")) : std::string();
    };
    const char* imp = "@EZ 9,999,999.99";
    if (!p.porPaises) l.AddColumn("Pais", 'C', 20);
    l.AddColumn("Fecha", 'C', 10);
    l.AddColumn("Recibo", 'C', 9);
    l.AddColumn("Concepto", 'C', 46);
    l.AddColumn("Entregas", 'N', 12, 2, imp, "R");
    l.AddColumn("Gastos", 'N', 12, 2, imp, "R");
    if (p.porPaises) l.AddColumn("Cambio", 'N', 12, 6, "@EZ 9,999.999999", "R");
    l.AddColumn("Entreg.Eur", 'N', 12, 2, imp, "R");
    l.AddColumn("Gastos Eur", 'N', 12, 2, imp, "R");
    // Either layout has eight columns, so the totals lambda's 6 blanks put the euro sums under
    // Entreg.Eur and Gastos Eur.
    const size_t cols = static_cast<size_t>(l.nColumns());
    auto totales = [&](const std::string& label, const Decimal& ent, const Decimal& gas) {
      std::vector<Celda> c(cols - 2);
      c.push_back(num(ent));
      c.push_back(num(gas));
      l.AddTotal(std::vector<std::string>{label}, c);
    };

    // With blank bounds pad supplies spaces, so the soft seek lands at the first "GS" key.
    lineas->Seek("GS" + pad(dc, 6) + pad(dp, 3) + df, true);
    Decimal ge, gg;
    int drivers = 0, step = 0;
    // The total counts every key in the order, not just the filtered ones, so the bar may stop
    // short of the end.
    const int total = static_cast<int>(lineas->OrdKeyCount());
    auto enRango = [&] { return !lineas->Eof() && lineas->OrdKeyVal().compare(0, 2, "GS") == 0; };
    // Skips forward to the next record that passes, staying within the "GS" keys.
    auto siguiente = [&] {
      lineas->Skip();
      while (enRango() && !pasa(*lineas)) lineas->Skip();
    };
    // The record the seek lands on may itself fail the filter.
    if (enRango() && !pasa(*lineas)) siguiente();
    bool parado = false;
    while (enRango() && !parado) {
      const std::string driver = lineas->GetText("CONDUCTOR");
      const std::string name = conductores->Seek(driver) ? trim(conductores->GetText("NOMBRE")) : std::string();
      l.AddGroup({"Conductor: " + driver + " " + name});
      ++drivers;
      Decimal de, dg;
      int filas = 0, paises = 0;
      while (enRango() && lineas->GetText("CONDUCTOR") == driver && !parado) {
        const std::string country = lineas->GetText("PAIS");
        ++paises;
        if (p.porPaises) l.AddGroup({"Pais: " + country + " " + nombrePais(country)});
        Decimal pe, pg, pee, pge;
        int lines = 0;
        // The innermost loop covers one driver and country. The middle loop changes country, and
        // the outer loop changes driver.
        while (enRango() && lineas->GetText("CONDUCTOR") == driver && lineas->GetText("PAIS") == country) {
          const Decimal importe = lineas->GetNumber("IMPORTE"), cambio = lineas->GetNumber("CAMBIO");
          const Decimal euros = settlements::ImporteCaja(importe, cambio);
          const bool entrega = lineas->GetText("TIPO") == "GC";
          // A rate of zero or one means euros, so no foreign currency is shown.
          const bool divisa = !cambio.isZero() && cambio != Decimal(1);
          const std::string concepto = trim(lineas->GetText("CONCEPTO")) + " " + trim(lineas->GetText("DESCRI"));
          std::vector<Celda> row;
          if (!p.porPaises) row.push_back(Value::text(country + " " + nombrePais(country)));
          row.push_back(Value::text(lineas->GetDate("FECHA").toText()));
          row.push_back(Value::text(lineas->GetText("RECIBO")));
          row.push_back(Value::text(concepto));
          // By country, the original amount shows only for foreign currency; in the flat view it
          // always shows.
          const Decimal plain = p.porPaises ? (divisa ? importe : Decimal()) : importe;
          row.push_back(num(entrega ? plain : Decimal()));
          row.push_back(num(entrega ? Decimal() : plain));
          if (p.porPaises) row.push_back(num(divisa ? cambio : Decimal()));
          row.push_back(num(entrega ? euros : Decimal()));
          row.push_back(num(entrega ? Decimal() : euros));
          l.AddRow(row);
          ++lines, ++filas;
          (entrega ? pe : pg) += plain;
          (entrega ? pee : pge) += euros;
          progreso(s, ++step, total);
          // Cancelling ends the innermost loop, and parado ends the outer ones. The totals of what
          // was already printed still follow.
          if (s.progreso && s.progreso->cancelled()) {
            parado = true;
            break;
          }
          siguiente();
        }
        // The country subtotal is printed only after more than one line; its 3 leading blanks and
        // the blank Cambio cell line it up under the amounts.
        if (p.porPaises && lines > 1) {
          std::vector<Celda> c(cols - 5);
          c.push_back(num(pe));
          c.push_back(num(pg));
          c.push_back(Celda());
          c.push_back(num(pee));
          c.push_back(num(pge));
          l.AddTotal(std::vector<std::string>{"Totales Pais"}, c);
        }
        de += pee, dg += pge;
      }
      // Driver totals appear only when there is more than one country (by country) or more than
      // one row, and listing totals only with more than one driver.
      if (p.porPaises ? paises > 1 : filas > 1) totales("Totales Conductor", de, dg);
      ge += de, gg += dg;
    }
    if (drivers > 1) totales("Totales Listado", ge, gg);
  });
}

}  // namespace korvex::listados
