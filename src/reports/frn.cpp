/*
 * Reads and writes the binary listing format and loads it for a run. LeerFrn walks the bytes with
 * Lector, which turns each short read into an error naming the part being read. EscribirFrn builds
 * the bytes with Escritor, which trims and range-checks each value. TFrn::Load reads the file,
 * copies its contents into its FrnFichero base, then compiles the group, column, sum, total and
 * picture expressions against a table, reporting each failure and carrying on. DescripcionFrn only
 * peeks at the title, or a legacy form's description, for the chooser.
 */
#include "reports/frn.h"

#include "core/codepage.h"
#include "core/ui.h"
#include "engine/aliases.h"
#include "engine/tdbf.h"
#include "reports/ficheros.h"

namespace korvex::reports {

namespace {

constexpr std::string_view kFirma = "FRN v";

class Lector {
 public:
  explicit Lector(std::string_view b) : b_(b) {}
  // Each reader advances the cursor only on success; past the end it yields the "incomplete file"
  // error naming `what`.
  Result<int> byte(std::string_view what) {
    if (i_ >= b_.size()) return corto(what);
    return static_cast<unsigned char>(b_[i_++]);
  }
  Result<std::string> texto(std::string_view what) {
    auto n = byte(what);
    if (!n) return n.status();
    // The length byte comes first, then at least that many bytes must remain.
    if (b_.size() - i_ < static_cast<size_t>(*n)) return corto(what);
    std::string t(b_.substr(i_, static_cast<size_t>(*n)));
    i_ += static_cast<size_t>(*n);
    return t;
  }
  // Only "S" or "s" reads as true; any other byte reads as false.
  Result<bool> flag(std::string_view what) {
    auto c = byte(what);
    if (!c) return c.status();
    return *c == 'S' || *c == 's';
  }
  Result<std::string> fijo(size_t n, std::string_view what) {
    if (b_.size() - i_ < n) return corto(what);
    std::string t(b_.substr(i_, n));
    i_ += n;
    return t;
  }
  void irA(size_t i) { i_ = i; }

 private:
  Status corto(std::string_view what) const {
    return Status::error("el fichero está incompleto (termina en " + std::string(what) + ")");
  }
  std::string_view b_;
  size_t i_ = 0;
};

// Reads into a local `var`, or returns the failed read's status from the enclosing function;
// `var_r` keeps the Result in that scope.
#define KX_READ(var, expr)               \
  auto var##_r = (expr);                 \
  if (!var##_r) return var##_r.status(); \
  auto var = *var##_r;

std::string trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

class Escritor {
 public:
  // The length goes in one byte, so a trimmed text over 255 bytes is refused rather than written
  // with a wrapped length.
  Status texto(std::string_view t, const std::string& what) {
    const std::string v = trimmed(t);
    if (v.size() > 255) return Status::error(what + " ocupa más de 255 caracteres");
    out += static_cast<char>(v.size());
    out += v;
    return Status::ok();
  }
  Status byte(int v, const std::string& what) {
    if (v < 0 || v > 255) return Status::error(what + " debe estar entre 0 y 255");
    out += static_cast<char>(v);
    return Status::ok();
  }
  void flag(bool b) { out += b ? 'S' : 'N'; }
  std::string out;
};

#define KX_WRITE(expr) \
  if (Status s_ = (expr); !s_) return s_;

}  // namespace

// Texts of spaces only count as empty.
bool TFrnGroup::Vacio() const {
  for (const std::string& t : aText)
    if (t.find_first_not_of(' ') != std::string::npos) return false;
  return true;
}

Result<FrnFichero> LeerFrn(std::string_view bytes) {
  // Needs the 10-byte signature: "FRN v", four version characters and byte 26 at index 9.
  if (bytes.size() < 10 || bytes.substr(0, 5) != kFirma || bytes[9] != '\x1A')
    return Status::error("no es un formato de listado");
  const std::string_view v = bytes.substr(5, 4);
  if (v[0] < '0' || v[0] > '9' || v[1] != '.' || v[2] < '0' || v[2] > '9' || v[3] < '0' || v[3] > '9')
    return Status::error("no es un formato de listado");
  FrnFichero f;
  // "1.10" becomes 110 and "1.05" becomes 105; each column's sum and total expressions are read
  // only from 110 on.
  f.nVersion = (v[0] - '0') * 100 + (v[2] - '0') * 10 + (v[3] - '0');
  Lector r(bytes);
  r.irA(10);
  KX_READ(title, r.texto("el título"));
  f.cTitle = title;
  for (int k = 0; k < 4; ++k) {
    KX_READ(h, r.texto("la cabecera"));
    f.aHeader[static_cast<size_t>(k)] = h;
  }
  KX_READ(w, r.byte("el ancho"));
  KX_READ(lm, r.byte("el margen izquierdo"));
  KX_READ(rm, r.byte("el margen derecho"));
  KX_READ(ln, r.byte("las líneas por página"));
  f.nWidth = w;
  f.nLMargin = lm;
  f.nRMargin = rm;
  f.nLines = ln;
  KX_READ(sp, r.flag("las opciones"));
  KX_READ(be, r.flag("las opciones"));
  KX_READ(ae, r.flag("las opciones"));
  KX_READ(pl, r.flag("las opciones"));
  f.lSpacing = sp;
  f.lBEject = be;
  f.lAEject = ae;
  f.lPlain = pl;
  KX_READ(fonts, r.fijo(4, "los tipos de letra"));
  f.cFonts = fonts;
  // The subgroup has no eject or summary flags in the file, so it keeps the defaults, false.
  for (int g = 0; g < 2; ++g) {
    TFrnGroup& grp = g == 0 ? f.oGroup : f.oSubGroup;
    const char* where = g == 0 ? "el grupo" : "el subgrupo";
    for (int k = 0; k < 4; ++k) {
      KX_READ(t, r.texto(where));
      grp.aText[static_cast<size_t>(k)] = t;
    }
    KX_READ(h, r.texto(where));
    grp.cHeader = h;
    if (g == 0) {
      KX_READ(ej, r.flag(where));
      KX_READ(su, r.flag(where));
      grp.lEject = ej;
      grp.lSummary = su;
    }
  }
  KX_READ(n, r.byte("el número de columnas"));
  for (int c = 0; c < n; ++c) {
    TFrnColumn col;
    const std::string where = "la columna " + std::to_string(c + 1);
    KX_READ(text, r.texto(where));
    KX_READ(cw, r.byte(where));
    KX_READ(cd, r.byte(where));
    KX_READ(tot, r.flag(where));
    col.cText = text;
    col.nWidth = cw;
    col.nDecimals = cd;
    col.lTotal = tot;
    if (f.nVersion >= 110) {
      KX_READ(suma, r.texto(where));
      KX_READ(total, r.texto(where));
      col.cSuma = suma;
      col.cTotal = total;
    }
    KX_READ(pic, r.texto(where));
    col.cPicture = pic;
    for (int k = 0; k < 4; ++k) {
      KX_READ(h, r.texto(where));
      col.aHeader[static_cast<size_t>(k)] = h;
    }
    f.aColumns.push_back(std::move(col));
  }
  return f;
}

Result<std::string> EscribirFrn(const FrnFichero& f) {
  Escritor w;
  // Always written as version 1.10, so every column carries sum and total texts, even empty ones.
  w.out = "FRN v1.10\x1A";
  KX_WRITE(w.texto(f.cTitle, "El título"));
  for (size_t k = 0; k < 4; ++k) KX_WRITE(w.texto(f.aHeader[k], "La línea " + std::to_string(k + 1) + " de la cabecera"));
  KX_WRITE(w.byte(f.nWidth, "El ancho del listado"));
  KX_WRITE(w.byte(f.nLMargin, "El margen izquierdo"));
  KX_WRITE(w.byte(f.nRMargin, "El margen derecho"));
  KX_WRITE(w.byte(f.nLines, "Las líneas por página"));
  w.flag(f.lSpacing);
  w.flag(f.lBEject);
  w.flag(f.lAEject);
  w.flag(f.lPlain);
  std::string fonts = f.cFonts;
  // Fonts are cut or padded with "N" to exactly the four characters the reader takes.
  fonts.resize(4, 'N');
  w.out += fonts;
  for (int g = 0; g < 2; ++g) {
    const TFrnGroup& grp = g == 0 ? f.oGroup : f.oSubGroup;
    const std::string where = g == 0 ? "del grupo" : "del subgrupo";
    for (size_t k = 0; k < 4; ++k)
      KX_WRITE(w.texto(grp.aText[k], "La expresión " + std::to_string(k + 1) + " " + where));
    KX_WRITE(w.texto(grp.cHeader, "La cabecera " + where));
    if (g == 0) {
      w.flag(grp.lEject);
      w.flag(grp.lSummary);
    }
  }
  std::vector<const TFrnColumn*> cols;
  // Columns whose expression is blank are dropped, and the rest are numbered afresh in error
  // messages.
  for (const TFrnColumn& c : f.aColumns)
    if (c.cText.find_first_not_of(' ') != std::string::npos) cols.push_back(&c);
  // Clamped to 256, not 255, so a count over 255 still fails the byte check instead of wrapping.
  KX_WRITE(w.byte(static_cast<int>(std::min<size_t>(cols.size(), 256)), "El número de columnas"));
  for (size_t i = 0; i < cols.size(); ++i) {
    const TFrnColumn& c = *cols[i];
    const std::string where = " de la columna " + std::to_string(i + 1);
    KX_WRITE(w.texto(c.cText, "El contenido" + where));
    KX_WRITE(w.byte(c.nWidth, "La anchura" + where));
    KX_WRITE(w.byte(c.nDecimals, "Los decimales" + where));
    w.flag(c.lTotal);
    KX_WRITE(w.texto(c.cSuma, "La suma" + where));
    KX_WRITE(w.texto(c.cTotal, "El total" + where));
    KX_WRITE(w.texto(c.cPicture, "El formato" + where));
    for (size_t k = 0; k < 4; ++k)
      KX_WRITE(w.texto(c.aHeader[k], "La línea " + std::to_string(k + 1) + " del encabezado" + where));
  }
  return std::move(w.out);
}

std::string DescripcionFrn(std::string_view b) {
  // A listing format's title starts at byte 11, with its length in byte 10, right after the
  // signature.
  if (b.size() >= 11 && b.substr(0, 5) == kFirma) {
    const size_t n = static_cast<unsigned char>(b[10]);
    if (b.size() < 11 + n) return {};
    return std::string(b.substr(11, n));
  }
  // A legacy report form: its header points at the description.
  if (b.size() <= 1965) return {};
  // Legacy form: byte 1965 gives k, the two bytes at 114+k give a little-endian offset o, and the
  // description starts at 224+o; each step is checked against the size.
  const size_t k = static_cast<unsigned char>(b[1965]);
  if (b.size() < 114 + k + 2) return {};
  const size_t o = static_cast<unsigned char>(b[114 + k]) | (static_cast<size_t>(static_cast<unsigned char>(b[115 + k])) << 8);
  if (224 + o >= b.size()) return {};
  std::string_view t = b.substr(224 + o);
  const size_t semi = t.find(';');
  if (semi == std::string_view::npos) return {};
  return std::string(t.substr(0, semi));
}

// ---- TFrn ------------------------------------------------------------------------------

namespace {

// A record source with no fields and a one-byte blank record, so expressions are compiled against
// an empty record when no table is open.
class SinTabla : public engine::RecordSource {
 public:
  const std::vector<engine::FieldDesc>& fieldDescs() const override { return fields_; }
  const char* recordData() const override { return " "; }
  uint32_t recordLength() const override { return 1; }
  std::string memoText(int) const override { return {}; }

 private:
  std::vector<engine::FieldDesc> fields_;
};

char letter(const engine::Expression& e) {
  // Memo is asked first, before the value type.
  if (e.isMemo()) return 'M';
  switch (e.type()) {
    case engine::ValueType::Numeric: return 'N';
    case engine::ValueType::Date: return 'D';
    case engine::ValueType::Logical: return 'L';
    default: return 'C';
  }
}

}  // namespace

void TFrn::LoadError(const std::string& where, const std::string& error) {
  // The message names the file, where it failed and the error, separated by CR-LF breaks.
  ui().stop("Error abriendo el formato de listado: " + cFile + "\r\n" + where + "\r\n\r\n" + error);
}

bool TFrn::Load(const std::string& file, const engine::ExprScope* scope, const engine::RecordSource* given) {
  // Resets only the FrnFichero part; oScope is kept, and its two names are set again below.
  static_cast<FrnFichero&>(*this) = FrnFichero{};
  aGroups.clear();
  cFile = file;
  auto bytes = LeerEntero(file);
  // An unreadable file returns false with no message.
  if (!bytes) return false;
  auto f = LeerFrn(*bytes);
  if (!f) {
    // Not a listing format (a legacy report form, say): it loads empty, quietly; a
    // damaged one is told.
    if (bytes->size() >= 10 && bytes->substr(0, 5) == kFirma) LoadError("", f.message());
    return false;
  }
  static_cast<FrnFichero&>(*this) = std::move(*f);
  static const SinTabla none;
  const engine::RecordSource* table = given ? given : engine::CurrentTable();
  // The static empty source is used when no table is given and none is current.
  if (!table) table = &none;
  const char* record = table->recordData();
  // Total expressions see `suma` and `columna`; the caller's values come first.
  oScope.set("suma", engine::Value::number(Decimal()));
  oScope.setList("columna", engine::ValueType::Numeric, {});
  auto compile = [&](const std::string& text, const engine::ExprScope* sc) {
    return engine::Expression::compile(text, *table, &engine::Aliases(), sc);
  };
  for (int g = 0; g < 2; ++g) {
    TFrnGroup& grp = g == 0 ? oGroup : oSubGroup;
    for (const std::string& t : grp.aText) {
      // Blank group texts are skipped, and a failing one is reported and left out, so aExp may
      // hold fewer than four.
      if (t.find_first_not_of(' ') == std::string::npos) continue;
      auto e = compile(t, scope);
      if (!e) {
        LoadError(g == 0 ? "en la expresión del Grupo" : "en la expresión del SubGrupo", e.message());
        continue;
      }
      if (grp.aExp.empty()) grp.cType = letter(*e);
      grp.aExp.push_back(std::move(*e));
    }
  }
  // The subgroup counts only when the group has text, so aGroups holds zero, one or two entries.
  if (!oGroup.Vacio()) {
    aGroups.push_back(&oGroup);
    if (!oSubGroup.Vacio()) aGroups.push_back(&oSubGroup);
  }
  for (size_t i = 0; i < aColumns.size(); ++i) {
    TFrnColumn& c = aColumns[i];
    const std::string where = "en la columna " + std::to_string(i + 1);
    // A column that fails to compile keeps cType "U" and has no uExp.
    auto e = compile(c.cText, scope);
    if (!e) {
      LoadError(where, e.message());
      continue;
    }
    c.cType = letter(*e);
    (void)e->eval(record);
    c.uExp = std::move(*e);
    if (c.lTotal) {
      // Without a sum text, or before version 110, the column's own expression is summed.
      if (c.cSuma.find_first_not_of(' ') == std::string::npos || nVersion < 110) {
        c.bSuma = c.uExp;
      } else if (auto s = compile(c.cSuma, scope); s) {
        c.bSuma = std::move(*s);
      } else {
        LoadError(where, s.message());
      }
      if (c.cTotal.find_first_not_of(' ') != std::string::npos) {
        // Only the total expression is compiled in oScope, so only it sees "suma" and "columna".
        if (auto t = compile(c.cTotal, &oScope); t)
          c.bTotal = std::move(*t);
        else
          LoadError(where, t.message());
      }
    }
    // An "=" picture is an expression. When it yields text on the current record, the decimals
    // become the characters after its last dot: "999.99" gives 2, and no dot gives 0.
    if (!c.cPicture.empty() && c.cPicture[0] == '=') {
      auto p = compile(c.cPicture.substr(1), scope);
      if (!p) {
        LoadError(where, p.message());
      } else if (p->type() == engine::ValueType::Character) {
        const std::string pic = p->eval(record).asText();
        const size_t dot = pic.rfind('.');
        c.nDecimals = dot == std::string::npos ? 0 : static_cast<int>(pic.size() - dot - 1);
      }
    }
  }
  return true;
}

Status TFrn::Save(const std::string& file) {
  auto bytes = EscribirFrn(*this);
  if (!bytes) return bytes.status();
  if (Status s = Sustituir(file, *bytes); !s) return s;
  // cFile changes only after the bytes are written.
  cFile = file;
  return Status::ok();
}

}  // namespace korvex::reports
