#include "invoicing/verifactu.h"

#include <openssl/evp.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "core/codepage.h"
#include "core/version.h"

namespace korvex::invoicing {
namespace {

constexpr char kNsLR[] =
    "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/tike/cont/ws/"
    "SuministroLR.xsd";
constexpr char kNsInfo[] =
    "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/tike/cont/ws/"
    "SuministroInformacion.xsd";
constexpr size_t kRegistrosPorEnvio = 1000;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Windows-1252 data text, trimmed, as UTF-8.
std::string utf8(std::string_view cp1252) { return cp1252::toUtf8(trim(cp1252)); }

std::string escape(std::string_view utf8Text) {
  std::string out;
  for (char c : utf8Text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// <sf:name>value</sf:name>, value already UTF-8.
std::string el(std::string_view name, std::string_view value) {
  std::string n(name);
  return "<sf:" + n + ">" + escape(value) + "</sf:" + n + ">";
}

// "YYYY-MM-DD", the way the SQL data base keeps dates.
std::string sqlDate(const Date& d) {
  const std::string s = d.dtos();
  return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2);
}
std::string aeatFromSql(std::string_view s) {
  if (s.size() < 10) return std::string(s);
  return std::string(s.substr(8, 2)) + "-" + std::string(s.substr(5, 2)) + "-" + std::string(s.substr(0, 4));
}

// Day of the month of the last Sunday of `month` (March, October).
int lastSunday(int year, int month) {
  const Date last = Date::fromYmd(year, month, Date::daysInMonth(year, month)).value();
  return last.day() - last.dayOfWeek() % 7;  // dayOfWeek: 1 Monday ... 7 Sunday
}

int64_t utcSeconds(int year, int month, int day, int hour) {
  const Date d = Date::fromYmd(year, month, day).value();
  const int64_t days = d.julian() - Date::fromYmd(1970, 1, 1).value().julian();
  return days * 86400 + hour * 3600;
}

// The producer and the installation the records name, as the agency's schema wants them.
Status comprobarSistema(const AjustesVerifactu& a) {
  if (trim(a.cNombreProductor).empty() || trim(a.cNifProductor).size() != 9 || trim(a.cNumeroInstalacion).empty())
    return Status::error(
        "Faltan en la configuración VERI*FACTU de la empresa el nombre y el NIF del productor del programa o el "
        "número de instalación: no se pueden generar registros de facturación.");
  return Status::ok();
}

Status noLock() {
  return Status::error(
      "No se puede generar el registro de facturación: la base de datos no está bloqueada para escribir.");
}

bool holdsWriteLock(data::TSQLiteDataSource& db) {
  return db.handle() && sqlite3_txn_state(db.handle(), "main") == SQLITE_TXN_WRITE;
}

std::string sistemaInformatico(const AjustesVerifactu& a) {
  std::string x = "<sf:SistemaInformatico>";
  x += el("NombreRazon", utf8(a.cNombreProductor));
  x += el("NIF", utf8(a.cNifProductor));
  x += el("NombreSistemaInformatico", "Korvex");
  x += el("IdSistemaInformatico", "KX");
  x += el("Version", kProgramVersion);
  x += el("NumeroInstalacion", utf8(a.cNumeroInstalacion));
  x += el("TipoUsoPosibleSoloVerifactu", "S");
  x += el("TipoUsoPosibleMultiOT", "S");
  x += el("IndicadorMultiplesOT", a.lVariasEmpresas ? "S" : "N");
  return x + "</sf:SistemaInformatico>";
}

// The last record of an issuer's chain.
struct Anterior {
  bool existe = false;
  std::string cEmisor, cNumSerie, cFecha, cHuella;  // cFecha dd-mm-yyyy
};

Result<Anterior> ultimoRegistro(data::TSQLiteDataSource& db, const std::string& nif) {
  auto rows = db.QueryArray(
      "SELECT IDEmisor, NumSerie, FechaExpedicion, Huella FROM RegistrosFacturacion WHERE IDEmisor=? "
      "ORDER BY Orden DESC LIMIT 1",
      {nif});
  if (!rows) return rows.status();
  Anterior a;
  if (rows->empty()) return a;
  const auto& r = rows->front();
  a.existe = true;
  a.cEmisor = r[0].toText();
  a.cNumSerie = r[1].toText();
  a.cFecha = aeatFromSql(r[2].toText());
  a.cHuella = r[3].toText();
  return a;
}

std::string encadenamiento(const Anterior& p) {
  if (!p.existe) return "<sf:Encadenamiento>" + el("PrimerRegistro", "S") + "</sf:Encadenamiento>";
  return "<sf:Encadenamiento><sf:RegistroAnterior>" + el("IDEmisorFactura", p.cEmisor) +
         el("NumSerieFactura", p.cNumSerie) + el("FechaExpedicionFactura", p.cFecha) + el("Huella", p.cHuella) +
         "</sf:RegistroAnterior></sf:Encadenamiento>";
}

// The kind of the last record of one invoice ("" when it has none).
Result<std::string> ultimoDeLaFactura(data::TSQLiteDataSource& db, const std::string& nif,
                                      const std::string& numSerie, const Date& fecha) {
  auto v = db.QueryValue(
      "SELECT Tipo FROM RegistrosFacturacion WHERE IDEmisor=? AND NumSerie=? AND FechaExpedicion=? "
      "ORDER BY Orden DESC LIMIT 1",
      {nif, numSerie, sqlDate(fecha)});
  if (!v) return v.status();
  return v->toText();
}

Status tablaPresente(data::TSQLiteDataSource& db) {
  auto v = db.QueryValue("SELECT count(*) FROM sqlite_master WHERE type='table' AND name='RegistrosFacturacion'");
  if (!v) return v.status();
  if (v->toInt() == 0)
    return Status::error(
        "La base de datos de la empresa no tiene la tabla de registros de facturación: hay que reconstruirla "
        "antes de facturar.");
  return Status::ok();
}

struct Fila {
  std::string cTipo, cEmisor, cNumSerie, cFecha, cTipoFactura, cCuota, cImporte, cHuella, cAnterior, cGen;
};

Result<RegistroGenerado> escribir(data::TSQLiteDataSource& db, const Fila& f, const std::string& xmlSinHuella,
                                  const std::string& cierre) {
  RegistroGenerado g;
  g.cHuella = f.cHuella;
  g.cFechaHoraGen = f.cGen;
  g.cXml = xmlSinHuella + el("TipoHuella", "01") + el("Huella", f.cHuella) + cierre;
  const Status s = db.Execute(
      "INSERT INTO RegistrosFacturacion (Tipo, IDEmisor, NumSerie, FechaExpedicion, TipoFactura, CuotaTotal, "
      "ImporteTotal, Huella, HuellaAnterior, FechaHoraGen, XML) VALUES (?,?,?,?,?,?,?,?,?,?,?)",
      {f.cTipo, f.cEmisor, f.cNumSerie, f.cFecha, f.cTipoFactura, f.cCuota, f.cImporte, f.cHuella, f.cAnterior,
       f.cGen, data::SqlValue::blob(g.cXml)});
  if (!s) return Status::error("No se ha podido guardar el registro de facturación: " + s.message());
  g.nOrden = db.LastInsertId();
  return g;
}

}  // namespace

std::string FechaAeat(const Date& d) {
  const std::string s = d.dtos();
  return s.substr(6, 2) + "-" + s.substr(4, 2) + "-" + s.substr(0, 4);
}

std::string ImporteAeat(const Decimal& n) { return n.toString(2); }

std::string FechaHoraHuso(int64_t t) {
  const int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
  const Date utcDay = Date::fromJulian(static_cast<int32_t>(Date::fromYmd(1970, 1, 1).value().julian() + days));
  const int y = utcDay.year();
  const bool summer = t >= utcSeconds(y, 3, lastSunday(y, 3), 1) && t < utcSeconds(y, 10, lastSunday(y, 10), 1);
  const int offset = summer ? 2 : 1;
  const int64_t local = t + offset * 3600;
  const int64_t ldays = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  const int64_t secs = local - ldays * 86400;
  const Date d = Date::fromJulian(static_cast<int32_t>(Date::fromYmd(1970, 1, 1).value().julian() + ldays));
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d+%02d:00", d.year(), d.month(), d.day(),
                static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60),
                offset);
  return buf;
}

std::string TextoHuellaAlta(std::string_view nifEmisor, std::string_view numSerie, std::string_view fecha,
                            std::string_view tipoFactura, std::string_view cuotaTotal,
                            std::string_view importeTotal, std::string_view huellaAnterior,
                            std::string_view fechaHoraGen) {
  std::string s;
  s += "IDEmisorFactura=" + std::string(trim(nifEmisor));
  s += "&NumSerieFactura=" + std::string(trim(numSerie));
  s += "&FechaExpedicionFactura=" + std::string(trim(fecha));
  s += "&TipoFactura=" + std::string(trim(tipoFactura));
  s += "&CuotaTotal=" + std::string(trim(cuotaTotal));
  s += "&ImporteTotal=" + std::string(trim(importeTotal));
  s += "&Huella=" + std::string(trim(huellaAnterior));
  s += "&FechaHoraHusoGenRegistro=" + std::string(trim(fechaHoraGen));
  return s;
}

std::string TextoHuellaAnulacion(std::string_view nifEmisor, std::string_view numSerie, std::string_view fecha,
                                 std::string_view huellaAnterior, std::string_view fechaHoraGen) {
  std::string s;
  s += "IDEmisorFacturaAnulada=" + std::string(trim(nifEmisor));
  s += "&NumSerieFacturaAnulada=" + std::string(trim(numSerie));
  s += "&FechaExpedicionFacturaAnulada=" + std::string(trim(fecha));
  s += "&Huella=" + std::string(trim(huellaAnterior));
  s += "&FechaHoraHusoGenRegistro=" + std::string(trim(fechaHoraGen));
  return s;
}

std::string Huella(std::string_view texto) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(texto.data(), texto.size(), md, &len, EVP_sha256(), nullptr);
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

Status ComprobarFactura(const FacturaVerifactu& f, const AjustesVerifactu& a) {
  // Messages are UTF-8; data text is converted as it goes in.
  const std::string factura = utf8(f.cNumSerie);
  const std::string cliente =
      utf8(f.cCliente) + (trim(f.cNombreCliente).empty() ? "" : " " + utf8(f.cNombreCliente));
  const bool extranjero = !trim(f.cPaisCliente).empty() && trim(f.cPaisCliente) != "ES";
  const std::string_view nif = trim(f.cNifCliente);
  if (nif.empty())
    return Status::error("El cliente " + cliente + " no tiene NIF: no se puede emitir la factura " + factura + ".");
  if (!extranjero && nif.size() != 9)
    return Status::error("El NIF del cliente " + cliente + " (" + utf8(nif) +
                         ") no tiene nueve caracteres: no se puede emitir la factura " + factura + ".");
  if (trim(f.cNifEmisor).size() != 9)
    return Status::error("El NIF de la empresa no tiene nueve caracteres: no se puede emitir la factura " + factura +
                         ".");
  if (trim(f.cNombreCliente).empty())
    return Status::error("El cliente " + cliente + " no tiene nombre: no se puede emitir la factura " + factura + ".");
  if (factura.empty() || trim(f.cNumSerie).size() > 60)  // one byte a character
    return Status::error("El número de la factura \"" + factura + "\" no puede registrarse (de 1 a 60 caracteres).");
  if (f.aIva.empty()) return Status::error("La factura " + factura + " no tiene importes.");
  if (f.aIva.size() > 12)
    return Status::error("La factura " + factura + " tiene más de doce tipos de IVA distintos.");
  for (const LineaIva& l : f.aIva) {
    if (!l.nTipo.isZero()) continue;
    const std::string& c = a.cCausaTipoCero;
    const bool valida = c.size() == 2 && ((c[0] == 'E' && c[1] >= '1' && c[1] <= '6') ||
                                          (c[0] == 'N' && (c[1] == '1' || c[1] == '2')));
    if (!valida)
      return Status::error("La factura " + factura +
                           " tiene importes con IVA al 0 % y en la configuración de la empresa no se ha indicado "
                           "si están exentos (causa E1 a E6) o no sujetos (N1 o N2).");
  }
  return comprobarSistema(a);
}

Result<RegistroGenerado> RegistrarAlta(data::TSQLiteDataSource& db, const FacturaVerifactu& f,
                                       const AjustesVerifactu& a, int64_t segundosUtc) {
  if (Status s = ComprobarFactura(f, a); !s) return s;
  if (!holdsWriteLock(db)) return noLock();
  if (Status s = tablaPresente(db); !s) return s;
  const std::string nif(trim(f.cNifEmisor));
  const std::string numSerie = utf8(f.cNumSerie);
  auto previo = ultimoDeLaFactura(db, nif, numSerie, f.dFecha);
  if (!previo) return previo.status();
  // An issue the agency refused is corrected by a new issue that says so; any other
  // issue of the invoice stands.
  bool subsanacion = false;
  if (*previo == kTipoAlta) {
    auto estado = db.QueryValue(
        "SELECT Estado FROM RegistrosFacturacion WHERE IDEmisor=? AND NumSerie=? AND FechaExpedicion=? "
        "ORDER BY Orden DESC LIMIT 1",
        {std::string(trim(f.cNifEmisor)), utf8(f.cNumSerie), sqlDate(f.dFecha)});
    if (!estado) return estado.status();
    if (estado->toText() != "Incorrecto")
      return Status::error("La factura " + utf8(f.cNumSerie) + " del " + f.dFecha.toText() +
                           " ya tiene su registro de facturación.");
    subsanacion = true;
  }
  auto anterior = ultimoRegistro(db, nif);
  if (!anterior) return anterior.status();

  Decimal cuota, bases;
  for (const LineaIva& l : f.aIva) {
    cuota += l.nCuota.round(2);
    bases += l.nBase.round(2);
  }
  const Decimal total = bases + cuota;
  const bool rectificativa = total.sign() < 0;
  Fila r{kTipoAlta, nif, numSerie, sqlDate(f.dFecha), rectificativa ? "R4" : "F1", ImporteAeat(cuota),
         ImporteAeat(total), "", anterior->cHuella, FechaHoraHuso(segundosUtc)};
  const std::string fecha = FechaAeat(f.dFecha);
  r.cHuella = Huella(TextoHuellaAlta(nif, numSerie, fecha, r.cTipoFactura, r.cCuota, r.cImporte, r.cAnterior, r.cGen));

  std::string x = "<sf:RegistroAlta xmlns:sf=\"" + std::string(kNsInfo) + "\">";
  x += el("IDVersion", "1.0");
  x += "<sf:IDFactura>" + el("IDEmisorFactura", nif) + el("NumSerieFactura", numSerie) +
       el("FechaExpedicionFactura", fecha) + "</sf:IDFactura>";
  x += el("NombreRazonEmisor", utf8(f.cNombreEmisor));
  if (subsanacion) x += el("Subsanacion", "S") + el("RechazoPrevio", "S");
  x += el("TipoFactura", r.cTipoFactura);
  if (rectificativa) x += el("TipoRectificativa", "I");
  x += el("DescripcionOperacion", utf8(f.cDescripcion));
  x += "<sf:Destinatarios><sf:IDDestinatario>" + el("NombreRazon", utf8(f.cNombreCliente));
  const std::string pais(trim(f.cPaisCliente));
  if (pais.empty() || pais == "ES")
    x += el("NIF", utf8(f.cNifCliente));
  else
    x += "<sf:IDOtro>" + el("CodigoPais", pais) + el("IDType", "02") + el("ID", utf8(f.cNifCliente)) + "</sf:IDOtro>";
  x += "</sf:IDDestinatario></sf:Destinatarios>";
  x += "<sf:Desglose>";
  for (const LineaIva& l : f.aIva) {
    x += "<sf:DetalleDesglose>" + el("ClaveRegimen", "01");
    if (!l.nTipo.isZero()) {
      x += el("CalificacionOperacion", "S1") + el("TipoImpositivo", ImporteAeat(l.nTipo)) +
           el("BaseImponibleOimporteNoSujeto", ImporteAeat(l.nBase)) + el("CuotaRepercutida", ImporteAeat(l.nCuota));
    } else if (a.cCausaTipoCero[0] == 'E') {
      x += el("OperacionExenta", a.cCausaTipoCero) + el("BaseImponibleOimporteNoSujeto", ImporteAeat(l.nBase));
    } else {
      x += el("CalificacionOperacion", a.cCausaTipoCero) + el("BaseImponibleOimporteNoSujeto", ImporteAeat(l.nBase));
    }
    x += "</sf:DetalleDesglose>";
  }
  x += "</sf:Desglose>";
  x += el("CuotaTotal", r.cCuota) + el("ImporteTotal", r.cImporte);
  x += encadenamiento(*anterior);
  x += sistemaInformatico(a);
  x += el("FechaHoraHusoGenRegistro", r.cGen);
  return escribir(db, r, x, "</sf:RegistroAlta>");
}

Result<RegistroGenerado> RegistrarAnulacion(data::TSQLiteDataSource& db, const std::string& nifEmisor,
                                            const std::string& numSerieCp1252, const Date& fecha,
                                            const AjustesVerifactu& a, int64_t segundosUtc) {
  if (Status s = comprobarSistema(a); !s) return s;
  if (!holdsWriteLock(db)) return noLock();
  if (Status s = tablaPresente(db); !s) return s;
  const std::string nif(trim(nifEmisor));
  const std::string numSerie = utf8(numSerieCp1252);
  auto previo = ultimoDeLaFactura(db, nif, numSerie, fecha);
  if (!previo) return previo.status();
  if (*previo == kTipoAnulacion)
    return Status::error("La factura " + numSerie + " del " + fecha.toText() +
                         " ya tiene su registro de anulación.");
  auto anterior = ultimoRegistro(db, nif);
  if (!anterior) return anterior.status();

  Fila r{kTipoAnulacion, nif, numSerie, sqlDate(fecha), "", "", "", "", anterior->cHuella, FechaHoraHuso(segundosUtc)};
  const std::string f = FechaAeat(fecha);
  r.cHuella = Huella(TextoHuellaAnulacion(nif, numSerie, f, r.cAnterior, r.cGen));
  std::string x = "<sf:RegistroAnulacion xmlns:sf=\"" + std::string(kNsInfo) + "\">";
  x += el("IDVersion", "1.0");
  x += "<sf:IDFactura>" + el("IDEmisorFacturaAnulada", nif) + el("NumSerieFacturaAnulada", numSerie) +
       el("FechaExpedicionFacturaAnulada", f) + "</sf:IDFactura>";
  if (previo->empty()) x += el("SinRegistroPrevio", "S");
  x += encadenamiento(*anterior);
  x += sistemaInformatico(a);
  x += el("FechaHoraHusoGenRegistro", r.cGen);
  return escribir(db, r, x, "</sf:RegistroAnulacion>");
}

Result<std::optional<Date>> AltaEnVigor(data::TSQLiteDataSource& db, const std::string& nifEmisor,
                                        const std::string& numSerie) {
  if (Status s = tablaPresente(db); !s) return s;
  auto rows = db.QueryArray(
      "SELECT Tipo, FechaExpedicion FROM RegistrosFacturacion WHERE IDEmisor=? AND NumSerie=? "
      "ORDER BY Orden DESC LIMIT 1",
      {std::string(trim(nifEmisor)), utf8(numSerie)});
  if (!rows) return rows.status();
  if (rows->empty() || rows->front()[0].toText() != kTipoAlta) return std::optional<Date>{};
  const std::string f = rows->front()[1].toText();  // YYYY-MM-DD
  auto d = f.size() == 10 ? Date::fromYmd(std::atoi(f.substr(0, 4).c_str()), std::atoi(f.substr(5, 2).c_str()),
                                          std::atoi(f.substr(8, 2).c_str()))
                          : Result<Date>(Status::error(""));
  if (!d) return Status::error("La fecha del registro de la factura " + utf8(numSerie) + " no es válida.");
  return std::optional<Date>(*d);
}

Result<Rotura> ComprobarCadenas(data::TSQLiteDataSource& db) {
  if (Status s = tablaPresente(db); !s) return s;
  auto rows = db.QueryArray(
      "SELECT Orden, Tipo, IDEmisor, NumSerie, FechaExpedicion, TipoFactura, CuotaTotal, ImporteTotal, Huella, "
      "HuellaAnterior, FechaHoraGen, XML FROM RegistrosFacturacion ORDER BY Orden");
  if (!rows) return rows.status();
  std::map<std::string, std::string> ultima;  // issuer -> hash of its last record
  for (const auto& row : *rows) {
    const int64_t orden = row[0].toInt();
    const std::string tipo = row[1].toText(), nif = row[2].toText(), num = row[3].toText(),
                      fecha = aeatFromSql(row[4].toText()), huella = row[8].toText(), anterior = row[9].toText(),
                      gen = row[10].toText(), xml = row[11].toText();
    const std::string calculada =
        tipo == kTipoAlta
            ? Huella(TextoHuellaAlta(nif, num, fecha, row[5].toText(), row[6].toText(), row[7].toText(), anterior, gen))
            : Huella(TextoHuellaAnulacion(nif, num, fecha, anterior, gen));
    if (tipo != kTipoAlta && tipo != kTipoAnulacion)
      return Rotura{orden, "El registro " + std::to_string(orden) + " es de un tipo desconocido (" + tipo + ")."};
    if (calculada != huella)
      return Rotura{orden, "La huella del registro " + std::to_string(orden) + " (factura " + num + " de " + nif +
                               ") no corresponde a sus datos."};
    const auto it = ultima.find(nif);
    const std::string esperada = it == ultima.end() ? "" : it->second;
    if (anterior != esperada)
      return Rotura{orden, "El registro " + std::to_string(orden) + " (factura " + num + " de " + nif +
                               ") no está encadenado al registro anterior de " + nif + "."};
    const bool primero = xml.find("<sf:PrimerRegistro>S</sf:PrimerRegistro>") != std::string::npos;
    if (xml.find("<sf:Huella>" + huella + "</sf:Huella>") == std::string::npos ||
        (esperada.empty() ? !primero : xml.find("<sf:Huella>" + esperada + "</sf:Huella>") == std::string::npos))
      return Rotura{orden, "El XML del registro " + std::to_string(orden) + " (factura " + num + " de " + nif +
                               ") no corresponde a su huella o a su encadenamiento."};
    ultima[nif] = huella;
  }
  return Rotura{};
}

Result<std::vector<std::string>> ExportarRegistros(data::TSQLiteDataSource& db, const std::string& nifEmisor,
                                                   const std::string& nombreEmisor, const Date& desde,
                                                   const Date& hasta) {
  if (Status s = tablaPresente(db); !s) return s;
  auto rows = db.QueryArray(
      "SELECT XML FROM RegistrosFacturacion WHERE IDEmisor=? AND FechaExpedicion BETWEEN ? AND ? ORDER BY Orden",
      {std::string(trim(nifEmisor)), sqlDate(desde), sqlDate(hasta)});
  if (!rows) return rows.status();
  std::vector<std::string> docs;
  for (size_t i = 0; i < rows->size(); i += kRegistrosPorEnvio) {
    std::vector<std::string> registros;
    for (size_t j = i; j < rows->size() && j < i + kRegistrosPorEnvio; ++j) registros.push_back((*rows)[j][0].toText());
    docs.push_back("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + DocumentoRegistros(nifEmisor, nombreEmisor, registros) +
                   "\n");
  }
  return docs;
}

std::string DocumentoRegistros(const std::string& nifEmisor, const std::string& nombreEmisor,
                               const std::vector<std::string>& registros) {
  std::string d = "<sfLR:RegFactuSistemaFacturacion xmlns:sfLR=\"" + std::string(kNsLR) + "\" xmlns:sf=\"" + kNsInfo + "\">";
  d += "<sfLR:Cabecera><sf:ObligadoEmision>" + el("NombreRazon", utf8(nombreEmisor)) +
       el("NIF", std::string(trim(nifEmisor))) + "</sf:ObligadoEmision></sfLR:Cabecera>";
  for (const std::string& r : registros) d += "<sfLR:RegistroFactura>" + r + "</sfLR:RegistroFactura>";
  return d + "</sfLR:RegFactuSistemaFacturacion>";
}

}  // namespace korvex::invoicing
