// korvex-admin: the administrator's tool for companies and tables, for scheduled and
// scripted work. Every command runs the same company operations as the program's menus;
// this file only reads arguments and prints.
//
// Exit codes: 0 success, 1 failure (a Spanish message on stderr, an error of the
// tables included), 2 bad usage.
#include <unistd.h>

#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "admin/terminal_ui.h"
#include "core/codepage.h"
#include "core/version.h"
#include "data/catalogue.h"
#include "data/config_empresa.h"
#include "data/copias.h"
#include "data/empresa.h"
#include "data/restaurar.h"
#include "data/table_io.h"
#include "engine/file.h"
#include "invoicing/verifactu.h"
#include "invoicing/verifactu_envio.h"
#include "operations/verifactu_facturas.h"
#include "listados/por_nombre.h"
#include "reports/formatos_entregados.h"
#include "engine/table_error.h"
#include "operations/cartera_rules.h"
#include "operations/demo.h"
#include "operations/facturacion.h"
#include "operations/ficheros_banco.h"
#include "settlements/comprobar.h"
#include "settlements/liquidac.h"

namespace {

using namespace korvex;
using namespace korvex::data;

constexpr const char* kUsage =
    "uso: korvex-admin [--dir CARPETA] [--yes] ORDEN [ARGUMENTOS]\n"
    "\n"
    "  list                              empresas de la carpeta\n"
    "  create CODIGO NOMBRE              crea una empresa\n"
    "  open CODIGO                       abre la empresa (actualiza estructuras e índices) y la cierra\n"
    "  reindex CODIGO                    reconstruye los 66 índices\n"
    "  compact CODIGO                    elimina los registros borrados y reindexa\n"
    "  rename CODIGO NUEVO               cambia el código de la empresa\n"
    "  delete CODIGO                     borra la empresa (pregunta, salvo con --yes)\n"
    "  check CODIGO                      revisa tablas, índices, memos y liquidación; sale con 1 si hay daños\n"
    "  export CODIGO TABLA [--tag TAG] [--out FICHERO.csv]\n"
    "                                    registros visibles en CSV (UTF-8)\n"
    "  import CODIGO TABLA FICHERO.csv   añade las filas del CSV a la tabla\n"
    "  demo CODIGO                       crea la empresa de demostración con tres meses de datos\n"
    "  verifactu CODIGO --comprobar      recalcula las huellas y el encadenamiento de los registros de\n"
    "                                    facturación; sale con 1 en la primera rotura\n"
    "  verifactu CODIGO --exportar FICHERO.xml [--del FECHA] [--al FECHA]\n"
    "                                    registros de las facturas expedidas entre esas fechas, en XML\n"
    "                                    (de 1.000 en 1.000: FICHERO-2.xml, FICHERO-3.xml...)\n"
    "  verifactu CODIGO --enviar [--ca FICHERO.pem]\n"
    "                                    envía a la Agencia Tributaria los registros pendientes; sale con 1\n"
    "                                    si alguno no se ha podido enviar (--ca: autoridades en las que confiar)\n"
    "  backup CODIGO... --out FICHERO.zip [--no-formats] [--wait SEGUNDOS]\n"
    "                                    copia de seguridad de las empresas (y los formatos); espera\n"
    "                                    hasta SEGUNDOS (10) a que terminen las grabaciones en curso\n"
    "  restore FICHERO.zip CODIGO [--from CODIGO] [--formats]\n"
    "                                    restaura una empresa de la copia con el código CODIGO (si ya\n"
    "                                    existe hace falta --yes); --formats restaura también los formatos\n"
    "  facturar CODIGO --serie S [--hasta-serie S] --hasta DD/MM/AAAA [--cartera]\n"
    "                                    factura los albaranes hasta esa fecha (sin imprimir);\n"
    "                                    --cartera genera además sus efectos; sale con 1 si algo\n"
    "                                    no se pudo facturar\n"
    "  fichero-remesa CODIGO NUMERO/PERIODO --formato sepa|n19|n58|xml --out FICHERO\n"
    "                                    escribe el fichero del banco de una remesa guardada (SEPA\n"
    "                                    plano, Norma 19, Norma 58 o SEPA XML); sale con 1 si se rechaza\n"
    "  listing CODIGO NOMBRE --out FICHERO.pdf|.xlsx [--desde-fecha F] [--hasta-fecha F]\n"
    "          [--desde C] [--hasta C] [--serie S]\n"
    "                                    imprime un listado (un formato como PARTES01.FRN, CONSUMOS,\n"
    "                                    RUTAS, VIAJES, ENTREGAS o un análisis como EXPCAMI) con los\n"
    "                                    rangos que propone su diálogo salvo los dados\n"
    "\n"
    "--dir: carpeta de datos (por omisión, la actual). --yes: responde Sí a las confirmaciones.\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int fail(const std::string& message) {
  std::string text;
  for (char c : message)
    if (c != '\r') text += c;
  std::fprintf(stderr, "korvex-admin: %s\n", text.c_str());
  return 1;
}

// Progress on a terminal: log lines as they come, a counter that rewrites itself.
class TerminalProgress : public ProgressSink {
 public:
  void log(std::string text) override {
    for (char c : text)
      if (c != '\r') std::fputc(c, stderr);
  }
  void progress(int done, int total) override {
    if (!isatty(STDERR_FILENO)) return;
    if (total > 0)
      std::fprintf(stderr, "\r  %d / %d ", done, total);
    else
      std::fprintf(stderr, "\r  %d ", done);
    if (total > 0 && done >= total) std::fputc('\n', stderr);
  }
};

TerminalProgress g_progress;

bool validCode(const std::string& code) {
  return code.size() == 2 && std::isdigit(static_cast<unsigned char>(code[0])) &&
         std::isdigit(static_cast<unsigned char>(code[1]));
}

int requireCompany(const std::string& code) {
  if (!validCode(code)) return fail("el código de empresa debe tener dos cifras: \"" + code + "\".");
  if (!companyExists(engine::FileSystem::get(), "", code)) return fail("la empresa " + code + " no existe.");
  return 0;
}

std::string joinNames(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

std::string tablePath(const std::string& table, const std::string& code) {
  return companyFilePath(engine::FileSystem::get(), "", tableFileName(table, code));
}

int cmdList() {
  for (const auto& entry : GETALLEMPRESAS(true)) std::printf("%s\n", cp1252::toUtf8(entry).c_str());
  return 0;
}

int cmdCreate(const std::string& code, const std::string& nameUtf8) {
  if (!validCode(code)) return fail("el código de empresa debe tener dos cifras: \"" + code + "\".");
  bool lossy = false;
  std::string name = cp1252::fromUtf8(nameUtf8, &lossy);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty()) return fail("falta el nombre de la empresa.");
  if (name.size() > 40) return fail("el nombre de la empresa no puede pasar de 40 caracteres.");
  if (lossy) return fail("el nombre tiene caracteres que no se pueden guardar.");
  TEmpresa e;
  if (!e.ChkEmpresa(code, false)) return 1;
  if (!e.Crear(code, name)) return fail("no se pudo crear la empresa " + code + ".");
  e.Close();
  std::printf("Empresa %s creada.\n", code.c_str());
  return 0;
}

int cmdOpen(const std::string& code) {
  if (int rc = requireCompany(code)) return rc;
  TEmpresa e;
  e.cCodigo = code;
  if (!e.Open()) return fail("no se pudo abrir la empresa " + code + ".");
  std::printf("%s - %s\n", code.c_str(), cp1252::toUtf8(e.cNombre).c_str());
  e.Close();
  return 0;
}

int cmdReindex(const std::string& code) {
  if (int rc = requireCompany(code)) return rc;
  TEmpresa e;
  e.cCodigo = code;
  e.UpdateName();
  std::vector<std::string> sinIndexar;
  if (!e.Indexar(&sinIndexar)) return fail("no se pudo reindexar la empresa " + code + ".");
  // A table held by another workstation is left as it was: that is not a reindex.
  if (!sinIndexar.empty()) return fail("no se han reconstruido los índices de " + joinNames(sinIndexar) + ".");
  for (const auto& t : indexFileTables())
    if (!engine::FileSystem::get().exists(companyFilePath(engine::FileSystem::get(), "", indexFileName(t, code))))
      return fail("la tabla " + t + code + " quedó sin índices (¿está en uso?).");
  return 0;
}

int cmdCompact(const std::string& code) {
  if (int rc = requireCompany(code)) return rc;
  TEmpresa e;
  e.cCodigo = code;
  e.UpdateName();
  if (!e.Compactar()) return fail("no se pudo compactar la empresa " + code + ".");
  e.Close();
  return 0;
}

int cmdRename(const std::string& code, const std::string& newCode) {
  if (int rc = requireCompany(code)) return rc;
  if (!validCode(newCode)) return fail("el código nuevo debe tener dos cifras: \"" + newCode + "\".");
  if (companyExists(engine::FileSystem::get(), "", newCode)) return fail("la empresa " + newCode + " ya existe.");
  TEmpresa e;
  e.cCodigo = code;
  if (!e.Open()) return fail("no se pudo abrir la empresa " + code + ".");
  bool ok = e.Cambiar(newCode);
  e.Close();
  if (!ok) return fail("no se pudo cambiar el código de la empresa " + code + ".");
  return 0;
}

int cmdDelete(const std::string& code) {
  if (int rc = requireCompany(code)) return rc;
  return BorrarEmpresa(code, true) ? 0 : 1;
}

int cmdCheck(const std::string& code) {
  if (!validCode(code)) return fail("el código de empresa debe tener dos cifras: \"" + code + "\".");
  CheckReport report = checkCompany(code, g_progress);
  for (const auto& line : report.lines) std::printf("%s\n", line.c_str());
  // Sound files: the monthly settlement must then agree with its documents.
  if (!report.damaged && requireCompany(code) == 0) {
    TEmpresa e;
    e.cCodigo = code;
    if (e.Open()) {
      const auto diffs = settlements::ComprobarLiquidacion(e);
      for (const auto& d : diffs) std::printf("Liquidación distinta de sus documentos: %s\n", d.c_str());
      for (const auto& [tipo, codigo, mes] : settlements::PendientesRecalcular(e))
        std::printf("Liquidación pendiente de recalcular: %s %s %s\n", tipo.c_str(), codigo.c_str(), mes.c_str());
      std::printf("Liquidación: %s\n", diffs.empty() ? "de acuerdo con los documentos" : "con diferencias");
      report.damaged = !diffs.empty();
      e.Close();
    }
  }
  std::printf(report.damaged ? "Se han encontrado daños.\n" : "Sin daños.\n");
  return report.damaged ? 1 : 0;
}

int cmdExport(const std::string& code, const std::string& table, const std::string& tag, const std::string& out) {
  if (int rc = requireCompany(code)) return rc;
  if (!findTable(table)) return fail("no existe la tabla " + table + ".");
  std::ofstream file;
  if (!out.empty()) {
    file.open(out, std::ios::binary);
    if (!file) return fail("no se puede crear \"" + out + "\".");
  }
  int written = 0;
  Status s = exportTable(tablePath(table, code), tag, out.empty() ? std::cout : file, g_progress, &written);
  if (!s) return fail(s.message());
  std::fprintf(stderr, "%d registros exportados.\n", written);
  return 0;
}

int cmdImport(const std::string& code, const std::string& table, const std::string& csv) {
  if (int rc = requireCompany(code)) return rc;
  if (!findTable(table)) return fail("no existe la tabla " + table + ".");
  std::ifstream in(csv, std::ios::binary);
  if (!in) return fail("no se puede leer \"" + csv + "\".");
  auto report = importTable(tablePath(table, code), in, g_progress);
  if (!report) return fail(report.message());
  for (const auto& line : report->refused) std::fprintf(stderr, "Rechazada: %s\n", line.c_str());
  std::fprintf(stderr, "%d filas importadas, %zu rechazadas.\n", report->imported, report->refused.size());
  return report->refused.empty() ? 0 : 1;
}

int cmdDemo(const std::string& code) {
  if (!validCode(code)) return fail("el código de empresa debe tener dos cifras: \"" + code + "\".");
  if (companyExists(engine::FileSystem::get(), "", code)) return fail("la empresa " + code + " ya existe.");
  if (!operations::crearEmpresaDemo(code, g_progress))
    return fail("no se pudo crear la empresa de demostración " + code + ".");
  std::printf("Empresa de demostración %s creada.\n", code.c_str());
  return 0;
}

struct Options {
  std::string vfExportar, vfDel, vfAl;  // verifactu
  bool vfComprobar = false, vfEnviar = false;
  std::string vfCa;
  std::string tag, out, from;
  bool noFormats = false, formats = false, yes = false;
  double wait = 10;
  std::string serie, hastaSerie, hasta;  // facturar
  bool cartera = false;
  std::string formato;  // fichero-remesa
  std::string desde;                                  // listing
  std::optional<std::string> desdeFecha, hastaFecha;  // listing
};

int cmdBackup(const std::vector<std::string>& codes, const Options& opt) {
  if (opt.out.empty()) return usage();
  for (const auto& code : codes)
    if (int rc = requireCompany(code)) return rc;
  OpcionesCopia o;
  o.empresas = codes;
  o.formatos = !opt.noFormats;
  o.destino = opt.out;
  o.espera = opt.wait;  // then give up naming the busy table: a script cannot answer
  ResultadoCopia r = HacerCopia(o, g_progress);
  if (!r.ok) return fail(r.mensaje);
  std::printf("%s\n%s: %zu archivos, %llu bytes.\n", r.mensaje.c_str(), r.destino.c_str(), r.archivos.size(),
              static_cast<unsigned long long>(r.bytes));
  return 0;
}

// The company's SQL data base, connected; fails when the company has none.
Result<std::unique_ptr<TSQLiteDataSource>> companySql(const std::string& code) {
  const std::string file = companyFilePath(engine::FileSystem::get(), "", sqlFileName(code));
  if (!engine::FileSystem::get().exists(file))
    return Status::error("la empresa " + code + " no tiene base de datos (" + file + ").");
  auto db = std::make_unique<TSQLiteDataSource>(file);
  if (Status s = db->Connect(); !s) return s;
  return db;
}

int cmdVerifactuComprobar(const std::string& code) {
  auto db = companySql(code);
  if (!db) return fail(db.message());
  auto rotura = invoicing::ComprobarCadenas(**db);
  if (!rotura) return fail(rotura.message());
  if (rotura->nOrden != 0) {
    std::printf("%s\n", rotura->cMotivo.c_str());
    std::printf("La cadena de registros de facturación está rota en el registro %lld.\n",
                static_cast<long long>(rotura->nOrden));
    return 1;
  }
  auto n = (*db)->QueryValue("SELECT count(*) FROM RegistrosFacturacion");
  std::printf("Cadena de registros de facturación correcta: %lld registros.\n",
              static_cast<long long>(n ? n->toInt() : 0));
  return 0;
}

int cmdVerifactuExportar(const std::string& code, const Options& opt) {
  Date desde = Date::fromYmd(1900, 1, 1).value(), hasta = Date::fromYmd(9999, 12, 31).value();
  for (auto [text, date] : {std::pair{&opt.vfDel, &desde}, std::pair{&opt.vfAl, &hasta}}) {
    if (text->empty()) continue;
    auto d = Date::parse(*text, Date::today().year());
    if (!d || d->isEmpty()) return fail("la fecha \"" + *text + "\" no es válida (dd/mm/aaaa).");
    *date = *d;
  }
  if (hasta < desde) return fail("la fecha final es anterior a la inicial.");
  // The issuer named in the header: the company's legal name, else its name.
  std::string nombre;
  {
    TEmpresa e;
    e.cCodigo = code;
    if (!e.Open()) return fail("no se pudo abrir la empresa " + code + ".");
    auto config = e.GetConfig();
    const ConfigEmpresa c = LeerConfig(*config);
    nombre = c.cRazon.find_first_not_of(' ') != std::string::npos ? c.cRazon : e.cNombre;
    config.reset();
    e.Close();
  }
  auto db = companySql(code);
  if (!db) return fail(db.message());
  auto emisores = (*db)->QueryArray("SELECT DISTINCT IDEmisor FROM RegistrosFacturacion ORDER BY IDEmisor");
  if (!emisores) return fail(emisores.message());
  std::vector<std::string> docs;
  for (const auto& row : *emisores) {
    auto d = invoicing::ExportarRegistros(**db, row[0].toText(), nombre, desde, hasta);
    if (!d) return fail(d.message());
    docs.insert(docs.end(), d->begin(), d->end());
  }
  if (docs.empty()) return fail("no hay registros de facturación de facturas expedidas entre esas fechas.");
  const std::filesystem::path first(opt.vfExportar);
  for (size_t i = 0; i < docs.size(); ++i) {
    std::filesystem::path file = first;
    if (i > 0) file.replace_filename(first.stem().string() + "-" + std::to_string(i + 1) + first.extension().string());
    std::ofstream out(file, std::ios::binary);
    out << docs[i];
    out.close();
    if (!out) return fail("no se puede escribir \"" + file.string() + "\".");
    std::printf("%s\n", file.string().c_str());
  }
  return 0;
}

int cmdVerifactuEnviar(const std::string& code, const Options& opt) {
  std::string nif, nombre;
  {
    TEmpresa e;
    e.cCodigo = code;
    if (!e.Open()) return fail("no se pudo abrir la empresa " + code + ".");
    nif = operations::NifEmpresa(e);
    nombre = operations::NombreEmpresa(e);
    e.Close();
  }
  const std::string file = companyFilePath(engine::FileSystem::get(), "", sqlFileName(code));
  invoicing::OpcionesEnvio o;
  o.cCaFichero = opt.vfCa;
  auto r = invoicing::EnviarPendientesDe(file, nif, nombre, o);
  if (!r) return fail(r.message());
  std::printf("Peticiones: %d. Correctos: %d. Aceptados con errores: %d. Rechazados: %d. Pendientes: %lld.\n",
              r->nPeticiones, r->nCorrectos, r->nAceptadosConErrores, r->nIncorrectos,
              static_cast<long long>(r->nPendientes));
  if (!r->cError.empty()) return fail(r->cError);
  return r->nPendientes == 0 ? 0 : 1;
}

int cmdVerifactu(const std::string& code, const Options& opt) {
  if (int rc = requireCompany(code)) return rc;
  if (opt.vfEnviar) return opt.vfComprobar || !opt.vfExportar.empty() ? usage() : cmdVerifactuEnviar(code, opt);
  if (opt.vfComprobar == !opt.vfExportar.empty()) return usage();
  return opt.vfComprobar ? cmdVerifactuComprobar(code) : cmdVerifactuExportar(code, opt);
}

int cmdRestore(const std::string& zip, const std::string& code, const Options& opt) {
  if (!validCode(code)) return fail("el código de empresa debe tener dos cifras: \"" + code + "\".");
  auto contents = leerCopia(zip);
  if (!contents) return fail(contents.message());
  std::string from = opt.from;
  if (from.empty()) {
    if (contents->empresas.size() != 1) {
      std::string list;
      for (const auto& e : contents->empresas) list += (list.empty() ? "" : ", ") + e.code;
      return fail("indique con --from qué empresa de la copia quiere restaurar (" + list + ").");
    }
    from = contents->empresas.front().code;
  }
  if (companyExists(engine::FileSystem::get(), "", code) && !opt.yes)
    return fail("la empresa " + code + " ya existe: para sustituirla por la de la copia use --yes.");
  OpcionesRestaurar o;
  o.archivo = zip;
  o.desde = from;
  o.codigo = code;
  o.formatos = opt.formats;
  // Formats are replaced only when asked for with --yes as well.
  o.reemplazarFormato = [&](const std::string&) { return opt.yes; };
  ResultadoRestaurar r = Restaurar(o, g_progress);
  if (!r.ok) return fail(r.mensaje);
  std::printf("%s\n", r.mensaje.c_str());
  for (const auto& a : r.avisos) std::printf("Aviso: %s\n", a.c_str());
  return 0;
}

// The invoicing run of the program's "Facturar portes" for scheduled use: no printing
// (invoices are printed or mailed later from reprint).
int cmdFacturar(const std::string& code, const Options& o) {
  if (int rc = requireCompany(code)) return rc;
  if (o.serie.empty() || o.hasta.empty()) return usage();
  auto hasta = Date::parse(o.hasta, Date::today().year());
  if (!hasta || hasta->isEmpty()) return fail("la fecha \"" + o.hasta + "\" no es válida.");
  TEmpresa e;
  e.cCodigo = code;
  if (!e.Open()) return fail("no se pudo abrir la empresa " + code + ".");
  operations::ParamsFacturar p;
  p.cDeSerie = o.serie;
  p.cASerie = o.hastaSerie.empty() ? o.serie : o.hastaSerie;
  p.dAFecha = *hasta;
  p.dEmision = Date::today();
  const operations::ResultadoFacturacion r = operations::FacturarPortes(e, p, &g_progress);
  bool fallos = !r.cError.empty() || !r.aRechazos.empty();
  for (const auto& f : r.aFacturas)
    std::printf("Factura %s, cliente %s: %d albaranes\n", f.clave.Texto().c_str(), f.cCliente.c_str(), f.nPortes);
  for (const auto& g : r.aRechazos) {
    std::string albs;
    for (const auto& a : g.aAlbaranes) albs += (albs.empty() ? "" : ", ") + a;
    std::printf("No facturado: serie %s, cliente %s, albaranes %s: %s\n", g.cSerie.c_str(), g.cCliente.c_str(),
                albs.c_str(), g.cMotivo.c_str());
  }
  if (r.aFacturas.empty() && r.aRechazos.empty() && r.cError.empty())
    std::printf("No hay portes para facturar con ese rango.\n");
  if (o.cartera)
    for (const auto& f : r.aFacturas) {
      operations::ParamsCartera c;
      c.rango = {f.clave.cSerie, f.clave.cPeriodo, f.clave.cNumero, f.clave.cPeriodo, f.clave.cNumero};
      const operations::ResultadoCartera rc = operations::GenerarCartera(e, c);
      for (const auto& h : rc.aHechas)
        std::printf("Cartera de la factura %s: %d efectos\n", h.clave.Texto().c_str(), h.nEfectos);
      for (const auto& [k, motivo] : rc.aRechazadas)
        std::printf("Sin cartera: factura %s: %s\n", k.Texto().c_str(), motivo.c_str());
      if (!rc.cError.empty()) std::printf("Sin cartera: factura %s: %s\n", f.clave.Texto().c_str(), rc.cError.c_str());
      fallos = fallos || !rc.aRechazadas.empty() || !rc.cError.empty();
    }
  e.Close();
  if (!r.cError.empty()) return fail(r.cError);
  return fallos ? 1 : 0;
}

// A stored remittance's bank file, with the writers and checks of the program's
// "Generar disquete": to write it again without the window, or from a scheduled job.
int cmdFicheroRemesa(const std::string& code, const std::string& remesa, const Options& o) {
  if (o.out.empty() || o.formato.empty()) return usage();
  operations::FormatoBanco f;
  if (o.formato == "sepa")
    f = operations::FormatoBanco::kSepaPlano;
  else if (o.formato == "n19")
    f = operations::FormatoBanco::kNorma19;
  else if (o.formato == "n58")
    f = operations::FormatoBanco::kNorma58;
  else if (o.formato == "xml")
    f = operations::FormatoBanco::kSepaXml;
  else
    return usage();
  const size_t barra = remesa.find('/');
  std::string numero = remesa.substr(0, barra), periodo = barra == std::string::npos ? "" : remesa.substr(barra + 1);
  auto cifras = [](const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!cifras(numero) || numero.size() > 6 || !cifras(periodo) || periodo.size() != 2)
    return fail("la remesa se indica como NUMERO/PERIODO (por ejemplo 7/24): \"" + remesa + "\".");
  numero.insert(0, 6 - numero.size(), '0');
  if (int rc = requireCompany(code)) return rc;
  TEmpresa e;
  e.cCodigo = code;
  if (!e.Open()) return fail("no se pudo abrir la empresa " + code + ".");
  const operations::ResultadoFichero r =
      operations::FicheroRemesa(e, f, periodo, numero, o.out, operations::AhoraSistema, &g_progress);
  e.Close();
  if (!r.lHecho) return fail(r.cError);
  std::string resumen;
  for (char c : r.Resumen())
    if (c != '\r') resumen += c;
  std::printf("%s: %s\n%s\n", o.out.c_str(), "fichero de la remesa escrito", resumen.c_str());
  return 0;
}

// The listings of the program's menus and windows, printed without a screen into a PDF
// or a workbook, through the same functions and formats. The file appears complete or
// not at all.
int cmdListing(const std::string& code, const std::string& name, const Options& o) {
  if (int rc = requireCompany(code)) return rc;
  auto ext = std::filesystem::path(o.out).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (o.out.empty() || (ext != ".pdf" && ext != ".xlsx")) {
    std::fputs("korvex-admin: indique el fichero de salida con --out FICHERO.pdf o FICHERO.xlsx.\n", stderr);
    return 2;
  }
  if (!listados::EsListado(name)) return fail("no hay ningún listado llamado \"" + name + "\".");
  listados::RangosNombre r;
  for (auto [text, target] : {std::pair{&o.desdeFecha, &r.desdeFecha}, std::pair{&o.hastaFecha, &r.hastaFecha}}) {
    if (!*text) continue;
    if (text->value().empty()) {
      if (target == &r.hastaFecha) r.sinHastaFecha = true;  // no upper bound
      continue;
    }
    auto d = Date::parse(text->value(), Date::today().year());
    if (!d || d->isEmpty()) {
      std::fprintf(stderr, "korvex-admin: la fecha \"%s\" no es válida.\n", text->value().c_str());
      return 2;
    }
    *target = *d;
  }
  r.desde = o.desde;
  r.hasta = o.hasta;
  r.serie = o.serie;
  // Fonts and pages need a graphical application; none is shown. Without a session
  // (cron, ssh) it gets a private runtime folder instead of complaining on stderr.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  struct Runtime {
    std::string dir;
    ~Runtime() {
      std::error_code ec;
      if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
  } runtime;
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "korvex-admin-XXXXXX").string();
    if (mkdtemp(tmpl.data()) != nullptr) {
      runtime.dir = tmpl;
      qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(tmpl));
    }
  }
  static int argc = 1;
  static char arg0[] = "korvex-admin";
  static char* argv[] = {arg0, nullptr};
  QGuiApplication app(argc, argv);
  // The formats that come with the program, where the program would put them.
  for (const QString& shipped : {QGuiApplication::applicationDirPath() + "/formats",
                                 QGuiApplication::applicationDirPath() + "/../formats",
                                 QGuiApplication::applicationDirPath() + "/../../formats"}) {
    if (!std::filesystem::is_directory(shipped.toStdString())) continue;
    if (Status st = reports::InstalarFormatos(shipped.toStdString(), "."); !st.isOk()) return fail(st.message());
    break;
  }
  TEmpresa e;
  e.cCodigo = code;
  if (!e.Open()) return fail("no se pudo abrir la empresa " + code + ".");
  listados::Salida s;
  s.destino = ext == ".pdf" ? listados::Salida::Destino::Pdf : listados::Salida::Destino::Xlsx;
  s.fichero = o.out;
  const listados::Resultado res = listados::ListarPorNombre(e, name, r, s);
  e.Close();
  if (!res.isOk()) return fail(res.message());
  std::printf("%s\n", o.out.c_str());
  return 0;
}

int run(const std::vector<std::string>& args, const Options& opt) {
  const std::string& tag = opt.tag;
  const std::string& out = opt.out;
  const std::string& cmd = args[0];
  const size_t n = args.size() - 1;
  auto arg = [&](size_t i) { return args[i]; };
  if (cmd == "list" && n == 0) return cmdList();
  if (cmd == "create" && n == 2) return cmdCreate(arg(1), arg(2));
  if (cmd == "open" && n == 1) return cmdOpen(arg(1));
  if (cmd == "reindex" && n == 1) return cmdReindex(arg(1));
  if (cmd == "compact" && n == 1) return cmdCompact(arg(1));
  if (cmd == "rename" && n == 2) return cmdRename(arg(1), arg(2));
  if (cmd == "delete" && n == 1) return cmdDelete(arg(1));
  if (cmd == "check" && n == 1) return cmdCheck(arg(1));
  if (cmd == "export" && n == 2) return cmdExport(arg(1), cp1252::upper(arg(2)), tag, out);
  if (cmd == "demo" && n == 1) return cmdDemo(arg(1));
  if (cmd == "verifactu" && n == 1) return cmdVerifactu(arg(1), opt);
  if (cmd == "import" && n == 3) return cmdImport(arg(1), cp1252::upper(arg(2)), arg(3));
  if (cmd == "backup" && n >= 1) return cmdBackup(std::vector<std::string>(args.begin() + 1, args.end()), opt);
  if (cmd == "restore" && n == 2) return cmdRestore(arg(1), arg(2), opt);
  if (cmd == "facturar" && n == 1) return cmdFacturar(arg(1), opt);
  if (cmd == "fichero-remesa" && n == 2) return cmdFicheroRemesa(arg(1), arg(2), opt);
  if (cmd == "listing" && n == 2) return cmdListing(arg(1), arg(2), opt);
  return usage();
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = ".";
  bool yes = false;
  Options opt;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--version") {
      std::printf("korvex-admin %s\n", std::string(kProgramVersion).c_str());
      return 0;
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--yes" || a == "-y") {
      yes = true;
    } else if ((a == "--exportar" || a == "--del" || a == "--al") && i + 1 < argc) {
      (a == "--exportar" ? opt.vfExportar : a == "--del" ? opt.vfDel : opt.vfAl) = argv[++i];
    } else if (a == "--comprobar") {
      opt.vfComprobar = true;
    } else if (a == "--enviar") {
      opt.vfEnviar = true;
    } else if (a == "--ca" && i + 1 < argc) {
      opt.vfCa = argv[++i];
    } else if ((a == "--dir" || a == "--tag" || a == "--out" || a == "--from") && i + 1 < argc) {
      (a == "--dir" ? dir : a == "--tag" ? opt.tag : a == "--out" ? opt.out : opt.from) = argv[++i];
    } else if (a == "--wait" && i + 1 < argc) {
      char* end = nullptr;
      opt.wait = std::strtod(argv[++i], &end);
      if (!end || *end || opt.wait < 0) return usage();
    } else if (a == "--no-formats") {
      opt.noFormats = true;
    } else if (a == "--formats") {
      opt.formats = true;
    } else if ((a == "--serie" || a == "--hasta-serie" || a == "--hasta") && i + 1 < argc) {
      (a == "--serie" ? opt.serie : a == "--hasta-serie" ? opt.hastaSerie : opt.hasta) = argv[++i];
    } else if (a == "--formato" && i + 1 < argc) {
      opt.formato = argv[++i];
    } else if ((a == "--desde" || a == "--desde-fecha" || a == "--hasta-fecha") && i + 1 < argc) {
      (a == "--desde" ? opt.desde : a == "--desde-fecha" ? opt.desdeFecha.emplace() : opt.hastaFecha.emplace()) =
          argv[++i];
    } else if (a == "--cartera") {
      opt.cartera = true;
    } else if (a.rfind("--", 0) == 0) {
      return usage();
    } else {
      args.push_back(a);
    }
  }
  if (args.empty()) return usage();

  std::error_code ec;
  // Archive names are the caller's, relative to where he stands, not to the data folder.
  if (!opt.out.empty()) opt.out = std::filesystem::absolute(opt.out, ec).string();
  if (!opt.vfExportar.empty()) opt.vfExportar = std::filesystem::absolute(opt.vfExportar, ec).string();
  if (args[0] == "restore" && args.size() > 1) args[1] = std::filesystem::absolute(args[1], ec).string();
  std::filesystem::current_path(dir, ec);
  if (ec) return fail("no se puede usar la carpeta \"" + dir + "\": " + ec.message());

  admin::TerminalUi terminal(yes);
  setUi(&terminal);
  companyHooks().progress = [](const std::string& title) -> ProgressSink* {
    std::fprintf(stderr, "%s\n", title.c_str());
    return &g_progress;
  };

  // An error of the tables ends the command, never the tool with a crash: the
  // companies it opened close as the stack unwinds, and a script sees exit code 1.
  try {
    opt.yes = yes;
    return run(args, opt);
  } catch (const engine::EngineError& e) {
    return fail(std::string("error en las tablas, la orden se ha abandonado: ") + e.what());
  } catch (const std::exception& e) {
    return fail(std::string("error inesperado, la orden se ha abandonado: ") + e.what());
  }
}
