/*
 * Holds the access table of program functions and converts the CONFIG USUARIOS memo into groups
 * and users and back. The memo is a run of fixed-width records. A "G" record is a 30-character
 * group name; any other record is a user: a 30-character name, a 30-character group and a
 * 64-character stored password. Each record is followed by entries made of a five-character
 * right-aligned option code and five rights characters. Parsing starts each record from a rights
 * base and overlays its entries by option row. `IDENTIFICACION` fills the company's user and
 * rights, which `ACCEDER` then checks.
 */
#include "shell/accesos.h"

#include "data/config_empresa.h"

#include <cstdio>
#include <filesystem>

#include "core/codepage.h"
#include "core/ini.h"
#include "core/ui.h"
#include "data/empresa.h"
#include "engine/table_error.h"
#include "engine/tdbf.h"

namespace korvex::shell {

namespace {

// The column order of every rights text: index 0 is C and index 4 is L.
constexpr char kCaps[] = "CAMBL";

// Code 0 marks a heading. In `templ`, "N" is a right that applies and starts refused; a blank is a
// right that does not apply. Lookups take the first row with a code, so a code repeated further
// down resolves to its earlier row.
const std::vector<AppOption> kOptions = {
    {0, 0, "Archivo", "     "},
    {11, 1, "Crear empresa", "N    "},
    {12, 1, "Borrar empresa", "N    "},
    {13, 1, "Cambiar código de empresa", "N    "},
    {14, 1, "Configuración", "N N  "},
    {15, 1, "Configuración de usuarios", "N    "},
    {16, 1, "Indexar", "N    "},
    {17, 1, "Compactar", "N    "},
    {18, 1, "Importar de Pelvane", "N    "},
    {19, 1, "Importar ficheros de Korvex", "N    "},
    {191, 1, "Exportar datos a contabilidad", "N    "},
    {0, 0, "Compras", "     "},
    {21, 1, "Albaranes de compra", "NNNNN"},
    {22, 1, "Facturas de compra", "NNNNN"},
    {23, 1, "Gastos", "NNNNN"},
    {0, 0, "Partes", "     "},
    {31, 1, "Partes de ruta", "NNNN "},
    {311, 2, "Portes", " NNN "},
    {0, 1, "Facturación", "     "},
    {321, 2, "Facturar portes", "N    "},
    {322, 2, "Facturar por cliente", "N    "},
    {327, 2, "Facturar por albarán", "N    "},
    {323, 2, "Reimprimir facturas", "N    "},
    {324, 2, "Eliminar facturas", "N    "},
    {325, 2, "Historial de facturación", "N    "},
    {326, 2, "Generar cartera", "N    "},
    {327, 2, "Contabilizar", "N    "},
    {33, 1, "Entregas a conductores", "NNNNN"},
    {34, 1, "Contabilizar entregas", "N    "},
    {0, 0, "Efectos", "     "},
    {41, 1, "Cartera", "NNNNN"},
    {42, 1, "Efectos a cobrar", "N   N"},
    {43, 1, "Efectos a pagar", "N   N"},
    {44, 1, "Efectos por banco", "N   N"},
    {45, 1, "Remesas", "NNNNN"},
    {46, 1, "Imprimir recibos", "N    "},
    {47, 1, "Imprimir cheques", "N    "},
    {0, 0, "Maestros", "     "},
    {501, 1, "Clientes", "NNNNN"},
    {5011, 2, "Bancos del cliente", "NNNNN"},
    {5012, 2, "Precios especiales", "NNNNN"},
    {502, 1, "Camiones", "NNNNN"},
    {5021, 2, "Incidencias", "NNNNN"},
    {5022, 2, "Liquidación", "N    "},
    {503, 1, "Remolques", "NNNNN"},
    {5031, 2, "Incidencias", "NNNNN"},
    {5032, 2, "Liquidación", "N    "},
    {504, 1, "Conductores", "NNNNN"},
    {5041, 2, "Datos económicos", "NNNNN"},
    {505, 1, "Conceptos de gastos", "NNNNN"},
    {506, 1, "Proveedores", "NNNNN"},
    {507, 1, "Origenes y destinos", "NNNNN"},
    {508, 1, "Paises", "NNNNN"},
    {509, 1, "Formas de pago", "NNNNN"},
    {510, 1, "Bancos", "NNNNN"},
    {511, 1, "Tarifa general", "NNNNN"},
    {5111, 1, "Tarifa por Km", "NNNNN"},
    {512, 1, "Series de facturas", "NNNN "},
    {0, 0, "Extractos", "     "},
    {0, 1, "Extractos de Gastos", "     "},
    {611, 2, "por Camión", "N   N"},
    {612, 2, "por Remolque", "N   N"},
    {613, 2, "por Conductor", "N   N"},
    {614, 2, "por Pais", "N   N"},
    {615, 2, "por Proveedor", "N   N"},
    {616, 2, "por Concepto", "N   N"},
    {0, 1, "Extractos de Portes", "     "},
    {621, 2, "por Camión", "N   N"},
    {622, 2, "por Remolque", "N   N"},
    {623, 2, "por Conductor", "N   N"},
    {624, 2, "por Cliente", "N   N"},
    {625, 2, "por Destino", "N   N"},
    {0, 1, "Extractos de Partes", "     "},
    {631, 2, "por Camión", "N   N"},
    {632, 2, "por Remolque", "N   N"},
    {633, 2, "por Conductor", "N   N"},
    {0, 0, "Listados", "     "},
    {71, 1, "Partes de ruta", "N    "},
    {72, 1, "Portes", "N    "},
    {73, 1, "Facturas", "N    "},
    {0, 1, "Explotaciones", "     "},
    {741, 2, "Camiones", "N    "},
    {742, 2, "Remolques", "N    "},
    {743, 2, "Camiones y remolques", "N    "},
    {744, 2, "Conductores", "N    "},
    {745, 2, "Resumen de explotación", "N    "},
    {75, 1, "Liquidación de conductores", "N    "},
    {76, 1, "Liquidación de viajes", "N    "},
    {77, 1, "Consumos por camión", "N    "},
    {78, 1, "Rutas por camión", "N    "},
    {79, 1, "Viajes por camión", "N    "},
};

// Strips blanks only, not NULs or tabs; an all-blank view gives an empty string.
std::string trim(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

std::string pad(std::string_view s, size_t n) {
  std::string out(s.substr(0, std::min(s.size(), n)));
  out.resize(n, ' ');
  return out;
}

// The code of a right entry when the five characters at `pos` read as a positive
// number; 0 otherwise (the entries of the record end there).
int entryCode(std::string_view memo, size_t pos) {
  // The five-character slot must fit entirely. "  311" reads 311. An inner blank, any non-digit
  // (such as the next record's "G"), an all-blank slot or "00000" gives 0 and ends the entries.
  if (pos + 5 > memo.size()) return 0;
  std::string t = trim(memo.substr(pos, 5));
  if (t.empty()) return 0;
  int n = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Overlays the entries that follow a record; returns the position after them.
size_t readEntries(std::string_view memo, size_t pos, Rights& rights) {
  while (int code = entryCode(memo, pos)) {
    // The rights text is the five characters after the code, blank-padded when the memo ends
    // early.
    std::string text = pad(memo.substr(std::min(pos + 5, memo.size()), 5), 5);
    pos = std::min(pos + 10, memo.size());
    // An entry replaces the whole rights text of its row; a code missing from the table is
    // consumed and ignored.
    if (int row = optionRow(code); row >= 0) rights[row] = text;
  }
  return pos;
}

// A function-local static, so the prompt exists from its first use.
LoginPrompt& loginPrompt() {
  static LoginPrompt p;
  return p;
}

}  // namespace

const std::vector<AppOption>& APPOPTIONS() { return kOptions; }

int optionRow(int code) {
  // Code 0 is shared by every heading row, so it never names a row.
  if (code == 0) return -1;
  for (size_t i = 0; i < kOptions.size(); ++i)
    if (kOptions[i].code == code) return static_cast<int>(i);
  return -1;
}

int rightIndex(char letter) {
  for (int i = 0; i < 5; ++i)
    if (kCaps[i] == letter) return i;
  return -1;
}

// One text per table row, in table order, so a rights index equals an option row.
Rights templateRights() {
  Rights r;
  for (const auto& o : kOptions) r.emplace_back(o.templ);
  return r;
}

// Only "N" becomes "S"; blanks for rights that do not apply stay blank.
Rights fullRights() {
  Rights r = templateRights();
  for (auto& t : r)
    for (char& c : t)
      if (c == 'N') c = 'S';
  return r;
}

// Lower case marks rights taken from a base rather than from the user's own entries; `ACCEDER`
// accepts "s" as well as "S".
Rights lowered(const Rights& r) {
  Rights out = r;
  for (auto& t : out)
    for (char& c : t)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

UsersText parseUsuarios(std::string_view memo, UserBase base) {
  UsersText out;
  size_t pos = 0;
  while (pos < memo.size()) {
    if (memo[pos] == 'G') {
      Grupo g;
      g.name = trim(memo.substr(pos + 1, 30));
      g.rights = templateRights();
      // A nameless group still consumes its entries, so that parsing stays aligned, and is then
      // dropped.
      pos = readEntries(memo, std::min(pos + 31, memo.size()), g.rights);
      if (!g.name.empty()) out.groups.push_back(std::move(g));
    } else {
      Usuario u;
      u.name = trim(memo.substr(std::min(pos + 1, memo.size()), 30));
      u.group = trim(memo.substr(std::min(pos + 31, memo.size()), 30));
      // Kept untrimmed, all 64 characters, to be compared whole with the `ENCRIPTA` result.
      u.password = std::string(memo.substr(std::min(pos + 61, memo.size()), 64));
      // Only groups parsed so far are searched. A user's group therefore has to precede him in the
      // memo, which `writeUsuarios` ensures by writing every group first. An unknown group, or
      // "(Sin acceso)", falls back to the templates.
      if (base == UserBase::kTemplate) {
        u.rights = lowered(templateRights());
      } else if (u.group == kGrupoTodo) {
        u.rights = lowered(fullRights());
      } else {
        u.rights = lowered(templateRights());
        for (const auto& g : out.groups)
          if (g.name == u.group) {
            u.rights = lowered(g.rights);
            break;
          }
      }
      // The user's own entries overlay the lower-cased base with their case as stored.
      pos = readEntries(memo, std::min(pos + 125, memo.size()), u.rights);
      if (!u.name.empty()) out.users.push_back(std::move(u));
    }
  }
  return out;
}

std::string writeUsuarios(const std::vector<Grupo>& groups, const std::vector<Usuario>& users) {
  auto entries = [](const Rights& r) {
    std::string s;
    for (size_t i = 0; i < kOptions.size() && i < r.size(); ++i) {
      if (kOptions[i].code == 0 || trim(r[i]).empty()) continue;
      char code[8];
      // Right-aligned to five, so 311 becomes "  311", the shape `entryCode` reads back.
      std::snprintf(code, sizeof code, "%5d", kOptions[i].code);
      s += code;
      s += pad(r[i], 5);
    }
    return s;
  };
  std::string out;
  for (const auto& g : groups) {
    if (g.name == kGrupoTodo || g.name == kGrupoNada) continue;
    out += "G" + pad(g.name, 30) + entries(g.rights);
  }
  for (const auto& u : users) out += "U" + pad(u.name, 30) + pad(u.group, 30) + pad(u.password, 64) + entries(u.rights);
  return out;
}

std::optional<Usuario> findUser(std::string_view memo, std::string_view name, std::string_view password,
                                std::string_view code) {
  // Both names are upper-cased with the Windows-1252 mapping, so the match ignores case.
  const std::string typed = cp1252::upper(name);
  std::optional<Result<std::string>> value;  // computed once, and only when a name matches
  for (auto& u : parseUsuarios(memo, UserBase::kGroup).users) {
    if (u.name.empty() || cp1252::upper(u.name) != typed) continue;
    if (!value) value = ENCRIPTA(password, code);
    // A failed `ENCRIPTA` (no key) matches nobody. A user with the right name but the wrong value
    // does not stop the search for a later user of the same name.
    if (*value && u.password == value->value()) return std::move(u);
  }
  return std::nullopt;
}

// 64 blanks: never equal to a result of 64 hex digits.
std::string noPassword() { return std::string(64, ' '); }

bool ACCEDER(int nCode, char cRight, bool lMessage, const data::TEmpresa* empresa) {
  if (!empresa) empresa = data::OEMPRE();
  // Empty rights mean that no user system applies, so everything is allowed.
  if (!empresa || empresa->aDerechos.empty()) return true;
  const int row = optionRow(nCode);
  const int col = rightIndex(cRight);
  // An unknown code or letter, or a row or column past the stored texts, falls through to the
  // refusal.
  if (row >= 0 && col >= 0 && static_cast<size_t>(row) < empresa->aDerechos.size()) {
    const std::string& t = empresa->aDerechos[row];
    if (static_cast<size_t>(col) < t.size() && (t[col] == 'S' || t[col] == 's')) return true;
  }
  if (lMessage) {
    char code[16];
    // The code right-aligned to ten characters, followed by the right letter, e.g. "        76C".
    std::snprintf(code, sizeof code, "%10d", nCode);
    ui().alert(std::string("¡ Acceso no autorizado !\r\n\r\n") + code + cRight);
  }
  return false;
}

void setLoginPrompt(LoginPrompt prompt) { loginPrompt() = std::move(prompt); }

bool IDENTIFICACION(data::TEmpresa& empresa) {
  const std::string memo = readUsuarios(empresa);
  // A blank memo means that the company has no users.
  if (trim(memo).empty()) return true;
  // Without the key no password can be checked: say why, rather than refuse three
  // right passwords in silence.
  if (Result<std::string> key = data::claveEmpresa(empresa.cCodigo) ? Result<std::string>(std::string())
                                                                      : installationKey();
      !key) {
    ui().stop(key.message(), "Identificación");
    return false;
  }
  auto& prompt = loginPrompt();
  // Without a prompt nobody can log in.
  if (!prompt) return false;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    std::optional<Credentials> c = prompt(empresa, attempt);
    // "Cancelar" ends the login at once, even before the third try.
    if (!c) return false;
    if (auto u = findUser(memo, c->name, c->password, empresa.cCodigo)) {
      // The company now carries this user's name and rights, which later `ACCEDER` calls read.
      empresa.cUsuario = u->name;
      empresa.aDerechos = u->rights;
      return true;
    }
  }
  return false;
}

std::string readUsuarios(data::TEmpresa& empresa) {
  // A closed company or a missing config yields an empty memo, which the login treats as "no
  // users".
  if (!empresa.lOpened || !empresa.oConfig) return {};
  empresa.oConfig->GoTop();
  if (empresa.oConfig->Eof()) return {};
  std::string m = empresa.oConfig->GetText("USUARIOS");
  // Only the memo's terminators go: trailing blanks belong to the last rights text.
  while (!m.empty() && (m.back() == '\0' || m.back() == '\x1a')) m.pop_back();
  return m;
}

Status writeUsuariosMemo(data::TEmpresa& empresa, const std::string& memo) {
  // Refused before trying to lock when there is no open config to write to.
  if (!empresa.lOpened || !empresa.oConfig) return Status::error("No se puede bloquear la configuración de la empresa.");
  return data::GuardarMemoConfig(*empresa.oConfig, "USUARIOS", memo, "la configuración de usuarios");
}

}  // namespace korvex::shell
