/*
 * Turns a stored remittance of receivables into a bank file in one of four layouts: SEPA flat,
 * Norma 19, Norma 58 or SEPA XML. FicheroRemesa keeps the required order of steps. LeerRemesaBanco
 * gathers the remittance, company, bank, client and account data into one RemesaBanco.
 * ComprobarRemesaBanco then returns the first fault it finds, and a text writer builds fixed-width
 * CRLF records through Registro, one group per collection date found by PorGrupos.
 * GrabarFicheroBanco replaces the target file last. The writers fill the caller's ResultadoFichero
 * counts and poll the progress sink for cancellation; any failure leaves only an error message in
 * the result.
 */
#include "operations/ficheros_banco.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <set>

#include "core/bic.h"
#include "core/checkdigits.h"
#include "core/codepage.h"
#include "core/picture.h"
#include "engine/file.h"
#include "engine/replace_file.h"
#include "operations/rules_util.h"
#include "operations/sepa_xml.h"

namespace korvex::operations {

namespace {

// Returned by the writers when the sink reports cancellation; the partial text is dropped.
const char* const kCancelado = "El proceso ha sido cancelado!";

// Only messages are converted; the file itself keeps the cp1252 bytes read from the tables.
std::string Utf8(std::string_view cp1252) { return cp1252::toUtf8(cp1252); }

// An empty string is refused, and only ASCII letters and digits pass; this applies to the company
// NIF and to the creditor suffix.
bool Alfanumerico(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

// Unlike Alfanumerico, an empty string passes, because all_of over no characters is true.
bool Cifras(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A BIC as the SEPA schemes accept it: bank (4 letters), country (2 letters), place
// (2: letter or digit, the second not "O"), optionally a branch of 3.
bool BicValido(std::string_view b) {
  if (b.size() != 8 && b.size() != 11) return false;
  auto letra = [](char c) { return c >= 'A' && c <= 'Z'; };
  auto alnum = [&](char c) { return letra(c) || (c >= '0' && c <= '9'); };
  for (size_t i = 0; i < 6; ++i)
    if (!letra(b[i])) return false;
  // The first place character may be a letter or a digit from 2 to 9; 0 and 1 are refused.
  if (!(letra(b[6]) || (b[6] >= '2' && b[6] <= '9'))) return false;
  if (!alnum(b[7]) || b[7] == 'O') return false;
  for (size_t i = 8; i < b.size(); ++i)
    if (!alnum(b[i])) return false;
  return true;
}

std::string Date8(const Date& d) { return d.dtos(); }
// ddmmyy cut from the dd/mm/yyyy text, so 05/03/2024 becomes "050324". An empty date gives six
// blanks so that the field keeps its width.
std::string Date6(const Date& d) {
  if (d.isEmpty()) return std::string(6, ' ');
  const std::string t = d.toText();  // dd/mm/yyyy
  return t.substr(0, 2) + t.substr(3, 2) + t.substr(8, 2);
}

// cents(x, n): x × 100 rounded, zero-filled to n digits. Precondition: it fits.
std::string Cents(const Decimal& x, size_t n) {
  // Example: 12.34 × 100 = 1234, which becomes "00000001234" for n = 11. A longer result is not
  // cut here.
  std::string s = std::to_string((x * Decimal(100)).round(0).toInt64());
  if (s.size() < n) s.insert(0, n - s.size(), '0');
  return s;
}
// The same zero filling, applied to counts of records and debits.
std::string Count(long v, size_t n) {
  std::string s = std::to_string(v);
  if (s.size() < n) s.insert(0, n - s.size(), '0');
  return s;
}
// Whether x × 100 fits n digits.
bool CabeCents(const Decimal& x, int n) {
  // The limit is 10^(n−2) euros. For n = 10 it is 100,000,000, so 99,999,999.99 (9,999,999,999
  // cents, 10 digits) fits and 100,000,000.00 does not.
  Decimal limite = 1;
  for (int i = 0; i < n - 2; ++i) limite *= Decimal(10);
  return x.round(2) < limite;
}

std::string Importe(const Decimal& x) {
  // Used only in messages; Trim drops the leading padding the picture leaves.
  std::string t = transform(x, "@E 999,999,999,999.99");
  return Trim(t);
}

// One record: the pieces laid end to end, then checked against the record length so
// that a wrong width anywhere shows at once instead of shifting every later field.
class Registro {
 public:
  // Two extra bytes are reserved for the CRLF that en appends.
  explicit Registro(size_t longitud) : longitud_(longitud) { s_.reserve(longitud + 2); }
  Registro& operator()(std::string_view texto, size_t ancho) {
    // Each piece goes through Pad to exactly its width, so the order of the calls is the order of
    // the fields.
    s_ += Pad(texto, ancho);
    return *this;
  }
  Registro& blancos(size_t ancho) {
    s_.append(ancho, ' ');
    return *this;
  }
  void en(std::string& out) {
    if (s_.size() != longitud_) s_.resize(longitud_, ' ');  // unreachable with the tables below
    out += s_;
    out += "\r\n";
  }

 private:
  size_t longitud_;
  std::string s_;
};

// The groups: runs of consecutive receivables with the same due date.
template <typename F>
void PorGrupos(const std::vector<EfectoBanco>& efectos, F porGrupo) {
  // Runs are half-open [i, j) and only consecutive equal dates are joined, so the receivables must
  // already be sorted by dCobro. LeerRemesaBanco's stable sort sees to that.
  size_t i = 0;
  while (i < efectos.size()) {
    size_t j = i;
    while (j < efectos.size() && efectos[j].dCobro == efectos[i].dCobro) ++j;
    porGrupo(i, j);
    i = j;
  }
}

// A SEPA debit needs the whole account: a control digit left as "*" or "." (which
// Norma 19 and 58 accept) cannot make an IBAN.
std::string MotivoCuentaSepa(const std::string& iban, const std::string& ccc) {
  // A CCC that CHECKCCC accepts but that holds non-digits is refused here. Every other case,
  // including a CCC with a bad check digit, is answered by CHECKIBAN on the IBAN field followed by
  // the account.
  if (CHECKCCC(ccc).empty() && !Cifras(ccc)) return "Para SEPA la cuenta ha de tener sus 20 cifras.";
  return CHECKIBAN(iban + ccc);
}

std::string MensajeCuenta(bool iban, const std::string& cuenta, const std::string& quien, const std::string& codigo,
                          const std::string& nombre, const std::string& motivo) {
  // Callers pass the account already converted to UTF-8; the code and name are converted here. The
  // reason comes last, after a blank line.
  const std::string cab = iban ? "El IBAN " + cuenta : "El C.C.C. " + cuenta;
  return cab + "\r\n" + quien + Utf8(codigo) + "  " + Utf8(Trim(nombre)) + "\r\n" + "es incorrecto!" + "\r\n\r\n" + motivo;
}

}  // namespace

std::string SelloHora::Hhmmss5() const {
  char buf[16];
  // HHMMSS followed by five digits of hundred-thousandths, 11 characters in all. The modulos keep
  // each field within its width, so the 16-byte buffer suffices.
  std::snprintf(buf, sizeof buf, "%02d%02d%02d%05d", nHora % 100, nMinuto % 100, nSegundo % 100,
                nCienMilesimas % 100000);
  return buf;
}

SelloHora AhoraSistema() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  // Local time is used, via the POSIX localtime_r.
  localtime_r(&t, &tm);
  const auto us =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
  SelloHora s;
  s.dFecha = Date::fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday).value();
  s.nHora = tm.tm_hour;
  s.nMinuto = tm.tm_min;
  s.nSegundo = tm.tm_sec;
  // Microseconds divided by 10 give hundred-thousandths of a second, from 0 to 99999.
  s.nCienMilesimas = static_cast<int>(us / 10);
  return s;
}

std::string ResultadoFichero::Resumen() const {
  auto derecha = [](int v) {
    std::string s = std::to_string(v);
    if (s.size() < 4) s.insert(0, 4 - s.size(), ' ');
    return s;
  };
  // The narrower picture is used when the total fits it; otherwise the widest picture is used.
  const char* pic = fitsPicture(nTotal, "@E 9,999,999.99") ? "@E 9,999,999.99" : "@E 999,999,999,999.99";
  return "NºRecibos: " + derecha(nRecibos) + "\r\n" + "NºRegistros: " + derecha(nRegistros) + "\r\n" +
         "Total euros: " + transform(nTotal, pic);
}

std::string EfectoBanco::Nombre() const { return Trim(cNumero) + "/" + Trim(cPeriodo); }

std::string RemesaBanco::Acreedor() const { return IdentificadorAcreedor(cNif9, cSufijo); }

Result<RemesaBanco> LeerRemesaBanco(data::TEmpresa& e, const std::string& periodo, const std::string& numero,
                                    bool secuencia) {
  RemesaBanco r;
  r.cPeriodo = periodo;
  r.cNumero = numero;
  auto rem = e.GetRemesas();
  auto cfg = e.GetConfig();
  auto bancos = e.GetBancos();
  auto clientes = e.GetClientes();
  // A copy of the receivables table in remittance order. Its scope "C" + period + number selects
  // just this remittance's receivables.
  auto cartera = e.GetClone("CARTER", "NREMESA");
  if (!rem || !cfg || !bancos || !clientes || !cartera) return Status::error("No se pueden abrir las tablas de la empresa.");
  // Seek may stop on a neighbouring key, so the key read back must equal the one asked for. The
  // length checks first keep a short input from matching a prefix.
  if (periodo.size() != 2 || numero.size() != 6 || !rem->Seek(periodo + numero) ||
      rem->GetText("PERIODO") + rem->GetText("NUMERO") != periodo + numero)
    return Status::error("No existe la remesa " + Trim(numero) + "/" + Trim(periodo) + ".");
  r.dFecha = rem->GetDate("FECHA");
  r.cBanco = rem->GetText("BANCO");

  cfg->GoTop();
  if (!cfg->Eof()) {
    std::string nif;
    // Hyphens are dropped and the rest trimmed and cut to 9 characters; ComprobarRemesaBanco then
    // insists on exactly 9.
    for (char c : cfg->GetText("NIF"))
      if (c != '-') nif += c;
    r.cNif9 = Trim(nif).substr(0, std::min<size_t>(9, Trim(nif).size()));
    // RAZON is used when present, EMPRESA only when RAZON is blank.
    r.cEmpresa = Blank(cfg->GetText("RAZON")) ? cfg->GetText("EMPRESA") : cfg->GetText("RAZON");
  }

  // Bank rows are keyed by TIPO + CODCLI + CODIGO. The company's own bank has "B", a blank client
  // code and the bank code padded to 6, and it is confirmed after the seek in the same way as the
  // remittance.
  const std::string claveBanco = "B" + std::string(6, ' ') + Pad(r.cBanco, 6);
  if (!Blank(r.cBanco) && bancos->Seek(claveBanco) &&
      bancos->GetText("TIPO") + bancos->GetText("CODCLI") + bancos->GetText("CODIGO") == claveBanco) {
    r.lBanco = true;
    r.cNombreBanco = bancos->GetText("NOMBRE");
    r.cIban = bancos->GetText("IBAN");
    r.cEntidad = bancos->GetText("ENTIDAD");
    r.cOficina = bancos->GetText("OFICINA");
    r.cCtrDig = bancos->GetText("CTRDIG");
    r.cCuenta = bancos->GetText("CUENTA");
    r.cBic = Trim(bancos->GetText("BIC"));
    // With no stored BIC, one is derived from the entity code.
    if (r.cBic.empty()) r.cBic = CODIGOBIC(r.cEntidad);
    r.cSufijo = Blank(bancos->GetText("SUFIJO")) ? "001" : bancos->GetText("SUFIJO");
  } else {
    // When the bank is missing, lBanco stays false and the check step refuses the remittance; the
    // suffix still gets its default.
    r.cSufijo = "001";
  }

  struct Cliente {
    bool existe = false;
    std::string nombre, razon, nif, domicilio, poblacion, cpostal, provincia;
  };
  struct Cuenta {
    bool existe = false;
    std::string iban, entidad, oficina, ctrdig, cuenta, bic;
  };
  // Caches keyed by client code and by account key, so a client or account repeated across
  // receivables is looked up once.
  std::map<std::string, Cliente> aClientes;
  std::map<std::string, Cuenta> aCuentas;
  cartera->SetScope("C" + periodo + numero);
  for (cartera->GoTop(); !cartera->Eof(); cartera->Skip()) {
    EfectoBanco x;
    x.cNumero = cartera->GetText("NUMERO");
    x.cPeriodo = cartera->GetText("PERIODO");
    x.cTipoSujeto = cartera->GetText("TIPOSUJETO");
    x.cSujeto = cartera->GetText("SUJETO");
    x.cBancoCli = cartera->GetText("BANCOCLI");
    x.cNFactura = cartera->GetText("NFACTURA");
    x.cPFactura = cartera->GetText("PFACTURA");
    x.dFFactura = cartera->GetDate("FFACTURA");
    x.dVto = cartera->GetDate("VTO");
    // A receivable with no due date is collected on the remittance date.
    x.dCobro = x.dVto.isEmpty() ? r.dFecha : x.dVto;
    x.nImporte = cartera->GetNumber("IMPORTE");

    auto c = aClientes.find(x.cSujeto);
    if (c == aClientes.end()) {
      Cliente n;
      if (clientes->Seek(x.cSujeto) && clientes->GetText("CODIGO") == x.cSujeto) {
        n.existe = true;
        n.nombre = clientes->GetText("NOMBRE");
        n.razon = clientes->GetText("RAZON");
        n.nif = clientes->GetText("NIF");
        n.domicilio = clientes->GetText("DOMICILIO");
        n.poblacion = clientes->GetText("POBLACION");
        n.cpostal = clientes->GetText("CPOSTAL");
        n.provincia = clientes->GetText("PROVINCIA");
      }
      c = aClientes.emplace(x.cSujeto, std::move(n)).first;
    }
    x.lCliente = c->second.existe;
    x.cNombre = c->second.nombre;
    x.cRazon = c->second.razon;
    x.cNif = c->second.nif;
    x.cDomicilio = c->second.domicilio;
    x.cPoblacion = c->second.poblacion;
    x.cCPostal = c->second.cpostal;
    x.cProvincia = c->second.provincia;

    // A client account row has TIPO "C", the client code as CODCLI and BANCOCLI as CODIGO.
    const std::string claveCuenta = "C" + x.cSujeto + x.cBancoCli;
    auto k = aCuentas.find(claveCuenta);
    if (k == aCuentas.end()) {
      Cuenta n;
      if (!Blank(x.cBancoCli) && bancos->Seek(claveCuenta) &&
          bancos->GetText("TIPO") + bancos->GetText("CODCLI") + bancos->GetText("CODIGO") == claveCuenta) {
        n.existe = true;
        n.iban = bancos->GetText("IBAN");
        n.entidad = bancos->GetText("ENTIDAD");
        n.oficina = bancos->GetText("OFICINA");
        n.ctrdig = bancos->GetText("CTRDIG");
        n.cuenta = bancos->GetText("CUENTA");
        n.bic = Trim(bancos->GetText("BIC"));
        if (n.bic.empty()) n.bic = CODIGOBIC(n.entidad);
      } else {
        // A missing account still gets blank fields of the usual widths (4, 4, 4, 2 and 10),
        // leaving lCuenta false and the BIC empty, so the account checks report it with the right
        // layout.
        n.iban = std::string(4, ' ');
        n.entidad = n.oficina = std::string(4, ' ');
        n.ctrdig = std::string(2, ' ');
        n.cuenta = std::string(10, ' ');
      }
      k = aCuentas.emplace(claveCuenta, std::move(n)).first;
    }
    x.lCuenta = k->second.existe;
    x.cIban = k->second.iban;
    x.cEntidad = k->second.entidad;
    x.cOficina = k->second.oficina;
    x.cCtrDig = k->second.ctrdig;
    x.cCuenta = k->second.cuenta;
    x.cBic = k->second.bic;
    r.aEfectos.push_back(std::move(x));
  }
  cartera->ClearScope();
  // Receivables without a due date are collected on the sending date: with the others
  // of that date, so that a date makes one group only.
  std::stable_sort(r.aEfectos.begin(), r.aEfectos.end(),
                   [](const EfectoBanco& a, const EfectoBanco& b) { return a.dCobro < b.dCobro; });

  // Only the XML format asks for this. The other formats never set lPrimero.
  if (secuencia) {
    // The accounts already charged in another remittance: their mandates are recurrent.
    auto libro = e.GetClone("CARTER", "LIBR_VTO");
    if (!libro) return Status::error("No se pueden abrir las tablas de la empresa.");
    std::map<std::string, std::set<std::string>> usadas;  // TIPOSUJETO+SUJETO -> BANCOCLI
    for (const EfectoBanco& x : r.aEfectos) {
      const std::string sujeto = x.cTipoSujeto + x.cSujeto;
      // Each subject's history is scanned once, for its first receivable; the receivables after it
      // reuse the set.
      if (usadas.count(sujeto)) continue;
      std::set<std::string>& s = usadas[sujeto];
      libro->SetScope("C" + sujeto);
      for (libro->GoTop(); !libro->Eof(); libro->Skip()) {
        const std::string remesa = libro->GetText("PREMESA") + libro->GetText("NREMESA");
        // Only receivables sent in some other, non-blank remittance count; this remittance's own
        // receivables do not.
        if (!Blank(remesa) && remesa != periodo + numero) s.insert(libro->GetText("BANCOCLI"));
      }
      libro->ClearScope();
    }
    // lPrimero is true when this client and account pair was never charged in another remittance.
    for (EfectoBanco& x : r.aEfectos) x.lPrimero = usadas[x.cTipoSujeto + x.cSujeto].count(x.cBancoCli) == 0;
  }
  return r;
}

// Checks the remittance first, then the company and its bank, then each receivable in order, and
// returns the first message found. An empty answer means the file can be written.
std::string ComprobarRemesaBanco(const RemesaBanco& r, FormatoBanco f) {
  const bool sepa = f == FormatoBanco::kSepaPlano || f == FormatoBanco::kSepaXml;
  const std::string remesa = Trim(r.cNumero) + "/" + Trim(r.cPeriodo);
  if (r.aEfectos.empty()) return "La remesa " + remesa + " no tiene efectos.";
  if (r.dFecha.isEmpty()) return "La remesa " + remesa + " no tiene fecha de envío.";
  if (r.cNif9.size() != 9) return "El NIF de la empresa en la configuración está incompleto!";
  if (!Alfanumerico(r.cNif9))
    return "El NIF de la empresa en la configuración (" + Utf8(r.cNif9) + ") solo puede tener letras y cifras.";
  if (!r.lBanco) return "No existe el banco \"" + Utf8(Trim(r.cBanco)) + "\" de la remesa " + remesa + ".";
  if (sepa && !Alfanumerico(r.cSufijo))
    return "El sufijo \"" + Utf8(r.cSufijo) + "\" del banco " + Utf8(Trim(r.cBanco)) +
           " no es válido: el identificador de acreedor " + Utf8(r.Acreedor()) + " no se puede usar.";
  if (sepa) {
    const std::string motivo = MotivoCuentaSepa(r.cIban, r.Ccc());
    if (!motivo.empty())
      return MensajeCuenta(true,
                           Utf8(r.cIban + " " + r.cEntidad + " " + r.cOficina + " " + r.cCtrDig + " " + r.cCuenta),
                           "del banco: ", r.cBanco, r.cNombreBanco, motivo);
    // The bank's BIC format is checked only for XML; an empty BIC is let through.
    if (f == FormatoBanco::kSepaXml && !r.cBic.empty() && !BicValido(r.cBic))
      return "El BIC " + Utf8(r.cBic) + " del banco: " + Utf8(r.cBanco) + "  " + Utf8(Trim(r.cNombreBanco)) +
             " no es válido.";
  } else if (std::string motivo = CHECKCCC(r.Ccc()); !motivo.empty()) {
    return MensajeCuenta(false, Utf8(r.cEntidad + "/" + r.cOficina + "-" + r.cCtrDig + "-" + r.cCuenta),
                         "del banco: ", r.cBanco, r.cNombreBanco, motivo);
  }

  // Amounts fit the field of their record: 11 digits of cents in SEPA, 10 in Norma
  // 19/58, whose group and file totals have 10 digits too.
  const int cifras = sepa ? 11 : 10;
  Decimal total, grupo;
  Date fechaGrupo;
  for (size_t i = 0; i < r.aEfectos.size(); ++i) {
    const EfectoBanco& x = r.aEfectos[i];
    const std::string efecto = "Efecto " + x.Nombre();
    if (!x.lCliente) return efecto + ": no existe el cliente " + Utf8(Trim(x.cSujeto)) + ".";
    if (Blank(x.cNombre)) return efecto + ": el cliente " + Utf8(Trim(x.cSujeto)) + " no tiene nombre.";
    if (sepa) {
      const std::string motivo = MotivoCuentaSepa(x.cIban, x.Ccc());
      if (!motivo.empty())
        return efecto + ":\r\n" +
               MensajeCuenta(true, Utf8(x.cIban + " " + x.cEntidad + " " + x.cOficina + " " + x.cCtrDig + " " + x.cCuenta),
                             "del cliente: ", x.cSujeto, Trim(x.cNombre), motivo);
      if (!x.cBic.empty() && !BicValido(x.cBic))
        return efecto + ": el BIC " + Utf8(x.cBic) + " de la cuenta " + Utf8(Trim(x.cBancoCli)) + " del cliente " +
               Utf8(Trim(x.cSujeto)) + " no es válido.";
    } else if (std::string motivo = CHECKCCC(x.Ccc()); !motivo.empty()) {
      return efecto + ":\r\n" +
             MensajeCuenta(false, Utf8(x.cEntidad + "/" + x.cOficina + "-" + x.cCtrDig + "-" + x.cCuenta),
                           "del cliente: ", x.cSujeto, Trim(x.cNombre), motivo);
    }
    if (x.nImporte.sign() <= 0)
      return efecto + ": el importe (" + Importe(x.nImporte) + ") ha de ser mayor que cero.";
    if (!CabeCents(x.nImporte, cifras))
      return efecto + ": el importe (" + Importe(x.nImporte) + ") no cabe en el fichero.";
    // The group restarts at each change of date, matching PorGrupos, because the list is sorted.
    if (i == 0 || x.dCobro != fechaGrupo) grupo = Decimal();
    fechaGrupo = x.dCobro;
    grupo += x.nImporte;
    total += x.nImporte;
    // Group and file totals are limited to 17 digits of cents in SEPA and 10 in Norma 19/58.
    if (!CabeCents(grupo, sepa ? 17 : 10) || !CabeCents(total, sepa ? 17 : 10))
      return "El total de la remesa " + remesa + " no cabe en el fichero (" + Importe(total) + ").";
  }
  return "";
}

// The file is a 01 header, then for each date a 02 header, one 03 per debit and a 04 group total,
// then a 05 creditor total and a 99 file total, each record 600 wide. Example: one group of 3
// debits gives a 04 count of 5, a 05 count of 6 and 8 records in the 99.
Result<std::string> TextoSepaPlano(const RemesaBanco& r, const SelloHora& ahora, ResultadoFichero& res,
                                   data::ProgressSink* sink) {
  std::string out;
  // The estimate is 602 bytes per record: 600 plus CRLF.
  out.reserve((r.aEfectos.size() + 8) * 602);
  const std::string acreedor = r.Acreedor();
  const std::string empresa = Pad(r.cEmpresa, 40);
  long registros = 0, debitos = 0, registrosGrupos = 0;
  Decimal total;
  bool cancelado = false;

  Registro(600)("0119154001", 10)(acreedor, 35)(empresa, 70)(Date8(r.dFecha), 8)(
      "PRE" + Date8(r.dFecha) + ahora.Hhmmss5() + r.cSufijo + r.cNif9, 35)(r.cEntidad, 4)(r.cOficina, 4)
      .blancos(434)
      .en(out);
  ++registros;
  PorGrupos(r.aEfectos, [&](size_t desde, size_t hasta) {
    // After a cancellation the remaining groups are skipped; the error returned below discards the
    // text.
    if (cancelado) return;
    const EfectoBanco& g = r.aEfectos[desde];
    Registro(600)("0219154002", 10)(acreedor, 35)(Date8(g.dCobro), 8)(empresa, 70)
        .blancos(142)(r.Cuenta24(), 34)
        .blancos(301)
        .en(out);
    // The count starts at 1 for this group's 02 record, rises by one per debit and by one more for
    // the 04.
    long enGrupo = 1;
    Decimal suma;
    for (size_t i = desde; i < hasta; ++i) {
      if (sink && sink->cancelled()) {
        cancelado = true;
        return;
      }
      const EfectoBanco& x = r.aEfectos[i];
      // Every debit is written with sequence RCUR, since lPrimero is not filled for this format.
      // The reference joins invoice, invoice date and receivable number.
      Registro(600)("0319154003", 10)(
          x.cNFactura + "/" + x.cPFactura + "-" + Date8(x.dFFactura) + "-" + x.cNumero, 35)(
          x.cTipoSujeto + x.cSujeto + x.cNif, 35)("RCUR", 8)(Cents(x.nImporte, 11), 11)("20091031", 8)(x.cBic, 11)(
          cp1252::upper(x.cNombre), 70)(cp1252::upper(x.cDomicilio), 50)(
          cp1252::upper(x.cCPostal + " " + x.cPoblacion), 50)(cp1252::upper(x.cProvincia), 40)(x.cIban.substr(0, 2), 2)
          .blancos(72)("A", 1)(x.Cuenta24(), 34)
          .blancos(4)("CORRESPONDIENTE A LA FACTURA N." + x.cNFactura + "/" + x.cPFactura + " DE FECHA " +
                          x.dFFactura.toText(),
                      140)
          .blancos(19)
          .en(out);
      ++enGrupo;
      ++debitos;
      suma += x.nImporte;
      // Progress counts debits across all groups against the whole remittance.
      if (sink) sink->progress(static_cast<int>(debitos), static_cast<int>(r.aEfectos.size()));
    }
    ++enGrupo;
    Registro(600)("04", 2)(acreedor, 35)(Date8(g.dCobro), 8)(Cents(suma, 17), 17)(Count(hasta - desde, 8), 8)(
        Count(enGrupo, 10), 10)
        .blancos(520)
        .en(out);
    registros += enGrupo;
    registrosGrupos += enGrupo;
    total += suma;
  });
  if (cancelado) return Status::error(kCancelado);
  // The 05 count includes the group records plus the 05 itself.
  Registro(600)("05", 2)(acreedor, 35)(Cents(total, 17), 17)(Count(debitos, 8), 8)(Count(registrosGrupos + 1, 10), 10)
      .blancos(528)
      .en(out);
  // These two increments account for the 05 and 99 records, so the 99 count covers every line of
  // the file.
  ++registros;
  ++registros;
  Registro(600)("99", 2)(Cents(total, 17), 17)(Count(debitos, 8), 8)(Count(registros, 10), 10).blancos(563).en(out);
  // The counts are filled only on success; FicheroRemesa clears the result on any error anyway.
  res.nRecibos = static_cast<int>(debitos);
  res.nRegistros = static_cast<int>(registros);
  res.nTotal = total;
  return out;
}

namespace {

// Norma 19 and Norma 58 share their layout but for the record codes, the ordering
// party's code, the concept's width, the due date on each receivable and the address
// record Norma 58 does not have.
Result<std::string> TextoNorma(const RemesaBanco& r, bool n58, ResultadoFichero& res, data::ProgressSink* sink) {
  std::string out;
  // The estimate allows about three records of 164 bytes (162 plus CRLF) per receivable.
  out.reserve((r.aEfectos.size() * 3 + 8) * 164);
  const std::string pres = r.Presentador();
  const std::string empresa = Pad(r.cEmpresa, 40);
  const char* c = n58 ? "7" : "8";
  // The middle digit tells the norms apart: cod("56", "1") is "5671" in Norma 58 and "5681" in
  // Norma 19.
  auto cod = [&](const char* a, const char* b) { return std::string(a) + c + b; };
  long registros = 0, debitos = 0, grupos = 0;
  Decimal total;
  bool cancelado = false;

  Registro(162)(cod("51", "0"), 4)(pres, 12)(Date6(r.dFecha), 6)
      .blancos(6)(empresa, 40)
      .blancos(20)(r.cEntidad, 4)(r.cOficina, 4)
      .blancos(66)
      .en(out);
  ++registros;
  PorGrupos(r.aEfectos, [&](size_t desde, size_t hasta) {
    if (cancelado) return;
    const EfectoBanco& g = r.aEfectos[desde];
    // Norma 19 puts the collection date in the group header, and Norma 58 leaves it blank; the two
    // norms also carry different codes further on.
    Registro(162)(cod("53", "0"), 4)(pres, 12)(Date6(r.dFecha), 6)(n58 ? std::string(6, ' ') : Date6(g.dCobro), 6)(
        empresa, 40)(r.Ccc(), 20)
        .blancos(8)(n58 ? "06" : "01", 2)
        .blancos(64)
        .en(out);
    long enGrupo = 1;
    Decimal suma;
    for (size_t i = desde; i < hasta; ++i) {
      if (sink && sink->cancelled()) {
        cancelado = true;
        return;
      }
      const EfectoBanco& x = r.aEfectos[i];
      const std::string ref = "000000" + x.cSujeto;
      const std::string concepto = "CORRESPONDIENTE A LA FACTURA N\xBA" + x.cNFactura + "/" + x.cPFactura;
      Registro reg(162);
      reg(cod("56", "0"), 4)(pres, 12)(ref, 12)(x.cNombre, 40)(x.Ccc(), 20)(Cents(x.nImporte, 10), 10)(
          x.cSujeto + "0000" + x.cSujeto, 16);
      // Norma 58 uses 40 for the concept, 6 for the due date and 2 blanks, filling the same 48
      // characters Norma 19 gives the concept, so both records stay 162 wide.
      if (n58)
        reg(concepto, 40)(Date6(g.dCobro), 6).blancos(2);
      else
        reg(concepto, 48);
      reg.en(out);
      Registro(162)(cod("56", "1"), 4)(pres, 12)(ref, 12)("DE FECHA " + x.dFFactura.toText() + " EMITIDA POR", 40)(
          empresa, 94)
          .en(out);
      // Each debit has two records, plus a third (the 56x6 address) in Norma 19. A Norma 19 group
      // of 2 debits counts 1 + 6 + 1 = 8 records, and in Norma 58 it counts 6.
      enGrupo += 2;
      if (!n58) {
        Registro(162)(cod("56", "6"), 4)(pres, 12)(ref, 12)(Blank(x.cRazon) ? x.cNombre : x.cRazon, 40)(
            x.cDomicilio, 40)(x.cPoblacion, 35)(x.cCPostal, 19)
            .en(out);
        ++enGrupo;
      }
      ++debitos;
      suma += x.nImporte;
      if (sink) sink->progress(static_cast<int>(debitos), static_cast<int>(r.aEfectos.size()));
    }
    ++enGrupo;
    Registro(162)(cod("58", "0"), 4)(pres, 12)
        .blancos(72)(Cents(suma, 10), 10)
        .blancos(6)(Count(hasta - desde, 10), 10)(Count(enGrupo, 10), 10)
        .blancos(38)
        .en(out);
    registros += enGrupo;
    total += suma;
    ++grupos;
  });
  if (cancelado) return Status::error(kCancelado);
  // The 59 total counts itself: 51 header, group records and 59. One Norma 19 group of 2 debits
  // gives 10.
  ++registros;
  Registro(162)(cod("59", "0"), 4)(pres, 12)
      .blancos(52)(Count(grupos, 4), 4)
      .blancos(16)(Cents(total, 10), 10)
      .blancos(6)(Count(debitos, 10), 10)(Count(registros, 10), 10)
      .blancos(38)
      .en(out);
  res.nRecibos = static_cast<int>(debitos);
  res.nRegistros = static_cast<int>(registros);
  res.nTotal = total;
  return out;
}

}  // namespace

Result<std::string> TextoNorma19(const RemesaBanco& r, ResultadoFichero& res, data::ProgressSink* sink) {
  return TextoNorma(r, false, res, sink);
}
Result<std::string> TextoNorma58(const RemesaBanco& r, ResultadoFichero& res, data::ProgressSink* sink) {
  return TextoNorma(r, true, res, sink);
}

// Empty on success; otherwise a message ending with the status text.
std::string GrabarFicheroBanco(const std::string& path, const std::string& bytes) {
  if (path.empty()) return "No se ha indicado el fichero de salida.";
  // The temporary lies beside the target, so that the rename never crosses devices.
  const Status s = engine::ReplaceFile(path, path + ".$$$", bytes);
  if (s.isOk()) return "";
  return "No se puede crear el fichero de salida!\r\n\r\nPor favor, compruebe que hay un disquete en la unidad\r\n"
         "y que no está protegido contra escritura.\r\n\r\n" +
         s.message();
}

ResultadoFichero FicheroRemesa(data::TEmpresa& e, FormatoBanco f, const std::string& periodo,
                               const std::string& numero, const std::string& path, const Reloj& reloj,
                               data::ProgressSink* sink) {
  ResultadoFichero res;
  // Recurrence data is read only for XML.
  Result<RemesaBanco> r = LeerRemesaBanco(e, periodo, numero, f == FormatoBanco::kSepaXml);
  if (!r) {
    res.cError = r.status().message();
    return res;
  }
  if (std::string m = ComprobarRemesaBanco(*r, f); !m.empty()) {
    res.cError = m;
    return res;
  }
  if (sink) sink->progress(0, static_cast<int>(r->aEfectos.size()));
  // Starts as an error so that it can be assigned; each format handled by the switch replaces it.
  Result<std::string> texto = Status::error("");
  switch (f) {
    // The clock is called only for the SEPA formats. The Norma writers take no time stamp.
    case FormatoBanco::kSepaPlano: texto = TextoSepaPlano(*r, reloj(), res, sink); break;
    case FormatoBanco::kNorma19: texto = TextoNorma19(*r, res, sink); break;
    case FormatoBanco::kNorma58: texto = TextoNorma58(*r, res, sink); break;
    case FormatoBanco::kSepaXml: texto = TextoSepaXml(*r, reloj(), res, sink); break;
  }
  if (!texto) {
    // The result is reset so that no partial counts are reported with the error.
    res = ResultadoFichero{};
    res.cError = texto.status().message();
    return res;
  }
  // The file is written only after the whole text has been built, so a cancelled or failed run
  // never touches the target.
  if (std::string m = GrabarFicheroBanco(path, *texto); !m.empty()) {
    res = ResultadoFichero{};
    res.cError = m;
    return res;
  }
  res.lHecho = true;
  return res;
}

// SepaPlano takes the caller's clock; the Norma entry points pass the system clock, which their
// writers do not use.
ResultadoFichero SepaPlano(data::TEmpresa& e, const std::string& periodo, const std::string& numero,
                           const std::string& path, const Reloj& reloj, data::ProgressSink* sink) {
  return FicheroRemesa(e, FormatoBanco::kSepaPlano, periodo, numero, path, reloj, sink);
}
ResultadoFichero Norma19(data::TEmpresa& e, const std::string& periodo, const std::string& numero,
                         const std::string& path, data::ProgressSink* sink) {
  return FicheroRemesa(e, FormatoBanco::kNorma19, periodo, numero, path, AhoraSistema, sink);
}
ResultadoFichero Norma58(data::TEmpresa& e, const std::string& periodo, const std::string& numero,
                         const std::string& path, data::ProgressSink* sink) {
  return FicheroRemesa(e, FormatoBanco::kNorma58, periodo, numero, path, AhoraSistema, sink);
}

}  // namespace korvex::operations
