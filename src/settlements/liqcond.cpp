/*
 * Builds one driver's monthly settlement from the company tables: his CONDUC record, the trip
 * sheets where he is first or second driver with their consignments, his driver lines of the
 * month, and every cash line up to the month's end. Sheets, allowances and cash amounts go through
 * LeerParte, PagoKm, LeerDatoConductor and ImporteCaja, so the figures match what the monthly
 * settlement posts for the same documents. Nombres caches the place, plate and concept names for
 * one run, so a repeated code is looked up once. ConductoresRango, DatosEmpresaLiq and MesDeTexto
 * give the window its range of drivers, its headings and its month. Every scope set on a table is
 * cleared before the next one is set.
 */
#include "settlements/liqcond.h"

#include <algorithm>

#include "settlements/liquidac.h"

namespace korvex::settlements {

namespace {

using engine::TDbf;

// DBF text fields are padded, so trailing spaces and NULs are dropped before a value is shown.
std::string trimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}
// An empty string counts as blank too, so an empty code is treated like a code of spaces.
bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\0'; });
}
// Cuts or pads to a fixed width so that seek keys match the fixed-width index keys, e.g. "12" at
// width 4 gives "12  ".
std::string padded(std::string_view s, size_t width) {
  std::string out(s.substr(0, std::min(s.size(), width)));
  out.resize(width, ' ');
  return out;
}

// A regularization written by the advances window: balances the account at its date.
bool regularizacion(TDbf& l) { return l.GetText("NUMERO") == "------" && l.GetText("PERIODO") == "--"; }

// Names looked up once per run.
class Nombres {
 public:
  explicit Nombres(data::TEmpresa& e) : tablas_(e.GetTablas()), camion_(e.GetCamiones()), concep_(e.GetConceptos()) {}
  // TABLAS key "RU" plus the 6-character code. A blank or unknown code gives "", and that empty
  // name is cached as well.
  std::string Lugar(const std::string& codigo) {
    return find(lugares_, codigo, [&]() -> std::string {
      if (blank(codigo) || !tablas_->Seek("RU" + padded(codigo, 6))) return {};
      return trimRight(tablas_->GetText("NOMBRE"));
    });
  }
  std::string Matricula(const std::string& codigo) {
    return find(matriculas_, codigo, [&]() -> std::string {
      if (blank(codigo) || !camion_->Seek("C" + padded(codigo, 4))) return {};
      return trimRight(camion_->GetText("MATRICULA"));
    });
  }
  std::string Concepto(const std::string& codigo) {
    return find(conceptos_, codigo, [&]() -> std::string {
      if (blank(codigo) || !concep_->Seek(padded(codigo, 6))) return {};
      return trimRight(concep_->GetText("NOMBRE"));
    });
  }

 private:
  // `read` runs only on the first request for a key; later calls return the cached name, including
  // an empty one.
  template <typename F>
  static std::string find(std::map<std::string, std::string>& m, const std::string& k, F read) {
    auto it = m.find(k);
    if (it == m.end()) it = m.emplace(k, read()).first;
    return it->second;
  }
  std::unique_ptr<TDbf> tablas_, camion_, concep_;
  std::map<std::string, std::string> lugares_, matriculas_, conceptos_;
};

}  // namespace

// Trims both ends, needs exactly seven characters with '/' third, and swaps the parts: "03/2025"
// gives "202503". The month is kept only when fromDtos accepts its first day ("20250301").
std::string MesDeTexto(const std::string& t) {
  std::string s = trimRight(t);
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  if (s.size() != 7 || s[2] != '/') return {};
  const std::string mes = s.substr(3, 4) + s.substr(0, 2);
  if (!Date::fromDtos(mes + "01")) return {};
  return mes;
}

std::vector<std::string> ConductoresRango(data::TEmpresa& e, const std::string& desde, const std::string& hasta) {
  std::vector<std::string> out;
  auto c = e.GetConductor();
  // A blank upper bound becomes the highest 6-character code, so the scope runs to the end of the
  // file.
  const std::string to = blank(hasta) ? std::string("999999") : hasta;
  c->SetScope(padded(desde, 6), padded(to, 6));
  for (c->GoTop(); !c->Eof(); c->Skip()) out.push_back(c->GetText("CODIGO"));
  c->ClearScope();
  return out;
}

// Reads the first CONFIG record. A missing or unopened table, or one without records, gives all
// three fields empty.
EmpresaLiq DatosEmpresaLiq(data::TEmpresa& e) {
  EmpresaLiq out;
  auto c = e.GetConfig();
  if (!c || !c->lOpened) return out;
  c->GoTop();
  if (c->Eof()) return out;
  out.nombre = trimRight(c->GetText("EMPRESA"));
  out.nif = trimRight(c->GetText("NIF"));
  out.poblacion = trimRight(c->GetText("POBLACION"));
  return out;
}

LiqConductor LiquidacionConductor(data::TEmpresa& e, const std::string& conductor, const std::string& mes) {
  LiqConductor r;
  const std::string code = padded(conductor, 6);
  r.codigo = code;
  r.mes = mes;
  const auto first = Date::fromDtos(mes + "01");
  // A month that is not a date leaves the settlement with only its code and month.
  if (!first) return r;
  r.d1 = *first;
  r.d2 = first->lastDayOfMonth();
  Nombres nombres(e);

  auto conduc = e.GetConductor();
  // An unknown driver leaves the personal fields empty, but his trips and lines are still
  // gathered.
  if (conduc->Seek(code)) {
    r.nombre = trimRight(conduc->GetText("NOMBRE"));
    r.nif = trimRight(conduc->GetText("NIF"));
    r.domicilio = trimRight(conduc->GetText("DOMICILIO"));
    r.poblacion = trimRight(conduc->GetText("POBLACION"));
    r.cpostal = trimRight(conduc->GetText("CPOSTAL"));
    r.provincia = trimRight(conduc->GetText("PROVINCIA"));
  }

  // Trips: as first driver in date order, then as second driver in date order.
  auto partes = e.GetPartes();
  auto portes = e.GetPortes();
  // First pass through the CONDUCTOR tag, second through CONDUCTO2. The scope code plus month
  // keeps just that driver's sheets of the month, and `segundo` picks the fields of his seat.
  for (const bool segundo : {false, true}) {
    partes->OrdSetFocus(segundo ? "CONDUCTO2" : "CONDUCTOR");
    partes->SetScope(code + mes);
    for (partes->GoTop(); !partes->Eof(); partes->Skip()) {
      const ParteLiq p = LeerParte(*partes);
      ViajeLiqCond v;
      v.periodo = p.periodo;
      v.numero = p.numero;
      v.fecha = p.fecha;
      v.camion = p.camion;
      v.matricula = nombres.Matricula(p.camion);
      v.segundo = segundo;
      // The readings are only shown; the paid kilometres are KMCOND or KMCOND2.
      v.kmSal = partes->GetNumber(segundo ? "KMCSAL2" : "KMCSAL");
      v.kmLleg = partes->GetNumber(segundo ? "KMCLLEG2" : "KMCLLEG");
      v.kms = segundo ? p.kmCond2 : p.kmCond;
      v.eurKm = segundo ? p.eurKm2 : p.eurKm;
      // Zero when the sheet's driver slot is blank, otherwise kilometres times rate rounded to
      // cents.
      v.importe = PagoKm(p, segundo);
      portes->SetScope(p.periodo + p.numero);
      for (portes->GoTop(); !portes->Eof(); portes->Skip()) {
        PorteLiqCond n;
        n.nalbaran = portes->GetText("NALBARAN");
        n.palbaran = portes->GetText("PALBARAN");
        n.falbaran = portes->GetDate("FALBARAN");
        // A blank or unknown place code falls back to the free text typed on the consignment.
        n.origen = nombres.Lugar(portes->GetText("ORIGEN"));
        if (n.origen.empty()) n.origen = trimRight(portes->GetText("NORIGEN"));
        n.destino = nombres.Lugar(portes->GetText("DESTINO"));
        if (n.destino.empty()) n.destino = trimRight(portes->GetText("NDESTINO"));
        v.portes.push_back(std::move(n));
      }
      portes->ClearScope();
      r.kms += v.kms;
      r.pago += v.importe;
      r.viajes.push_back(std::move(v));
    }
    partes->ClearScope();
  }

  // Driver lines of the month.
  auto lineas = e.GetClone("LINEAS", "CONDUCTOR");
  // The clone is a handle of its own on the CONDUCTOR tag; "DC" plus code plus month selects the
  // driver lines of the month.
  lineas->SetScope("DC" + code + mes);
  for (lineas->GoTop(); !lineas->Eof(); lineas->Skip()) {
    DatoLiqCond d;
    d.fecha = lineas->GetDate("FECHA");
    d.nomina = lineas->GetNumber("NOMINA");
    d.ssocial = lineas->GetNumber("SSOCIAL");
    d.irpf = lineas->GetNumber("IRPF");
    d.primas = lineas->GetNumber("PRIMAS");
    d.dias = lineas->GetNumber("DIAS");
    d.eurDia = lineas->GetNumber("EURDIA");
    // DIAS x EURDIA to cents, e.g. 3 x 45.50 = 136.50.
    d.dietas = LeerDatoConductor(*lineas).allowance;
    d.anticipo = lineas->GetNumber("ANTICIPO");
    r.nomina += d.nomina;
    r.ssocial += d.ssocial;
    r.irpf += d.irpf;
    r.primas += d.primas;
    r.dietas += d.dietas;
    r.anticipos += d.anticipo;
    r.datos.push_back(d);
  }
  lineas->ClearScope();

  // Cash: every line up to the month's end, in date order.
  lineas->OrdSetFocus("ENTREGAS");
  // The lower bound is the bare prefix, so lines of any earlier date are read too; the upper bound
  // stops at the month's last day.
  lineas->SetScope("GS" + code, "GS" + code + r.d2.dtos());
  for (lineas->GoTop(); !lineas->Eof(); lineas->Skip()) {
    const Date f = lineas->GetDate("FECHA");
    // "GC" lines hand money to the driver and add to his balance; every other cash type is an
    // expense and subtracts.
    const bool entrega = lineas->GetText("TIPO") == "GC";
    const Decimal importe = ImporteCaja(lineas->GetNumber("IMPORTE"), lineas->GetNumber("CAMBIO"));
    const Decimal signo = entrega ? importe : -importe;
    // Undated lines and lines before the month, regularizations among them, only build the balance
    // brought forward.
    if (f.isEmpty() || f < r.d1) {
      r.saldoAnterior += signo;
      continue;
    }
    if (regularizacion(*lineas)) continue;
    CajaLiqCond c;
    c.fecha = f;
    c.recibo = trimRight(lineas->GetText("RECIBO"));
    c.entrega = entrega;
    c.texto = entrega ? trimRight(lineas->GetText("DESCRI")) : nombres.Concepto(lineas->GetText("CONCEPTO"));
    c.importe = importe;
    (entrega ? r.entregas : r.gastos) += importe;
    // Running balance after the line, e.g. B0 100, 50 handed, then a 30 expense: 150, then 120.
    c.saldo = r.saldoAnterior + r.entregas - r.gastos;
    r.caja.push_back(std::move(c));
  }
  lineas->ClearScope();
  // With no cash line inside the month, this equals the balance brought forward.
  r.saldo = r.saldoAnterior + r.entregas - r.gastos;
  return r;
}

}  // namespace korvex::settlements
