/*
 * Loads a print format checked against the Impresos.cnf catalogue and prints its sections line by
 * line. Seccion runs the lines whose conditions hold. Linea evaluates each field, lays it out by
 * type, width and picture, and hands the line to PrintLine, which writes it through salida_ with
 * the letterhead at the top of a page. Before lines the caller's bNewLine may run and print other
 * sections, so the current catalogue section is saved and restored around it. Expressions are
 * compiled once per text and cached, and the cache is cleared whenever the table or the registered
 * functions change.
 */
#include "reports/formato.h"

#include <algorithm>

#include "core/codepage.h"
#include "core/picture.h"
#include "core/ui.h"
#include "engine/aliases.h"
#include "engine/file.h"
#include "engine/tdbf.h"
#include "reports/ficheros.h"
#include "reports/texto_impresion.h"

namespace korvex::reports {

using engine::Value;
using engine::ValueType;

namespace {

// A table as a printed document may read it: character fields with their control bytes
// blanked (a stray ESC in a client's name would be a printer command), memos without
// them but with their line breaks.
class FuenteImprimible : public engine::RecordSource {
 public:
  explicit FuenteImprimible(const engine::RecordSource& base) : base_(base) {}
  const std::vector<engine::FieldDesc>& fieldDescs() const override { return base_.fieldDescs(); }
  uint32_t recordLength() const override { return base_.recordLength(); }
  // Copies the record on each call and blanks bytes below 32 and 127 inside character fields; a
  // field that would run past the record is left alone. The pointer stays valid until the next
  // call.
  const char* recordData() const override {
    buf_.assign(base_.recordData(), base_.recordLength());
    for (const engine::FieldDesc& f : base_.fieldDescs()) {
      if (f.type != 'C' || static_cast<uint64_t>(f.offset) + f.width > buf_.size()) continue;
      for (uint32_t k = f.offset; k < f.offset + f.width; ++k) {
        const auto c = static_cast<unsigned char>(buf_[k]);
        if (c < 32 || c == 127) buf_[k] = ' ';
      }
    }
    return buf_.data();
  }
  // Memos keep their line breaks, which PartirTexto later turns into printed lines.
  std::string memoText(int field) const override { return SinControles(base_.memoText(field), true); }

 private:
  const engine::RecordSource& base_;
  mutable std::string buf_;
};

// Used when neither SetTabla nor the current work area gives a table: a one-byte record with no
// fields, so expressions that use only published values still compile.
class SinTabla : public engine::RecordSource {
 public:
  const std::vector<engine::FieldDesc>& fieldDescs() const override { return fields_; }
  const char* recordData() const override { return " "; }
  uint32_t recordLength() const override { return 1; }
  std::string memoText(int) const override { return {}; }

 private:
  std::vector<engine::FieldDesc> fields_;
};

bool sinComodines(std::string_view s) { return s.find_first_of("*?") == std::string_view::npos; }

std::string pad(std::string s, int width) {
  // Widths of zero or less leave the text as it is; otherwise it is cut or filled with blanks to
  // exactly that width.
  if (width > 0) s.resize(static_cast<size_t>(width), ' ');
  return s;
}

}  // namespace

struct TFormato::Lector : engine::AliasResolver {
  std::unique_ptr<FuenteImprimible> tabla;
  mutable std::map<const engine::RecordSource*, std::unique_ptr<FuenteImprimible>> otras;

  // Each aliased table is wrapped once and kept by its address, so repeated lookups return the
  // same wrapper that compiled expressions read through.
  const engine::RecordSource* resolve(std::string_view alias) const override {
    const engine::RecordSource* base = engine::Aliases().resolve(alias);
    if (!base) return nullptr;
    auto& w = otras[base];
    if (!w) w = std::make_unique<FuenteImprimible>(*base);
    return w.get();
  }
};

// Only a bare name passes: empty, ".", ".." or anything with a slash, backslash or colon is
// refused, so a format is looked for inside cCarpeta only.
bool NombreSimple(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("/\\:") == std::string_view::npos;
}

std::vector<std::string> PartirTexto(std::string_view text, int width) {
  std::vector<std::string> out;
  size_t pos = 0;
  // Each paragraph ends at a line break, with a carriage return before it dropped. Empty text
  // gives one empty line, and "abc" followed by a line break gives just "abc".
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view para = text.substr(pos, end - pos);
    if (!para.empty() && para.back() == '\r') para.remove_suffix(1);
    const bool last = end == text.size();
    pos = end + 1;
    if (last && para.empty() && !out.empty()) break;  // a final line break adds no line
    if (width <= 0) {
      out.emplace_back(para);
      continue;
    }
    const size_t w = static_cast<size_t>(width);
    while (para.size() > w) {
      // Breaks at the last blank within width+1 characters: with width 10, "uno dos tres cuatro"
      // gives "uno dos", "tres", "cuatro". A word longer than the width, or one whose only blank
      // is at the start, is cut at exactly width.
      size_t cut = para.substr(0, w + 1).rfind(' ');
      size_t next;
      if (cut == std::string_view::npos || cut == 0) {
        cut = w;
        next = w;
      } else {
        next = cut + 1;
      }
      std::string_view line = para.substr(0, cut);
      while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
      out.emplace_back(line);
      para.remove_prefix(next);
    }
    out.emplace_back(para);
  }
  return out;
}

TFormato::TFormato(std::string kind, std::string carpeta)
    : cFormato(std::move(kind)), cCarpeta(std::move(carpeta)), lector_(std::make_unique<Lector>()) {
  // The invoice's tax QR code is drawn by the invoice printer, which defines this field's
  // function again; elsewhere (the editor, a preview of the format) it prints nothing.
  if (cFormato == "FACTURA")
    Registrar("QR_TRIBUTARIO", engine::ValueType::Character, {}, 0,
              [](const std::vector<engine::Value>&) { return engine::Value::text(""); });
}

TFormato::~TFormato() = default;

std::string TFormato::FicheroEnCarpeta(const std::string& name) const {
  const std::string base = cCarpeta.empty() || cCarpeta.back() == '/' ? cCarpeta : cCarpeta + "/";
  return engine::findFileAnyCase(engine::FileSystem::get(), base + name);
}

bool TFormato::SelectFile(std::string_view name) {
  if (!NombreSimple(name)) return false;
  cMascara = std::string(name);
  if (sinComodines(name)) {
    const std::string path = FicheroEnCarpeta(cMascara);
    // A name without wildcards must exist in the folder.
    if (!engine::FileSystem::get().exists(path)) return false;
    return Load(path);
  }
  // "REME*.FTO" leaves "REME" in cPrefijo. The chooser is this format's bElegir, else the
  // program-wide default; with neither, or a choice that is not a bare name, nothing loads.
  cPrefijo = cMascara.substr(0, cMascara.find_first_of("*?"));
  const Elegir& elegir = bElegir ? bElegir : ElegirPorDefecto();
  if (!elegir) return false;
  const auto chosen = elegir(*this);
  if (!chosen || !NombreSimple(*chosen)) return false;
  return Load(FicheroEnCarpeta(*chosen));
}

TFormato::Elegir& TFormato::ElegirPorDefecto() {
  static Elegir hook;
  return hook;
}

bool TFormato::Load(const std::string& file) {
  if (Status s = Cargar(file); !s) {
    // A failed load is shown through ui().stop here; callers only see false.
    ui().stop("No se puede abrir el formato:\r\n\r\n" + file + "\r\n\r\nError: " + s.message());
    return false;
  }
  return true;
}

Status TFormato::Nuevo() {
  auto cat = CargarCatalogo(cCarpeta);
  if (!cat) return Status::error("No se puede leer el catálogo Impresos.cnf: " + cat.message());
  const CnfFormato* kind = cat->Formato(cFormato);
  if (!kind) return Status::error("El tipo de documento " + cFormato + " no está en el catálogo Impresos.cnf");
  // The kind is looked up again after the move, because the pointer found earlier belongs to the
  // object just moved from.
  catalogo_ = std::move(*cat);
  kind = catalogo_.Formato(cFormato);
  aSecciones.clear();
  // Sections come from the catalogue, in its order and empty; Cargar fills those the file has.
  for (const CnfSeccion& s : kind->aSecciones) aSecciones.push_back(TFmtSeccion{s.cNombre, {}});
  // False when the catalogue allows a schema for this kind, no value when it does not.
  lEsquema = kind->lEsquema ? std::optional<bool>(false) : std::nullopt;
  aEsquema.clear();
  compilados_.clear();
  return Status::ok();
}

Status TFormato::Cargar(const std::string& file) {
  if (Status s = Nuevo(); !s) return s;
  auto bytes = LeerEntero(file);
  if (!bytes) return bytes.status();
  auto f = LeerFto(*bytes);
  if (!f) return f.status();
  nVersion = f->nVersion;
  cDescri = f->cDescri;
  nPaperType = f->nPaperType;
  cOrient = std::string(1, f->cOrient);
  nPaperLen = f->nPaperLen;
  nMargenSup = f->nMargenSup;
  nMargenInf = f->nMargenInf;
  nMargenIzq = f->nMargenIzq;
  nMembrete = f->nMembrete;
  for (TFmtSeccion& s : f->aSecciones) {
    auto it = std::find_if(aSecciones.begin(), aSecciones.end(),
                           [&](const TFmtSeccion& c) { return c.cNombre == s.cNombre; });
    // A file section the catalogue does not list makes the whole load fail; catalogue sections
    // absent from the file stay empty.
    if (it == aSecciones.end())
      return Status::error("la sección \"" + cp1252::toUtf8(s.cNombre) + "\" no está en el catálogo Impresos.cnf");
    it->aLineas = std::move(s.aLineas);
  }
  // The file's schema is taken only when the catalogue allows one and the file marks it.
  if (lEsquema.has_value() && f->lMarcaEsquema) {
    lEsquema = true;
    aEsquema = std::move(f->aEsquema);
  }
  cFileName = file;
  return Status::ok();
}

Status TFormato::Save(const std::string& file) {
  FtoFichero f;
  f.cDescri = cDescri;
  f.nPaperType = nPaperType;
  f.cOrient = cOrient.empty() ? 'V' : cOrient[0];
  f.nPaperLen = nPaperLen;
  f.nMargenSup = nMargenSup;
  f.nMargenInf = nMargenInf;
  f.nMargenIzq = nMargenIzq;
  f.nMembrete = nMembrete;
  // With the kind in catalogo_, only catalogued sections are written, in catalogue order; without
  // it, the sections go out as held.
  const CnfFormato* kind = catalogo_.Formato(cFormato);
  if (kind) {
    for (const CnfSeccion& c : kind->aSecciones) {
      TFmtSeccion s{c.cNombre, {}};
      for (const TFmtSeccion& own : aSecciones)
        if (own.cNombre == c.cNombre) s.aLineas = own.aLineas;
      f.aSecciones.push_back(std::move(s));
    }
  } else {
    f.aSecciones = aSecciones;
  }
  // A schema is written only when the catalogue allows it, it is switched on and it is not empty.
  if (kind && kind->lEsquema && lEsquema.value_or(false) && !aEsquema.empty()) {
    f.lMarcaEsquema = true;
    f.aEsquema = aEsquema;
  }
  auto bytes = EscribirFto(f);
  if (!bytes) return bytes.status();
  // Through Sustituir, so a failed write leaves the previous file in place.
  if (Status s = Sustituir(file, *bytes); !s) return s;
  cFileName = file;
  nVersion = 140;
  return Status::ok();
}

const CnfSeccion* TFormato::SeccionCatalogo(std::string_view nombre) const {
  const CnfFormato* kind = catalogo_.Formato(cFormato);
  return kind ? kind->Seccion(nombre) : nullptr;
}

void TFormato::Publicar(std::string_view name, Value value) {
  // Published text loses its control characters as table fields do, keeping line breaks.
  if (value.isText()) value = Value::text(SinControles(value.asText(), true));
  scope_.set(name, std::move(value));
}

void TFormato::PublicarLista(std::string_view name, ValueType type, std::vector<Value> items) {
  for (Value& v : items)
    if (v.isText()) v = Value::text(SinControles(v.asText(), true));
  scope_.setList(name, type, std::move(items));
}

void TFormato::Registrar(std::string_view name, ValueType result, std::vector<ValueType> args, int minArgs,
                         std::function<Value(const std::vector<Value>&)> fn) {
  scope_.define(name, result, std::move(args), minArgs, std::move(fn));
  compilados_.clear();  // expressions compiled before must call the function now defined
}

void TFormato::SetTabla(const engine::RecordSource* table) {
  tabla_ = table;
  lector_->tabla.reset();
  // Compiled expressions refer to the old source, so they are dropped; the next Evaluar wraps the
  // new table.
  compilados_.clear();
}

std::string TFormato::Codigo(std::string_view name) const { return bCodigo ? bCodigo(name) : std::string(); }

Result<Value> TFormato::Evaluar(const std::string& expr, ValueType* type, bool* memo) {
  cLastExpr = expr;
  // The main source is built at the first evaluation: the table given to SetTabla, else the
  // current work area, else the empty record of SinTabla.
  if (!lector_->tabla) {
    static const SinTabla none;
    const engine::RecordSource* t = tabla_ ? tabla_ : engine::CurrentTable();
    lector_->tabla = std::make_unique<FuenteImprimible>(t ? *t : none);
  }
  // Cached by expression text; cLastExpr above is what Seccion's error message shows.
  auto it = compilados_.find(expr);
  if (it == compilados_.end()) {
    auto e = engine::Expression::compile(expr, *lector_->tabla, lector_.get(), &scope_);
    if (!e) return e.status();
    it = compilados_.emplace(expr, std::move(*e)).first;
  }
  if (type) *type = it->second.type();
  if (memo) *memo = it->second.isMemo();
  return it->second.eval(lector_->tabla->recordData());
}

Result<bool> TFormato::Condicion(const std::string& cond) {
  // A blank condition holds without compiling anything.
  if (cond.find_first_not_of(' ') == std::string::npos) return true;
  static const std::vector<CnfCondicion> none;
  // Translated with the current catalogue section's conditions, or none when no section is
  // printing.
  const std::string expr = TraducirCondicion(cond, seccion_ ? seccion_->aCondiciones : none);
  ValueType type;
  auto v = Evaluar(expr, &type, nullptr);
  if (!v) return v.status();
  if (type != ValueType::Logical) return Status::error("La condición no da un valor lógico (verdadero o falso)");
  return v->asLogical();
}

int TFormato::CountLines(std::string_view nombre) const {
  for (const TFmtSeccion& s : aSecciones)
    if (s.cNombre == nombre) return static_cast<int>(s.aLineas.size());
  return 0;
}

Result<int> TFormato::Seccion(std::string_view nombre, bool lNewLine) {
  const TFmtSeccion* sec = nullptr;
  // With two sections of one name the last one wins; when there is none, nothing prints and 0
  // lines are used.
  for (const TFmtSeccion& s : aSecciones)
    if (s.cNombre == nombre) sec = &s;
  if (!sec) return 0;
  // bNewLine may print other sections (continuation, heading) while this one prints.
  const CnfSeccion* previous = seccion_;
  seccion_ = SeccionCatalogo(nombre);
  int used = 0;
  Status failed;
  for (const TFmtLinea& linea : sec->aLineas) {
    // A line whose condition fails is skipped and takes no room.
    auto ok = Condicion(linea.cCondicion);
    if (!ok) {
      failed = ok.status();
      break;
    }
    if (!*ok) continue;
    auto n = Linea(linea, lNewLine);
    if (!n) {
      failed = n.status();
      break;
    }
    used += *n;
  }
  seccion_ = previous;
  // On an error the message names the section and the last expression evaluated, and the error
  // goes back to the caller.
  if (!failed) {
    ui().stop("Se ha producido un error al imprimir el documento:\r\n\r\n" + failed.message() + "\r\n" +
              "Sección \"" + cp1252::toUtf8(nombre) + "\"\r\n\r\n\r\nLa última expresión evaluada fue:\r\n\r\n" +
              cp1252::toUtf8(cLastExpr));
    return failed;
  }
  return used;
}

Result<int> TFormato::Linea(const TFmtLinea& linea, bool lNewLine) {
  const CnfSeccion* seccionLinea = seccion_;
  // The hook runs before the line and may print other sections; seccion_ is put back afterwards so
  // catalogued field names resolve against this section.
  if (lNewLine && bNewLine) {
    bNewLine(1);
    seccion_ = seccionLinea;
  }
  // plantilla follows line with only blanks and font codes, so a memo's continuation lines can
  // start at its column.
  std::string line, plantilla;
  char font = 'N';
  int used = 0;
  // Font codes come from bCodigo; with none set, or for normal type, they are empty.
  auto endFont = [&](char f) {
    if (f == 'C') return Codigo("co");
    if (f == 'E') return Codigo("ex");
    if (f == 'P') return Codigo("10");
    return std::string();
  };
  auto startFont = [&](char f) {
    if (f == 'C') return Codigo("CO");
    if (f == 'E') return Codigo("EX");
    if (f == 'P') return Codigo("12");
    return std::string();
  };
  for (const TFmtCampo& campo : linea.aCampos) {
    auto ok = Condicion(campo.cCondicion);
    if (!ok) return ok.status();
    if (!*ok) continue;  // takes no room
    const char want = campo.cTipoLetra == 'C' || campo.cTipoLetra == 'E' || campo.cTipoLetra == 'P' ? campo.cTipoLetra : 'N';
    // A change of type ends the old type's code before starting the new one, in line and plantilla
    // alike.
    if (want != font) {
      const std::string codes = endFont(font) + startFont(want);
      line += codes;
      plantilla += codes;
      font = want;
    }
    line.append(static_cast<size_t>(std::max(campo.nEspAntes, 0)), ' ');
    plantilla.append(static_cast<size_t>(std::max(campo.nEspAntes, 0)), ' ');

    // A catalogued field name stands for its expression and type.
    std::string expr = campo.cExpresion;
    char tipo = 0;
    if (seccion_) {
      // The catalogue's expression and type replace the field's only when that expression is not
      // just the field's own name.
      if (const CnfCampo* c = seccion_->Campo(campo.cExpresion); c && c->cExpresion != c->cNombre) {
        expr = c->cExpresion;
        tipo = c->cTipo;
      }
    }
    ValueType vt;
    bool memo = false;
    auto v = Evaluar(expr, &vt, &memo);
    if (!v) return v.status();
    // Without a catalogue type, the value's type decides, and character values read from a memo
    // become 'M'.
    if (!tipo) {
      switch (vt) {
        case ValueType::Numeric: tipo = 'N'; break;
        case ValueType::Date: tipo = 'D'; break;
        case ValueType::Logical: tipo = 'L'; break;
        default: tipo = memo ? 'M' : 'C'; break;
      }
    }
    std::string picture = campo.cFormato;
    // A picture starting with '=' is itself an expression; a result that is not text gives no
    // picture.
    if (!picture.empty() && picture[0] == '=') {
      ValueType pt;
      auto p = Evaluar(picture.substr(1), &pt, nullptr);
      if (!p) return p.status();
      picture = pt == ValueType::Character ? p->asText() : std::string();
    }
    const int width = campo.nAnchura;
    std::string text;
    // Each memo part is padded to width; from the second part on, the line so far is printed and
    // the next one starts from plantilla, so a 3-part memo adds 2 to used.
    if (tipo == 'M' && vt == ValueType::Character) {
      const std::vector<std::string> parts = v->asText().empty() ? std::vector<std::string>()
                                                                 : PartirTexto(v->asText(), width);
      for (size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) {
          // The memo goes on below, in its own column.
          PrintLine(line + endFont(font));
          ++used;
          if (lNewLine && bNewLine) {
            bNewLine(1);
            seccion_ = seccionLinea;
          }
          line = plantilla;
        }
        line += pad(parts[k], width);
      }
    } else {
      switch (vt) {
        case ValueType::Numeric: {
          const Decimal& n = v->asNumber();
          if (!picture.empty()) {
            text = transform(n, picture);
          } else if (width > 0) {
            // Without a picture the number is laid out to width with decimals clamped to
            // 0..kMaxScale, or width asterisks when it cannot fit.
            auto f = n.toField(width, std::clamp(campo.nDecimales, 0, Decimal::kMaxScale));
            text = f ? *f : std::string(static_cast<size_t>(width), '*');
          } else {
            text = n.toString(std::clamp(campo.nDecimales, 0, Decimal::kMaxScale));
          }
          // Too wide: only blanks may go; rather than lose digits it shows asterisks.
          if (width > 0 && text.size() > static_cast<size_t>(width)) {
            // Only leading blanks may go: at width 5, "  12345" becomes "12345", but "123456"
            // becomes "*****".
            size_t lead = text.find_first_not_of(' ');
            if (lead == std::string::npos) lead = text.size();
            const size_t excess = text.size() - static_cast<size_t>(width);
            text = lead >= excess ? text.substr(excess) : std::string(static_cast<size_t>(width), '*');
          }
          text = pad(std::move(text), width);
          break;
        }
        case ValueType::Date:
          // An empty date prints as blanks.
          text = pad(v->asDate().isEmpty() ? std::string() : v->asDate().toText(), width);
          break;
        case ValueType::Logical:
          // Logical values print as S or N.
          text = pad(v->asLogical() ? "S" : "N", width);
          break;
        default:
          text = pad(picture.empty() ? v->asText() : transform(std::string_view(v->asText()), picture), width);
          // A text field has no line of its own: its line breaks would break the grid.
          for (char& c : text)
            if (c == '\n' || c == '\r') c = ' ';
          break;
      }
      line += text;
    }
    const size_t after = static_cast<size_t>(std::max(campo.nEspDespues, 0));
    line.append(after, ' ');
    // plantilla moves on by the field's width and trailing blanks only after the field, so a
    // memo's continuation lines start in its own column.
    plantilla.append(static_cast<size_t>(std::max(width, 0)) + after, ' ');
  }
  line += endFont(font);
  PrintLine(line);
  // The count includes the memo continuation lines printed above.
  return used + 1;
}

int TFormato::PrintLine(std::string_view text) {
  int used = 1;
  // At row 0 the nMembrete blank lines and the letterhead come first, and used also counts the top
  // margin and those lines. Without salida_ nothing is written, but nRow still advances.
  if (nRow == 0) {
    for (int k = 0; k < nMembrete; ++k)
      if (salida_) salida_->PrintLine({});
    if (!cMembrete.empty() && salida_) salida_->Membrete(*this);
    used += nMargenSup + nMembrete;
  }
  if (salida_) salida_->PrintLine(text);
  ++nRow;
  return used;
}

}  // namespace korvex::reports
