/*
 * Sends an issuer's pending invoicing records to the tax agency and stores each answer in the
 * records table. EnviarPendientes counts what is pending and checks the certificate first. It then
 * loops: it claims the sending by moving Config.VfEsperaHasta forward inside a transaction, and
 * reads up to kPorPeticion oldest pending records. It posts them in a SOAP envelope through
 * libcurl with the company's PKCS#12 certificate, and reads the answer with a plain text scan.
 * Each answer line's outcome is written back in one transaction together with the wait the agency
 * asked for. A failed request releases the claim and notes its reason on the batch, whose records
 * stay pending.
 */
#include "invoicing/verifactu_envio.h"

#include <curl/curl.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "invoicing/verifactu_config.h"

namespace korvex::invoicing {
namespace {

// Records per request: the LIMIT of the batch query, so a run of 2,500 pending records makes three
// requests.
constexpr size_t kPorPeticion = 1000;
// Starting value of Respuesta::nEspera, so an answer without TiempoEsperaEnvio still holds the
// next request back this long.
constexpr int kEsperaPorDefecto = 60;  // seconds, when an answer names none

// ---- The answer, read without a schema: elements by their local name ----

// The inner text of each element named `local` (any prefix) in `x`, in order.
std::vector<std::string_view> elementos(std::string_view x, std::string_view local) {
  // Views point into `x`, so the caller must keep `x` alive while it uses the result.
  std::vector<std::string_view> out;
  size_t i = 0;
  // Each '<' starts a candidate tag whose name ends at whitespace, '/' or '>'. The prefix up to
  // ':' is dropped, so "env:Fault" and "Fault" both match "Fault".
  while ((i = x.find('<', i)) != std::string_view::npos) {
    size_t fin = x.find_first_of(" \t\r\n/>", i + 1);
    if (fin == std::string_view::npos) break;
    const std::string_view nombre = x.substr(i + 1, fin - i - 1);
    const size_t dos = nombre.find(':');
    const std::string_view sin = dos == std::string_view::npos ? nombre : nombre.substr(dos + 1);
    // Closing tags, "<?" and "<!" constructs and other names are skipped by moving only past the
    // name, so the scan goes on inside them and finds matches among their children.
    if (nombre.empty() || nombre[0] == '/' || nombre[0] == '?' || nombre[0] == '!' || sin != local) {
      i = fin;
      continue;
    }
    // The start tag ends at the next '>', and any attributes before it are passed over.
    const size_t abre = x.find('>', fin);
    if (abre == std::string_view::npos) break;
    if (x[abre - 1] == '/') {  // <x/>
      out.push_back({});
      i = abre;
      continue;
    }
    // The closing tag is searched with the same prefix as the opening one, so "<env:Fault>" ends
    // at "</env:Fault>".
    const std::string cierre = "</" + std::string(nombre) + ">";
    const size_t c = x.find(cierre, abre);
    // An element without its closing tag ends the scan, and the matches found so far are returned.
    if (c == std::string_view::npos) break;
    out.push_back(x.substr(abre + 1, c - abre - 1));
    // The scan resumes after the closing tag, so a same-named element inside this one is not
    // reported on its own.
    i = c + cierre.size();
  }
  return out;
}

// Returns the first match only, with entities decoded and surrounding whitespace trimmed. An
// absent element and an empty one both give "".
std::string texto(std::string_view x, std::string_view local) {
  auto e = elementos(x, local);
  if (e.empty()) return "";
  std::string s(e.front());
  static const std::pair<const char*, char> ents[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
  // Only these five named entities are decoded, and "&amp;" goes last, so "&amp;lt;" ends as
  // "&lt;" and not "<". The search resumes one past the replaced character.
  for (const auto& [ent, c] : ents)
    for (size_t p = s.find(ent); p != std::string::npos; p = s.find(ent, p + 1)) s.replace(p, std::strlen(ent), 1, c);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r' || s.back() == '\t')) s.pop_back();
  while (!s.empty() && (s.front() == ' ' || s.front() == '\n' || s.front() == '\r' || s.front() == '\t')) s.erase(0, 1);
  return s;
}

// One answer line. cNumSerie and cFecha are compared with the batch's own values, whose date went
// through fechaAeat.
struct Linea {
  std::string cTipo, cNumSerie, cFecha, cEstado, cCodigo, cDescripcion;
};

// A non-empty cFallo marks the whole answer as unusable, whatever else was read.
struct Respuesta {
  std::string cEstadoEnvio, cCsv, cFallo;
  int nEspera = kEsperaPorDefecto;
  std::vector<Linea> aLineas;
};

Respuesta leerRespuesta(std::string_view x) {
  Respuesta r;
  // A Fault element anywhere wins over any other content. faultstring (SOAP 1.1) is tried first,
  // then Text (SOAP 1.2), then a fixed message.
  if (!elementos(x, "Fault").empty()) {
    r.cFallo = texto(x, "faultstring");
    if (r.cFallo.empty()) r.cFallo = texto(x, "Text");
    if (r.cFallo.empty()) r.cFallo = "error del servicio";
    return r;
  }
  r.cEstadoEnvio = texto(x, "EstadoEnvio");
  r.cCsv = texto(x, "CSV");
  const std::string espera = texto(x, "TiempoEsperaEnvio");
  // A negative wait is clamped to 0, and text that is not a number gives 0 through atoi.
  if (!espera.empty()) r.nEspera = std::max(0, std::atoi(espera.c_str()));
  for (std::string_view l : elementos(x, "RespuestaLinea")) {
    Linea n;
    // The identifiers are read inside IDFactura when the line has one, else from the whole line.
    // The "Anulada" names cover cancellation records.
    const std::string_view id = elementos(l, "IDFactura").empty() ? l : elementos(l, "IDFactura").front();
    n.cNumSerie = texto(id, "NumSerieFactura");
    if (n.cNumSerie.empty()) n.cNumSerie = texto(id, "NumSerieFacturaAnulada");
    n.cFecha = texto(id, "FechaExpedicionFactura");
    if (n.cFecha.empty()) n.cFecha = texto(id, "FechaExpedicionFacturaAnulada");
    n.cTipo = texto(l, "TipoOperacion");
    n.cEstado = texto(l, "EstadoRegistro");
    n.cCodigo = texto(l, "CodigoErrorRegistro");
    n.cDescripcion = texto(l, "DescripcionErrorRegistro");
    r.aLineas.push_back(std::move(n));
  }
  // Lines are still parsed, but a missing EstadoEnvio makes the caller treat the whole answer as a
  // failure.
  if (r.cEstadoEnvio.empty()) r.cFallo = "la respuesta de la Agencia Tributaria no es la esperada";
  return r;
}

// ---- HTTPS ----

size_t acumular(char* p, size_t size, size_t n, void* out) {
  // libcurl's write callback: it appends the chunk to the body string. Returning the full byte
  // count tells libcurl everything was taken, while a smaller count would abort the transfer.
  static_cast<std::string*>(out)->append(p, size * n);
  return size * n;
}

struct Http {
  long nCodigo = 0;
  std::string cCuerpo;
};

// One blocking HTTPS POST. Any HTTP status comes back with its body, and only transport failures
// become an error Status.
Result<Http> post(const std::string& url, const std::string& cuerpo, const AjustesVerifactu& a,
                  const std::string& clave, const OpcionesEnvio& o) {
  static std::once_flag once;
  // call_once makes the process-wide libcurl initialisation happen a single time, even when
  // several threads send.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> c(curl_easy_init(), &curl_easy_cleanup);
  if (!c) return Status::error("No se puede preparar la conexión con la Agencia Tributaria.");
  Http h;
  char error[CURL_ERROR_SIZE] = "";
  curl_slist* cab = nullptr;
  cab = curl_slist_append(cab, "Content-Type: text/xml; charset=UTF-8");
  cab = curl_slist_append(cab, "SOAPAction: \"\"");
  // The header list must outlive curl_easy_perform, which is why it is freed only when the
  // function returns.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> cabeceras(cab, &curl_slist_free_all);
  curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
  // Only https is allowed, so no other scheme in `url` can be followed.
  curl_easy_setopt(c.get(), CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c.get(), CURLOPT_POST, 1L);
  // libcurl reads the body from `cuerpo` in place during perform, which the caller's string
  // outlives.
  curl_easy_setopt(c.get(), CURLOPT_POSTFIELDS, cuerpo.data());
  curl_easy_setopt(c.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(cuerpo.size()));
  curl_easy_setopt(c.get(), CURLOPT_HTTPHEADER, cabeceras.get());
  curl_easy_setopt(c.get(), CURLOPT_SSLCERT, a.cCertificado.c_str());
  curl_easy_setopt(c.get(), CURLOPT_SSLCERTTYPE, "P12");
  curl_easy_setopt(c.get(), CURLOPT_KEYPASSWD, clave.c_str());
  curl_easy_setopt(c.get(), CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c.get(), CURLOPT_SSL_VERIFYHOST, 2L);
  // With no file given, libcurl's default certificate authorities are used.
  if (!o.cCaFichero.empty()) curl_easy_setopt(c.get(), CURLOPT_CAINFO, o.cCaFichero.c_str());
  curl_easy_setopt(c.get(), CURLOPT_TIMEOUT, o.nTiempoMaximo);
  curl_easy_setopt(c.get(), CURLOPT_CONNECTTIMEOUT, 30L);
  // Timeouts then work without signals, as needed on the worker thread this runs on.
  curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c.get(), CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, &acumular);
  curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &h.cCuerpo);
  const CURLcode rc = curl_easy_perform(c.get());
  // The error buffer is preferred because it holds libcurl's detailed message. curl_easy_strerror
  // is used only when the buffer stayed empty.
  if (rc != CURLE_OK)
    return Status::error("No se ha podido conectar con la Agencia Tributaria: " +
                         std::string(*error ? error : curl_easy_strerror(rc)));
  curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &h.nCodigo);
  return h;
}

// Wraps the registration document in a SOAP 1.1 envelope with an empty header.
std::string sobre(const std::string& documento) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Header/>"
         "<soapenv:Body>" + documento + "</soapenv:Body></soapenv:Envelope>\n";
}

std::string fechaAeat(const std::string& sql) {  // YYYY-MM-DD -> dd-mm-yyyy
  // Shorter text comes back unchanged, so an empty date stays empty.
  return sql.size() < 10 ? sql : sql.substr(8, 2) + "-" + sql.substr(5, 2) + "-" + sql.substr(0, 4);
}

// Formats the timestamp in the machine's local time zone, as FechaEnvio is stored.
std::string marcaTiempo(int64_t t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char b[32];
  std::strftime(b, sizeof b, "%Y-%m-%d %H:%M:%S", &tm);
  return b;
}

// A record of the current batch: its Orden key, the fields used to match answer lines, and its
// XML.
struct Pendiente {
  int64_t nOrden;
  std::string cTipo, cNumSerie, cFecha, cXml;
};

// Stores a failed request in its records, which stay pending.
Status anotarFallo(data::TSQLiteDataSource& db, const std::vector<Pendiente>& lote, const std::string& motivo,
                   int64_t ahora) {
  // All or nothing: any failing update rolls back, so no record of the batch keeps a partial note.
  // Estado is not touched, so the records stay Pendiente, and the reason is cut to 500 bytes.
  if (Status s = db.BeginTransaction(); !s) return s;
  for (const Pendiente& p : lote)
    if (Status s = db.Execute("UPDATE RegistrosFacturacion SET FechaEnvio=?, DescripcionError=? WHERE Orden=?",
                              {marcaTiempo(ahora), motivo.substr(0, 500), p.nOrden});
        !s) {
      (void)db.Rollback();
      return s;
    }
  return db.Commit();
}

}  // namespace

// The checks run from the most general to the most specific, so the message names the first thing
// that is wrong.
Status ComprobarCertificado(const std::string& fichero, const std::string& clave) {
  if (fichero.empty())
    return Status::error("No se ha indicado el certificado de la empresa en la configuración VERI*FACTU.");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fichero, ec))
    return Status::error("No se encuentra el certificado de la empresa (" + fichero + ").");
  std::unique_ptr<FILE, decltype(&std::fclose)> f(std::fopen(fichero.c_str(), "rb"), &std::fclose);
  if (!f) return Status::error("No se puede leer el certificado de la empresa (" + fichero + ").");
  // d2i_PKCS12_fp reads the binary (DER) form, so a file that is not a PKCS#12 container fails
  // here.
  std::unique_ptr<PKCS12, decltype(&PKCS12_free)> p12(d2i_PKCS12_fp(f.get(), nullptr), &PKCS12_free);
  if (!p12) return Status::error("El fichero " + fichero + " no es un certificado PKCS#12 (.p12 o .pfx).");
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  STACK_OF(X509)* ca = nullptr;
  // The key, certificate and chain are freed at once, because only whether the password opens the
  // file matters. The OpenSSL free functions accept null.
  const bool ok = PKCS12_parse(p12.get(), clave.c_str(), &key, &cert, &ca) == 1;
  EVP_PKEY_free(key);
  X509_free(cert);
  sk_X509_pop_free(ca, X509_free);
  // A wrong password and a file lacking the key or the certificate both produce the password
  // message.
  if (!ok || !key || !cert)
    return Status::error("La contraseña del certificado de la empresa no es correcta: no se ha enviado nada.");
  return Status::ok();
}

Result<ResultadoEnvio> EnviarPendientesDe(const std::string& fichero, const std::string& nifEmisor,
                                          const std::string& nombreEmisor, const OpcionesEnvio& o) {
  // The connection belongs to this call and closes when `db` leaves scope.
  data::TSQLiteDataSource db(fichero);
  if (Status s = db.Connect(); !s) return s;
  auto a = LeerAjustes(db);
  if (!a) return a.status();
  return EnviarPendientes(db, nifEmisor, nombreEmisor, *a, o);
}

Result<std::vector<FilaRegistro>> ListarRegistros(data::TSQLiteDataSource& db, const std::string& estado,
                                                  const Date& desde, const Date& hasta) {
  auto sqlFecha = [](const Date& d) {
    const std::string s = d.dtos();
    // Reshapes the eight characters of dtos into yyyy-mm-dd, the form the column stores.
    return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2);
  };
  // An empty `estado` makes "?=''" true, so every state is listed. Missing bounds become text that
  // sorts before or after any yyyy-mm-dd date, because BETWEEN compares text here.
  auto rows = db.QueryArray(
      "SELECT Orden, Tipo, NumSerie, FechaExpedicion, ImporteTotal, Estado, CodigoError, DescripcionError, CSV, "
      "FechaEnvio, XML FROM RegistrosFacturacion WHERE (?='' OR Estado=?) AND FechaExpedicion BETWEEN ? AND ? "
      "ORDER BY Orden DESC",
      {estado, estado, desde.isEmpty() ? std::string("0000-00-00") : sqlFecha(desde),
       hasta.isEmpty() ? std::string("9999-99-99") : sqlFecha(hasta)});
  if (!rows) return rows.status();
  std::vector<FilaRegistro> out;
  for (const auto& r : *rows)
    out.push_back({r[0].toInt(), r[1].toText(), r[2].toText(), fechaAeat(r[3].toText()), r[4].toText(), r[5].toText(),
                   r[6].toText(), r[7].toText(), r[8].toText(), r[9].toText(), r[10].toText()});
  return out;
}

Result<int64_t> ContarPendientes(data::TSQLiteDataSource& db) {
  // Counts across every issuer, unlike the issuer-specific count in EnviarPendientes.
  auto v = db.QueryValue("SELECT count(*) FROM RegistrosFacturacion WHERE Estado=?", {std::string(kEstadoPendiente)});
  if (!v) return v.status();
  return v->toInt();
}

Result<ResultadoEnvio> EnviarPendientes(data::TSQLiteDataSource& db, const std::string& nifEmisor,
                                        const std::string& nombreEmisor, const AjustesVerifactu& a,
                                        const OpcionesEnvio& o) {
  // o.ahora lets callers set the clock, for example in tests.
  auto ahora = [&] { return o.ahora ? o.ahora() : static_cast<int64_t>(std::time(nullptr)); };
  ResultadoEnvio res;
  // Read first, so a call that finds nothing pending still reports the current wait.
  auto espera = db.QueryValue("SELECT VfEsperaHasta FROM Config WHERE Id=1");
  if (!espera) return espera.status();
  res.nEsperaHasta = espera->toInt();
  // Refreshes nPendientes for this issuer: at the start, before each later request, and at the
  // end.
  auto cuenta = [&]() -> Status {
    auto v = db.QueryValue("SELECT count(*) FROM RegistrosFacturacion WHERE IDEmisor=? AND Estado=?",
                           {nifEmisor, std::string(kEstadoPendiente)});
    if (!v) return v.status();
    res.nPendientes = v->toInt();
    return Status::ok();
  };
  if (Status s = cuenta(); !s) return s;
  // With nothing pending, the certificate is not even checked.
  if (res.nPendientes == 0) return res;
  // The certificate and its password first: refused, nothing goes out.
  auto clave = ClaveCertificado(a);
  if (!clave) return clave.status();
  if (Status s = ComprobarCertificado(a.cCertificado, *clave); !s) return s;
  // The sending is claimed under the data base's write lock by moving the wait past the
  // longest a request may take: another workstation (or thread) that starts meanwhile
  // finds a wait and sends nothing, so no record goes twice.
  auto reclamar = [&]() -> Result<bool> {
    if (Status s = db.BeginTransaction(); !s) return s;
    auto v = db.QueryValue("SELECT VfEsperaHasta FROM Config WHERE Id=1");
    if (!v) {
      (void)db.Rollback();
      return v.status();
    }
    res.nEsperaHasta = v->toInt();
    // The wait is read inside the transaction, so two senders starting together go one after the
    // other and the second sees the first's claim.
    if (ahora() < res.nEsperaHasta) {
      (void)db.Rollback();
      return false;
    }
    if (Status s = db.Execute("UPDATE Config SET VfEsperaHasta=? WHERE Id=1", {ahora() + o.nTiempoMaximo + 60}); !s) {
      (void)db.Rollback();
      return s;
    }
    if (Status s = db.Commit(); !s) return s;
    return true;
  };
  // A request that failed leaves no wait behind: the next run may try at once.
  auto soltar = [&] { (void)db.Execute("UPDATE Config SET VfEsperaHasta=0 WHERE Id=1"); };
  const std::string url = a.lPruebas ? a.cUrlPruebas : a.cUrlProduccion;

  // The first pass sends at once. Later passes recount and sleep until the wait the last answer
  // set has passed.
  for (bool primera = true;; primera = false) {
    if (!primera) {
      if (Status s = cuenta(); !s) return s;
      if (res.nPendientes == 0) break;
      // For example, an answer at t=1000 asking for 60 s sets nEsperaHasta to 1060. At t=1010 this
      // sleeps 50 s, and reclamar then finds the wait over.
      const int64_t resto = std::max<int64_t>(0, res.nEsperaHasta - ahora());
      if (o.esperar)
        o.esperar(static_cast<int>(resto));
      else
        std::this_thread::sleep_for(std::chrono::seconds(resto));
    }
    auto mia = reclamar();
    if (!mia) return mia.status();
    // Another sender holds the claim or the agency's wait has not passed, so the run ends without
    // an error.
    if (!*mia) break;
    auto rows = db.QueryArray(
        "SELECT Orden, Tipo, NumSerie, FechaExpedicion, XML FROM RegistrosFacturacion WHERE IDEmisor=? AND "
        "Estado=? ORDER BY Orden LIMIT " + std::to_string(kPorPeticion),
        {nifEmisor, std::string(kEstadoPendiente)});
    // The claim is released before leaving when the query failed or found nothing.
    if (!rows || rows->empty()) soltar();
    if (!rows) return rows.status();
    if (rows->empty()) break;
    std::vector<Pendiente> lote;
    std::vector<std::string> xmls;
    for (const auto& r : *rows) {
      lote.push_back({r[0].toInt(), r[1].toText(), r[2].toText(), fechaAeat(r[3].toText()), r[4].toText()});
      xmls.push_back(lote.back().cXml);
    }
    ++res.nPeticiones;
    // The request's start time: FechaEnvio and the next wait both count from it.
    const int64_t enviado = ahora();
    auto h = post(url, sobre(DocumentoRegistros(nifEmisor, nombreEmisor, xmls)), a, *clave, o);
    std::string fallo;
    Respuesta resp;
    if (!h) {
      fallo = h.message();
    } else {
      resp = leerRespuesta(h->cCuerpo);
      // The fault text is checked before the HTTP code, so a SOAP fault returned with a status of
      // 500 still shows the agency's reason.
      if (!resp.cFallo.empty())
        fallo = "La Agencia Tributaria ha respondido con un error (" + std::to_string(h->nCodigo) + "): " + resp.cFallo;
      else if (h->nCodigo != 200)
        fallo = "La Agencia Tributaria ha respondido con un error (" + std::to_string(h->nCodigo) + ").";
    }
    // The claim is released, the reason is noted on every batch record, and the run stops, leaving
    // those records pending.
    if (!fallo.empty()) {
      soltar();
      if (Status s = anotarFallo(db, lote, fallo, enviado); !s) return s;
      res.cError = fallo;
      break;
    }
    // Each line to the first record of the request with its operation, number and date.
    std::vector<bool> contestado(lote.size(), false);
    if (Status s = db.BeginTransaction(); !s) return s;
    Status escrito = Status::ok();
    for (const Linea& l : resp.aLineas) {
      // Once a write fails, `escrito` is false, and the loops stop writing.
      for (size_t i = 0; i < lote.size() && escrito; ++i) {
        if (contestado[i] || lote[i].cNumSerie != l.cNumSerie || lote[i].cFecha != l.cFecha) continue;
        if (!l.cTipo.empty() && l.cTipo != lote[i].cTipo) continue;
        contestado[i] = true;
        // A line without a state is stored and counted as Incorrecto.
        const std::string estado = l.cEstado.empty() ? "Incorrecto" : l.cEstado;
        escrito = db.Execute(
            "UPDATE RegistrosFacturacion SET Estado=?, EstadoRegistro=?, CodigoError=?, DescripcionError=?, CSV=?, "
            "FechaEnvio=? WHERE Orden=?",
            {estado, estado, l.cCodigo.substr(0, 10), l.cDescripcion.substr(0, 500),
             estado == "Incorrecto" ? std::string() : resp.cCsv.substr(0, 16), marcaTiempo(enviado), lote[i].nOrden});
        // Any state other than these two is counted as refused.
        if (estado == "Correcto") ++res.nCorrectos;
        else if (estado == "AceptadoConErrores") ++res.nAceptadosConErrores;
        else ++res.nIncorrectos;
        break;
      }
    }
    // Records no line answered get only a send time and a note. Estado stays Pendiente, so a later
    // run sends them again.
    for (size_t i = 0; i < lote.size() && escrito; ++i)
      if (!contestado[i])
        escrito = db.Execute("UPDATE RegistrosFacturacion SET FechaEnvio=?, DescripcionError=? WHERE Orden=?",
                             {marcaTiempo(enviado), std::string("La Agencia Tributaria no ha contestado sobre este registro."),
                              lote[i].nOrden});
    // The agency's wait replaces the claim and is committed in the same transaction as the
    // answers.
    res.nEsperaHasta = enviado + resp.nEspera;
    if (escrito) escrito = db.Execute("UPDATE Config SET VfEsperaHasta=? WHERE Id=1", {res.nEsperaHasta});
    // One failing write rolls back every answer of this request and releases the claim.
    if (!escrito) {
      (void)db.Rollback();
      soltar();
      return escrito;
    }
    if (Status s = db.Commit(); !s) return s;
    // A partial answer ends the run with a message, leaving the unanswered records for a later
    // run.
    if (std::find(contestado.begin(), contestado.end(), false) != contestado.end()) {
      res.cError = "La Agencia Tributaria no ha contestado sobre algunos registros: quedan pendientes.";
      break;
    }
  }
  // Recounted, so nPendientes reflects the moment the run ended.
  if (Status s = cuenta(); !s) return s;
  return res;
}

}  // namespace korvex::invoicing
