/*
 * Builds the data an invoicing record needs from an invoice, its company and its client, and
 * writes or corrects those records in the company's SQL data base. NumSerieFactura gives the one
 * number text used by records, QR code and correction parsing. NifEmpresa and NombreEmpresa read
 * the first CONFIG row, and DatosVerifactu combines them with the client lookup and the invoice's
 * VAT lines. RegistrarCambioFactura asks which issue is in force. It then writes a cancellation, a
 * new issue, or both, inside the caller's transaction. SubsanarRegistro re-records a refused issue
 * in a transaction of its own.
 */
#include "operations/verifactu_facturas.h"

#include <cctype>
#include <ctime>

#include "core/codepage.h"
#include "data/config_empresa.h"
#include "invoicing/verifactu_config.h"
#include "invoicing/verifactu_qr.h"
#include "operations/rules_util.h"

namespace korvex::operations {
namespace {

// A tax number as the agency wants it: upper case, without blanks, dots or dashes.
std::string limpiarNif(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    // The slash is dropped as well. For example, "b-12.345.678 " becomes "B12345678".
    if (c == ' ' || c == '.' || c == '-' || c == '/') continue;
    out += static_cast<char>(std::toupper(c));
  }
  return out;
}

}  // namespace

std::string NumSerieFactura(const std::string& serie, const std::string& periodo, const std::string& numero) {
  // The blank and the slash are the separators SubsanarRegistro splits on, so this layout and that
  // parsing must change together.
  return Trim(Pad(serie, 3) + " " + Pad(numero, 6) + "/" + Pad(periodo, 2));
}

std::string NifEmpresa(data::TEmpresa& e) {
  auto c = e.GetConfig();
  // Only the first CONFIG row counts; an empty table gives an empty NIF.
  c->GoTop();
  return c->Eof() ? std::string() : limpiarNif(c->GetText("NIF"));
}

std::string NombreEmpresa(data::TEmpresa& e) {
  auto c = e.GetConfig();
  c->GoTop();
  std::string n;
  if (!c->Eof()) {
    const data::ConfigEmpresa cfg = data::LeerConfig(*c);
    n = Trim(Blank(cfg.cRazon) ? cfg.cEmpresa : cfg.cRazon);
  }
  // The company's own cNombre is used when CONFIG is empty or both of its names are blank.
  return Blank(n) ? Trim(e.cNombre) : n;
}

Result<invoicing::FacturaVerifactu> DatosVerifactu(data::TEmpresa& e, const Factura& f) {
  invoicing::FacturaVerifactu v;
  v.cNifEmisor = NifEmpresa(e);
  v.cNombreEmisor = NombreEmpresa(e);
  v.cNumSerie = NumSerieFactura(f.cSerie, f.cPeriodo, f.cNumero);
  v.dFecha = f.dFecha;
  v.cCliente = Trim(f.cCliente);
  auto cli = e.GetClientes();
  // An unknown client leaves the client name and NIF empty, but the data are still returned.
  if (cli->Seek(f.cCliente)) {
    v.cNombreCliente = Trim(Blank(cli->GetText("RAZON")) ? cli->GetText("NOMBRE") : cli->GetText("RAZON"));
    std::string nif = limpiarNif(cli->GetText("NIF"));
    const std::string pais = Trim(cli->GetText("PAIS"));
    // An empty country or "000" counts as domestic. For a foreign client, "FR123456789" gives
    // country "FR", while a NIF starting "ES" or with digits is refused. A foreign client with no
    // NIF passes with neither country nor NIF.
    if (!pais.empty() && pais != "000") {
      // A client of another country: its VAT number begins with its country's code.
      if (nif.size() > 2 && std::isalpha(static_cast<unsigned char>(nif[0])) &&
          std::isalpha(static_cast<unsigned char>(nif[1])) && nif.substr(0, 2) != "ES") {
        v.cPaisCliente = nif.substr(0, 2);
      } else if (!nif.empty()) {
        return Status::error("El cliente " + cp1252::toUtf8(v.cCliente + " " + v.cNombreCliente) +
                             " es de otro país y su NIF-IVA (" + cp1252::toUtf8(nif) +
                             ") no empieza por el código de su país: no se puede emitir la factura " +
                             v.cNumSerie + ".");
      }
    } else if (nif.size() == 11 && nif.starts_with("ES")) {
      nif = nif.substr(2);
    }
    v.cNifCliente = nif;
  }
  for (const LineaImpuesto& l : f.totales.aIva) v.aIva.push_back({l.nTipo, l.nBase, l.nCuota});
  return v;
}

Status RegistrarCambioFactura(data::TEmpresa& e, const invoicing::AjustesVerifactu& a, const std::string& serie,
                              const std::string& periodo, const std::string& numero, bool* rechazada) {
  // This is reset first, so on every other return the caller reads false.
  if (rechazada) *rechazada = false;
  if (!e.oDB || !e.oDB->Connected()) return Status::error("La base de datos de la empresa no está abierta.");
  data::TSQLiteDataSource& db = *e.oDB;
  const std::string nif = NifEmpresa(e);
  const std::string num = NumSerieFactura(serie, periodo, numero);
  // Any failure here returns before a record is written.
  auto vigor = invoicing::AltaEnVigor(db, nif, num);
  if (!vigor) return vigor.status();
  // One timestamp serves both the cancellation and the new issue.
  const int64_t ahora = static_cast<int64_t>(std::time(nullptr));
  auto f = LeerFactura(e, serie, periodo, numero);
  if (f) {
    auto datos = DatosVerifactu(e, *f);
    Status s = datos ? invoicing::ComprobarFactura(*datos, a) : datos.status();
    // Only a failure of the invoice's own data marks it rejected; data base errors leave
    // `rechazada` false.
    if (!s) {
      if (rechazada) *rechazada = true;
      return s;
    }
    // The issue in force is cancelled before the new one is written.
    if (*vigor)
      if (auto r = invoicing::RegistrarAnulacion(db, nif, num, **vigor, a, ahora); !r) return r.status();
    if (auto r = invoicing::RegistrarAlta(db, *datos, a, ahora); !r) return r.status();
    return Status::ok();
  }
  // The invoice is gone: it is cancelled only if it had an issue in force, otherwise nothing is
  // written.
  if (*vigor)
    if (auto r = invoicing::RegistrarAnulacion(db, nif, num, **vigor, a, ahora); !r) return r.status();
  return Status::ok();
}

Status SubsanarRegistro(data::TEmpresa& e, int64_t orden) {
  if (!e.oDB || !e.oDB->Connected()) return Status::error("La base de datos de la empresa no está abierta.");
  data::TSQLiteDataSource& db = *e.oDB;
  auto a = invoicing::LeerAjustes(db);
  if (!a) return a.status();
  auto fila = db.QueryArray("SELECT Tipo, Estado, IDEmisor, NumSerie, FechaExpedicion FROM RegistrosFacturacion WHERE Orden=?",
                            {orden});
  if (!fila) return fila.status();
  if (fila->empty()) return Status::error("No existe el registro " + std::to_string(orden) + ".");
  const auto& r = fila->front();
  if (r[0].toText() != invoicing::kTipoAlta || r[1].toText() != "Incorrecto")
    return Status::error("Sólo se subsanan los registros de alta rechazados por la Agencia Tributaria.");
  // "001 000123/24": series, number and period.
  const std::string num = r[3].toText();
  // The text is split at the first blank and the last slash: "001 000123/24" gives serie "001",
  // numero "000123" and periodo "24".
  const size_t blanco = num.find(' '), barra = num.rfind('/');
  if (blanco == std::string::npos || barra == std::string::npos || barra < blanco)
    return Status::error("La factura " + num + " no es de una serie de este programa.");
  const std::string serie = num.substr(0, blanco), numero = num.substr(blanco + 1, barra - blanco - 1),
                    periodo = num.substr(barra + 1);
  auto f = LeerFactura(e, serie, periodo, numero);
  if (!f) return Status::error("La factura " + num + " ya no existe: no se puede subsanar su registro.");
  auto datos = DatosVerifactu(e, *f);
  if (!datos) return datos.status();
  // The transaction begins before the "last record" check, so that check and the new issue are one
  // unit.
  if (Status s = db.BeginTransaction(); !s) return s;
  auto ultimo = db.QueryValue("SELECT max(Orden) FROM RegistrosFacturacion WHERE IDEmisor=? AND NumSerie=?",
                              {r[2].toText(), num});
  // A later record for the same issuer and number means this one was superseded, so it is no
  // longer corrected.
  if (!ultimo || ultimo->toInt() != orden) {
    (void)db.Rollback();
    return ultimo ? Status::error("El registro " + std::to_string(orden) +
                                  " ya no es el último de su factura: no se puede subsanar.")
                  : ultimo.status();
  }
  auto hecho = invoicing::RegistrarAlta(db, *datos, *a, static_cast<int64_t>(std::time(nullptr)));
  if (!hecho) {
    (void)db.Rollback();
    return hecho.status();
  }
  return db.Commit();
}

std::string UrlQrFactura(data::TEmpresa& e, const Factura& f, bool pruebas) {
  // The record's ImporteTotal: the VAT lines' bases and VAT as they print, rounded.
  Decimal total;
  // Each line is rounded before adding. For example, base 10.004 and cuota 2.1008 add 10.00 + 2.10
  // = 12.10, the total as printed.
  for (const LineaImpuesto& l : f.totales.aIva) total += l.nBase.round(2) + l.nCuota.round(2);
  return invoicing::UrlQr(NifEmpresa(e), NumSerieFactura(f.cSerie, f.cPeriodo, f.cNumero), f.dFecha, total, pruebas);
}

}  // namespace korvex::operations
