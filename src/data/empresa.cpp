#include "data/empresa.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/codepage.h"
#include "core/picture.h"
#include "core/ui.h"
#include "core/version.h"
#include "data/catalogue.h"
#include "data/sql_create.h"
#include "data/sql_datasource.h"
#include "data/sql_lock.h"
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

void eraseFile(std::string_view name) {
  std::string path = existing(name);
  if (files().exists(path)) (void)files().remove(path);
}

ProgressSink& sinkFor(const std::string& title, NullProgress& fallback) {
  auto& hooks = companyHooks();
  if (hooks.progress)
    if (ProgressSink* s = hooks.progress(title)) return *s;
  return fallback;
}

int programRelease() { return kStructureRelease; }

bool isBlankCode(std::string_view code) { return trim(std::string(code)).empty(); }

// Copies a value between fields of possibly different types: same type as it is,
// otherwise through the text it shows (an old numeric code becoming text, say).
Value convertValue(const Value& v, char toType) {
  switch (toType) {
    case 'C':
    case 'M':
      if (v.isText()) return v;
      if (v.isNumber()) return Value::text(v.asNumber().toString(v.asNumber().scale()));
      if (v.isDate()) return Value::text(v.asDate().dtos());
      return Value::text(v.asLogical() ? "T" : "F");
    case 'N':
    case 'F':
      if (v.isNumber()) return v;
      if (v.isText()) {
        auto d = Decimal::parse(trim(v.asText()));
        return Value::number(d ? *d : Decimal());
      }
      return Value::number(Decimal());
    case 'D':
      if (v.isDate()) return v;
      if (v.isText()) {
        auto d = Date::fromDtos(trim(v.asText()));
        return Value::date(d ? *d : Date());
      }
      return Value::date(Date());
    case 'L':
      if (v.isLogical()) return v;
      if (v.isText()) return Value::logical(!v.asText().empty() && (v.asText()[0] == 'T' || v.asText()[0] == 'S'));
      return Value::logical(false);
  }
  return v;
}

// Rebuilds one table: the old files go to $Bak, a new table is created with the current
// structure and refilled from the copy. Returns false (with the reason logged) when the
// table could not be rebuilt; the copy then stays in $Bak and nothing else is touched.
bool rebuildTable(const TableDef& def, const std::string& code, const fs::path& bak, ProgressSink& log) {
  const std::string dbfName = tableFileName(def.name, code);
  const std::string fptName = memoFileName(def.name, code);
  log.log(def.name + code + ".DBF: ");

  const std::string dbfPath = existing(dbfName);
  const bool hadTable = files().exists(dbfPath);
  fs::path bakDbf = bak / dbfName, bakFpt = bak / fptName;
  std::error_code ec;

  if (hadTable) {
    // Nobody else may have the table while it is rebuilt: holding it exclusively while
    // the copy is made proves that, and a table in use stops the whole operation.
    TDbf probe;
    probe.New(dbfPath, "REBUILD", true);
    if (!probe.Open(true, true)) {
      log.log("no se puede reconstruir: el fichero está en uso por otro usuario.\r\n");
      return false;
    }
    fs::copy_file(dbfPath, bakDbf, fs::copy_options::overwrite_existing, ec);
    std::string fptPath = existing(fptName);
    if (!ec && files().exists(fptPath)) fs::copy_file(fptPath, bakFpt, fs::copy_options::overwrite_existing, ec);
    probe.Close();
    if (ec) {
      log.log("no se puede copiar a $Bak: " + ec.message() + "\r\n");
      return false;
    }
    if (def.hasMemo || files().exists(existing(fptName))) eraseFile(fptName);
  } else {
    eraseFile(fptName);
  }
  if (def.hasIndex) eraseFile(indexFileName(def.name, code));

  log.log("Creando");
  if (hadTable) (void)files().remove(dbfPath);
  const std::string newPath = hadTable ? dbfPath : dbfName;
  if (Status s = TDbf::Create(newPath, def.fields); !s) {
    log.log(": " + s.message() + "\r\n");
    return false;
  }

  if (hadTable) {
    TDbf fresh, old;
    fresh.New(newPath, "NUEVA", true);
    old.New(bakDbf.string(), "ANTIGUA", true);
    if (!fresh.Open(true, true) || !old.Open(true, true)) {
      log.log(": no se puede abrir para añadir los registros.\r\n");
      return false;
    }
    log.log(", Añadiendo registros...");
    // Fields are matched by name: dropped fields are lost on purpose, new ones start empty.
    std::vector<std::pair<int, int>> map;  // new position, old position (1-based)
    for (int i = 1; i <= fresh.FCount(); ++i)
      if (int o = old.FieldPos(fresh.FieldName(i)); o > 0) map.emplace_back(i, o);
    const auto& newFields = fresh.fieldDescs();
    for (old.GoTop(); !old.Eof(); old.Skip(1)) {
      if (old.Deleted()) continue;
      if (!fresh.Append(true)) {
        log.log(": no se puede añadir un registro.\r\n");
        return false;
      }
      for (auto [n, o] : map) fresh.FieldPut(n, convertValue(old.FieldGet(o), newFields[n - 1].type));
    }
    fresh.Commit();
    log.log(transform(Decimal(static_cast<int64_t>(fresh.RecCount())), "@E 9,999,999,999"));
    fresh.Close();
    old.Close();
  }
  log.log("\r\n");
  fs::remove(bakDbf, ec);
  fs::remove(bakFpt, ec);
  return true;
}

// Every workstation that has a company open holds its CONFIG table shared, so holding it
// exclusively proves nobody else has the company open while its files are renamed or
// erased (which Linux, unlike Windows, would otherwise allow under their feet).
std::unique_ptr<TDbf> holdCompany(const std::string& code) {
  auto config = std::make_unique<TDbf>();
  config->New(existing(tableFileName("CONFIG", code)), "EMPRESAEXCL" + code, true);
  if (!config->Open(true, true)) return nullptr;
  return config;
}

// The company's files plus those that exist only now and then: the SQL data base's lock
// file, once the data base has been used, and the settlement's months waiting for
// recomputation, while some month waits.
std::vector<std::string> filesWithLock(const std::string& code) {
  auto names = GETALLFILES(code, true);
  names.push_back(SqlFileGuard::lockPathFor(files(), sqlFileName(code)));
  names.push_back(pendingMarksFileName(code));
  return names;
}

}  // namespace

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
      closeTables();
      return false;
    }
  }
  if (Status s = oDB->Connect(); !s) {
    ui().stop(s.message(), "Abrir empresa");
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
  cCodigo = code;
  UpdateName();
  ChkCrear();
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
    if (files().exists(config.cFileName) && config.Open(false, true)) {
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
  }
  if (release < programRelease()) {
    NullProgress none;
    ProgressSink& log = sinkFor("Creando ficheros...", none);
    if (CREARFICHEROS(cCodigo, log)) {
      UpdateName();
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
      UpdateTables();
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

bool TEmpresa::Indexar() {
  if (!Close()) return false;
  NullProgress none;
  _Indexar(sinkFor("Indexar ficheros", none));
  return true;
}

void TEmpresa::_Indexar(ProgressSink& sink) {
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
  for (const auto& t : indexFileTables()) eraseFile(indexFileName(t, code));
  {
    NullProgress none;
    if (!CREARFICHEROS(code, sinkFor("Creando ficheros...", none))) return false;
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
    for (size_t i = 0; i < oldNames.size(); ++i) {
      std::string from = existing(oldNames[i]);
      if (files().exists(from)) (void)files().rename(from, newNames[i]);
    }
  }
  cCodigo = newCode;
  UpdateName();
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

bool CREARFICHEROS(const std::string& cCode, ProgressSink& sink) {
  const bool hidden = engine::DeletedHidden();
  engine::SetDeleted(true);
  bool ok = false;
  std::error_code ec;
  fs::path bak = "$Bak";
  fs::create_directory(bak, ec);
  if (fs::is_directory(bak)) {
    ok = true;
    for (const TableDef& def : catalogue()) {
      if (!rebuildTable(def, cCode, bak, sink)) {
        ok = false;
        break;
      }
    }
    if (ok) {
      ok = CREARSQLITE(cCode, sink);
      fs::remove(bak, ec);  // only when empty: copies of a failed table stay
    }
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
    for (const auto& name : filesWithLock(code)) eraseFile(name);
  }
  SETEMPRESA();
  return true;
}

}  // namespace korvex::data
