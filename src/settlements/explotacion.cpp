/*
 * Builds a vehicle's operating statement over a range of months. Each sheet of the vehicle gets a
 * row holding what the sheet and its freight lines contribute. Each month with a sheet, or with an
 * expense entry that fits no sheet row, gets a closing row, which also gathers the vehicle's
 * driver entries for that month. Explotacion caches driver-month entries and concepts across calls
 * and counts the records read in visitados_. Filas changes the orders and scopes of the partes,
 * portes and lineas tables and leaves partes and lineas on NUMERO. CifrasMes sums one month's
 * rows.
 */
#include "settlements/explotacion.h"

#include <algorithm>
#include <set>

namespace korvex::settlements {

namespace {

// Also true for an empty string.
bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\0'; });
}
// Cuts or pads with blanks to width: "12" at 4 gives "12  ".
std::string padded(std::string_view s, size_t width) {
  std::string out(s.substr(0, std::min(s.size(), width)));
  out.resize(width, ' ');
  return out;
}
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

}  // namespace

std::string FilaExplotacion::Parte() const {
  return Cierre() ? std::string("[ Final ]") : trimmed(numero) + "/" + periodo;
}

Decimal FilaExplotacion::Gastos() const {
  Decimal t;
  for (int g = 1; g <= 20; ++g) t += contado[g] + credito[g];
  return t;
}

void FilaExplotacion::Sumar(const Apunte& a) {
  kms += a.kms;
  ingresos += a.ingresos;
  litros += a.litros;
  // Only a nine-character campo names an expense: characters 6 and 7 give the group and character
  // 8 'A' means cash, anything else credit. "......07A" adds to contado[7]; another length or a
  // group outside 1 to 20 adds only kms, income and litres.
  if (a.campo.size() == 9) {
    const int g = (a.campo[6] - '0') * 10 + (a.campo[7] - '0');
    if (g >= 1 && g <= 20) (a.campo[8] == 'A' ? contado : credito)[g] += a.importe;
  }
}

// Unlike CifrasMes, this sum carries litres too.
void FilaExplotacion::Sumar(const FilaExplotacion& f) {
  kms += f.kms;
  litros += f.litros;
  ingresos += f.ingresos;
  for (int g = 1; g <= 20; ++g) {
    contado[g] += f.contado[g];
    credito[g] += f.credito[g];
  }
}

Explotacion::Explotacion(TEmpresa& e)
    : L_(e), cp_(L_.partes()), cl_(L_.lineas()), base_(L_.portes().FieldPos("BASE")) {}

// Each driver and month is read once per Explotacion; later calls return the cached entries.
const Apuntes& Explotacion::ConductorMes(const std::string& conductor, const std::string& mes) {
  auto key = std::make_pair(conductor, mes);
  auto it = conductores_.find(key);
  if (it == conductores_.end()) it = conductores_.emplace(key, L_.DeConductorMes(conductor, mes)).first;
  return it->second;
}

const ConceptoLiq& Explotacion::Concepto(const std::string& codigo) {
  auto it = conceptos_.find(codigo);
  if (it == conceptos_.end()) it = conceptos_.emplace(codigo, L_.Concepto(codigo)).first;
  return it->second;
}

std::vector<FilaExplotacion> Explotacion::Filas(std::string_view tipo, std::string_view cCodigo,
                                                const std::string& desde, const std::string& hasta) {
  std::vector<FilaExplotacion> out;
  const std::string codigo = padded(cCodigo, 4);
  // A blank code, a missing month or a reversed range gives no rows; months compare as strings.
  if (blank(codigo) || desde.empty() || hasta.empty() || desde > hasta) return out;
  const std::string cr(tipo);
  // Keeps only the entries of this vehicle that fall inside the range.
  auto mine = [&](const Apunte& a) { return a.cr == cr && a.codigo == codigo && a.mes >= desde && a.mes <= hasta; };

  // The period's sheets of the vehicle, once each (a truck may be first and second).
  TDbf& p = L_.partes();
  std::set<uint32_t> recnos;
  // A truck is searched on both CAMION and CAMION2, and the record-number set keeps a sheet that
  // matches both from counting twice.
  const std::vector<const char*> tags =
      cr == "R" ? std::vector<const char*>{"REMOLQUE"} : std::vector<const char*>{"CAMION", "CAMION2"};
  for (const char* tag : tags) {
    p.OrdSetFocus(tag);
    p.SetScope(codigo + desde, codigo + hasta);
    for (p.GoTop(); !p.Eof(); p.Skip()) {
      ++visitados_;
      recnos.insert(p.Recno());
    }
    p.ClearScope();
  }
  p.OrdSetFocus("NUMERO");
  std::vector<ParteLiq> sheets;
  for (uint32_t r : recnos) {
    p.Goto(r);
    sheets.push_back(LeerParte(p, cp_));
  }
  // Rows follow date, then period, then number, so months come in ascending order for the merge at
  // the end.
  std::stable_sort(sheets.begin(), sheets.end(), [](const ParteLiq& a, const ParteLiq& b) {
    return std::tie(a.fecha, a.periodo, a.numero) < std::tie(b.fecha, b.periodo, b.numero);
  });

  std::vector<FilaExplotacion> rows;
  std::map<std::string, size_t> rowOfSheet;  // PERIODO+NUMERO -> row
  std::map<std::string, FilaExplotacion> closing;
  auto closingRow = [&](const std::string& mes) -> FilaExplotacion& {
    auto it = closing.find(mes);
    if (it == closing.end()) {
      FilaExplotacion f;
      f.tipo = cr;
      f.codigo = codigo;
      f.mes = mes;
      it = closing.emplace(mes, std::move(f)).first;
    }
    return it->second;
  };
  std::set<std::pair<std::string, std::string>> drivers;
  TDbf& n = L_.portes();
  for (const ParteLiq& s : sheets) {
    FilaExplotacion f;
    f.tipo = cr;
    f.codigo = codigo;
    f.mes = MesDe(s.fecha);
    f.periodo = s.periodo;
    f.numero = s.numero;
    f.fecha = s.fecha;
    f.remolque = s.remolque;
    f.camion = s.camion;
    f.camion2 = s.camion2;
    f.conductor = s.conductor;
    f.conducto2 = s.conducto2;
    for (const Apunte& a : AportacionParte(s))
      if (mine(a)) f.Sumar(a);
    n.SetScope(s.periodo + s.numero);
    for (n.GoTop(); !n.Eof(); n.Skip()) {
      ++visitados_;
      for (const Apunte& a : AportacionPorte(s, n.FieldGet(base_).asNumber()))
        if (mine(a)) f.Sumar(a);
    }
    n.ClearScope();
    if (cr == "C") {
      // Driver entries are gathered only for trucks.
      if (!blank(s.conductor)) drivers.insert({s.conductor, f.mes});
      if (!blank(s.conducto2)) drivers.insert({s.conducto2, f.mes});
    }
    rowOfSheet[s.periodo + s.numero] = rows.size();
    // A month with a sheet always gets a closing row, even if it stays at zero.
    closingRow(f.mes);  // every month with a sheet closes with its row
    rows.push_back(std::move(f));
  }
  for (const auto& [driver, mes] : drivers)
    for (const Apunte& a : ConductorMes(driver, mes))
      if (mine(a)) closingRow(mes).Sumar(a);

  // Every expense line of the vehicle: the month it counts in may be its sheet's, or
  // months of a spread period, far from its own date.
  TDbf& l = L_.lineas();
  l.OrdSetFocus("CAMION");
  l.SetScope("GA" + cr + codigo);
  std::vector<LineaGastoLiq> lines;
  for (l.GoTop(); !l.Eof(); l.Skip()) {
    ++visitados_;
    lines.push_back(LeerLineaGasto(l, cl_));
  }
  l.ClearScope();
  l.OrdSetFocus("NUMERO");
  for (const LineaGastoLiq& x : lines) {
    const ConceptoLiq& c = Concepto(x.concepto);
    // Zero amounts and concepts outside groups 1 to 20 are skipped.
    if (x.importe.isZero() || c.grupo < 1 || c.grupo > 20) continue;
    // A line names its sheet by period padded to 2 and number padded to 6. A sheet outside this
    // list takes its month from MesParte.
    const auto own = blank(x.nparte) ? rowOfSheet.end() : rowOfSheet.find(padded(x.pparte, 2) + padded(x.nparte, 6));
    const std::string mesParte = own != rowOfSheet.end() ? rows[own->second].mes : L_.MesParte(x.pparte, x.nparte);
    const Apuntes a = AportacionGasto(x, c, mesParte);
    for (const Apunte& y : a) {
      if (!mine(y)) continue;
      // Only a line with a single entry in its own sheet's month joins that sheet's row; a spread
      // line or another month goes to that month's closing row, created if missing.
      if (own != rowOfSheet.end() && a.size() == 1 && y.mes == rows[own->second].mes)
        rows[own->second].Sumar(y);
      else
        closingRow(y.mes).Sumar(y);
    }
  }

  // Month by month: the sheets, then the closing row.
  size_t i = 0;
  // Closing rows come in month order: earlier rows first, then the month's sheets, then its
  // closing row, and a month with only expense entries shows its closing row alone.
  for (auto& [mes, fin] : closing) {
    while (i < rows.size() && rows[i].mes < mes) out.push_back(std::move(rows[i++]));
    while (i < rows.size() && rows[i].mes == mes) out.push_back(std::move(rows[i++]));
    out.push_back(std::move(fin));
  }
  while (i < rows.size()) out.push_back(std::move(rows[i++]));
  return out;
}

// Litres are left out; only kms, income and the expense groups of rows in that month are summed.
LiqCifras CifrasMes(const std::vector<FilaExplotacion>& filas, const std::string& mes) {
  LiqCifras f;
  for (const FilaExplotacion& r : filas) {
    if (r.mes != mes) continue;
    f.kms += r.kms;
    f.ingresos += r.ingresos;
    for (int g = 1; g <= 20; ++g) {
      f.contado[g] += r.contado[g];
      f.credito[g] += r.credito[g];
    }
  }
  return f;
}

}  // namespace korvex::settlements
