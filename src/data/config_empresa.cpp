/*
 * Maps each edited CONFIG field to a member of the ConfigEmpresa copy through one table, campos(),
 * and drives reading, comparing, validating and writing from that table, so every operation walks
 * the fields in the same record order. LeerConfig fills a copy from the current record;
 * CamposCambiados and ValidarConfig compare two copies field by field through the same accessors;
 * GuardarConfig validates, locks the record afresh, writes only the changed fields and commits.
 * The remaining functions decode the sales-account and exporter choices, list and check
 * print-format files by their header, and read or write the installation preferences in an ini
 * file.
 */
#include "data/config_empresa.h"

#include <algorithm>
#include <functional>
#include <variant>

#include "core/codepage.h"
#include "data/catalogue.h"
#include "engine/table_error.h"
#include "engine/tdbf.h"

namespace korvex::data {

namespace {

// One edited field: its CONFIG name, the caption the window gives it (for messages)
// and where the copy keeps it.
using Ref = std::variant<std::string*, bool*, int*, Decimal*>;
// The ref accessor yields a typed pointer into whichever copy it is given, so one table serves
// reading, comparing and writing. memo marks the two memo fields: they are read without trimming
// blanks and skip the width check in ValidarConfig.
struct Campo {
  std::string name;
  std::string caption;  // UTF-8
  std::function<Ref(ConfigEmpresa&)> ref;
  bool memo = false;
};

// Builds an accessor from a pointer to member; the variant alternative follows T, so a member of a
// type outside the four alternatives does not compile.
template <class T>
std::function<Ref(ConfigEmpresa&)> at(T ConfigEmpresa::*member) {
  return [member](ConfigEmpresa& c) -> Ref { return &(c.*member); };
}
// Accessor for element i of an array member; i is not checked against N here, and the loops in
// campos() use bounds 10, 20 and 10, matching the array sizes.
template <size_t N>
std::function<Ref(ConfigEmpresa&)> at(std::array<std::string, N> ConfigEmpresa::*member, size_t i) {
  return [member, i](ConfigEmpresa& c) -> Ref { return &(c.*member)[i]; };
}

// Zero-pads to two digits: two(2) gives "02" and two(20) gives "20", which yields the names
// GASTOS01..GASTOS20.
std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// In CONFIG's field order, so that a save touches the record left to right.
const std::vector<Campo>& campos() {
  // Built once, on first call, and never changed afterwards, so references into the list stay
  // valid for the rest of the run.
  static const std::vector<Campo> list = [] {
    std::vector<Campo> v = {
        {"EMPRESA", "Nombre", at(&ConfigEmpresa::cEmpresa)},
        {"RAZON", "Razón social", at(&ConfigEmpresa::cRazon)},
        {"DOMICILIO", "Domicilio", at(&ConfigEmpresa::cDomicilio)},
        {"POBLACION", "Población", at(&ConfigEmpresa::cPoblacion)},
        {"PROVINCIA", "Provincia", at(&ConfigEmpresa::cProvincia)},
        {"CPOSTAL", "Código postal", at(&ConfigEmpresa::cCPostal)},
        {"DATOSREG", "Datos registrales", at(&ConfigEmpresa::cDatosReg)},
        {"TELEFONO", "Teléfono", at(&ConfigEmpresa::cTelefono)},
        {"EMAIL", "E-mail", at(&ConfigEmpresa::cEmail)},
        {"NIF", "NIF", at(&ConfigEmpresa::cNif)},
        {"CONTA", "Programa de contabilidad", at(&ConfigEmpresa::nConta)},
        {"CLIENTES", "Cuenta de clientes", at(&ConfigEmpresa::cClientes)},
        {"VENTAS", "Cuenta de ventas", at(&ConfigEmpresa::cVentas)},
        {"EFECTOS", "Cuenta de efectos a cobrar", at(&ConfigEmpresa::cEfectos)},
        {"EFECTOSP", "Cuenta de efectos a pagar", at(&ConfigEmpresa::cEfectosP)},
        {"BANCOS", "Cuenta de bancos", at(&ConfigEmpresa::cBancos)},
        {"CAJA", "Cuenta de caja", at(&ConfigEmpresa::cCaja)},
        {"CAJADIV", "Cuenta de caja en divisas", at(&ConfigEmpresa::cCajaDiv)},
        {"PROVEED", "Cuenta de proveedores", at(&ConfigEmpresa::cProveed)},
        {"COMPRAS", "Cuenta de compras", at(&ConfigEmpresa::cCompras)},
        {"CONDUCTOR", "Cuenta de conductores", at(&ConfigEmpresa::cConductor)},
        {"IVASOP", "Cuenta de IVA soportado", at(&ConfigEmpresa::cIvaSop)},
        {"IVAREPER", "Cuenta de IVA repercutido", at(&ConfigEmpresa::cIvaRep)},
        {"FICHERO", "Fichero de apuntes", at(&ConfigEmpresa::cFichero)},
        {"CUENTAS", "Fichero de cuentas", at(&ConfigEmpresa::cCuentas)},
        {"CTBVENTAS", "Cuentas de ventas", at(&ConfigEmpresa::cCtbVentas)},
    };
    // VENTAS0..VENTAS9 use the index as it is, while the expense groups below count from 1: i = 0
    // gives GASTOS01 and the caption "Grupo de gastos 1".
    for (size_t i = 0; i < 10; ++i)
      v.push_back({"VENTAS" + std::to_string(i), "Cuenta de ventas del tipo " + std::to_string(i),
                   at(&ConfigEmpresa::aVentas, i)});
    for (size_t i = 0; i < 20; ++i)
      v.push_back({"GASTOS" + two(static_cast<int>(i) + 1), "Grupo de gastos " + std::to_string(i + 1),
                   at(&ConfigEmpresa::aGastos, i)});
    for (size_t i = 0; i < 10; ++i)
      v.push_back({"TIPOVEHIC" + std::to_string(i), "Tipo de vehículo " + std::to_string(i),
                   at(&ConfigEmpresa::aTipoVehic, i)});
    std::vector<Campo> rest = {
        {"TIPOIVA", "Tipo de IVA", at(&ConfigEmpresa::nTipoIva)},
        {"MARCARALB", "Marcar albaranes", at(&ConfigEmpresa::lMarcarAlb)},
        {"REVISARKM", "Revisar kilómetros", at(&ConfigEmpresa::lRevisarKm)},
        {"TIPOIRPF", "Tipo de IRPF", at(&ConfigEmpresa::nTipoIrpf)},
        {"FTO_FACT", "Formato de facturas", at(&ConfigEmpresa::cFtoFact)},
        {"FTO_REME", "Formato de remesas", at(&ConfigEmpresa::cFtoReme)},
        {"FTO_RECI", "Formato de recibos", at(&ConfigEmpresa::cFtoReci)},
        {"FTO_CHEQ", "Formato de cheques", at(&ConfigEmpresa::cFtoCheq)},
        {"MEMBRETE", "Membrete", at(&ConfigEmpresa::cMembrete), true},
        {"IMPTITULO", "Imprimir título", at(&ConfigEmpresa::lImpTitulo)},
        {"IMPFECHA", "Imprimir fecha", at(&ConfigEmpresa::lImpFecha)},
        {"TITULO", "Título", at(&ConfigEmpresa::cTitulo)},
        {"LIMITEIMG", "Límite de imágenes", at(&ConfigEmpresa::nLimiteImg)},
        {"REDUCIRIMG", "Reducir imágenes", at(&ConfigEmpresa::lReducirImg)},
        {"LIMITEDOC", "Límite de documentos", at(&ConfigEmpresa::nLimiteDoc)},
        {"SENDMAIL", "Correo electrónico", at(&ConfigEmpresa::cSendMail), true},
    };
    v.insert(v.end(), rest.begin(), rest.end());
    return v;
  }();
  return list;
}

// Reads the width and decimals of a field from the catalogue's CONFIG definition, caching the
// table pointer on first use. Both results are dereferenced directly, so the name must be a CONFIG
// field of the catalogue; callers pass only names from campos().
const engine::FieldDesc& fieldOf(const std::string& name) {
  static const TableDef* config = findTable("CONFIG");
  return *config->findField(name);
}

// Strips trailing blanks and NULs, the padding of a fixed-width character field; leading blanks
// are kept.
std::string rtrim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// A memo as its text: the terminators some writers leave go, nothing else.
std::string memoText(std::string s) {
  while (!s.empty() && (s.back() == '\0' || s.back() == '\x1a')) s.pop_back();
  return s;
}

// Whether the two copies hold the same value of one field.
bool same(const Campo& c, const ConfigEmpresa& a, const ConfigEmpresa& b) {
  // The accessor needs a non-const copy; the pointers obtained are only read here, so neither copy
  // is modified.
  Ref ra = c.ref(const_cast<ConfigEmpresa&>(a));
  Ref rb = c.ref(const_cast<ConfigEmpresa&>(b));
  // Both refs come from the same accessor and therefore hold the same alternative, so std::get on
  // rb with pa's type always finds it; the values then compare with their own ==.
  return std::visit([&](auto* pa) { return *pa == *std::get<decltype(pa)>(rb); }, ra);
}

// Case-insensitive through Windows-1252 upper-casing, so accented letters compare equal in either
// case too.
bool equalsNoCase(std::string_view a, std::string_view b) { return cp1252::upper(a) == cp1252::upper(b); }

// Every validation message has this form: the caption in angle quotes, then the reason.
std::string errorOf(const std::string& caption, const std::string& why) { return "«" + caption + "»: " + why; }

// The range the window's edits allow for the numbers: two digits for the limits, a
// rate of at most five characters ("99.99").
Status checkNumber(const Campo& c, const Decimal& n) {
  // Rates (IVA and IRPF) allow up to 99.99; CONTA allows 0..4; any other number, the image and
  // document limits, allows 0..99. A rate of 21.5 passes the range test and then still has to fit
  // the field below.
  const bool rate = c.name == "TIPOIVA" || c.name == "TIPOIRPF";
  const Decimal top = rate ? Decimal::parse("99.99").value() : Decimal(c.name == "CONTA" ? 4 : 99);
  if (n < Decimal(0) || n > top) return Status::error(errorOf(c.caption, "el valor debe estar entre 0 y " + top.toString() + "."));
  const auto& f = fieldOf(c.name);
  // The catalogue's width and decimals can be stricter than the range: a value inside it still
  // fails when toField cannot represent it in the field.
  if (!n.toField(f.width, f.decimals)) return Status::error(errorOf(c.caption, "el valor no cabe en el campo."));
  return Status::ok();
}

}  // namespace

ConfigEmpresa LeerConfig(engine::TDbf& config) {
  // A cursor past the end or on no record falls back to the first record; if the table is empty
  // the copy keeps the defaults the struct declares.
  if (config.Eof() || config.Recno() == 0) config.GoTop();
  ConfigEmpresa c;
  if (config.Eof()) return c;
  for (const Campo& f : campos()) {
    Ref r = f.ref(c);
    if (auto* s = std::get_if<std::string*>(&r)) {
      **s = f.memo ? memoText(config.GetText(f.name)) : rtrim(config.GetText(f.name));
    } else if (auto* b = std::get_if<bool*>(&r)) {
      **b = rtrim(config.GetText(f.name)) == "S";
    } else if (auto* i = std::get_if<int*>(&r)) {
      **i = static_cast<int>(config.GetNumber(f.name).toInt64());
    } else {
      *std::get<Decimal*>(r) = config.GetNumber(f.name);
    }
  }
  return c;
}

namespace {
// Linear search of campos() by exact, case-sensitive name. It returns null both when no field has
// that name and when the field holds another type, so asking for "IMPTITULO" as text gives null.
template <class T>
T* member(ConfigEmpresa& c, std::string_view field) {
  for (const Campo& f : campos()) {
    if (f.name != field) continue;
    Ref r = f.ref(c);
    auto* p = std::get_if<T*>(&r);
    return p ? *p : nullptr;
  }
  return nullptr;
}
}  // namespace

std::string* CampoTexto(ConfigEmpresa& c, std::string_view field) { return member<std::string>(c, field); }
bool* CampoLogico(ConfigEmpresa& c, std::string_view field) { return member<bool>(c, field); }
Decimal* CampoDecimal(ConfigEmpresa& c, std::string_view field) { return member<Decimal>(c, field); }
int* CampoEntero(ConfigEmpresa& c, std::string_view field) { return member<int>(c, field); }

std::vector<std::string> CamposCambiados(const ConfigEmpresa& antes, const ConfigEmpresa& ahora) {
  std::vector<std::string> out;
  // Follows campos(), so names come out in record order; two equal copies give an empty list.
  for (const Campo& f : campos())
    if (!same(f, antes, ahora)) out.push_back(f.name);
  return out;
}

Status ValidarConfig(const ConfigEmpresa& antes, const ConfigEmpresa& ahora) {
  for (const Campo& f : campos()) {
    // Only changed fields are checked, so a stored value that already breaks a rule goes on
    // passing until it is edited.
    if (same(f, antes, ahora)) continue;
    Ref r = f.ref(const_cast<ConfigEmpresa&>(ahora));
    if (auto* s = std::get_if<std::string*>(&r)) {
      const std::string& text = **s;
      // A format's own rule first: it names the file, which the width alone would not.
      if (f.name.rfind("FTO_", 0) == 0) {
        if (Status s2 = ValidarNombreFormato(f.name.substr(4), text); !s2)
          return Status::error(errorOf(f.caption, s2.message()));
      }
      // The width counts bytes of the Windows-1252 text, one per character; memos have no width
      // limit here.
      if (!f.memo && text.size() > fieldOf(f.name).width)
        return Status::error(errorOf(f.caption, "admite como máximo " + std::to_string(fieldOf(f.name).width) +
                                                    " caracteres."));
      // EleccionCtbVentas returns 0 only for a value no choice stores; a blank counts as choice 1
      // and passes.
      if (f.name == "CTBVENTAS" && EleccionCtbVentas(text) == 0)
        return Status::error(errorOf(f.caption, "el modo \"" + cp1252::toUtf8(text) + "\" no existe."));
    } else if (auto* i = std::get_if<int*>(&r)) {
      // Zero is the value for no exporter and skips the range test; any other value goes through
      // checkNumber with CONTA's 0..4 range.
      if (f.name == "CONTA" && **i == 0) continue;  // no exporter chosen
      if (Status s2 = checkNumber(f, Decimal(**i)); !s2) return s2;
    } else if (auto* d = std::get_if<Decimal*>(&r)) {
      if (Status s2 = checkNumber(f, **d); !s2) return s2;
    }
  }
  return Status::ok();
}

Status GuardarConfig(engine::TDbf& config, const ConfigEmpresa& antes, const ConfigEmpresa& ahora,
                     std::vector<std::string>* escritos) {
  // Cleared first, so on every failure path the caller sees an empty list.
  if (escritos) escritos->clear();
  if (Status s = ValidarConfig(antes, ahora); !s) return s;
  const std::vector<std::string> changed = CamposCambiados(antes, ahora);
  // With nothing changed no lock is taken and nothing is written, yet the result is success.
  if (changed.empty()) return Status::ok();
  // Writes go to the first record, the same one LeerConfig falls back to.
  config.GoTop();
  if (config.Eof()) return Status::error("La empresa no tiene registro de configuración.");
  // RegLock reads the record again from the file: what others saved meanwhile is what
  // the fields not changed here keep.
  if (!config.RegLock()) return Status::error(std::string(kConfigBloqueada));
  try {
    for (const Campo& f : campos()) {
      // Only changed fields are written, each found in changed by linear search; every other field
      // keeps what RegLock just read.
      if (std::find(changed.begin(), changed.end(), f.name) == changed.end()) continue;
      Ref r = f.ref(const_cast<ConfigEmpresa&>(ahora));
      if (auto* s = std::get_if<std::string*>(&r)) {
        config.PutText(f.name, **s);
      } else if (auto* b = std::get_if<bool*>(&r)) {
        // Logical fields are stored as "S" or "N", the values LeerConfig reads back.
        config.PutText(f.name, **b ? "S" : "N");
      } else if (auto* i = std::get_if<int*>(&r)) {
        config.PutNumber(f.name, Decimal(**i));
      } else {
        config.PutNumber(f.name, *std::get<Decimal*>(r));
      }
    }
    config.Commit();
  } catch (const engine::EngineError& e) {
    // The lock is released on the error path as well, and the engine's message is appended to the
    // reason.
    config.RegUnlock();
    return Status::error(std::string("No se han guardado los datos de la empresa: ") + e.what());
  }
  config.RegUnlock();
  // Filled only after a successful commit and unlock.
  if (escritos) *escritos = changed;
  return Status::ok();
}

// ---- Sales-account mode and exporter.

int EleccionCtbVentas(std::string_view stored) {
  // Trims both ends, then maps blank or "0" to choice 1 and "1".."3" to choices 2..4. For example
  // " 2 " gives 3, while "4" or "x" gives 0.
  std::string v = rtrim(std::string(stored));
  while (!v.empty() && v.front() == ' ') v.erase(0, 1);
  if (v.empty() || v == "0") return 1;
  if (v == "1") return 2;
  if (v == "2") return 3;
  if (v == "3") return 4;
  return 0;
}

// Inverse of EleccionCtbVentas for 1..4: choice 4 stores "3". A stored blank reads as choice 1 and
// is written back as "0".
std::string ValorCtbVentas(int eleccion) {
  if (eleccion < 1 || eleccion > 4) return "";
  return std::to_string(eleccion - 1);
}

// Stored values 1..4 become list items 1..4; anything else, 0 included, shows no exporter.
int EleccionConta(int stored) { return stored >= 1 && stored <= 4 ? stored : 0; }

const std::vector<std::string>& ExportadoresConta() {
  // Listed in CONTA order, so stored value n is names[n - 1].
  static const std::vector<std::string> names = {"Dox", "Mc2", "Microdata", "Mira"};
  return names;
}

// ---- Print formats.

Result<std::string> DescripcionFormato(std::string_view h) {
  // "Diseño de impreso.  Ver. 1.40" + byte 26: the "ñ" is 241 (Windows) or, in the
  // first release, 164 (DOS).
  static constexpr std::string_view kBefore = "Dise";
  static constexpr std::string_view kAfter = "o de impreso.  Ver.";
  const Status bad = Status::error("no es un formato de impresión");
  // 31 bytes is the signature plus the length byte at offset 30; the counted text starts at offset
  // 31 and, with a one-byte length, takes at most 255 bytes.
  if (h.size() < 31) return bad;
  const auto n = static_cast<unsigned char>(h[4]);
  if (h.substr(0, 4) != kBefore || (n != 241 && n != 164) || h.substr(5, kAfter.size()) != kAfter) return bad;
  const size_t length = static_cast<unsigned char>(h[30]);
  // Checking the length against the bytes given keeps substr within h.
  if (h.size() < 31 + length) return Status::error("el formato está incompleto");
  std::string text(h.substr(31, length));
  // The version is characters 26 to 29 ("1.10"); below 1.20 texts are DOS text.
  const std::string_view version = h.substr(25, 4);
  if (version < std::string_view("1.20")) text = cp1252::fromDos850(text);
  return text;
}

std::vector<FormatoItem> ListaFormatos(engine::FileSystem& fs, const std::string& dir, std::string_view kind) {
  std::vector<FormatoItem> files;
  // An empty folder means the current one; a failed listing gives a list with only the no-format
  // entry.
  auto names = fs.list(dir.empty() ? "." : dir);
  if (names) {
    const std::string prefix = cp1252::upper(kind);
    for (const std::string& name : *names) {
      const std::string up = cp1252::upper(name);
      // Keeps names that start with the kind and end in .FTO, in any case: with kind FACT,
      // "fact01.fto" passes and so does "FACT.FTO" (8 = 4 + 4 characters).
      if (up.size() < prefix.size() + 4 || up.compare(0, prefix.size(), prefix) != 0 ||
          up.compare(up.size() - 4, 4, ".FTO") != 0)
        continue;
      std::string head;
      const std::string path = dir.empty() ? name : dir + "/" + name;
      // Reads at most the signature plus the longest counted text, 31 + 255 bytes. A file that
      // cannot be opened or read leaves head empty, which DescripcionFormato rejects, so the entry
      // shows the fixed unreadable text.
      if (auto f = fs.open(path, engine::OpenMode::ReadOnly)) {
        head.resize(31 + 255);
        size_t got = 0;
        if ((*f)->read(0, head.data(), head.size(), &got)) head.resize(got);
        else head.clear();
      }
      std::string padded = name;
      // Names shorter than 12 are padded so the arrows line up; longer names are left as they are.
      if (padded.size() < 12) padded.resize(12, ' ');
      Result<std::string> d = DescripcionFormato(head);
      files.push_back({padded + " -> " + (d ? *d : std::string(kFormatoIlegible)), name});
    }
  }
  // The text begins with the padded file name, so sorting by collated upper-cased text puts
  // entries in name order.
  std::sort(files.begin(), files.end(), [](const FormatoItem& a, const FormatoItem& b) {
    return cp1252::collate(cp1252::upper(a.cTexto), cp1252::upper(b.cTexto)) < 0;
  });
  // Inserted after sorting, so the no-format entry is always at index 0 with an empty name.
  files.insert(files.begin(), {std::string(kSinFormato), ""});
  return files;
}

int PosicionFormato(const std::vector<FormatoItem>& lista, std::string_view stored) {
  const std::string name = rtrim(std::string(stored));
  if (name.empty()) return 0;
  // Starts at 1 to skip the no-format entry, whose empty name could never match here since a blank
  // name returned 0 above.
  for (size_t i = 1; i < lista.size(); ++i)
    if (equalsNoCase(lista[i].cNombre, name)) return static_cast<int>(i);
  return -1;
}

Status ValidarNombreFormato(std::string_view kind, std::string_view name) {
  // A blank name stands for asking at print time and is always valid.
  if (name.empty()) return Status::ok();
  const std::string shown = cp1252::toUtf8(name);
  if (name.size() > 12)
    return Status::error("el nombre del formato \"" + shown + "\" tiene más de 12 caracteres.");
  // Rejecting separators, drive colons and ".." keeps the name a plain file name of the data
  // folder.
  if (name.find_first_of("/\\:") != std::string_view::npos || name.find("..") != std::string_view::npos)
    return Status::error("el formato \"" + shown + "\" debe ser un nombre de fichero de la carpeta de datos, sin ruta.");
  const std::string up = cp1252::upper(name);
  const std::string prefix = cp1252::upper(kind);
  // The same prefix and extension rule that ListaFormatos applies, so any valid stored name can
  // appear in that list.
  if (up.size() < prefix.size() + 4 || up.compare(0, prefix.size(), prefix) != 0 ||
      up.compare(up.size() - 4, 4, ".FTO") != 0)
    return Status::error("el formato \"" + shown + "\" debe llamarse " + prefix + "*.FTO.");
  return Status::ok();
}

// ---- Installation preferences.

PreferenciasInstalacion LeerPreferencias(const IniFile& ini) {
  PreferenciasInstalacion p;
  const std::string envio = cp1252::upper(ini.get("ERRORES", "EnviarInforme"));
  // Only "S" or "N", in either case, are kept; anything else, a missing entry included, becomes
  // 'P'.
  p.cEnviarInforme = envio == "S" || envio == "N" ? envio[0] : 'P';
  // Only an explicit "N" turns updates off; the default "S" keeps them on.
  p.lActualizar = cp1252::upper(ini.get("ACTUALIZAR", "Automatico", "S")) != "N";
  const std::string periodo = ini.get("ACTUALIZAR", "Periodo", "1");
  // Only "2" and "3" are taken literally; any other text, "02" or a blank included, gives 1.
  p.nPeriodo = periodo == "2" ? 2 : periodo == "3" ? 3 : 1;
  return p;
}

void PonerPreferencias(IniFile& ini, const PreferenciasInstalacion& antes, const PreferenciasInstalacion& ahora) {
  // Only entries that differ are set, so an entry the window did not touch keeps whatever the ini
  // file holds.
  if (antes.cEnviarInforme != ahora.cEnviarInforme)
    ini.set("ERRORES", "EnviarInforme", std::string(1, ahora.cEnviarInforme));
  if (antes.lActualizar != ahora.lActualizar) ini.set("ACTUALIZAR", "Automatico", ahora.lActualizar ? "S" : "N");
  if (antes.nPeriodo != ahora.nPeriodo) ini.set("ACTUALIZAR", "Periodo", std::to_string(ahora.nPeriodo));
}

Status GuardarMemoConfig(engine::TDbf& c, const std::string& campo, const std::string& memo,
                         const std::string& que) {
  // Writes the first record, as GuardarConfig does; an empty table and a refused lock give the
  // same message, and the lock is released on both outcomes of the write.
  c.GoTop();
  if (c.Eof() || !c.RegLock()) return Status::error("No se puede bloquear la configuración de la empresa.");
  try {
    c.PutText(campo, memo);
    c.Commit();
  } catch (const engine::EngineError& e) {
    c.RegUnlock();
    return Status::error("No se puede guardar " + que + ": " + e.what());
  }
  c.RegUnlock();
  return Status::ok();
}

}  // namespace korvex::data
