#include "data/empresa.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/codepage.h"
#include "core/picture.h"
#include "core/ui.h"
#include "core/version.h"
#include "data/catalogue.h"
#include "data/instalacion.h"
#include "data/sql_create.h"
#include "data/sql_datasource.h"
#include "data/sql_lock.h"
#include "data/table_rebuild.h"
#include "engine/aliases.h"
#include "engine/file.h"

namespace korvex::data {

using engine::TDbf;
using engine::Value;
namespace fs = std::filesystem;

namespace {

// Logical aliases of the company's shared tables, in aTables order.
constexpr std::string_view kLogicalAliases[] = {
    "CONFIG", "CLIENTES", "BANCOS", "CONDUCTOR", "CAMIONES", "PARTES", "PORTES", "GASTOS", "COMPRAS",
    "LINEAS", "LIQUIDAC", "TABLAS", "CONCEPTO", "PROVEED", "CARTERA", "REMESAS", "AGENDA", "PRECKM"};

// The words the indexing window shows for each table, in catalogue order (no CONFIG).
struct IndexLabel {
  std::string_view table, label;
};
constexpr IndexLabel kIndexLabels[] = {
    {"AGENDA", "AGENDA"},     {"BANCOS", "BANCOS"},     {"CAMION", "CAMIONES"},
    {"CARTER", "CARTERA"},    {"CLIENT", "CLIENTES"},   {"COMPRA", "COMPRAS"},
    {"CONCEP", "CONCEPTOS"},  {"CONDUC", "CONDUCTORES"}, {"GASTOS", "GASTOS"},
    {"LINEAS", "LINEAS"},     {"LIQUID", "LIQUIDACIONES"}, {"PARTES", "PARTES"},
    {"PORTES", "PORTES"},     {"PROVEE", "PROVEEDORES"}, {"REMESA", "REMESAS"},
    {"TABLAS", "TABLAS"},     {"PRECKM", "PRECKM"}};

std::string trimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

std::string trim(std::string s) {
  s = trimRight(std::move(s));
  size_t i = s.find_first_not_of(' ');
  return i == std::string::npos ? std::string() : s.substr(i);
}

engine::FileSystem& files() { return engine::FileSystem::get(); }

// The path of a company file as it exists in the current folder, whatever its case.
std::string existing(std::string_view name) { return companyFilePath(files(), "", name); }

bool fileExists(std::string_view name) { return files().exists(existing(name)); }

Status eraseIfExists(const std::string& path) {
  if (!files().exists(path)) return Status::ok();
  return files().remove(path);
}

// For files whose loss costs nothing but time (an index the next open rebuilds).
void eraseFile(std::string_view name) { (void)eraseIfExists(existing(name)); }

ProgressSink& sinkFor(const std::string& title, NullProgress& fallback) {
  auto& hooks = companyHooks();
  if (hooks.progress)
    if (ProgressSink* s = hooks.progress(title)) return *s;
  return fallback;
}

int programRelease() { return kStructureRelease; }

bool isBlankCode(std::string_view code) { return trim(std::string(code)).empty(); }

// The message of an open that fails at one file: which, and why.
std::string cannotOpen(const std::string& code, const std::string& file, const std::string& why) {
  return "La empresa " + code + " no se puede abrir.\r\n\r\n" + fs::path(file).filename().string() + ": " + why;
}

// The company's files plus those that exist only now and then: the SQL data base's lock
// file, once the data base has been used, and the settlement's months waiting for
// recomputation, while some month waits.
std::vector<std::string> filesWithLock(const std::string& code) {
  auto names = GETALLFILES(code, true);
  names.push_back(SqlFileGuard::lockPathFor(files(), sqlFileName(code)));
  names.push_back(pendingMarksFileName(code));
  names.push_back(pendingMailFolder(code));
  return names;
}

}  // namespace

std::unique_ptr<TDbf> holdCompany(const std::string& code, bool ask) {
  auto config = std::make_unique<TDbf>();
  config->New(existing(tableFileName("CONFIG", code)), "EMPRESAEXCL" + code, true);
  if (!config->Open(true, ask)) return nullptr;
  return config;
}

CompanyHooks& companyHooks() {
  static CompanyHooks hooks;
  return hooks;
}

std::vector<std::unique_ptr<TEmpresa>>& openCompanies() {
  static std::vector<std::unique_ptr<TEmpresa>> list;
  return list;
}

// ---------------------------------------------------------------------------------------

TEmpresa::TEmpresa() {
  std::unique_ptr<TDbf>* slots[] = {&oConfig,  &oClientes, &oBancos,  &oConductor, &oCamiones, &oPartes,
                                    &oPortes,  &oGastos,   &oCompras, &oLineas,    &oLiquid,   &oTablas,
                                    &oConceptos, &oProveed, &oCartera, &oRemesas,  &oAgenda,   &oPreckm};
  const auto& names = dataFileTables();
  for (size_t i = 0; i < names.size(); ++i) {
    *slots[i] = std::make_unique<TDbf>();
    const TableDef* def = findTable(names[i]);
    (*slots[i])->New(names[i], names[i], false, def ? def->defaultTag : "");
    aTables.push_back(slots[i]->get());
  }
  oDB = std::make_unique<TSQLiteDataSource>();
}

TEmpresa::~TEmpresa() {
  if (lOpened) {
    ClearAliases();
    closeTables();
  }
}

std::string TEmpresa::fileOf(std::string_view table) const {
  return existing(tableFileName(table, cCodigo));
}

void TEmpresa::UpdateName() {
  const auto& names = dataFileTables();
  for (size_t i = 0; i < aTables.size(); ++i) {
    aTables[i]->cAlias = names[i] + cCodigo;
    aTables[i]->SetFileName(fileOf(names[i]));
  }
  oDB->cConnect = existing(sqlFileName(cCodigo));
}

bool TEmpresa::openTables() {
  for (TDbf* t : aTables) {
    if (!t->Open(false, true)) {
      // Empty when the user chose not to wait for a table in use: he knows why.
      if (!t->LastError().empty()) {
        const std::string why = files().exists(t->cFileName) ? t->LastError() : "falta el fichero.";
        ui().stop(cannotOpen(cCodigo, t->cFileName, why), "Abrir empresa");
      }
      closeTables();
      return false;
    }
  }
  // A data base made before the program added a table or a column to it (the invoicing
  // records and their settings) gets them now; refused while another workstation has it
  // open, it is tried again on the next open, and what needs the missing parts says so.
  if (files().exists(oDB->cConnect) && !EstructuraSqlAlDia(oDB->cConnect)) {
    NullProgress none;
    (void)CREARSQLITE(cCodigo, none);
  }
  if (Status s = oDB->Connect(); !s) {
    ui().stop(cannotOpen(cCodigo, sqlFileName(cCodigo), s.message()), "Abrir empresa");
    closeTables();
    return false;
  }
  return true;
}

void TEmpresa::closeTables() {
  for (TDbf* t : aTables) t->Close();
  if (oDB) oDB->Disconnect();
}

bool TEmpresa::Open() {
  if (lOpened) {
    ClearAliases();
    if (!Close()) return false;
  }
  std::string code = cCodigo;
  if (isBlankCode(code)) {
    auto& hooks = companyHooks();
    code = hooks.chooseCompany ? hooks.chooseCompany("Abrir empresa", false) : "  ";
    if (isBlankCode(code)) {
      cCodigo = "  ";
      return false;
    }
  }
  for (auto& other : openCompanies()) {
    if (other.get() != this && other->lOpened && other->cCodigo == code) {
      ui().alert("La empresa " + code + " ya está en uso.");
      cCodigo = "  ";
      return false;
    }
  }
  if (!companyExists(files(), "", code)) {
    ui().stop(cannotOpen(code, tableFileName("CONFIG", code), "falta el fichero."), "Abrir empresa");
    cCodigo = "  ";
    return false;
  }
  cCodigo = code;
  UpdateName();
  if (!ChkCrear()) {
    cCodigo = "  ";
    return false;
  }
  ChkIndex();
  UpdateName();  // rebuilt files may now exist in their canonical spelling
  if (!openTables()) {
    cCodigo = "  ";
    return false;
  }
  oConfig->GoTop();
  cNombre = trim(oConfig->GetText("EMPRESA"));
  lOpened = true;
  SETEMPRESA();
  return true;
}

bool TEmpresa::CloseWnd() {
  auto& hooks = companyHooks();
  return hooks.closeWindows ? hooks.closeWindows(*this) : true;
}

bool TEmpresa::Close() {
  if (!CloseWnd()) return false;
  closeTables();
  lOpened = false;
  ClearAliases();
  return true;
}

void TEmpresa::SetAliases() {
  for (size_t i = 0; i < aTables.size(); ++i) engine::BindAlias(kLogicalAliases[i], aTables[i]);
}

void TEmpresa::ClearAliases() {
  for (size_t i = 0; i < aTables.size(); ++i) engine::UnbindAlias(kLogicalAliases[i], aTables[i]);
}

std::unique_ptr<TDbf> TEmpresa::GetClone(std::string_view cTable, std::string_view cTag) {
  if (!lOpened) return nullptr;
  std::string prefix = std::string(cTable.substr(0, 4)) + cCodigo;
  for (char& c : prefix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The first work area whose alias no open cursor uses.
  std::string alias;
  for (int n = 1; n < 10000; ++n) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", n);
    alias = prefix + digits;
    if (!engine::FindAlias(alias)) break;
  }
  auto clone = std::make_unique<TDbf>();
  clone->New(fileOf(cTable), alias, false, cTag);
  if (!clone->Open(false, true)) return nullptr;
  return clone;
}

std::vector<std::string> TEmpresa::TiposVehiculo(bool lTodos) {
  std::vector<std::string> out;
  if (lTodos) out.push_back("< Todos >");
  if (!lOpened) return out;
  oConfig->GoTop();
  for (int n = 0; n <= 9; ++n) {
    std::string name = trim(oConfig->GetText("TIPOVEHIC" + std::to_string(n)));
    if (!name.empty()) out.push_back(std::to_string(n) + ":  " + name);
  }
  return out;
}

bool TEmpresa::ChkCrear() {
  int release = 0;
  {
    TDbf config;
    config.New(fileOf("CONFIG"), "CHKCONFIG", false);
    if (!config.Open(false, true)) {
      // A damaged CONFIG would stop the rebuild half-way anyway; in use, it means another
      // workstation is working on the company's files.
      if (!config.LastError().empty())
        ui().stop(cannotOpen(cCodigo, config.cFileName, config.LastError()), "Abrir empresa");
      return false;
    }
    config.GoTop();
    if (config.Eof()) {
      release = programRelease();
    } else if (int pos = config.FieldPos("VERSIONDB"); pos > 0 && config.fieldDescs()[pos - 1].type == 'N') {
      release = static_cast<int>(config.GetNumber("VERSIONDB").toInt64());
      if (release >= programRelease() && config.FieldPos("VERSION") > 0 &&
          trim(config.GetText("VERSION")) < std::string(kProgramVersionText) && config.RegLock()) {
        config.PutText("VERSION", kProgramVersionText);
        config.RegUnlock();
      }
    }
    config.Close();
  }
  if (release < programRelease()) {
    NullProgress none;
    ProgressSink& log = sinkFor("Creando ficheros...", none);
    std::string why;
    if (!CREARFICHEROS(cCodigo, log, &why)) {
      // The tables are now partly of one structure and partly of another: the program
      // must not work on them until a later open finishes the upgrade.
      ui().stop("La empresa " + cCodigo + " no se puede abrir: no se ha podido actualizar la estructura de sus "
                "ficheros.\r\n\r\n" + why,
                "Abrir empresa");
      return false;
    }
    UpdateName();
    // The fix-ups before the release: should they not finish, the next open runs them again.
    UpdateTables();
    TDbf config;
    config.New(fileOf("CONFIG"), "CHKCONFIG", true);
    if (config.Open(true, true)) {
      config.GoTop();
      if (!config.Eof()) {
        if (config.GetNumber("VERSIONDB") <= Decimal(5)) {
          config.PutNumber("LIMITEIMG", Decimal(2));
          config.PutNumber("LIMITEDOC", Decimal(2));
          config.PutText("REDUCIRIMG", "S");
        }
        config.PutText("VERSION", kProgramVersionText);
        config.PutNumber("VERSIONDB", Decimal(programRelease()));
        config.Commit();
      }
      config.Close();
    }
  }
  return true;
}

void TEmpresa::UpdateTables() {
  TDbf lineas;
  lineas.New(fileOf("LINEAS"), "UPDLINEAS", true);
  if (!files().exists(lineas.cFileName) || !lineas.Open(true, true)) return;
  lineas.OrdSetFocus("");
  for (lineas.GoTop(); !lineas.Eof(); lineas.Skip(1)) {
    if (lineas.GetText("TIPO").rfind("GA", 0) == 0 && lineas.GetNumber("CAMBIO").isZero())
      lineas.PutNumber("CAMBIO", Decimal::fromScaled(100, 2));
  }
  lineas.Commit();
  lineas.Close();
}

bool TEmpresa::ChkIndex() {
  for (const auto& t : indexFileTables())
    if (!fileExists(indexFileName(t, cCodigo))) return Indexar();
  return true;
}

bool TEmpresa::Indexar(std::vector<std::string>* sinIndexar) {
  if (!Close()) return false;
  NullProgress none;
  _Indexar(sinkFor("Indexar ficheros", none), sinIndexar);
  return true;
}

void TEmpresa::_Indexar(ProgressSink& sink, std::vector<std::string>* sinIndexar) {
  auto leftOut = [&](std::string_view table) {
    if (sinIndexar) sinIndexar->push_back(std::string(table) + cCodigo);
  };
  int done = 0;
  const int total = tagCount();
  sink.progress(0, total);
  for (const auto& [table, label] : kIndexLabels) {
    const TableDef* def = findTable(table);
    const int tags = static_cast<int>(def->tags.size());
    sink.label(std::string(label));
    TDbf t;
    t.New(fileOf(table), std::string(table) + cCodigo, true);
    // The index file is replaced only while the table is held exclusively: erasing it
    // while another workstation still had the table open would leave that workstation
    // writing keys into a file nobody reads.
    if (!t.Open(true, true)) {
      leftOut(table);
      done += tags;
      sink.progress(done, total);
      continue;
    }
    std::vector<TDbf::TagSpec> specs;
    for (const auto& tag : def->tags) specs.push_back({tag.name, tag.keyExpr, tag.forExpr});
    Status s = t.CreateIndex(specs);
    t.Close();
    done += tags;
    sink.progress(done, total);
    if (!s) {
      leftOut(table);
      ui().stop(s.message(), "Indexar ficheros");
      // A table left half indexed keeps no index file, so the next open indexes again.
      eraseFile(indexFileName(table, cCodigo));
    }
  }
}

bool TEmpresa::Compactar() {
  if (!Close()) return false;
  NullProgress none;
  _Compactar(sinkFor("Compactar ficheros", none));
  Indexar();
  return Open();
}

void TEmpresa::_Compactar(ProgressSink& sink) {
  const auto& names = dataFileTables();
  const int total = static_cast<int>(names.size());
  sink.progress(0, total);
  for (int i = 0; i < total; ++i) {
    sink.label(names[i] + cCodigo);
    sink.progress(i + 1, total);
    TDbf t;
    t.New(fileOf(names[i]), names[i] + cCodigo, true);
    if (!t.Open(true, true)) continue;
    if (Status s = t.Pack(); !s) ui().stop(s.message(), "Compactar ficheros");
    t.Close();
  }
  TSQLiteDataSource db(existing(sqlFileName(cCodigo)));
  if (db.Connect()) {
    (void)db.Execute("VACUUM");
    db.Disconnect();
  }
}

bool TEmpresa::ChkEmpresa(const std::string& code, bool recrear, std::string* existingName) {
  for (auto& c : openCompanies()) {
    if (c->lOpened && c->cCodigo == code) {
      ui().alert("La empresa " + code + " ya está abierta !");
      return false;
    }
  }
  if (companyExists(files(), "", code)) {
    ui().alert("La empresa " + code + " ya existe !");
    if (recrear &&
        ui().noYes("Esta operación puede destruir el contenido de los\r\nficheros de datos, por lo que es muy "
                   "aconsejable\r\nrealizar una COPIA DE SEGURIDAD antes de continuar.\r\n\r\n¿Desea continuar?")) {
      TDbf nueva;
      nueva.New(existing(tableFileName("CONFIG", code)), "NUEVA", true);
      if (nueva.Open(true, true)) {
        nueva.GoTop();
        if (existingName) *existingName = trim(nueva.GetText("EMPRESA"));
        nueva.Close();
      }
      lReCrear = true;
      return true;
    }
    return false;
  }
  return true;
}

bool TEmpresa::Crear(const std::string& code, const std::string& name) {
  {
    // Re-creating a company replaces files other workstations may be using: every table
    // is taken exclusively first, as reindexing does, and one in use stops everything.
    std::vector<std::unique_ptr<TDbf>> held;
    for (const auto& t : dataFileTables()) {
      const std::string path = existing(tableFileName(t, code));
      if (!files().exists(path)) continue;
      auto table = std::make_unique<TDbf>();
      table->New(path, "RECREAR" + t + code, true);
      if (!table->Open(true, true)) {
        ui().alert(table->LastError().empty()
                       ? "La empresa " + code + " está en uso en otro puesto."
                       : "La empresa " + code + " no se puede volver a crear.\r\n\r\n" +
                             fs::path(path).filename().string() + ": " + table->LastError());
        return false;
      }
      held.push_back(std::move(table));
    }
    for (const auto& t : indexFileTables()) {
      if (Status s = eraseIfExists(existing(indexFileName(t, code))); !s) {
        ui().alert(s.message());
        return false;
      }
    }
  }
  {
    NullProgress none;
    std::string why;
    if (!CREARFICHEROS(code, sinkFor("Creando ficheros...", none), &why)) {
      ui().stop("No se han podido crear los ficheros de la empresa " + code + ".\r\n\r\n" + why, "Crear empresa");
      return false;
    }
  }
  cCodigo = code;
  UpdateName();
  UpdateTables();
  if (!Open()) return false;
  cNombre = trim(name);
  SETEMPRESA();

  TDbf& c = *oConfig;
  c.GoTop();
  const bool isNew = c.Eof();
  if (isNew ? !c.Append() : !c.RegLock()) return false;
  c.PutText("EMPRESA", name);
  if (trim(c.GetText("GASTOS01")).empty()) {
    static const char* const kGroups[] = {"GASOIL",     "TALLER",     "REPUESTOS", "RUEDAS", "REVISIONES",
                                          "AUTOPISTAS", "MULTAS",     "SEGUROS",   "AMORTIZAC.",
                                          "NOMINAS/SS", "DIETAS",     "IMPUESTOS", "OTROS"};
    for (int i = 0; i < 13; ++i) {
      char field[16];
      std::snprintf(field, sizeof field, "GASTOS%02d", i + 1);
      c.PutText(field, kGroups[i]);
    }
  }
  if (isNew) {
    static const std::pair<const char*, const char*> kAccounts[] = {
        {"CLIENTES", "4300000000"}, {"VENTAS", "7000000000"},   {"EFECTOS", "4310000000"},
        {"EFECTOSP", "4010000000"}, {"BANCOS", "5720000000"},   {"CAJA", "5700000000"},
        {"CAJADIV", "5710000000"},  {"PROVEED", "4000000000"},  {"COMPRAS", "6000000000"},
        {"CONDUCTOR", "4600000000"}, {"IVASOP", "4720000000"},  {"IVAREPER", "4770000000"},
        {"FICHERO", "\\Ledgra\\Diario.txt"}, {"CUENTAS", "\\Ledgra\\Cuentas.txt"},
        {"IMPTITULO", "S"},         {"IMPFECHA", "S"}};
    c.PutNumber("CONTA", Decimal(1));
    for (auto [field, value] : kAccounts) c.PutText(field, value);
    c.PutNumber("TIPOIVA", Decimal(16));
  }
  if (c.GetNumber("VERSIONDB") <= Decimal(5)) {
    c.PutNumber("LIMITEIMG", Decimal(2));
    c.PutNumber("LIMITEDOC", Decimal(2));
    c.PutText("REDUCIRIMG", "S");
  }
  c.PutText("VERSION", kProgramVersionText);
  c.PutNumber("VERSIONDB", Decimal(programRelease()));
  c.RegUnlock();
  c.Commit();
  return true;
}

bool TEmpresa::Cambiar(const std::string& newCode) {
  if (trim(newCode).size() != 2 || companyExists(files(), "", newCode)) return false;
  const std::string oldCode = cCodigo;
  if (!Close()) return false;
  {
    auto held = holdCompany(oldCode);
    if (!held) {
      ui().alert("La empresa " + oldCode + " está en uso en otro puesto.");
      Open();
      return false;
    }
    auto oldNames = filesWithLock(oldCode);
    auto newNames = filesWithLock(newCode);
    std::vector<std::pair<std::string, std::string>> renamed;  // from, to
    Status result;
    for (size_t i = 0; i < oldNames.size() && result; ++i) {
      std::string from = existing(oldNames[i]);
      if (!files().exists(from)) continue;
      result = files().rename(from, newNames[i]);
      if (result) renamed.emplace_back(from, newNames[i]);
    }
    if (!result) {
      // Half the files under one code and half under the other would be two broken
      // companies: what was renamed goes back.
      std::string stuck;
      for (auto it = renamed.rbegin(); it != renamed.rend(); ++it)
        if (Status s = files().rename(it->second, it->first); !s) stuck += "\r\n" + s.message();
      held.reset();
      ui().stop("No se puede cambiar el código de la empresa " + oldCode + ".\r\n\r\n" + result.message() +
                    (stuck.empty() ? "" : "\r\n\r\nNo se han podido devolver a su nombre:" + stuck),
                "Cambiar código");
      reopenAfterCambiar();
      return false;
    }
  }
  // A company brought from another installation keeps its own password key under its
  // new code.
  if (Status s = moverClaveEmpresa(oldCode, newCode); !s)
    ui().alert("La clave de usuarios de la empresa no se ha podido pasar al código " + newCode + ".\r\n\r\n" +
               s.message());
  cCodigo = newCode;
  UpdateName();
  return reopenAfterCambiar();
}

bool TEmpresa::reopenAfterCambiar() {
  bool ok = Open();
  if (!ok) {
    auto& list = openCompanies();
    list.erase(std::remove_if(list.begin(), list.end(), [this](auto& p) { return p.get() == this; }), list.end());
  }
  SETEMPRESA();
  return ok;
}

std::optional<std::string> TEmpresa::LstHeading() {
  oConfig->GoTop();
  if (trim(oConfig->GetText("IMPTITULO")) != "S") return std::nullopt;
  std::string title = trim(oConfig->GetText("TITULO"));
  return title.empty() ? cNombre : title;
}

bool TEmpresa::LstDate() {
  oConfig->GoTop();
  return trim(oConfig->GetText("IMPFECHA")) == "S";
}

bool TEmpresa::ActuStock(std::string_view cTipo, bool lAlta, std::string_view cConcepto, const Date& dFecha,
                         const Decimal& nCantidad, Decimal nImporte, std::optional<Decimal> nCambio) {
  if (nCambio) nImporte = (nImporte * *nCambio).round(2);
  const bool entry = cTipo == "EN";
  if (!entry && cTipo != "GA") return true;
  TDbf& c = *oConceptos;
  std::string key(cConcepto.substr(0, 6));
  key.resize(6, ' ');
  std::string previous = c.OrdSetFocus("CODIGO");
  if (!c.Seek(key)) {
    c.OrdSetFocus(previous);
    return true;
  }
  if (!c.RegLock(true)) {
    c.OrdSetFocus(previous);
    return false;
  }
  const bool controlled = trim(c.GetText("CTRLSTOCK")) == "S";
  const char* qty = entry ? "CANCOM" : "CANVEN";
  const char* amount = entry ? "IMPCOM" : "IMPVEN";
  const char* last = entry ? "FULCOM" : "FULVEN";
  const char* price = entry ? "PREULCOM" : "PREULVEN";
  // Goods received raise the stock, consumption lowers it; removing does the opposite.
  Decimal stockMove = (entry == lAlta) ? nCantidad : Decimal() - nCantidad;
  if (controlled) c.PutNumber("STOCK", c.GetNumber("STOCK") + stockMove);
  if (lAlta) {
    c.PutNumber(qty, c.GetNumber(qty) + nCantidad);
    c.PutNumber(amount, c.GetNumber(amount) + nImporte);
    if (c.GetDate(last) <= dFecha) {
      c.PutDate(last, dFecha);
      c.PutNumber(price, nImporte / nCantidad);
    }
  } else {
    c.PutNumber(qty, c.GetNumber(qty) - nCantidad);
    c.PutNumber(amount, c.GetNumber(amount) - nImporte);
  }
  c.Commit();
  c.RegUnlock(true);
  c.OrdSetFocus(previous);
  return true;
}

// ---------------------------------------------------------------------------------------

TEmpresa* OEMPRE() {
  auto& list = openCompanies();
  return list.empty() ? nullptr : list.front().get();
}

bool HAYEMPRESAS() { return !openCompanies().empty(); }

void SETEMPRESA(const std::string& cItemText) {
  auto& list = openCompanies();
  if (!cItemText.empty()) {
    auto it = std::find_if(list.begin(), list.end(),
                           [&](auto& e) { return e->cCodigo + " - " + e->cNombre == cItemText; });
    if (it != list.end() && it != list.begin()) std::rotate(list.begin(), it, it + 1);
  }
  if (auto& refresh = companyHooks().refresh) refresh();
}

std::vector<std::string> GETALLEMPRESAS(bool lIncludeCurrent) {
  std::vector<std::string> out;
  auto entries = files().list(".");
  if (!entries) return out;
  TEmpresa* current = OEMPRE();
  for (const std::string& name : *entries) {
    if (name.size() != 12) continue;
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.rfind("CONFIG", 0) != 0 || upper.substr(8) != ".DBF") continue;
    std::string code = name.substr(6, 2);
    if (!lIncludeCurrent && current && current->cCodigo == code) continue;
    std::string entry = code;
    // Read straight from the file: the company need not be (and usually is not) open.
    auto f = files().open(name, engine::OpenMode::ReadOnly);
    if (f) {
      unsigned char hl[2];
      char text[30];
      size_t got = 0;
      // The first field of the first record, past its deletion flag.
      if ((*f)->readExact(8, hl, 2) && (*f)->read((hl[0] | (hl[1] << 8)) + 1, text, sizeof text, &got) && got > 0)
        entry += " - " + trimRight(std::string(text, got));
    }
    out.push_back(std::move(entry));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> GETALLFILES(std::string_view cCode, bool lIndexes) {
  return companyFileNames(cCode, lIndexes);
}

bool CREARFICHEROS(const std::string& cCode, ProgressSink& sink, std::string* why) {
  const bool hidden = engine::DeletedHidden();
  engine::SetDeleted(true);
  bool ok = false;
  std::error_code ec;
  const fs::path bak = kRebuildDir, fresh = kRebuildNewDir;
  fs::create_directory(bak, ec);
  fs::create_directory(fresh, ec);
  if (fs::is_directory(fresh)) {
    ok = true;
    for (const TableDef& def : catalogue()) {
      if (Status s = rebuildTable(def, cCode, sink); !s) {
        if (why) *why = s.message();
        ok = false;
        break;
      }
    }
    if (ok) {
      ok = CREARSQLITE(cCode, sink);
      if (!ok && why) *why = "No se ha podido crear la base de datos " + sqlFileName(cCode) + ".";
    }
    // Only when empty: the copies of a table not yet rebuilt stay for the next run.
    fs::remove(fresh, ec);
    fs::remove(bak, ec);
  } else if (why) {
    *why = "No se puede crear la carpeta " + fresh.string() + ": " + ec.message();
  }
  sink.log("\r\nProceso finalizado.");
  engine::SetDeleted(hidden);
  return ok;
}

std::string _NOMBREFORMAPAGO(std::string_view cCode) {
  TDbf* tablas = engine::FindAlias("TABLAS");
  if (!tablas) return {};
  if (!tablas->Seek("FP" + std::string(cCode))) return {};
  return tablas->GetText("NOMBRE");
}

bool EMPABRIR() {
  auto e = std::make_unique<TEmpresa>();
  bool ok = false;
  if (e->Open()) {
    auto& login = companyHooks().login;
    if (!login || login(*e)) {
      openCompanies().insert(openCompanies().begin(), std::move(e));
      ok = true;
    } else {
      e->Close();
    }
  }
  SETEMPRESA();
  return ok;
}

bool EMPCERRAR() {
  bool closed = false;
  if (TEmpresa* e = OEMPRE(); e && e->Close()) {
    openCompanies().erase(openCompanies().begin());
    closed = true;
  }
  SETEMPRESA();
  return closed;
}

bool BorrarEmpresa(const std::string& code, bool ask) {
  for (auto& c : openCompanies()) {
    if (c->lOpened && c->cCodigo == code) {
      ui().alert("La empresa " + code + " está en uso.\r\nDeberá cerrarla antes de borrarla.");
      return false;
    }
  }
  if (ask && !ui().noYes("¿ Está completamente seguro ?")) return false;
  {
    auto held = holdCompany(code);
    if (!held) {
      ui().alert("La empresa " + code + " está en uso en otro puesto.\r\nDeberá cerrarla antes de borrarla.");
      return false;
    }
    // CONFIG last: while it exists the company is listed, and deleting can be tried again.
    auto names = filesWithLock(code);
    std::stable_partition(names.begin(), names.end(),
                          [&](const std::string& n) { return n != tableFileName("CONFIG", code); });
    for (const auto& name : names) {
      if (name == pendingMailFolder(code)) {
        // A folder: its mails go with the company.
        std::error_code ec;
        std::filesystem::remove_all(existing(name), ec);
        if (!ec) continue;
        ui().stop("No se ha podido borrar la empresa " + code + ".\r\n\r\n" + name + ": " + ec.message(),
                  "Borrar empresa");
        SETEMPRESA();
        return false;
      }
      if (Status s = eraseIfExists(existing(name)); !s) {
        ui().stop("No se ha podido borrar la empresa " + code + ".\r\n\r\n" + s.message(), "Borrar empresa");
        SETEMPRESA();
        return false;
      }
    }
  }
  // Its own password key (a restored company's) would otherwise pass to the next company
  // made under this code.
  (void)quitarClaveEmpresa(code);
  SETEMPRESA();
  return true;
}

}  // namespace korvex::data
