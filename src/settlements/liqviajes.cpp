/*
 * Builds the settlement of one trip sheet. It seeks the sheet by period + number, then walks
 * several sections into the `LiqViaje` it returns: the freight notes scoped to the sheet's key,
 * the expense lines scoped under "GA", the kilometre pay of both drivers, and the cash lines
 * scoped under "GS" in the ENTREGAS3 order. Plates, driver names, route and country names and
 * concept data come from keyed Seeks on their master tables. Driver and concept lookups are cached
 * in local maps, so each code is sought once. `PartesRango` lists the sheets whose key lies
 * between two period + number bounds and whose date passes optional date limits.
 */
#include "settlements/liqviajes.h"

#include <algorithm>
#include <map>

#include "core/codepage.h"
#include "data/catalogue.h"
#include "settlements/liquidac.h"

namespace korvex::settlements {

namespace {

using engine::TDbf;

// Drops trailing blanks and NULs, which fixed-width fields carry; leading blanks are kept.
std::string trimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}
// True for an empty view as well, so an empty code counts as blank.
bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\0'; });
}
// Cuts or blank-pads to exactly `width`, the shape of a fixed-width key: ("AB", 4) gives "AB  ",
// ("ABCDE", 4) gives "ABCD".
std::string padded(std::string_view s, size_t width) {
  std::string out(s.substr(0, std::min(s.size(), width)));
  out.resize(width, ' ');
  return out;
}
// A typed document number: zero-filled to six digits; blank stays blank.
std::string numero6(const std::string& n) {
  std::string t = trimRight(n);
  while (!t.empty() && t.front() == ' ') t.erase(t.begin());
  if (t.empty()) return std::string(6, ' ');
  // Only all-digit text is zero-filled: " 42 " becomes "000042", while "A12" stays "A12   ". Text
  // longer than six is cut by `padded`.
  if (t.size() < 6 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
    t.insert(0, 6 - t.size(), '0');
  return padded(t, 6);
}

}  // namespace

std::optional<Decimal> LiqViaje::LitrosCien() const { return settlements::LitrosCien(litros, Kms()); }

std::optional<LiqViaje> LiquidacionViaje(data::TEmpresa& e, const std::string& periodo, const std::string& numero) {
  auto partes = e.GetPartes();
  // The key is the period padded to two, then the six-digit number: ("1", "7") seeks "1 000007".
  // On success the cursor stays on the sheet; the driver kilometre fields read further down rely
  // on it not moving.
  if (!partes->Seek(padded(periodo, 2) + numero6(numero))) return std::nullopt;
  const ParteLiq p = LeerParte(*partes);
  LiqViaje v;
  v.periodo = p.periodo;
  v.numero = p.numero;
  v.fecha = p.fecha;
  v.camion = p.camion;
  v.camion2 = p.camion2;
  v.remolque = p.remolque;
  v.conductor = p.conductor;
  v.kmSal = p.kmSal;
  v.kmLleg = p.kmLleg;
  v.kmSal2 = p.kmSal2;
  v.kmLleg2 = p.kmLleg2;
  v.km1 = p.km1();
  v.km2 = p.km2();

  auto camion = e.GetCamiones();
  // Trucks and trailers share one table, keyed by the type letter and a four-character code. A
  // blank code or a missing record gives an empty plate.
  auto plate = [&](const char* tipo, const std::string& code) -> std::string {
    if (blank(code) || !camion->Seek(tipo + padded(code, 4))) return {};
    return trimRight(camion->GetText("MATRICULA"));
  };
  v.matricula = plate("C", p.camion);
  v.matricula2 = plate("C", p.camion2);
  v.matriculaRemolque = plate("R", p.remolque);
  auto conduc = e.GetConductor();
  std::map<std::string, std::string> drivers;
  // Caches misses too: an unknown code is sought once and yields an empty name on every later
  // call. The sheet's driver, the pay rows and the cash lines all go through it.
  auto driverName = [&](const std::string& code) -> std::string {
    auto it = drivers.find(code);
    if (it == drivers.end())
      it = drivers.emplace(code, !blank(code) && conduc->Seek(padded(code, 6)) ? trimRight(conduc->GetText("NOMBRE"))
                                                                               : std::string())
               .first;
    return it->second;
  };
  v.nombreConductor = driverName(p.conductor);
  auto tablas = e.GetTablas();
  // One lookup table keyed by a two-letter type ("RU" routes, "PA" countries) plus a six-character
  // code; returns the requested field trimmed, or empty.
  auto tabla = [&](const char* tipo, const std::string& code, const char* field) -> std::string {
    if (blank(code) || !tablas->Seek(tipo + padded(code, 6))) return {};
    return trimRight(tablas->GetText(field));
  };

  // Freight notes.
  auto portes = e.GetPortes();
  // The scope key is the period and number exactly as read from the sheet's record.
  portes->SetScope(p.periodo + p.numero);
  for (portes->GoTop(); !portes->Eof(); portes->Skip()) {
    PorteLiqViaje n;
    n.nalbaran = portes->GetText("NALBARAN");
    n.palbaran = portes->GetText("PALBARAN");
    n.falbaran = portes->GetDate("FALBARAN");
    n.origen = tabla("RU", portes->GetText("ORIGEN"), "NOMBRE");
    // The free-text origin is used when the coded one is blank or not found; the same holds for
    // the destination.
    if (n.origen.empty()) n.origen = trimRight(portes->GetText("NORIGEN"));
    n.destino = tabla("RU", portes->GetText("DESTINO"), "NOMBRE");
    if (n.destino.empty()) n.destino = trimRight(portes->GetText("NDESTINO"));
    n.base = portes->GetNumber("BASE");
    n.iva = portes->GetNumber("IVA");
    n.irpf = portes->GetNumber("IRPF");
    n.total = portes->GetNumber("TOTAL");
    // Sheet totals add the notes' stored amounts as they are, without rounding.
    v.base += n.base;
    v.iva += n.iva;
    v.irpf += n.irpf;
    v.total += n.total;
    v.portes.push_back(std::move(n));
  }
  // Cleared so that later use of this handle sees the whole table again.
  portes->ClearScope();

  // Expenses of the sheet, truck and trailer sides.
  std::string compras;
  // The COMPRAS account of the config's first record is the fallback account for concepts that
  // have none. It stays empty when the config is closed or has no record.
  if (auto c = e.GetConfig(); c && c->lOpened) {
    c->GoTop();
    if (!c->Eof()) compras = trimRight(c->GetText("COMPRAS"));
  }
  auto concep = e.GetConceptos();
  struct Concepto {
    ConceptoLiq liq;
    std::string nombre, cuenta;
  };
  std::map<std::string, Concepto> conceptos;
  // A blank or unknown code caches a `Concepto` with group 0, which the expense loop skips, and
  // with the fallback account.
  auto concepto = [&](const std::string& code) -> const Concepto& {
    auto it = conceptos.find(code);
    if (it == conceptos.end()) {
      Concepto c;
      if (!blank(code) && concep->Seek(padded(code, 6))) {
        c.liq.grupo = static_cast<int>(data::CodeValue(trimRight(concep->GetText("EXPLOT"))));
        c.liq.repartir = trimRight(concep->GetText("REPARTIR")) == "S";
        c.nombre = trimRight(concep->GetText("NOMBRE"));
        c.cuenta = trimRight(concep->GetText("CONTA"));
      }
      if (c.cuenta.empty()) c.cuenta = compras;
      it = conceptos.emplace(code, std::move(c)).first;
    }
    return it->second;
  };
  // A separate cursor on LINEAS in the NPARTE order. It is reused below for the cash lines under
  // another order.
  auto lineas = e.GetClone("LINEAS", "NPARTE");
  lineas->SetScope("GA" + p.periodo + p.numero);
  for (lineas->GoTop(); !lineas->Eof(); lineas->Skip()) {
    const LineaGastoLiq l = LeerLineaGasto(*lineas);
    const Concepto& c = concepto(l.concepto);
    // Only concepts of group 1 to 20 count. Other lines, unknown concepts included, stay out of
    // the list, the totals and the concept summary.
    if (c.liq.grupo < 1 || c.liq.grupo > 20) continue;
    GastoLiqViaje g;
    g.pais = lineas->GetText("PAIS");
    g.nombrePais = tabla("PA", g.pais, "NOMBRE");
    // Euro when there is no country, when the country's currency is "EUR", or when no currency is
    // found.
    g.euro = blank(g.pais) || tabla("PA", g.pais, "MONEDA") == "EUR" || tabla("PA", g.pais, "MONEDA").empty();
    g.fecha = l.fecha;
    g.descri = trimRight(lineas->GetText("DESCRI"));
    g.concepto = l.concepto;
    g.cr = trimRight(l.cr);
    g.cantidad = l.cantidad;
    g.precio = lineas->GetNumber("PRECIO");
    g.importe = l.importe;
    g.cambio = l.cambio;
    // Each line is rounded to cents before it is added, so `totalGastos` is a sum of rounded
    // amounts.
    g.euros = ImporteEuros(l.importe, l.cambio, l.tipoIva).round(2);
    v.totalGastos += g.euros;
    // A linear search keeps the summary in order of first appearance.
    auto it = std::find_if(v.conceptos.begin(), v.conceptos.end(),
                           [&](const ConceptoLiqViaje& x) { return x.concepto == l.concepto; });
    if (it == v.conceptos.end()) {
      v.conceptos.push_back({l.concepto, c.nombre, c.cuenta, Decimal(), Decimal()});
      it = v.conceptos.end() - 1;
    }
    // Cash lines add `ImporteCaja` of the raw amount to `gastosContado`, while the concept's cash
    // or credit split adds the rounded euros.
    if (trimRight(l.contado) == "S") {
      v.gastosContado += ImporteCaja(l.importe, l.cambio);
      it->contado += g.euros;
    } else {
      it->credito += g.euros;
    }
    // Fuel of the sheet's own trucks: the litres that went into its kilometres.
    if (c.liq.grupo == 1 && g.cr == "C" && !blank(l.camion) && (l.camion == p.camion || l.camion == p.camion2))
      v.litros += l.cantidad;
    v.gastos.push_back(std::move(g));
  }
  lineas->ClearScope();

  // Kilometre pay: per driver as printed, in total as the sheet posts it.
  for (const bool segundo : {false, true}) {
    const std::string code = segundo ? p.conducto2 : p.conductor;
    if (blank(code)) continue;
    PagoLiqViaje x;
    x.conductor = code;
    x.nombre = driverName(code);
    x.kmSal = partes->GetNumber(segundo ? "KMCSAL2" : "KMCSAL");
    x.kmLleg = partes->GetNumber(segundo ? "KMCLLEG2" : "KMCLLEG");
    x.kms = segundo ? p.kmCond2 : p.kmCond;
    x.eurKm = segundo ? p.eurKm2 : p.eurKm;
    x.importe = PagoKm(p, segundo);
    v.pagos.push_back(std::move(x));
  }
  // `pagoKm` sums what `AportacionParte` posts to the group-11 field. It is separate from the
  // per-driver rows and is kept even when they are dropped.
  const std::string grupo11 = CampoGasto(11, false);
  for (const Apunte& a : AportacionParte(p))
    if (a.campo == grupo11) v.pagoKm += a.importe;
  // When every driver's rate is zero, the pay rows are not shown.
  if (std::all_of(v.pagos.begin(), v.pagos.end(), [](const PagoLiqViaje& x) { return x.eurKm.isZero(); }))
    v.pagos.clear();

  // Cash handed to and spent by the drivers on this trip, in the cash index's order.
  lineas->OrdSetFocus("ENTREGAS3");
  lineas->SetScope("GS" + p.periodo + p.numero);
  for (lineas->GoTop(); !lineas->Eof(); lineas->Skip()) {
    CajaLiqViaje c;
    c.conductor = lineas->GetText("CONDUCTOR");
    c.nombre = driverName(c.conductor);
    c.fecha = lineas->GetDate("FECHA");
    c.recibo = trimRight(lineas->GetText("RECIBO"));
    // TIPO "GC" is an advance to the driver, described by its DESCRI. Any other line is a cash
    // expense, shown with its concept's name.
    c.entrega = lineas->GetText("TIPO") == "GC";
    c.texto = c.entrega ? trimRight(lineas->GetText("DESCRI")) : concepto(lineas->GetText("CONCEPTO")).nombre;
    c.importe = ImporteCaja(lineas->GetNumber("IMPORTE"), lineas->GetNumber("CAMBIO"));
    (c.entrega ? v.entregas : v.gastosCaja) += c.importe;
    v.saldo = v.entregas - v.gastosCaja;
    c.saldo = v.saldo;
    v.caja.push_back(std::move(c));
  }
  lineas->ClearScope();
  return v;
}

Result<std::vector<std::pair<std::string, std::string>>> PartesRango(data::TEmpresa& e, const RangoPartes& r) {
  // An error only when both dates are set and inverted; the message is converted to Windows-1252.
  if (!r.dDesde.isEmpty() && !r.dHasta.isEmpty() && r.dDesde > r.dHasta)
    return Status::error(cp1252::fromUtf8("La fecha \"Desde\" es posterior a la fecha \"Hasta\"."));
  std::vector<std::pair<std::string, std::string>> out;
  auto partes = e.GetPartes();
  // Both bounds are built like the single-sheet key. The default `hastaNumero` of "999999" leaves
  // the upper number open.
  partes->SetScope(padded(r.desdePeriodo, 2) + numero6(r.desdeNumero), padded(r.hastaPeriodo, 2) + numero6(r.hastaNumero));
  for (partes->GoTop(); !partes->Eof(); partes->Skip()) {
    const Date f = partes->GetDate("FECHA");
    // A "from" date excludes undated sheets, while a "to" date alone keeps them.
    if (!r.dDesde.isEmpty() && (f.isEmpty() || f < r.dDesde)) continue;
    if (!r.dHasta.isEmpty() && !f.isEmpty() && f > r.dHasta) continue;
    // The PERIODO and NUMERO fields are returned untrimmed.
    out.emplace_back(partes->GetText("PERIODO"), partes->GetText("NUMERO"));
  }
  partes->ClearScope();
  return out;
}

}  // namespace korvex::settlements
