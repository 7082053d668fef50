/*
 * Builds the profitability-analysis report from a request. InformeExplotacion turns the request's
 * dates into a "YYYYMM" month range with MesesPeticion, creates a Builder and runs the one report
 * method that matches the analysis type. Each method sets the title, declares the columns, then
 * appends group, row and total lines to out. Truck, trailer and summary figures come from the
 * Builder's own Explotacion object, x_. The driver reports read the driver, trip-sheet,
 * freight-note and line tables directly. Progress is reported per vehicle or driver, and a cancel
 * request ends the loop with out.cancelado set.
 */
#include "settlements/informe_explotacion.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/codepage.h"
#include "core/picture.h"
#include "data/catalogue.h"
#include "settlements/explotacion.h"

namespace korvex::settlements {

namespace {

using engine::Value;
using Celdas = std::vector<std::optional<Value>>;
using Clase = LineaInforme::Clase;

// Converts a UTF-8 literal to code page 1252. Every accented heading or message goes through this
// before it enters the report.
std::string w(std::string_view utf8) { return cp1252::fromUtf8(utf8); }
// True for an empty string or one made only of spaces or NULs. Fixed-width codes read from the
// tables arrive padded, so this is how an unset code is recognised.
bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\0'; });
}
// Cuts or pads to exactly width characters, so "12" at width 4 becomes "12  ". This is the
// fixed-width key layout that Seek and SetScope expect.
std::string padded(std::string_view s, size_t width) {
  std::string out(s.substr(0, std::min(s.size(), width)));
  out.resize(width, ' ');
  return out;
}
// Strips trailing spaces and NULs only; leading spaces are kept.
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}
// Expects "YYYYMM". For example, "202403" gives month 3's name, cut to three characters when corto
// is set, followed by "/2024". A non-numeric month part makes std::stoi throw.
std::string mesTexto(const std::string& mes, bool corto) {
  const int m = std::stoi(mes.substr(4, 2));
  std::string name = w(Date::monthName(m));
  if (corto) name = name.substr(0, 3);
  return name + "/" + mes.substr(0, 4);
}
// An empty date gives empty text instead of whatever toText would print for it.
std::string fechaTexto(const Date& d) { return d.isEmpty() ? std::string() : d.toText(); }

// Number pictures for the vehicle columns. reducir keeps the same digits but drops the thousands
// separators, which makes the columns narrower.
struct Pictures {
  std::string kms, importe, porKm;
  explicit Pictures(bool reducir)
      : kms(reducir ? "9999999" : "9,999,999"),
        importe(reducir ? "9999999.99" : "99,999,999.99"),
        porKm(reducir ? "99999.9999" : "999,999.9999") {}
};

// The expense groups listed: group 1 is fuel; then 2, 3... up to the first unnamed.
std::vector<std::string> nombresGrupos(data::TEmpresa& e) {
  std::vector<std::string> out;
  const std::vector<std::string> all = GETEXPLOTACION(e);
  // Entry 0 is skipped because fuel (group 1) has fixed columns. all[g] names group g+1, so out[k]
  // names group k+2, which is the mapping celdasVehiculo and porKmVehiculo use. The first entry
  // with no name after its 4-character prefix ends the list, so any group after a gap is not
  // shown.
  for (size_t g = 1; g < all.size(); ++g) {
    const std::string name = trimmed(all[g].size() > 4 ? all[g].substr(4) : std::string());
    if (name.empty()) break;
    out.push_back(name);
  }
  return out;  // names of groups 2..n
}

// Holds one report being built. The request and the progress sink are held by reference and must
// outlive it. grupos_ must be filled by columnasVehiculo before any vehicle cells are built.
class Builder {
 public:
  Builder(data::TEmpresa& e, const PeticionExplotacion& p, data::ProgressSink& progress)
      : e_(e), p_(p), progress_(progress), pic_(p.reducir), x_(e) {}

  // The report under construction; InformeExplotacion moves it out when the chosen method returns.
  Informe out;

  void grupo(std::vector<std::string> lines) { out.lineas.push_back({Clase::Grupo, std::move(lines), {}}); }
  void fila(Celdas c) { out.lineas.push_back({Clase::Fila, {}, std::move(c)}); }
  void total(std::vector<std::string> label, Celdas c) {
    out.lineas.push_back({Clase::Total, std::move(label), std::move(c)});
  }
  void columna(std::string cab, char tipo, int ancho, std::string pic = {}) {
    out.columnas.push_back({std::move(cab), tipo, ancho, std::move(pic)});
  }
  // Once the sink reports a cancel, out.cancelado stays true. Callers then break or return,
  // leaving whatever lines were already appended.
  bool stop() {
    if (progress_.cancelled()) out.cancelado = true;
    return out.cancelado;
  }
  // The argument is ignored: the title always comes from TituloExplotacion for the request's
  // analysis type.
  std::string titulo(const char*) { return TituloExplotacion(p_); }
  // Divides by kms with no check. Every caller builds per-kilometre cells only after testing that
  // kms is non-zero.
  Value porKm(const Decimal& v, const Decimal& kms) const {
    return Value::text(transform((v / kms).round(4), "@EZ " + pic_.porKm));
  }
  std::string matricula(const std::string& tipo, const std::string& codigo, std::string* descri = nullptr) {
    // Caches plate and description under type plus code as given. The vehicle table is opened the
    // first time a code is missing from the cache. A vehicle that is not found is cached as a pair
    // of empty strings, so it is not sought again.
    auto it = plates_.find(tipo + codigo);
    if (it == plates_.end()) {
      if (!camiones_) camiones_ = e_.GetCamiones();
      std::pair<std::string, std::string> v;
      if (camiones_->Seek(tipo + padded(codigo, 4)))
        v = {trimmed(camiones_->GetText("MATRICULA")), trimmed(camiones_->GetText("DESCRI"))};
      it = plates_.emplace(tipo + codigo, v).first;
    }
    if (descri) *descri = it->second.second;
    return it->second.first;
  }
  // Vehicle codes of a type within a range, in code order.
  std::vector<std::string> vehiculos(const std::string& tipo, const std::string& desde, const std::string& hasta) {
    // Scope keys are the type followed by the code padded to 4, such as "C" followed by "12  ". A
    // blank upper bound becomes "9999".
    std::vector<std::string> out;
    auto c = e_.GetCamiones();
    c->SetScope(tipo + padded(desde, 4), tipo + padded(hasta.empty() ? "9999" : hasta, 4));
    for (c->GoTop(); !c->Eof(); c->Skip()) out.push_back(c->GetText("CODIGO"));
    return out;
  }

  // ---- trucks and trailers -----------------------------------------------------------

  Celdas celdasVehiculo(std::optional<Value> first, const FilaExplotacion& f) const {
    // Cell order is: label, kilometres, fuel litres, fuel euros, groups 2..n in grupos_ order,
    // total expenses, income, profit. This must match the column order declared in
    // columnasVehiculo.
    Celdas c{std::move(first), Value::number(f.kms), Value::number(f.litros), Value::number(f.Gasto(1))};
    for (size_t g = 0; g < grupos_.size(); ++g) c.push_back(Value::number(f.Gasto(static_cast<int>(g) + 2)));
    c.push_back(Value::number(f.Gastos()));
    c.push_back(Value::number(f.ingresos));
    c.push_back(Value::number(f.Beneficio()));
    return c;
  }
  Celdas porKmVehiculo(const FilaExplotacion& f) const {
    // The two leading blanks sit under the label and kilometre columns. The litres column holds
    // LitrosCien's litres per hundred kilometres, or stays empty when that gives nothing.
    Celdas c{std::nullopt, std::nullopt};
    const auto l = LitrosCien(f.litros, f.kms);
    c.push_back(l ? std::optional<Value>(Value::text(transform(*l, "@EZ 9999.99"))) : std::nullopt);
    c.push_back(porKm(f.Gasto(1), f.kms));
    for (size_t g = 0; g < grupos_.size(); ++g) c.push_back(porKm(f.Gasto(static_cast<int>(g) + 2), f.kms));
    c.push_back(porKm(f.Gastos(), f.kms));
    c.push_back(porKm(f.ingresos, f.kms));
    c.push_back(porKm(f.Beneficio(), f.kms));
    return c;
  }

  // Reloads the group names, so the cell builders and the headings always agree. The first column
  // is "Mes" at width 9 for the summary, the sheet number at width 9 when detailed, and "Mes" at
  // width 8 otherwise.
  void columnasVehiculo(bool resumen) {
    grupos_ = nombresGrupos(e_);
    if (resumen)
      columna("Mes", 'C', 9);
    else if (p_.detallado)
      columna(w("NºParte"), 'C', 9);
    else
      columna("Mes", 'C', 8);
    columna("Kmts", 'N', 0, "@E " + pic_.kms);
    columna("Gasoil-Ltr", 'N', 0, "@EZ " + pic_.kms);
    columna("Gasoil-Eur", 'N', 0, "@EZ " + pic_.importe);
    for (const std::string& g : grupos_) columna(g, 'N', 0, "@EZ " + pic_.importe);
    columna("Total gastos", 'N', 0, "@E " + pic_.importe);
    columna("Ingresos", 'N', 0, "@E " + pic_.importe);
    columna("Benef/Perd", 'N', 0, "@E " + pic_.importe);
  }

  // Lists each vehicle in the request's code range that has rows, under a heading with its code,
  // plate and description. Its rows are grouped by month, followed by vehicle totals. A grand
  // total closes the report.
  void Vehiculos(const std::string& tipo, const std::string& mesDesde, const std::string& mesHasta) {
    const bool camion = tipo == "C";
    out.titulo = titulo(camion ? "Explotación de camiones" : "Explotación de remolques");
    columnasVehiculo(false);
    const std::string nombre = camion ? w("Camión") : "Remolque";
    const std::vector<std::string> lista = vehiculos(tipo, p_.desde, p_.hasta);
    FilaExplotacion grand;
    int listed = 0, done = 0;
    for (const std::string& v : lista) {
      // Progress is reported before the cancel check. The call after the loop reports the final
      // count even when the loop broke early.
      progress_.progress(done++, static_cast<int>(lista.size()));
      if (stop()) break;
      const std::vector<FilaExplotacion> rows = x_.Filas(tipo, v, mesDesde, mesHasta);
      // A vehicle with no figures in the range gets no heading and does not count towards listed.
      if (rows.empty()) continue;
      std::string descri;
      const std::string plate = matricula(tipo, v, &descri);
      grupo({"", nombre + ": " + trimmed(v) + " " + plate + "  " + descri});
      FilaExplotacion tv;
      int months = 0;
      // Grouping consecutive rows by month depends on Filas returning rows in month order. i
      // advances only in the inner loop.
      for (size_t i = 0; i < rows.size();) {
        const std::string mes = rows[i].mes;
        if (p_.detallado) grupo({"Mes: " + mesTexto(mes, camion)});
        FilaExplotacion tm;
        int n = 0;
        for (; i < rows.size() && rows[i].mes == mes; ++i, ++n) {
          tm.Sumar(rows[i]);
          if (p_.detallado) fila(celdasVehiculo(Value::text(rows[i].Parte()), rows[i]));
        }
        // Without detail there is one row per month, holding the month's sums. With detail, month
        // totals appear only when the month has more than one row; a month whose only row is the
        // closing row shows no total.
        if (!p_.detallado) {
          fila(celdasVehiculo(Value::text(mesTexto(mes, true)), tm));
        } else if (n > 1) {
          total({"Totales Mes"}, celdasVehiculo(std::nullopt, tm));
          // The per-kilometre line is skipped when the month has no kilometres, so porKm never
          // divides by zero.
          if (!tm.kms.isZero()) total({"Totales/Km. Mes"}, porKmVehiculo(tm));
        }
        ++months;
        tv.Sumar(tm);
      }
      // Vehicle totals need more than one month. The per-kilometre vehicle line also appears for a
      // single month when not detailed, because no per-month per-kilometre line was printed in
      // that mode.
      if (months > 1) total({"Totales " + nombre}, celdasVehiculo(std::nullopt, tv));
      if ((months > 1 || !p_.detallado) && !tv.kms.isZero()) total({"Totales/Km " + nombre}, porKmVehiculo(tv));
      grand.Sumar(tv);
      ++listed;
    }
    progress_.progress(done, static_cast<int>(lista.size()));
    // Grand totals appear only when more than one vehicle was listed.
    if (listed > 1) {
      total({"", "Totales"}, celdasVehiculo(std::nullopt, grand));
      if (!grand.kms.isZero()) total({"Totales/Km"}, porKmVehiculo(grand));
    }
  }

  // ---- the company summary -----------------------------------------------------------

  void Resumen(const std::string& mesDesde, const std::string& mesHasta) {
    out.titulo = titulo("Resumen de explotación");
    columnasVehiculo(true);
    // Sums every truck's and trailer's rows into one row per "YYYYMM". The map's key order
    // therefore gives month order, and hence year order, for the listing below.
    std::map<std::string, FilaExplotacion> meses;
    const std::vector<std::string> trucks = vehiculos("C", "", "9999"), trailers = vehiculos("R", "", "9999");
    // One extra step covers the driver and invoice passes, which are marked complete at the end.
    const int steps = static_cast<int>(trucks.size() + trailers.size()) + 1;
    int done = 0;
    for (const auto* list : {&trucks, &trailers}) {
      const std::string tipo = list == &trucks ? "C" : "R";
      for (const std::string& v : *list) {
        progress_.progress(done++, steps);
        // On cancel the report keeps its title and columns but no rows.
        if (stop()) return;
        for (const FilaExplotacion& r : x_.Filas(tipo, v, mesDesde, mesHasta)) {
          FilaExplotacion f = r;
          // Trailer rows lose their kilometres, so a sheet's distance is counted once through its
          // truck. Their litres, expenses and income are still added.
          if (tipo == "R") f.kms = Decimal();  // the summary's kilometres are the trucks'
          meses[r.mes].Sumar(f);
        }
      }
    }
    conductoresSinViajes(meses, mesDesde, mesHasta);
    if (p_.incluirFacturas) facturasSinVehiculo(meses, mesDesde, mesHasta);
    progress_.progress(steps, steps);

    FilaExplotacion grand, year;
    std::string anyo;
    int years = 0, monthsOfYear = 0;
    // Prints year totals only for a year with more than one month, but always adds the year into
    // grand. The first call, made before any year has started, does nothing.
    auto closeYear = [&] {
      if (anyo.empty()) return;
      if (monthsOfYear > 1) {
        total({w("Totales Año")}, celdasVehiculo(std::nullopt, year));
        if (!year.kms.isZero()) total({w("Totales/Km. Año")}, porKmVehiculo(year));
      }
      grand.Sumar(year);
      ++years;
    };
    for (const auto& [mes, f] : meses) {
      if (mes.substr(0, 4) != anyo) {
        closeYear();
        anyo = mes.substr(0, 4);
        year = FilaExplotacion();
        monthsOfYear = 0;
        grupo({"", w("Año: ") + anyo});
      }
      fila(celdasVehiculo(Value::text(mesTexto(mes, true)), f));
      year.Sumar(f);
      ++monthsOfYear;
    }
    closeYear();
    // Grand totals appear whenever there is at least one month, even a single one.
    if (years >= 1 && !meses.empty()) {
      total({"", "Totales"}, celdasVehiculo(std::nullopt, grand));
      if (!grand.kms.isZero()) total({"Totales/Km"}, porKmVehiculo(grand));
    }
  }

  // A driver's month with no trip reaches no truck; the summary still counts it.
  void conductoresSinViajes(std::map<std::string, FilaExplotacion>& meses, const std::string& mesDesde,
                            const std::string& mesHasta) {
    // Scans every driver, whatever the request's range. It sums each month's payroll into credit
    // group 10 and allowances into credit group 11 from the driver's "DC" lines. A month is added
    // to meses only when the driver has no sheet that month as first or second driver.
    auto lineas = e_.GetClone("LINEAS", "CONDUCTOR");
    auto partes = e_.GetPartes();
    auto conduc = e_.GetConductor();
    for (conduc->GoTop(); !conduc->Eof(); conduc->Skip()) {
      const std::string code = conduc->GetText("CODIGO");
      std::map<std::string, FilaExplotacion> own;
      // The "DC" lines are keyed by driver code then month, so this scope takes whole months from
      // mesDesde to mesHasta.
      lineas->SetScope("DC" + code + mesDesde, "DC" + code + mesHasta);
      for (lineas->GoTop(); !lineas->Eof(); lineas->Skip()) {
        const DatoCondLiq d = LeerDatoConductor(*lineas);
        FilaExplotacion& f = own[MesDe(d.fecha)];
        f.credito[10] += d.nomina;
        f.credito[11] += d.allowance;
      }
      lineas->ClearScope();
      for (auto& [mes, f] : own) {
        bool trips = false;
        for (const char* tag : {"CONDUCTOR", "CONDUCTO2"}) {
          partes->OrdSetFocus(tag);
          // A single key used as a prefix: if GoTop does not reach Eof, at least one sheet has
          // this driver in that role in that month.
          partes->SetScope(code + mes);
          partes->GoTop();
          trips = trips || !partes->Eof();
          partes->ClearScope();
        }
        // operator[] creates the month if it is absent, so a month with only driver costs still
        // gets a row.
        if (!trips) meses[mes].Sumar(f);
      }
    }
  }

  // Purchase-invoice lines of no vehicle, by their concept's group.
  void facturasSinVehiculo(std::map<std::string, FilaExplotacion>& meses, const std::string& mesDesde,
                           const std::string& mesHasta) {
    // On the CAMION order, the key "FA" + type + four spaces + month selects invoice lines with a
    // blank vehicle code, for a blank, "C" or "R" type.
    auto l = e_.GetClone("LINEAS", "CAMION");
    // A separate Liquidador, used only for concept lookups.
    Liquidador L(e_);
    for (const char* cr : {" ", "C", "R"}) {
      l->SetScope(std::string("FA") + cr + "    " + mesDesde, std::string("FA") + cr + "    " + mesHasta);
      for (l->GoTop(); !l->Eof(); l->Skip()) {
        const ConceptoLiq c = L.Concepto(l->GetText("CONCEPTO"));
        // Concepts outside groups 1..20 are not part of any analysis column and are skipped.
        if (c.grupo < 1 || c.grupo > 20) continue;
        const Decimal euros =
            ImporteEuros(l->GetNumber("IMPORTE"), l->GetNumber("CAMBIO"), l->GetNumber("TIPOIVA")).round(2);
        // Amounts go into the cash side when CONTADO is "S", otherwise into credit. Fuel lines
        // also add their quantity to the litres.
        FilaExplotacion& f = meses[MesDe(l->GetDate("FECHA"))];
        (trimmed(l->GetText("CONTADO")) == "S" ? f.contado : f.credito)[c.grupo] += euros;
        if (c.grupo == 1) f.litros += l->GetNumber("CANTIDAD");
      }
      l->ClearScope();
    }
  }

  // ---- drivers ----------------------------------------------------------------------

  struct CondMes {
    // One driver's month in the settlement view; Total is the sum of the five figures shown in the
    // "Total gastos" column.
    Decimal nomina, ssocial, irpf, primas, dietas;
    Decimal Total() const { return nomina + ssocial + irpf + primas + dietas; }
    void Sumar(const CondMes& o) {
      nomina += o.nomina, ssocial += o.ssocial, irpf += o.irpf, primas += o.primas, dietas += o.dietas;
    }
  };
  Celdas celdasConductor(std::optional<Value> a, std::optional<Value> b, const CondMes& m) const {
    return {std::move(a), std::move(b), Value::number(m.nomina), Value::number(m.ssocial), Value::number(m.irpf),
            Value::number(m.primas), Value::number(m.dietas), Value::number(m.Total())};
  }

  // ---- drivers by trip sheet ("Liquidación" not ticked) --------------------------------

  struct FilaCond {
    // One row of the by-sheet driver report. Truck and trailer expenses, payroll and allowances
    // all count as expenses against the sheet's income.
    Decimal kms, gCam, gRem, nominas, ssocial, irpf, primas, dietas, ingresos;
    Decimal Gastos() const { return gCam + gRem + nominas + ssocial + irpf + primas + dietas; }
    void Sumar(const FilaCond& o) {
      kms += o.kms, gCam += o.gCam, gRem += o.gRem, nominas += o.nominas, ssocial += o.ssocial, irpf += o.irpf,
          primas += o.primas, dietas += o.dietas, ingresos += o.ingresos;
    }
  };
  // Appends eleven figures after the given leading cells. Profit is income minus the sum from
  // Gastos.
  Celdas celdasCond(std::vector<std::optional<Value>> first, const FilaCond& f) const {
    Celdas c = std::move(first);
    for (const Decimal& v : {f.kms, f.gCam, f.gRem, f.nominas, f.ssocial, f.irpf, f.primas, f.dietas, f.Gastos(),
                             f.ingresos, f.ingresos - f.Gastos()})
      c.push_back(Value::number(v));
    return c;
  }
  // Euros of an expense line as posted, or nothing when its concept counts nowhere.
  std::optional<Decimal> eurosLinea(engine::TDbf& l, Liquidador& L) {
    // Uses the same group 1..20 filter and euro conversion, rounded to cents, as the invoice pass.
    const ConceptoLiq c = L.Concepto(l.GetText("CONCEPTO"));
    if (c.grupo < 1 || c.grupo > 20) return std::nullopt;
    return ImporteEuros(l.GetNumber("IMPORTE"), l.GetNumber("CAMBIO"), l.GetNumber("TIPOIVA")).round(2);
  }

  // One row per trip sheet of each driver (the sheet's kilometres, its income shared
  // between its drivers, his own kilometre pay, the sheet's expense lines he entered,
  // those nobody entered going to the first driver) and a closing row per month with
  // his payroll and the expense lines he entered without a sheet. Sheets and lines of
  // no driver are listed last as not assigned.
  void ConductoresPorParte(const std::string& mesDesde, const std::string& mesHasta) {
    // Per driver, it builds sheet rows from both driver roles and closing rows from payroll and
    // sheetless lines, then lists them month by month with totals.
    out.titulo = TituloExplotacion(p_);
    if (p_.detallado) {
      columna(w("NºParte"), 'C', 9);
      columna(w("Camión"), 'C', 15);
      columna("Remolque", 'C', 15);
    } else {
      columna("Mes", 'C', 15);
    }
    columna("Kmts", 'N', 0, "@E 999,999");
    for (const char* h : {"Gastos Cam.", "Gastos Rem.", "Nominas", "S.Social", "I.R.P.F.", "Primas", "Dietas",
                          "Total gastos", "Ingresos", "Benef/Perd"})
      columna(h, 'N', 0, "@EZ " + pic_.importe);
    // The number of label columns: 3 when detailed, 1 otherwise. Total lines start with that many
    // empty cells built by the vector size constructor.
    const int first = p_.detallado ? 3 : 1;

    std::vector<std::pair<std::string, std::string>> drivers;
    {
      auto conduc = e_.GetConductor();
      // Driver codes are 6 wide. An empty hasta or "9999" widens the upper bound to "999999".
      conduc->SetScope(padded(p_.desde, 6),
                       padded(p_.hasta.empty() || p_.hasta == "9999" ? "999999" : p_.hasta, 6));
      for (conduc->GoTop(); !conduc->Eof(); conduc->Skip())
        drivers.push_back({conduc->GetText("CODIGO"), trimmed(conduc->GetText("NOMBRE"))});
    }
    // The blank 6-space code finds sheets whose first driver is blank, and lines entered by nobody
    // without a sheet. It is listed as not assigned.
    drivers.push_back({std::string(6, ' '), ""});  // the sheets and lines of no driver
    Liquidador L(e_);
    auto partes = e_.GetPartes();
    auto portes = e_.GetPortes();
    auto lineas = e_.GetClone("LINEAS", "NPARTE");
    auto propias = e_.GetClone("LINEAS", "CONDUCTOR");
    // Expense lines are keyed by full date, unlike the month-keyed "DC" lines. The range therefore
    // runs from the first day of mesDesde to the last day of mesHasta. value() assumes both build
    // valid dates.
    const Date d1 = Date::fromDtos(mesDesde + "01").value();
    const Date d2 = Date::fromDtos(mesHasta + "01").value().lastDayOfMonth();
    FilaCond grand;
    int listed = 0, done = 0;
    for (const auto& [code, name] : drivers) {
      progress_.progress(done++, static_cast<int>(drivers.size()));
      if (stop()) break;
      const bool nadie = blank(code);
      struct Hoja {
        std::string mes, parte, camion, remolque;
        Date fecha;
        FilaCond f;
      };
      std::vector<Hoja> hojas;
      // First the sheets where he is first driver, then those where he is second. The blank code
      // only takes the first pass.
      for (const bool segundo : {false, true}) {
        if (nadie && segundo) break;
        partes->OrdSetFocus(segundo ? "CONDUCTO2" : "CONDUCTOR");
        partes->SetScope(code + mesDesde, code + mesHasta);
        for (partes->GoTop(); !partes->Eof(); partes->Skip()) {
          const ParteLiq s = LeerParte(*partes);
          // A sheet with no first driver but a second one is left to that driver's second pass, so
          // it is not counted twice.
          if (nadie && !blank(s.conducto2)) continue;  // a second driver has it
          const bool dos = !blank(s.conductor) && !blank(s.conducto2);
          Hoja h;
          h.mes = MesDe(s.fecha);
          h.fecha = s.fecha;
          h.parte = trimmed(s.numero) + "/" + s.periodo;
          h.camion = blank(s.camion) ? std::string() : matricula("C", s.camion);
          h.remolque = blank(s.remolque) ? std::string() : matricula("R", s.remolque);
          // Each driver gets the sheet's full kilometres, which are not split. dietas starts as
          // his own kilometre pay for the role of this pass.
          h.f.kms = s.km1() + s.km2();
          h.f.dietas = PagoKm(s, segundo);
          Decimal ingresos;
          portes->SetScope(s.periodo + s.numero);
          // Income is the sum of what AportacionPorte gives for each of the sheet's notes, using
          // the note's BASE.
          for (portes->GoTop(); !portes->Eof(); portes->Skip())
            for (const Apunte& a : AportacionPorte(s, portes->GetNumber("BASE"))) ingresos += a.ingresos;
          portes->ClearScope();
          // Shared between the sheet's drivers, the first taking what rounding left.
          const Decimal half = (ingresos / Decimal(2)).round(2);
          // With one driver he takes all of it. With two, the second takes half rounded to cents
          // and the first takes the rest, so the two shares always add up to the sheet's income.
          h.f.ingresos = !dos ? ingresos : segundo ? half : ingresos - half;
          lineas->SetScope("GA" + s.periodo + s.numero);
          for (lineas->GoTop(); !lineas->Eof(); lineas->Skip()) {
            const std::string quien = lineas->GetText("CONDUCTOR");
            // Lines nobody entered belong to the sheet's first driver (its second when
            // it has no first).
            if (quien != code && !(blank(quien) && (!segundo || blank(s.conductor)))) continue;
            // Lines whose concept has no group 1..20 are skipped.
            const auto e = eurosLinea(*lineas, L);
            if (!e) continue;
            (lineas->GetText("C_R") == "R" ? h.f.gRem : h.f.gCam) += *e;
          }
          lineas->ClearScope();
          hojas.push_back(std::move(h));
        }
        partes->ClearScope();
      }
      // The sheets table is left on its NUMERO order once both role passes are done.
      partes->OrdSetFocus("NUMERO");
      // A stable sort keeps first-driver sheets ahead of second-driver sheets that share the same
      // date.
      std::stable_sort(hojas.begin(), hojas.end(), [](const Hoja& a, const Hoja& b) { return a.fecha < b.fecha; });
      // The months' closing rows: payroll, and the lines he entered without a sheet.
      std::map<std::string, FilaCond> cierre;
      propias->SetScope("DC" + code + mesDesde, "DC" + code + mesHasta);
      // The !nadie test in the loop condition gives the blank code no payroll lines. Allowances
      // come through LeerDatoConductor, while the other four figures are read directly.
      for (propias->GoTop(); !nadie && !propias->Eof(); propias->Skip()) {
        FilaCond& f = cierre[MesDe(propias->GetDate("FECHA"))];
        f.nominas += propias->GetNumber("NOMINA");
        f.ssocial += propias->GetNumber("SSOCIAL");
        f.irpf += propias->GetNumber("IRPF");
        f.primas += propias->GetNumber("PRIMAS");
        f.dietas += LeerDatoConductor(*propias).allowance;
      }
      // "GA" lines keyed by his code and date. Lines that carry a sheet number were already
      // counted on that sheet's row, so they are skipped.
      propias->SetScope("GA" + code + d1.dtos(), "GA" + code + d2.dtos());
      for (propias->GoTop(); !propias->Eof(); propias->Skip()) {
        if (!blank(propias->GetText("NPARTE"))) continue;
        const auto e = eurosLinea(*propias, L);
        if (!e) continue;
        FilaCond& f = cierre[MesDe(propias->GetDate("FECHA"))];
        (propias->GetText("C_R") == "R" ? f.gRem : f.gCam) += *e;
      }
      propias->ClearScope();
      // A driver with neither sheets nor closing figures in the range gets no heading and does not
      // count towards listed.
      if (hojas.empty() && cierre.empty()) continue;

      grupo({"", nadie ? std::string("Camiones y Remolques no Asignados") : "Conductor: " + trimmed(code) + " " + name});
      std::set<std::string> meses;
      // The sorted set merges the sheet months and the closing-row months, so every month appears
      // once and in order.
      for (const Hoja& h : hojas) meses.insert(h.mes);
      for (const auto& [m, f] : cierre) meses.insert(m);
      FilaCond td;
      for (const std::string& mes : meses) {
        FilaCond tm;
        int n = 0;
        if (p_.detallado) grupo({"Mes: " + mesTexto(mes, false)});
        for (const Hoja& h : hojas) {
          if (h.mes != mes) continue;
          if (p_.detallado)
            fila(celdasCond({Value::text(h.parte), Value::text(h.camion), Value::text(h.remolque)}, h.f));
          tm.Sumar(h.f);
          ++n;
        }
        if (auto it = cierre.find(mes); it != cierre.end()) {
          if (p_.detallado) fila(celdasCond({Value::text("[ Final ]"), std::nullopt, std::nullopt}, it->second));
          tm.Sumar(it->second);
          ++n;
        }
        // Without detail there is one row per month. With detail, month totals appear only when
        // the month has more than one row, counting the closing row.
        if (!p_.detallado) fila(celdasCond({Value::text(mesTexto(mes, false))}, tm));
        else if (n > 1) total({"Totales Mes"}, celdasCond(std::vector<std::optional<Value>>(first), tm));
        td.Sumar(tm);
      }
      // Driver totals appear when detailed, or when there is more than one month.
      if (meses.size() > 1 || p_.detallado)
        total({nadie ? std::string("Totales no Asignados") : std::string("Totales Conductor")},
              celdasCond(std::vector<std::optional<Value>>(first), td));
      grand.Sumar(td);
      ++listed;
    }
    if (listed > 1) total({"", "Totales"}, celdasCond(std::vector<std::optional<Value>>(first), grand));
  }

  void Conductores(const std::string& mesDesde, const std::string& mesHasta) {
    // When the settlement view is not ticked, the by-sheet report is built instead.
    if (!p_.liquidacion) return ConductoresPorParte(mesDesde, mesHasta);
    out.titulo = TituloExplotacion(p_);
    columna("Conductor", 'C', 42);
    columna("Mes", 'C', 15);
    for (const char* h : {"Nomina", "S.Social", "I.R.P.F.", "Primas", "Dietas", "Total gastos"})
      columna(h, 'N', 0, "@EZ " + pic_.importe);
    // Lists the settlement view, one row per month of each driver. The driver's code and name
    // appear only on his first row.
    auto conduc = e_.GetConductor();
    conduc->SetScope(padded(p_.desde, 6), padded(p_.hasta.empty() || p_.hasta == "9999" ? "999999" : p_.hasta, 6));
    std::vector<std::pair<std::string, std::string>> drivers;
    for (conduc->GoTop(); !conduc->Eof(); conduc->Skip())
      drivers.push_back({conduc->GetText("CODIGO"), trimmed(conduc->GetText("NOMBRE"))});
    auto lineas = e_.GetClone("LINEAS", "CONDUCTOR");
    auto partes = e_.GetPartes();
    CondMes grand;
    int listed = 0, done = 0;
    for (const auto& [code, name] : drivers) {
      progress_.progress(done++, static_cast<int>(drivers.size()));
      if (stop()) break;
      std::map<std::string, CondMes> months;
      lineas->SetScope("DC" + code + mesDesde, "DC" + code + mesHasta);
      for (lineas->GoTop(); !lineas->Eof(); lineas->Skip()) {
        CondMes& m = months[MesDe(lineas->GetDate("FECHA"))];
        m.nomina += lineas->GetNumber("NOMINA");
        m.ssocial += lineas->GetNumber("SSOCIAL");
        m.irpf += lineas->GetNumber("IRPF");
        m.primas += lineas->GetNumber("PRIMAS");
        // Allowance is days times euros per day, rounded to cents for each line.
        m.dietas += (lineas->GetNumber("DIAS") * lineas->GetNumber("EURDIA")).round(2);
      }
      lineas->ClearScope();
      // Kilometre pay of his sheets, as first and as second driver.
      for (const char* tag : {"CONDUCTOR", "CONDUCTO2"}) {
        const bool second = std::string(tag) == "CONDUCTO2";
        partes->OrdSetFocus(tag);
        partes->SetScope(code + mesDesde, code + mesHasta);
        for (partes->GoTop(); !partes->Eof(); partes->Skip()) {
          // The second driver's pay uses the KMCOND2 and EURKM2 fields. Each sheet's pay is
          // rounded to cents before it is added. A month created here may hold only this pay.
          const Decimal pay = second ? partes->GetNumber("KMCOND2") * partes->GetNumber("EURKM2")
                                     : partes->GetNumber("KMCOND") * partes->GetNumber("EURKM");
          if (!pay.isZero()) months[MesDe(partes->GetDate("FECHA"))].dietas += pay.round(2);
        }
        partes->ClearScope();
      }
      // Drivers with nothing in the range get no rows and do not count towards listed.
      if (months.empty()) continue;
      CondMes td;
      bool first = true;
      for (const auto& [mes, m] : months) {
        fila(celdasConductor(first ? std::optional<Value>(Value::text(trimmed(code) + " " + name)) : std::nullopt,
                             Value::text(mesTexto(mes, false)), m));
        first = false;
        td.Sumar(m);
      }
      // Driver totals appear only for more than one month; grand totals appear only for more than
      // one driver.
      if (months.size() > 1) total({"Totales Conductor"}, celdasConductor(std::nullopt, std::nullopt, td));
      grand.Sumar(td);
      ++listed;
    }
    if (listed > 1) total({"", "Totales"}, celdasConductor(std::nullopt, std::nullopt, grand));
  }

  // ---- trucks with their trailers ------------------------------------------------------

  struct Lado {
    // One side's expenses and income, for the truck side or the trailer side.
    Decimal gastos, ingresos;
  };
  // Cell order is: two labels, kilometres, expenses, income and profit each for truck then
  // trailer, then the combined expenses, income and profit.
  Celdas celdasMixtas(std::optional<Value> a, std::optional<Value> b, const Decimal& kms, const Lado& cam,
                      const Lado& rem) const {
    return {std::move(a),
            std::move(b),
            Value::number(kms),
            Value::number(cam.gastos),
            Value::number(rem.gastos),
            Value::number(cam.ingresos),
            Value::number(rem.ingresos),
            Value::number(cam.ingresos - cam.gastos),
            Value::number(rem.ingresos - rem.gastos),
            Value::number(cam.gastos + rem.gastos),
            Value::number(cam.ingresos + rem.ingresos),
            Value::number(cam.ingresos + rem.ingresos - cam.gastos - rem.gastos)};
  }
  Celdas porKmMixtas(const Decimal& kms, const Lado& cam, const Lado& rem) const {
    // This picture is fixed and ignores reducir. Callers test kms for zero first.
    auto v = [&](const Decimal& x) { return Value::text(transform((x / kms).round(4), "@EZ 99,999.9999")); };
    return {std::nullopt,
            std::nullopt,
            std::nullopt,
            v(cam.gastos),
            v(rem.gastos),
            v(cam.ingresos),
            v(rem.ingresos),
            v(cam.ingresos - cam.gastos),
            v(rem.ingresos - rem.gastos),
            v(cam.gastos + rem.gastos),
            v(cam.ingresos + rem.ingresos),
            v(cam.ingresos + rem.ingresos - cam.gastos - rem.gastos)};
  }

  // Each trip sheet row of the chosen vehicle carries the other vehicle's row of the same
  // sheet (the trailer with its first truck); what no listed vehicle carries is listed
  // last as not assigned, so each side adds up to its own analysis.
  void CamionesRemolques(const std::string& mesDesde, const std::string& mesHasta) {
    // P is the listed side and S is the other. Truck codes use desde..hasta and trailer codes use
    // desdeRem..hastaRem, whichever side is listed.
    out.titulo = titulo("Explotación de camiones y remolques");
    const bool porRem = p_.porRemolque;
    const std::string P = porRem ? "R" : "C", S = porRem ? "C" : "R";
    const std::string nombreP = porRem ? "Remolque" : w("Camión");
    columna(w("NºParte"), 'C', 9);
    columna(porRem ? w("Camión") : "Remolque", 'C', 15);
    columna("Kmts", 'N', 0, "@E 9,999,999");
    for (const char* h : {"Gastos Cam.", "Gastos Rem.", "Ingr.Cam.", "Ingr.Rem.", "Benef.Cam.", "Benef.Rem."})
      columna(h, 'N', 0, "@EZ 99,999,999.99");
    for (const char* h : {"Total gastos", "Ingresos", "Benef/Perd"}) columna(h, 'N', 0, "@E 99,999,999.99");

    const std::vector<std::string> primaries =
        vehiculos(P, porRem ? p_.desdeRem : p_.desde, porRem ? p_.hastaRem : p_.hasta);
    const std::vector<std::string> secondaries =
        vehiculos(S, porRem ? p_.desde : p_.desdeRem, porRem ? p_.hasta : p_.hastaRem);
    // The other side's rows, by vehicle and sheet.
    std::map<std::string, std::vector<FilaExplotacion>> other;
    // Maps each other-side vehicle and sheet (periodo + numero) to that row's index in other[v].
    // Closing rows are left out, so they can only end up in the unassigned block.
    std::map<std::pair<std::string, std::string>, size_t> otherOfSheet;
    // Marks each other-side row once it is paired, so no row is counted twice. Rows left unmarked
    // go to the unassigned block.
    std::set<std::pair<std::string, size_t>> used;
    for (const std::string& v : secondaries) {
      if (stop()) return;
      // Each vector is filled once here and never resized afterwards, so pointers taken into it
      // later stay valid.
      auto& rows = other[v] = x_.Filas(S, v, mesDesde, mesHasta);
      for (size_t i = 0; i < rows.size(); ++i)
        if (!rows[i].Cierre()) otherOfSheet[{v, rows[i].periodo + rows[i].numero}] = i;
    }
    auto lado = [](const FilaExplotacion& f) { return Lado{f.Gastos(), f.ingresos}; };
    Lado grandC, grandR;
    Decimal grandKms;
    int listed = 0, done = 0;
    // Prints one vehicle's rows by month. Its own figures fill its side and the paired row fills
    // the other. Closing rows show no plate and no kilometres. Month totals need more than one
    // row, but vehicle totals are always printed.
    auto listVehicle = [&](const std::string& heading, const std::vector<std::pair<FilaExplotacion, const FilaExplotacion*>>& rows) {
      grupo({"", heading});
      Lado vc, vr;
      Decimal vk;
      for (size_t i = 0; i < rows.size();) {
        const std::string mes = rows[i].first.mes;
        grupo({"Mes: " + mesTexto(mes, false)});
        Lado mc, mr;
        Decimal mk;
        int n = 0;
        for (; i < rows.size() && rows[i].first.mes == mes; ++i, ++n) {
          const FilaExplotacion& f = rows[i].first;
          const FilaExplotacion* o = rows[i].second;
          const Lado mine = lado(f), theirs = o ? lado(*o) : Lado{};
          const Lado& cam = porRem ? theirs : mine;
          const Lado& rem = porRem ? mine : theirs;
          const std::string otherCode = f.tipo == "C" ? f.remolque : f.camion;
          const std::string plate = f.Cierre() || blank(otherCode) ? std::string() : matricula(S, otherCode);
          const Decimal kms = f.Cierre() ? Decimal() : f.kms;
          fila(celdasMixtas(Value::text(f.Parte()), Value::text(plate), kms, cam, rem));
          mc.gastos += cam.gastos, mc.ingresos += cam.ingresos, mr.gastos += rem.gastos, mr.ingresos += rem.ingresos;
          mk += kms;
        }
        if (n > 1) {
          total({"Totales Mes"}, celdasMixtas(std::nullopt, std::nullopt, mk, mc, mr));
          if (!mk.isZero()) total({"Totales/Km. Mes"}, porKmMixtas(mk, mc, mr));
        }
        vc.gastos += mc.gastos, vc.ingresos += mc.ingresos, vr.gastos += mr.gastos, vr.ingresos += mr.ingresos;
        vk += mk;
      }
      total({"Totales " + heading}, celdasMixtas(std::nullopt, std::nullopt, vk, vc, vr));
      if (!vk.isZero()) total({"Totales/Km. " + heading}, porKmMixtas(vk, vc, vr));
      grandC.gastos += vc.gastos, grandC.ingresos += vc.ingresos, grandR.gastos += vr.gastos,
          grandR.ingresos += vr.ingresos;
      grandKms += vk;
      ++listed;
    };
    for (const std::string& v : primaries) {
      progress_.progress(done++, static_cast<int>(primaries.size()));
      if (stop()) return;
      std::vector<std::pair<FilaExplotacion, const FilaExplotacion*>> rows;
      for (FilaExplotacion& f : x_.Filas(P, v, mesDesde, mesHasta)) {
        const FilaExplotacion* o = nullptr;
        // A sheet's trailer goes with its first truck only.
        const bool carries = !f.Cierre() && (porRem ? true : f.camion == v);
        const std::string otherCode = porRem ? f.camion : f.remolque;
        // When listing by truck, only the sheet's first truck carries the trailer's row; a second
        // truck of the same sheet gets none. When listing by trailer, any sheet row may carry its
        // truck. The first row to claim an other-side row keeps it.
        if (carries && !blank(otherCode)) {
          auto it = otherOfSheet.find({otherCode, f.periodo + f.numero});
          if (it != otherOfSheet.end() && !used.count({otherCode, it->second})) {
            o = &other[otherCode][it->second];
            used.insert({otherCode, it->second});
          }
        }
        rows.emplace_back(std::move(f), o);
      }
      if (rows.empty()) continue;
      listVehicle(nombreP + ": " + trimmed(v) + " " + matricula(P, v), rows);
    }
    // What no listed vehicle carried: the other side's remaining rows.
    std::vector<std::pair<FilaExplotacion, const FilaExplotacion*>> rest;
    // Everything not claimed, including every closing row of the other side, is collected here. A
    // stable sort by month keeps vehicle order within each month.
    for (auto& [v, rows] : other)
      for (size_t i = 0; i < rows.size(); ++i)
        if (!used.count({v, i})) rest.emplace_back(rows[i], nullptr);
    std::stable_sort(rest.begin(), rest.end(), [](const auto& a, const auto& b) { return a.first.mes < b.first.mes; });
    if (!rest.empty()) {
      // These rows are the other side's (trucks when listing by trailer): each fills
      // its own side, named by its vehicle.
      const std::string label = porRem ? "Remolques no asignados" : "Camiones no asignados";
      // Each row goes to the side of its own type, shows its own vehicle, and has no kilometres,
      // so the grand kilometres come only from the listed vehicles.
      grupo({"", label});
      Lado vc, vr;
      for (const auto& r : rest) {
        const FilaExplotacion& f = r.first;
        const Lado mine = lado(f), none{};
        const Lado& cam = f.tipo == "C" ? mine : none;
        const Lado& rem = f.tipo == "C" ? none : mine;
        fila(celdasMixtas(Value::text(f.Parte()), Value::text(trimmed(f.codigo) + " " + matricula(f.tipo, f.codigo)),
                          Decimal(), cam, rem));
        vc.gastos += cam.gastos, vc.ingresos += cam.ingresos, vr.gastos += rem.gastos, vr.ingresos += rem.ingresos;
      }
      total({"Totales " + label}, celdasMixtas(std::nullopt, std::nullopt, Decimal(), vc, vr));
      grandC.gastos += vc.gastos, grandC.ingresos += vc.ingresos, grandR.gastos += vr.gastos,
          grandR.ingresos += vr.ingresos;
      ++listed;
    }
    // A driver's month without trips reaches no truck; the analysis still counts it, on
    // the truck side of rows of no vehicle.
    std::map<std::string, FilaExplotacion> sinViajes;
    // These months add expenses only, on the truck side; income and trailer figures stay zero.
    conductoresSinViajes(sinViajes, mesDesde, mesHasta);
    if (!sinViajes.empty()) {
      const std::string label = "Gastos de Conductores sin portes";
      grupo({"", label});
      Lado vc;
      for (const auto& [mes, f] : sinViajes) {
        const Lado cam{f.Gastos(), Decimal()};
        fila(celdasMixtas(Value::text("...."), Value::text(mesTexto(mes, false)), Decimal(), cam, Lado{}));
        vc.gastos += cam.gastos;
      }
      total({"Totales " + label}, celdasMixtas(std::nullopt, std::nullopt, Decimal(), vc, Lado{}));
      grandC.gastos += vc.gastos;
      ++listed;
    }
    // Grand totals appear when more than one block was printed, counting the unassigned and driver
    // blocks.
    if (listed > 1) {
      total({"", "Totales"}, celdasMixtas(std::nullopt, std::nullopt, grandKms, grandC, grandR));
      if (!grandKms.isZero()) total({"Totales/Km."}, porKmMixtas(grandKms, grandC, grandR));
    }
  }

 private:
  data::TEmpresa& e_;
  const PeticionExplotacion& p_;
  data::ProgressSink& progress_;
  Pictures pic_;
  Explotacion x_;
  std::vector<std::string> grupos_;
  std::unique_ptr<engine::TDbf> camiones_;
  std::map<std::string, std::pair<std::string, std::string>> plates_;
};

}  // namespace

// The prefix depends on the analysis type. The dates shown are the first day of dDesde's month and
// the last day of dHasta's month. An empty date prints as empty text.
std::string TituloExplotacion(const PeticionExplotacion& p) {
  const char* what = "";
  switch (p.tipo) {
    case Analisis::Camiones: what = "Explotación de camiones  (Del "; break;
    case Analisis::Remolques: what = "Explotación de remolques  (Del "; break;
    case Analisis::CamionesRemolques: what = "Explotación de camiones y remolques  (Del "; break;
    case Analisis::Conductores: what = "Explotación de conductores (Del "; break;
    case Analisis::Resumen: what = "Resumen de explotación  (Del "; break;
  }
  return w(what) + fechaTexto(p.dDesde.isEmpty() ? Date() : p.dDesde.firstDayOfMonth()) + " al " +
         fechaTexto(p.dHasta.isEmpty() ? Date() : p.dHasta.lastDayOfMonth()) + ")";
}

// Fails only when both dates are set and Desde is later than Hasta. An empty bound becomes
// "000101" or "999912", which leaves that end of the range open.
Result<std::pair<std::string, std::string>> MesesPeticion(const PeticionExplotacion& p) {
  if (!p.dDesde.isEmpty() && !p.dHasta.isEmpty() && p.dDesde > p.dHasta)
    return Status::error(w("La fecha \"Desde\" es posterior a la fecha \"Hasta\"."));
  const std::string desde = p.dDesde.isEmpty() ? std::string("000101") : MesDe(p.dDesde);
  const std::string hasta = p.dHasta.isEmpty() ? std::string("999912") : MesDe(p.dHasta);
  return std::make_pair(desde, hasta);
}

// Date errors are returned before anything is read. Otherwise one report method runs according to
// p.tipo.
Result<Informe> InformeExplotacion(data::TEmpresa& e, const PeticionExplotacion& p, data::ProgressSink& progress) {
  auto meses = MesesPeticion(p);
  if (!meses) return meses.status();
  const auto& [desde, hasta] = *meses;
  Builder b(e, p, progress);
  switch (p.tipo) {
    case Analisis::Camiones: b.Vehiculos("C", desde, hasta); break;
    case Analisis::Remolques: b.Vehiculos("R", desde, hasta); break;
    case Analisis::CamionesRemolques: b.CamionesRemolques(desde, hasta); break;
    case Analisis::Conductores: b.Conductores(desde, hasta); break;
    case Analisis::Resumen: b.Resumen(desde, hasta); break;
  }
  // A cancelled report is still returned, with out.cancelado set and only the lines built before
  // the cancel.
  return std::move(b.out);
}

}  // namespace korvex::settlements
