/*
 * Keeps the monthly settlement table (LIQUID) in step with the documents. Trip sheets,
 * consignments, expense lines and driver lines become postings (Apuntes) of kilometres, income and
 * expense groups per vehicle and month, which ADDLIQ adds to or subtracts from the vehicle's month
 * record. Liquidador owns the table handles and resolves concepts, sheet months and a driver's
 * kilometres per truck; LIQKMS, LIQINGRESOS and LIQGASTOS post one document each. Every Aplicar
 * first copies the pending-months file into RECALCULAR flags. A posting that cannot get its record
 * adds the month to that file through giveUp, and Recalcular rebuilds a month from Explotacion
 * rows and takes its mark away. GuardarConcepto moves a concept's lines to its new group or
 * spreading.
 */
#include "settlements/liquidac.h"

#include <algorithm>
#include <functional>

#include "core/ui.h"
#include "data/catalogue.h"
#include "engine/file.h"
#include "engine/replace_file.h"
#include "settlements/explotacion.h"

namespace korvex::settlements {

namespace {

std::string trimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}
bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\0'; });
}
std::string padded(std::string_view s, size_t width) {
  std::string out(s.substr(0, std::min(s.size(), width)));
  out.resize(width, ' ');
  return out;
}

const Decimal kCien = 100;

// ---- months to recompute after a posting the user gave up -------------------------
//
// They live in a small text file beside the settlement table (LIQUIDnn.PEN), one line
// "C0001202611" (type, vehicle, month) each, so that they outlive the program (closed
// or crashed before the next posting could mark them) and every workstation sees them.
// Every change reads the list and writes it whole again under the pending-marks byte of
// the settlement table's file, through a temporary file renamed over the list: a crash
// leaves the old list or the new one, never half of one, and two workstations adding a
// month at once both keep theirs. Readers take no lock: a rename never shows them a
// partial list.

using Marks = std::set<MesVehiculo>;

// Answers every question with No, silently: marking pending months is retried at each
// posting and must never stop the user's work with a prompt of its own.
class QuietUi : public Ui {
 public:
  void alert(const std::string&, const std::string&) override {}
  void stop(const std::string&, const std::string&) override {}
  void info(const std::string&, const std::string&) override {}
  // Answering No makes any yes/no or retry question asked while Quietly is active give up instead
  // of waiting for the user.
  bool yesNo(const std::string&, const std::string&) override { return false; }
  bool noYes(const std::string&, const std::string&) override { return false; }
  bool retry(const std::string&, const std::string&) override { return false; }
  std::optional<std::string> input(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> chooseFile(const std::string&, const std::string&, bool) override {
    return std::nullopt;
  }
};

// Swaps the global Ui for a QuietUi for its lifetime and puts the previous one back when
// destroyed, also when an exception leaves the scope. It is not copyable, because a copy would
// restore the Ui twice.
class Quietly {
 public:
  Quietly() : previous_(ui()) { setUi(&quiet_); }
  ~Quietly() { setUi(&previous_); }
  Quietly(const Quietly&) = delete;
  Quietly& operator=(const Quietly&) = delete;

 private:
  Ui& previous_;
  QuietUi quiet_;
};

// "LIQUID07.DBF" (folder stripped) gives "07". A name shorter than eight characters gives "".
std::string companyOf(const TDbf& liquid) {
  // LIQUIDnn.DBF: the company code is the two characters after the table name.
  std::string n = liquid.cFileName;
  const auto slash = n.find_last_of("/\\");
  if (slash != std::string::npos) n = n.substr(slash + 1);
  return n.size() >= 8 ? n.substr(6, 2) : std::string();
}

// The list sits in the settlement table's folder and is found whatever the letter case of its name
// on disk.
std::string pendingPath(const TDbf& liquid) {
  const std::string& n = liquid.cFileName;
  const auto slash = n.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? std::string() : n.substr(0, slash + 1);
  auto& fs = engine::FileSystem::get();
  return engine::findFileAnyCase(fs, folder + data::pendingMarksFileName(companyOf(liquid)));
}

// Eleven characters, "C" or "R" first, digits in the last six (the month). The four code
// characters are not checked, because codes are padded with spaces, e.g. "C1   202611".
bool isMark(std::string_view line) {
  if (line.size() != 11 || (line[0] != 'C' && line[0] != 'R')) return false;
  return std::all_of(line.begin() + 5, line.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The list as stored (empty when there is no file). Lines that are not marks (a file
// edited by hand) are left out.
Result<Marks> readMarks(const std::string& path) {
  auto& fs = engine::FileSystem::get();
  Marks out;
  if (!fs.exists(path)) return out;
  auto f = fs.open(path, engine::OpenMode::ReadOnly);
  // A file that disappeared between the check and the open is read as an empty list. Any other
  // open failure is an error.
  if (!f) return fs.exists(path) ? Result<Marks>(f.status()) : Result<Marks>(out);
  auto size = (*f)->size();
  if (!size) return size.status();
  std::string text(static_cast<size_t>(*size), '\0');
  size_t got = 0;
  if (Status s = (*f)->read(0, text.data(), text.size(), &got); !s) return s;
  // Keeps only the bytes actually read.
  text.resize(got);
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    // Lines written with CRLF lose the CR before they are checked.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (isMark(line))
      out.insert({std::string(line.substr(0, 1)), std::string(line.substr(1, 4)), std::string(line.substr(5))});
    at = end + 1;
  }
  return out;
}

// Replaces the list; an empty list removes the file.
Status writeMarks(const std::string& path, const Marks& marks) {
  auto& fs = engine::FileSystem::get();
  // A missing file already means an empty list, so only an existing one is removed.
  if (marks.empty()) return fs.exists(path) ? fs.remove(path) : Status::ok();
  std::string text;
  // Marks come out in set order, so the file stays sorted and free of duplicates.
  for (const auto& [tipo, codigo, mes] : marks) text += tipo + codigo + mes + "\r\n";
  // The temporary file replaces the last four characters of the name: "LIQUID07.PEN" is written
  // through "LIQUID07.TMP".
  return engine::ReplaceFile(path, path.substr(0, path.size() - 4) + ".TMP", text);
}

// Changes the list under its lock; `change` answers whether it changed anything. False
// when the lock was refused or the list could not be read or written.
bool changeMarks(const TDbf& liquid, const std::function<bool(Marks&)>& change) {
  data::TableByteLock lock(liquid, data::kPendingMarksOffset,
                           "Otro usuario está anotando meses de la liquidación pendientes de "
                           "recalcular.\r\n¿Desea reintentarlo?");
  if (!lock.held()) return false;
  const std::string path = pendingPath(liquid);
  auto marks = readMarks(path);
  if (!marks) return false;
  // When `change` leaves the list as it was, nothing is written and the call still counts as done.
  if (!change(*marks)) return true;
  return writeMarks(path, *marks).isOk();
}

// Takes the months out of the list; only those given, so a month another workstation
// added meanwhile stays. Silent: a month left in the list is marked (or recomputed)
// again later, which does no harm.
void removeMarks(const TDbf& liquid, const Marks& done) {
  if (done.empty()) return;
  // Silent, so a refused lock neither prompts nor alerts; the months stay listed.
  Quietly quiet;
  changeMarks(liquid, [&](Marks& m) {
    bool changed = false;
    // `erase` comes before `||` so that it runs for every month, even after one has already
    // changed the list.
    for (const MesVehiculo& d : done) changed = m.erase(d) > 0 || changed;
    return changed;
  });
}

void giveUp(TDbf& liquid, std::string_view tipo, std::string_view codigo, std::string_view mes) {
  const MesVehiculo mark{std::string(tipo), padded(codigo, 4), std::string(mes)};
  // Also true when the month was already listed: insert reports no change and changeMarks then
  // succeeds without writing.
  const bool kept = changeMarks(liquid, [&](Marks& m) { return m.insert(mark).second; });
  // "202611" is shown as "11/2026". Any other length is shown as it is.
  const std::string mm = mes.size() == 6 ? std::string(mes.substr(4, 2)) + "/" + std::string(mes.substr(0, 4))
                                         : std::string(mes);
  ui().alert(std::string("No se ha podido actualizar la liquidación del ") +
             (tipo == "R" ? "remolque " : "camión ") + trimRight(std::string(codigo)) + " del mes " + mm +
             (kept ? ".\r\nEse mes quedará pendiente de recalcular: recalcúlelo desde la\r\nliquidación del vehículo."
                   : ".\r\nTampoco se ha podido anotar como pendiente de recalcular:\r\nrecalcúlelo desde la "
                     "liquidación del vehículo."));
}

// Type, then code padded to 4 and month, padded together to 10: "C" with "1" and "202611" gives
// "C1   202611".
std::string liqKey(std::string_view tipo, std::string_view codigo, std::string_view mes) {
  return std::string(tipo) + padded(std::string(padded(codigo, 4)) + std::string(mes), 10);
}

}  // namespace

// ---- shared helpers --------------------------------------------------------------

Decimal CALCULARKMS(const Decimal& salida, const Decimal& llegada) {
  // No arrival reading means no kilometres. A negative difference is read as an odometer that
  // rolled over, so one more digit than the departure reading is added: departure 99950, arrival
  // 30 gives -99920 + 100000 = 80.
  if (llegada.isZero()) return 0;
  Decimal d = llegada - salida;
  if (d.sign() < 0) {
    const std::string digits = salida.round(0).abs().toString(0);
    Decimal p = 1;
    for (size_t i = 0; i < digits.size(); ++i) p *= 10;
    d += p;
  }
  return d.round(0);
}

Date LASTDAY(const Date& d) { return d.lastDayOfMonth(); }
// Uses 2001, which is not a leap year, so February always gives 28.
int LASTDAY(int month) { return Date::daysInMonth(2001, month); }

std::string CEROS(long long n, int length) {
  std::string s = std::to_string(n);
  // Only pads: a number already as long as `length` or longer is returned unchanged.
  if (static_cast<int>(s.size()) < length) s.insert(0, static_cast<size_t>(length) - s.size(), '0');
  return s;
}

Decimal ImporteEuros(const Decimal& importe, const Decimal& cambio, const Decimal& tipoIva) {
  // A rate of 0 or more converts at `cambio`. A negative rate means the amount includes that tax,
  // which is taken out first: 121 with -21 gives 121 / 1.21 = 100. Four decimals are kept.
  if (tipoIva.sign() >= 0) return (importe * cambio).round(4);
  return (importe / (Decimal(1) - tipoIva / kCien) * cambio).round(4);
}

Decimal ImporteCaja(const Decimal& importe, const Decimal& cambio) {
  // A change rate of 0 is read as 1, so a cash line without a rate counts at its own amount, to
  // cents.
  return (importe * (cambio.isZero() ? Decimal(1) : cambio)).round(2);
}

std::optional<Decimal> LitrosCien(const Decimal& litros, const Decimal& kms) {
  if (kms.isZero()) return std::nullopt;
  // E.g. 350 litres over 1000 km gives 35.00; no kilometres gives no figure.
  return (litros * kCien / kms).round(2);
}

std::string MesDe(const Date& d) { return d.isEmpty() ? std::string() : d.dtos().substr(0, 6); }

std::string CampoGasto(int grupo, bool contado) {
  // Only groups 1 to 20 have fields: (3, cash) gives "GASTOS03A", (11, credit) "GASTOS11B".
  if (grupo < 1 || grupo > 20) return {};
  return "GASTOS" + CEROS(grupo, 2) + (contado ? "A" : "B");
}

// ---- reading documents -----------------------------------------------------------

Decimal PagoKm(const ParteLiq& p, bool segundo) {
  // Nothing is paid for a blank driver slot, whatever kilometres and rate the sheet holds.
  if (blank(segundo ? p.conducto2 : p.conductor)) return Decimal();
  return (segundo ? p.kmCond2 * p.eurKm2 : p.kmCond * p.eurKm).round(2);
}

// A truck slot left blank contributes no kilometres even when the sheet has readings.
Decimal ParteLiq::km1() const { return blank(camion) ? Decimal() : CALCULARKMS(kmSal, kmLleg); }
Decimal ParteLiq::km2() const { return blank(camion2) ? Decimal() : CALCULARKMS(kmSal2, kmLleg2); }

namespace {
int pos(const TDbf& t, const char* name) {
  const int n = t.FieldPos(name);
  // FieldPos is 1-based and 0 means the field is absent, which stops the read with an engine
  // error.
  if (n == 0) throw engine::EngineError("BASE", 0, 1004, "Field not found", std::string("TDBF:") + name);
  return n;
}
std::string text(TDbf& t, int n) { return t.FieldGet(n).asText(); }
Decimal number(TDbf& t, int n) { return t.FieldGet(n).asNumber(); }
Date date(TDbf& t, int n) { return t.FieldGet(n).asDate(); }
}  // namespace

// Resolves every field once and throws if any is missing, so a loop can read many records through
// one CamposParte.
CamposParte::CamposParte(const TDbf& t)
    : periodo(pos(t, "PERIODO")),
      numero(pos(t, "NUMERO")),
      fecha(pos(t, "FECHA")),
      remolque(pos(t, "REMOLQUE")),
      camion(pos(t, "CAMION")),
      camion2(pos(t, "CAMION2")),
      conductor(pos(t, "CONDUCTOR")),
      conducto2(pos(t, "CONDUCTO2")),
      kmSal(pos(t, "KM_SAL")),
      kmLleg(pos(t, "KM_LLEG")),
      kmSal2(pos(t, "KM_SAL2")),
      kmLleg2(pos(t, "KM_LLEG2")),
      porRem(pos(t, "PORREM")),
      porCam(pos(t, "PORCAM")),
      kmCond(pos(t, "KMCOND")),
      eurKm(pos(t, "EURKM")),
      kmCond2(pos(t, "KMCOND2")),
      eurKm2(pos(t, "EURKM2")) {}

// Resolves the positions again at each call; loops over many sheets use the other overload with
// positions kept, as KmConductor does.
ParteLiq LeerParte(TDbf& t) { return LeerParte(t, CamposParte(t)); }

ParteLiq LeerParte(TDbf& t, const CamposParte& c) {
  ParteLiq p;
  p.periodo = text(t, c.periodo);
  p.numero = text(t, c.numero);
  p.fecha = date(t, c.fecha);
  p.remolque = text(t, c.remolque);
  p.camion = text(t, c.camion);
  p.camion2 = text(t, c.camion2);
  p.conductor = text(t, c.conductor);
  p.conducto2 = text(t, c.conducto2);
  p.kmSal = number(t, c.kmSal);
  p.kmLleg = number(t, c.kmLleg);
  p.kmSal2 = number(t, c.kmSal2);
  p.kmLleg2 = number(t, c.kmLleg2);
  p.porRem = number(t, c.porRem);
  p.porCam = number(t, c.porCam);
  p.kmCond = number(t, c.kmCond);
  p.eurKm = number(t, c.eurKm);
  p.kmCond2 = number(t, c.kmCond2);
  p.eurKm2 = number(t, c.eurKm2);
  return p;
}

CamposLineaGasto::CamposLineaGasto(const TDbf& t)
    : pparte(pos(t, "PPARTE")),
      nparte(pos(t, "NPARTE")),
      cr(pos(t, "C_R")),
      camion(pos(t, "CAMION")),
      concepto(pos(t, "CONCEPTO")),
      contado(pos(t, "CONTADO")),
      fecha(pos(t, "FECHA")),
      deFecha(pos(t, "DEFECHA")),
      aFecha(pos(t, "AFECHA")),
      importe(pos(t, "IMPORTE")),
      cambio(pos(t, "CAMBIO")),
      tipoIva(pos(t, "TIPOIVA")),
      cantidad(pos(t, "CANTIDAD")) {}

LineaGastoLiq LeerLineaGasto(TDbf& t) { return LeerLineaGasto(t, CamposLineaGasto(t)); }

LineaGastoLiq LeerLineaGasto(TDbf& t, const CamposLineaGasto& c) {
  LineaGastoLiq l;
  l.pparte = text(t, c.pparte);
  l.nparte = text(t, c.nparte);
  l.cr = text(t, c.cr);
  l.camion = text(t, c.camion);
  l.concepto = text(t, c.concepto);
  l.contado = text(t, c.contado);
  l.fecha = date(t, c.fecha);
  l.deFecha = date(t, c.deFecha);
  l.aFecha = date(t, c.aFecha);
  l.importe = number(t, c.importe);
  l.cambio = number(t, c.cambio);
  l.tipoIva = number(t, c.tipoIva);
  l.cantidad = number(t, c.cantidad);
  return l;
}

DatoCondLiq LeerDatoConductor(TDbf& t) {
  DatoCondLiq d;
  d.conductor = t.GetText("CONDUCTOR");
  d.fecha = t.GetDate("FECHA");
  // The payroll cost is the sum of the four amounts; the allowance is DIAS x EURDIA to cents, e.g.
  // 4 x 30.125 = 120.50.
  d.nomina = t.GetNumber("NOMINA") + t.GetNumber("SSOCIAL") + t.GetNumber("PRIMAS") + t.GetNumber("IRPF");
  d.allowance = (t.GetNumber("DIAS") * t.GetNumber("EURDIA")).round(2);
  return d;
}

// ---- contributions -----------------------------------------------------------------

namespace {

void push(Apuntes& a, std::string_view cr, std::string_view codigo, const std::string& mes,
          const Decimal& kms, const Decimal& ingresos, const std::string& campo, const Decimal& importe,
          const Decimal& litros = Decimal()) {
  // A posting needs a month and a vehicle, and is dropped when all four of its figures are zero.
  if (mes.empty() || blank(codigo)) return;
  if (kms.isZero() && ingresos.isZero() && importe.isZero() && litros.isZero()) return;
  a.push_back({std::string(cr), padded(codigo, 4), mes, kms, ingresos, campo, importe, litros});
}

// Shares of `total` proportional to the weights, each rounded to cents; the last
// non-zero weight takes what rounding left, so the shares add up to total.
std::vector<Decimal> shares(const Decimal& total, const std::vector<Decimal>& weights) {
  // E.g. 10.00 over weights 1, 1, 1 gives 3.33, 3.33 and 3.34. Zero weights get 0, and when every
  // weight is zero every share is 0, so the total is not posted at all.
  std::vector<Decimal> out(weights.size());
  Decimal sum;
  for (const Decimal& w : weights) sum += w;
  if (sum.isZero()) return out;
  size_t last = 0;
  for (size_t i = 0; i < weights.size(); ++i)
    if (!weights[i].isZero()) last = i;
  Decimal given;
  for (size_t i = 0; i < weights.size(); ++i) {
    if (weights[i].isZero()) continue;
    out[i] = i == last ? total.round(2) - given : (total * weights[i] / sum).round(2);
    given += out[i];
  }
  return out;
}

}  // namespace

Apuntes AportacionParte(const ParteLiq& p) {
  Apuntes a;
  const std::string mes = MesDe(p.fecha);
  const Decimal km1 = p.km1(), km2 = p.km2(), total = km1 + km2;
  // The trailer gets both trucks' kilometres; each truck gets its own.
  push(a, "R", p.remolque, mes, total, 0, "", 0);
  push(a, "C", p.camion, mes, km1, 0, "", 0);
  push(a, "C", p.camion2, mes, km2, 0, "", 0);
  // Each driver's pay to cents, as his own settlement pays it; the trucks' shares add
  // up to exactly that.
  const Decimal pay = PagoKm(p, false) + PagoKm(p, true);
  if (!pay.isZero()) {
    const std::string campo = CampoGasto(11, false);
    // Without readings the whole pay goes to the first truck; if that slot is blank, push drops
    // it.
    if (total.isZero()) {
      push(a, "C", p.camion, mes, 0, 0, campo, pay);
    } else {
      // Shared by kilometres: pay 100 with 300 and 100 km gives 75 and 25.
      const std::vector<Decimal> s = shares(pay, {km1, km2});
      push(a, "C", p.camion, mes, 0, 0, campo, s[0]);
      push(a, "C", p.camion2, mes, 0, 0, campo, s[1]);
    }
  }
  return a;
}

Apuntes AportacionPorte(const ParteLiq& p, const Decimal& base) {
  Apuntes a;
  if (base.isZero()) return a;
  const std::string mes = MesDe(p.fecha);
  const Decimal km1 = p.km1(), km2 = p.km2(), total = km1 + km2;
  // E.g. base 1000 with PORREM 20 gives the trailer 200.
  if (!p.porRem.isZero()) push(a, "R", p.remolque, mes, 0, (base * p.porRem / kCien).round(2), "", 0);
  if (total.isZero()) {
    push(a, "C", p.camion, mes, 0, (base * p.porCam / kCien).round(2), "", 0);
  } else {
    // PORCAM percent split by kilometres: base 1000, PORCAM 80, 300 and 100 km gives 600 and 200,
    // each rounded to cents on its own.
    push(a, "C", p.camion, mes, 0, (base * p.porCam * km1 / (total * kCien)).round(2), "", 0);
    push(a, "C", p.camion2, mes, 0, (base * p.porCam * km2 / (total * kCien)).round(2), "", 0);
  }
  return a;
}

Apuntes AportacionGasto(const LineaGastoLiq& l, const ConceptoLiq& c, const std::string& mesParte) {
  Apuntes a;
  // Lines without an amount, or whose concept has no group from 1 to 20, post nothing; neither
  // does a line that is for neither a truck nor a trailer.
  if (l.importe.isZero() || c.grupo < 1 || c.grupo > 20) return a;
  const std::string cr = trimRight(l.cr);
  if (cr != "C" && cr != "R") return a;
  const Decimal euros = ImporteEuros(l.importe, l.cambio, l.tipoIva);
  const std::string campo = CampoGasto(c.grupo, trimRight(l.contado) == "S");
  // Only group 1 carries litres.
  const Decimal litros = c.grupo == 1 ? l.cantidad : Decimal();
  // A spread concept with a valid date range is split over the months it covers, weighted by days:
  // 15 January to 10 February is 17 and 10 days, so 270 gives 170 and 100.
  if (c.repartir && !l.deFecha.isEmpty() && !l.aFecha.isEmpty() && l.deFecha <= l.aFecha) {
    std::vector<std::string> meses;
    std::vector<Decimal> dias;
    for (Date d = l.deFecha; !d.isEmpty() && d <= l.aFecha;) {
      // Each piece ends at the month's end or at the range's end; the next one starts the
      // following day.
      const Date e = std::min(l.aFecha, d.lastDayOfMonth());
      meses.push_back(MesDe(d));
      dias.push_back(Decimal(e - d + 1));
      d = e.addDays(1);
    }
    // Fuel litres follow the amount by days, so litres per kilometre of a month are
    // the month's own.
    const std::vector<Decimal> s = shares(euros, dias), lt = shares(litros, dias);
    for (size_t i = 0; i < meses.size(); ++i) push(a, cr, l.camion, meses[i], 0, 0, campo, s[i], lt[i]);
    return a;
  }
  // A line tied to a trip sheet goes to the sheet's month, otherwise to its own date's month.
  const std::string mes = mesParte.empty() ? MesDe(l.fecha) : mesParte;
  // ImporteEuros keeps four decimals; the posting is rounded to cents here.
  push(a, cr, l.camion, mes, 0, 0, campo, euros.round(2), litros);
  return a;
}

Apuntes AportacionConductor(const DatoCondLiq& d, const KmPorCamion& km) {
  Apuntes a;
  if (blank(d.conductor)) return a;
  const std::string mes = MesDe(d.fecha);
  std::vector<std::string> trucks;
  std::vector<Decimal> weights;
  for (const auto& [t, k] : km) {
    // Trucks with no positive weight or a blank code take no share. With none left, the driver
    // line posts nothing.
    if (k.sign() <= 0 || blank(t)) continue;
    trucks.push_back(t);
    weights.push_back(k);
  }
  // Payroll cost goes to group 10 and the allowance to group 11, both credit, shared by the same
  // weights.
  const std::vector<Decimal> n = shares(d.nomina, weights), al = shares(d.allowance, weights);
  for (size_t i = 0; i < trucks.size(); ++i) {
    push(a, "C", trucks[i], mes, 0, 0, CampoGasto(10, false), n[i]);
    push(a, "C", trucks[i], mes, 0, 0, CampoGasto(11, false), al[i]);
  }
  return a;
}

// ---- lock ------------------------------------------------------------------------

LiqLock::LiqLock(TEmpresa& e)
    : lock_(*e.oLiquid, data::kSettlementOffset,
            "Otro usuario está actualizando la liquidación mensual.\r\n¿Desea reintentarlo?") {}

// ---- Liquidador --------------------------------------------------------------------

Liquidador::Liquidador(TEmpresa& e)
    : e_(e),
      liquid_(e.GetLiquid()),
      partes_(e.GetPartes()),
      portes_(e.GetPortes()),
      lineas_(e.GetLineas()),
      concep_(e.GetConceptos()) {}

ConceptoLiq Liquidador::Concepto(const std::string& codigo) {
  ConceptoLiq c;
  // A blank or unknown code gives the ConceptoLiq as constructed. The group comes from the EXPLOT
  // text through CodeValue.
  if (blank(codigo) || !concep_->Seek(padded(codigo, 6))) return c;
  const std::string g = trimRight(concep_->GetText("EXPLOT"));
  c.grupo = static_cast<int>(data::CodeValue(g));
  c.repartir = trimRight(concep_->GetText("REPARTIR")) == "S";
  return c;
}

// A blank number or a sheet not found gives "", so the line is posted by its own date. The seek
// leaves partes_ on the NUMERO tag.
std::string Liquidador::MesParte(const std::string& pparte, const std::string& nparte) {
  if (blank(nparte)) return {};
  partes_->OrdSetFocus("NUMERO");
  if (!partes_->Seek(padded(pparte, 2) + padded(nparte, 6))) return {};
  return MesDe(partes_->GetDate("FECHA"));
}

// Scans both driver tags and adds each truck's kilometres, counting trips per first truck along
// the way. Field positions are resolved on the first sheet and kept in cp_.
KmPorCamion Liquidador::KmConductor(const std::string& conductor, const std::string& mes) {
  KmPorCamion km, viajes;
  if (blank(conductor) || mes.empty()) return km;
  TDbf& p = *partes_;
  Decimal total;
  for (const char* tag : {"CONDUCTOR", "CONDUCTO2"}) {
    p.OrdSetFocus(tag);
    p.SetScope(padded(conductor, 6) + mes);
    for (p.GoTop(); !p.Eof(); p.Skip()) {
      // Only the trucks and readings: this runs over every sheet of a driver's month.
      if (!cp_) cp_.emplace(p);
      ParteLiq s;
      s.camion = p.FieldGet(cp_->camion).asText();
      s.camion2 = p.FieldGet(cp_->camion2).asText();
      s.kmSal = p.FieldGet(cp_->kmSal).asNumber();
      s.kmLleg = p.FieldGet(cp_->kmLleg).asNumber();
      s.kmSal2 = p.FieldGet(cp_->kmSal2).asNumber();
      s.kmLleg2 = p.FieldGet(cp_->kmLleg2).asNumber();
      // Blank truck slots are skipped, so they never become weights.
      if (!blank(s.camion)) km[s.camion] += s.km1();
      if (!blank(s.camion2)) km[s.camion2] += s.km2();
      total += s.km1() + s.km2();
      if (!blank(s.camion)) viajes[s.camion] += 1;
    }
    p.ClearScope();
  }
  // The other methods expect the NUMERO tag on partes_.
  p.OrdSetFocus("NUMERO");
  // Trips without readings still cost the driver's month: shared by trips then.
  return total.isZero() ? viajes : km;
}

Apuntes Liquidador::DeLineaGasto(const LineaGastoLiq& l) {
  return AportacionGasto(l, Concepto(l.concepto), MesParte(l.pparte, l.nparte));
}

Apuntes Liquidador::DeDatoConductor(const DatoCondLiq& d) {
  return AportacionConductor(d, KmConductor(d.conductor, MesDe(d.fecha)));
}

Apuntes Liquidador::DeConductorMes(const std::string& conductor, const std::string& mes) {
  Apuntes out;
  if (blank(conductor) || mes.empty()) return out;
  // Computed once for all of the month's lines instead of once per line.
  const KmPorCamion km = KmConductor(conductor, mes);
  TDbf& l = *lineas_;
  l.OrdSetFocus("CONDUCTOR");
  l.SetScope("DC" + padded(conductor, 6) + mes);
  for (l.GoTop(); !l.Eof(); l.Skip()) {
    Apuntes a = AportacionConductor(LeerDatoConductor(l), km);
    out.insert(out.end(), a.begin(), a.end());
  }
  l.ClearScope();
  l.OrdSetFocus("NUMERO");
  return out;
}

bool Liquidador::Aplicar(bool lAdd, const Apuntes& a) {
  // Pending marks become RECALCULAR flags before anything is posted.
  MarcarPendientes(e_);
  bool ok = true;
  for (const Apunte& x : a)
    ok = ADDLIQ(lAdd, *liquid_, x.cr, x.codigo, x.mes, x.kms, x.ingresos, x.campo, x.importe) && ok;
  return ok;
}

// ---- ADDLIQ and the posting functions ------------------------------------------------

bool ADDLIQ(bool lAdd, TDbf& liquid, std::string_view cTipo, std::string_view cCodigo,
            std::string_view cMes, const Decimal& nKms, const Decimal& nIngresos,
            std::string_view cCampo, const Decimal& nImporte, bool lRecalcular) {
  // Nothing to post counts as success.
  if (cMes.empty() || blank(cCodigo)) return true;
  liquid.OrdSetFocus("MES");
  if (!liquid.Seek(liqKey(cTipo, cCodigo, cMes))) {
    // Subtracting from a month that has no record changes nothing.
    if (!lAdd) return true;  // nothing was ever added there
    if (!liquid.Append(true)) {
      // A record that cannot be added or locked leaves the month in the pending list and tells the
      // user.
      giveUp(liquid, cTipo, cCodigo, cMes);
      return false;
    }
    liquid.PutText("C_R", cTipo);
    liquid.PutText("CODIGO", padded(cCodigo, 4));
    liquid.PutText("MES", cMes);
  } else if (!liquid.RegLock(true)) {
    giveUp(liquid, cTipo, cCodigo, cMes);
    return false;
  }
  const Decimal sign = lAdd ? 1 : -1;
  if (!nKms.isZero()) liquid.PutNumber("KMS", liquid.GetNumber("KMS") + nKms * sign);
  if (!nIngresos.isZero()) liquid.PutNumber("INGRESOS", liquid.GetNumber("INGRESOS") + nIngresos * sign);
  // A group the table has no field for is skipped.
  if (!cCampo.empty() && liquid.FieldPos(cCampo) > 0 && !nImporte.isZero())
    liquid.PutNumber(cCampo, liquid.GetNumber(cCampo) + nImporte * sign);
  if (lRecalcular) liquid.PutBool("RECALCULAR", true);
  liquid.RegUnlock(true);
  return true;
}

bool LIQKMS(bool lAdd, TEmpresa& e, TDbf& partes) {
  Liquidador L(e);
  return L.Aplicar(lAdd, AportacionParte(LeerParte(partes)));
}

bool LIQINGRESOS(bool lAdd, TEmpresa& e, TDbf& partes, TDbf& portes) {
  Liquidador L(e);
  // The consignment's BASE is what its percentages are applied to.
  return L.Aplicar(lAdd, AportacionPorte(LeerParte(partes), portes.GetNumber("BASE")));
}

bool LIQGASTOS(bool lAdd, TEmpresa& e, TDbf& lineas) {
  Liquidador L(e);
  return L.Aplicar(lAdd, L.DeLineaGasto(LeerLineaGasto(lineas)));
}

// ---- recomputation -------------------------------------------------------------------

bool LiqCifras::operator==(const LiqCifras& o) const {
  if (kms != o.kms || ingresos != o.ingresos) return false;
  // Groups run from 1 to 20; index 0 is not compared.
  for (int i = 1; i <= 20; ++i)
    if (contado[i] != o.contado[i] || credito[i] != o.credito[i]) return false;
  return true;
}


LiqCifras CalcularMes(TEmpresa& e, std::string_view cTipo, std::string_view cCodigo, std::string_view cMes) {
  // The settlement and the analyses share one source of figures: a month's rows.
  const std::string mes(cMes);
  Explotacion x(e);
  // The same month as both ends of the range.
  return CifrasMes(x.Filas(cTipo, cCodigo, mes, mes), mes);
}

LiqCifras LeerMes(TEmpresa& e, std::string_view cTipo, std::string_view cCodigo, std::string_view cMes,
                  bool* marcado) {
  LiqCifras f;
  if (marcado) *marcado = false;
  auto t = e.GetLiquid();
  // A month without a record reads as zeros and not marked.
  if (!t->Seek(liqKey(cTipo, cCodigo, cMes))) return f;
  f.kms = t->GetNumber("KMS");
  f.ingresos = t->GetNumber("INGRESOS");
  for (int g = 1; g <= 20; ++g) {
    f.contado[g] = t->GetNumber(CampoGasto(g, true));
    f.credito[g] = t->GetNumber(CampoGasto(g, false));
  }
  if (marcado) *marcado = t->GetBool("RECALCULAR");
  return f;
}

bool Recalcular(TEmpresa& e, std::string_view cTipo, std::string_view cCodigo, std::string_view cMes) {
  if (cMes.empty() || blank(cCodigo)) return false;
  // Holds the settlement lock for the whole rebuild; a refused lock, or a record that cannot be
  // added or locked, returns false with nothing written.
  LiqLock lock(e);
  if (!lock.held()) return false;
  const LiqCifras f = CalcularMes(e, cTipo, cCodigo, cMes);
  auto t = e.GetLiquid();
  if (!t->Seek(liqKey(cTipo, cCodigo, cMes))) {
    if (!t->Append(true)) return false;
  } else if (!t->RegLock(true)) {
    return false;
  }
  t->PutText("C_R", cTipo);
  t->PutText("CODIGO", padded(cCodigo, 4));
  t->PutText("MES", cMes);
  t->PutNumber("KMS", f.kms);
  t->PutNumber("INGRESOS", f.ingresos);
  // Every group is stored, named or not, so that the postings (which reach every
  // group) and the recomputation always agree; the window shows the named ones.
  for (int g = 1; g <= 20; ++g) {
    t->PutNumber(CampoGasto(g, true), f.contado[g]);
    t->PutNumber(CampoGasto(g, false), f.credito[g]);
  }
  t->PutBool("RECALCULAR", false);
  t->RegUnlock(true);
  const MesVehiculo mark{std::string(cTipo), padded(cCodigo, 4), std::string(cMes)};
  // The list is checked first, so the pending-marks lock is taken only when the month is listed.
  if (auto marks = readMarks(pendingPath(*e.oLiquid)); marks && marks->count(mark)) removeMarks(*e.oLiquid, {mark});
  return true;
}

std::vector<std::string> GETEXPLOTACION(engine::TDbf& config, bool lTodos) {
  std::vector<std::string> out;
  // A config handle left at its end is moved to its first record.
  if (config.lOpened && config.Eof()) config.GoTop();
  const bool read = config.lOpened && !config.Eof();
  for (int g = 1; g <= 20; ++g) {
    const std::string field = "GASTOS" + CEROS(g, 2);
    // Each entry is "NN: " plus the group's name from CONFIG, or nothing when the field or record
    // is missing.
    out.push_back(CEROS(g, 2) + ": " + (read && config.FieldPos(field) > 0 ? config.GetText(field) : std::string()));
  }
  while (!out.empty() && trimRight(out.back()).size() <= 3) out.pop_back();
  if (lTodos) out.insert(out.begin(), "< Todos >");
  return out;
}

std::vector<std::string> GETEXPLOTACION(TEmpresa& e) {
  auto c = e.GetConfig();
  if (!c) return {};
  return GETEXPLOTACION(*c);
}

std::set<MesVehiculo> PendientesRecalcular(const TEmpresa& e) {
  auto marks = readMarks(pendingPath(*e.oLiquid));
  // A list that cannot be read is shown as empty.
  return marks ? std::move(*marks) : Marks{};
}

void MarcarPendientes(TEmpresa& e) {
  auto marks = readMarks(pendingPath(*e.oLiquid));
  if (!marks || marks->empty()) return;
  Quietly quiet;
  auto t = e.GetLiquid();
  Marks written;
  for (const MesVehiculo& m : *marks) {
    const auto& [tipo, codigo, mes] = m;
    // Marks whose record can be neither locked nor added stay in the list for the next posting.
    if (!(t->Seek(liqKey(tipo, codigo, mes)) ? t->RegLock(true) : t->Append(true))) continue;
    t->PutText("C_R", tipo);
    t->PutText("CODIGO", codigo);
    t->PutText("MES", mes);
    t->PutBool("RECALCULAR", true);
    t->RegUnlock(true);
    written.insert(m);
  }
  // Only the marks flagged here leave the list, so marks added meanwhile by another workstation
  // stay.
  removeMarks(*e.oLiquid, written);
}

bool AnotarPendientes(TEmpresa& e, const std::set<MesVehiculo>& meses) {
  // Nothing to add counts as success.
  if (meses.empty()) return true;
  return changeMarks(*e.oLiquid, [&](Marks& m) {
    bool changed = false;
    for (const MesVehiculo& x : meses) changed = m.insert(x).second || changed;
    return changed;
  });
}

// ---- a concept's group or spreading changed ------------------------------------------

namespace {

std::string mesTexto(const std::string& mes) {
  return mes.size() == 6 ? mes.substr(4, 2) + "/" + mes.substr(0, 4) : mes;
}

}  // namespace

bool GuardarConcepto(TEmpresa& e, const std::string& codigo, const ConceptoLiq& nuevo,
                     const std::function<bool()>& guardar, data::ProgressSink& progress) {
  Liquidador L(e);
  const ConceptoLiq antes = L.Concepto(codigo);
  // `antes` is read before saving, so it is the stored concept. A blank code, or an unchanged
  // group and spreading, only saves.
  if (blank(codigo) || (antes.grupo == nuevo.grupo && antes.repartir == nuevo.repartir)) return guardar();
  // The concept's expense lines, each with the month of its trip sheet.
  std::vector<std::pair<LineaGastoLiq, std::string>> lines;
  auto readLines = [&] {
    lines.clear();
    TDbf& l = L.lineas();
    l.OrdSetFocus("CONCEPTO");
    l.SetScope(padded(codigo, 6));
    for (l.GoTop(); !l.Eof(); l.Skip())
      if (l.GetText("TIPO") == "GA") lines.emplace_back(LeerLineaGasto(l), std::string());
    l.ClearScope();
    l.OrdSetFocus("NUMERO");
    // Months are resolved once the LINEAS scope is cleared, each from its line's trip sheet.
    for (auto& [line, mes] : lines) mes = L.MesParte(line.pparte, line.nparte);
  };
  readLines();
  if (lines.empty()) return guardar();

  LiqLock lock(e);
  // Read again under the lock: a line posted meanwhile elsewhere is moved too.
  if (lock.held()) readLines();
  // Without the lock the concept is still saved, and every month touched by the old or the new
  // postings is listed as pending and shown to the user.
  if (!lock.held()) {
    if (!guardar()) return false;
    const ConceptoLiq despues = L.Concepto(codigo);
    std::set<MesVehiculo> meses;
    for (const auto& [line, mes] : lines)
      for (const ConceptoLiq& c : {antes, despues})
        for (const Apunte& a : AportacionGasto(line, c, mes)) meses.insert({a.cr, a.codigo, a.mes});
    const bool noted = AnotarPendientes(e, meses);
    std::string list;
    int shown = 0;
    for (const auto& [cr, vehiculo, mes] : meses) {
      // At most eight months are listed, then "...".
      if (++shown > 8) {
        list += "\r\n...";
        break;
      }
      list += std::string("\r\n") + (cr == "R" ? "Remolque " : "Camión ") + trimRight(vehiculo) + ", " + mesTexto(mes);
    }
    ui().alert("El concepto se ha grabado, pero no se ha podido actualizar la liquidación mensual\r\n"
               "con su nuevo grupo o reparto." +
               std::string(noted ? "\r\nEstos meses quedan pendientes de recalcular:"
                                 : "\r\nTampoco se han podido anotar como pendientes de recalcular;\r\n"
                                   "recalcule desde la liquidación de cada vehículo:") +
               list);
    // True because the concept was saved, even though the settlement was not updated.
    return true;
  }
  if (!guardar()) return false;
  // Read after saving, so it is the concept as stored.
  const ConceptoLiq despues = L.Concepto(codigo);
  progress.label("Actualizando la liquidación mensual con el concepto " + trimRight(codigo) + "...");
  Apuntes quitar, poner;
  const int total = static_cast<int>(lines.size());
  int done = 0;
  for (const auto& [line, mes] : lines) {
    for (Apunte& a : AportacionGasto(line, antes, mes)) quitar.push_back(std::move(a));
    for (Apunte& a : AportacionGasto(line, despues, mes)) poner.push_back(std::move(a));
    progress.progress(++done, total);
  }
  // The old postings are taken out before the new ones go in; a posting that fails leaves its
  // month pending through ADDLIQ.
  L.Aplicar(false, quitar);
  L.Aplicar(true, poner);
  return true;
}

// Any LINEAS line of any type with this concept counts as use.
bool ConceptoEnUso(TEmpresa& e, const std::string& codigo) {
  if (blank(codigo)) return false;
  auto l = e.GetLineas();
  l->OrdSetFocus("CONCEPTO");
  l->SetScope(padded(codigo, 6));
  l->GoTop();
  return !l->Eof();
}

}  // namespace korvex::settlements
