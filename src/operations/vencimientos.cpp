/*
 * Works out instalment due dates from a payment method read from the tables file and a client's
 * payment rules. LeerReglasPago copies the rule fields from the client cursor. DIAPAGO moves a
 * date forward until it meets the day-of-month or week rule and avoids excepted weekdays and
 * periods. CalcularVencimientos chains DIAPAGO from the first due date by the method's gap, and
 * GET_VTOS joins the lookups. The two underscore functions render the rules as text.
 */
#include "operations/vencimientos.h"

#include <cctype>

#include "operations/rules_util.h"

namespace korvex::operations {

namespace {

// Enough for any rule that can be met at all: payment days and weekdays repeat every
// month, excepted periods every year.
constexpr int kMaxDias = 366;

// Val(): the leading digits after blanks; letters read 0.
int valor(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  int n = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && n < 10000) n = n * 10 + (s[i++] - '0');
  return n;
}

char letra(const Date& d) { return "DLMXJVS"[d.dayOfWeek() % 7]; }

bool contiene(const std::string& field, char c) { return Trim(field).find(c) != std::string::npos; }

// Days 1 to 7 are week 1, 8 to 14 week 2, and 29 to 31 week 5, which indexes the fifth rule field.
int semana(const Date& d) { return (d.day() - 1) / 7 + 1; }

// A month count that keeps increasing across years, so a change from December to January still
// compares as later.
int anoMes(const Date& d) { return d.year() * 12 + d.month(); }

// "dd/mm" as month*100+day; nullopt for a blank bound.
std::optional<int> limite(const std::string& s) {
  const std::string t = Trim(s);
  if (t.empty()) return std::nullopt;
  const size_t slash = t.find('/');
  const int dia = valor(t.substr(0, slash));
  const int mes = slash == std::string::npos ? 0 : valor(t.substr(slash + 1));
  // "15/03" gives 315; a bound without a slash gives the day alone, with month 0.
  return mes * 100 + dia;
}

bool enPeriodo(const ReglasPago& r, const Date& d) {
  const int md = d.month() * 100 + d.day();
  for (int p = 0; p < 3; ++p) {
    const std::string& a = r.aPeriodos[p * 2];
    const std::optional<int> fin = limite(r.aPeriodos[p * 2 + 1]);
    // A pair with a blank end is ignored; a blank start counts as 101.
    if (!fin) continue;
    const int ini = limite(a).value_or(101);
    // A start after the end wraps over the year end: with start 1201 and end 115, both md 1220 and
    // md 110 are inside.
    if (ini <= *fin ? (md >= ini && md <= *fin) : (md >= ini || md <= *fin)) return true;
  }
  return false;
}

}  // namespace

ReglasPago LeerReglasPago(engine::TDbf& c) {
  ReglasPago r;
  const char* dias[] = {"DIAPAGO1", "DIAPAGO2", "DIAPAGO3", "DIAPAGO4", "DIAPAGO5"};
  const char* periodos[] = {"EXCEP11", "EXCEP12", "EXCEP21", "EXCEP22", "EXCEP31", "EXCEP32"};
  // With no client record every rule stays blank, and DIAPAGO then returns its date unchanged.
  if (c.Eof()) return r;
  for (int i = 0; i < 5; ++i) r.aDias[i] = c.GetText(dias[i]);
  r.cExcepto = c.GetText("DIAEXCEP");
  for (int i = 0; i < 6; ++i) r.aPeriodos[i] = c.GetText(periodos[i]);
  return r;
}

std::optional<Date> DIAPAGO(const ReglasPago& r, const Date& desde) {
  if (desde.isEmpty()) return desde;
  std::string unidos;
  int suma = 0;
  for (const auto& f : r.aDias) {
    unidos += Trim(f);
    suma += valor(f);
  }
  int primerDia = 0;
  for (const auto& f : r.aDias)
    if (valor(f) > 0) {
      primerDia = valor(f);
      break;
    }
  // Any positive number makes this a day-of-month rule, and letters in other fields are then
  // ignored. Fields that are filled but all read 0 make it a week rule of letters.
  const bool reglaDias = !unidos.empty() && suma > 0;
  const bool reglaSemana = !unidos.empty() && suma == 0;
  const std::string& quinta = r.aDias[4];

  Date d = desde;
  // One pass applies every rule. Moving past an excepted weekday or period can break the day rule,
  // so passes repeat until one leaves the date unchanged.
  for (int pasada = 0; pasada < kMaxDias; ++pasada) {
    const Date inicio = d;
    if (reglaDias) {
      int y = d.year(), m = d.month(), q = 0;
      // Takes the first field, in field order, whose day is not before the current day. With days
      // 5 and 20, the 10th goes to the 20th, and the 22nd goes to the 5th of the next month.
      for (const auto& f : r.aDias)
        if (valor(f) > 0 && valor(f) >= d.day()) {
          q = valor(f);
          break;
        }
      if (q == 0) {
        q = primerDia;
        if (++m > 12) m = 1, ++y;
      }
      // Clamped to the month's length, so day 31 in a 30-day month gives the 30th.
      q = std::min(q, Date::daysInMonth(y, m));
      d = Date::fromYmd(y, m, q).value();
    }
    if (reglaSemana) {
      const int mes = anoMes(d);
      int pasos = 0;
      auto avanzar = [&](auto vale) {
        while (!(vale(d) && !contiene(r.cExcepto, letra(d)))) {
          if (++pasos > kMaxDias) return false;
          d = d.addDays(1);
        }
        return true;
      };
      // Walks forward until the date's weekday letter, or 'T', is in its week's field and is not
      // excepted, or until the month ends.
      if (!avanzar([&](const Date& x) {
            const std::string& f = r.aDias[semana(x) - 1];
            return contiene(f, letra(x)) || contiene(f, 'T') || anoMes(x) > mes;
          }))
        return std::nullopt;
      // If the walk went past the month's end without a match, it steps back into the last seven
      // days and searches again with the fifth field.
      if (anoMes(d) > mes) {
        d = d.addDays(-7);
        if (!avanzar(
                [&](const Date& x) { return contiene(quinta, letra(x)) || contiene(quinta, 'T') || anoMes(x) > mes; }))
          return std::nullopt;
      }
    }
    for (int pasos = 0; contiene(r.cExcepto, letra(d)); ++pasos) {
      // More than seven steps means every weekday is excepted.
      if (pasos > 7) return std::nullopt;
      d = d.addDays(1);
    }
    for (int pasos = 0; enPeriodo(r, d); ++pasos) {
      if (pasos > kMaxDias) return std::nullopt;
      d = d.addDays(1);
    }
    // Gives up once the result is more than 366 days past the start.
    if (d - desde > kMaxDias || d.isEmpty()) return std::nullopt;
    if (d == inicio) return d;
  }
  return std::nullopt;
}

FormaPago BuscarFormaPago(data::TEmpresa& e, const std::string& codigo) {
  FormaPago f;
  // cCodigo keeps three characters; the lookup key is "FP" plus the code padded to six.
  f.cCodigo = Pad(codigo, 3);
  // A blank code leaves lExiste false, which CalcularVencimientos reports as a missing method.
  if (Blank(codigo)) return f;
  auto t = e.GetTablas();
  if (!t->Seek("FP" + Pad(codigo, 6))) return f;
  f.lExiste = true;
  f.cNombre = t->GetText("NOMBRE");
  f.cTipoEfec = t->GetText("TIPOEFEC");
  f.nEnvios = static_cast<int>(t->GetNumber("NENVIOS").toInt64());
  f.nD1Ven = static_cast<int>(t->GetNumber("D1VEN").toInt64());
  f.nDEntre = static_cast<int>(t->GetNumber("DENTRE").toInt64());
  return f;
}

FormaPago FormaPagoFactura(data::TEmpresa& e, const std::string& fpagoPorte, const std::string& fpagoCliente) {
  FormaPago f = BuscarFormaPago(e, fpagoPorte);
  // The porte's method wins when it exists; otherwise the client's is used.
  return f.lExiste ? f : BuscarFormaPago(e, fpagoCliente);
}

Vencimientos CalcularVencimientos(const ReglasPago& r, const FormaPago& fp, const Date& emision,
                                  const Date& primerVto) {
  Vencimientos v;
  if (!fp.lExiste) {
    v.cError = "No existe la forma de pago " + Trim(fp.cCodigo) + ".";
    return v;
  }
  if (fp.nEnvios <= 0) {
    v.cError = "La forma de pago " + Trim(fp.cCodigo) + " no tiene efectos.";
    return v;
  }
  // A negative first due day means the instalments have no due date at all.
  if (primerVto.isEmpty() && fp.nD1Ven < 0) {
    v.aFechas.assign(fp.nEnvios, Date());
    return v;
  }
  // The first due date is the given one, or else the issue date plus D1VEN. Each later date is the
  // previous adjusted date plus DENTRE, so adjustments carry forward.
  std::optional<Date> d = DIAPAGO(r, primerVto.isEmpty() ? emision.addDays(fp.nD1Ven) : primerVto);
  for (int i = 0; i < fp.nEnvios; ++i) {
    // One unreachable date clears every date already found.
    if (!d) {
      v.aFechas.clear();
      v.cError = "Los días de pago del cliente no permiten ninguna fecha de vencimiento.";
      return v;
    }
    v.aFechas.push_back(*d);
    if (i + 1 < fp.nEnvios) d = DIAPAGO(r, d->addDays(fp.nDEntre));
  }
  return v;
}

Vencimientos GET_VTOS(data::TEmpresa& e, const std::string& cliente, const std::string& fpago, const Date& emision) {
  auto c = e.GetClientes();
  ReglasPago r;
  // An unknown client gets blank rules, so its dates are left unadjusted.
  if (c->Seek(Pad(cliente, 6))) r = LeerReglasPago(*c);
  return CalcularVencimientos(r, BuscarFormaPago(e, fpago), emision);
}

std::string _DIASDEPAGO(const std::string& d1, const std::string& d2, const std::string& d3, const std::string& d4,
                        const std::string& d5) {
  const std::string* f[] = {&d1, &d2, &d3, &d4, &d5};
  std::string out;
  for (int k = 0; k < 5; ++k) {
    const std::string t = Trim(*f[k]);
    if (t.empty()) continue;
    if (!out.empty()) out += ' ';
    // Letter fields get their field number and a marker byte in front; number fields appear as
    // written, so "L" in the second field gives "2", the marker, then "L".
    out += valor(t) == 0 ? std::to_string(k + 1) + "\xBA" + t : t;
  }
  return out;
}

std::string _EXCEPTOFECHASDEPAGO(const std::string& a1, const std::string& a2, const std::string& b1,
                                 const std::string& b2, const std::string& c1, const std::string& c2) {
  const std::pair<const std::string*, const std::string*> p[] = {{&a1, &a2}, {&b1, &b2}, {&c1, &c2}};
  std::string out;
  for (const auto& [ini, fin] : p) {
    // Pairs with a blank start are skipped; each other pair prints as "start al end", joined by ";
    // ".
    if (Blank(*ini)) continue;
    if (!out.empty()) out += "; ";
    out += Trim(*ini) + " al " + Trim(*fin);
  }
  return out;
}

}  // namespace korvex::operations
