/*
 * Reads and writes the binary print format file laid out in fto.h. VersionFto checks the fixed
 * signature and turns its version digits into hundredths. LeerFto uses that version to decide
 * which optional header fields exist and whether texts must be converted from DOS code page 850.
 * LeerFto walks the bytes with a Lector cursor, which fails and names the item rather than read
 * past the end; EscribirFto builds the bytes with an Escritor, which refuses any value that would
 * not fit its place. The writer always produces the 1.40 layout, whatever version was read.
 */
#include "reports/fto.h"

#include "core/codepage.h"

namespace korvex::reports {

namespace {

// Signature text on either side of the ñ at index 4; that byte differs between DOS and Windows
// files, so it is compared on its own.
constexpr std::string_view kFirmaAntes = "Dise";
constexpr std::string_view kFirmaDespues = "o de impreso.  Ver.";  // to character 24

Status malformado(std::string_view what) { return Status::error(std::string(what)); }

// Forward-only cursor over the file bytes. Each read checks the remaining length first and, when
// short, fails with an "incomplete file" message naming `what`. `dos` makes every text convert
// from code page 850.
class Lector {
 public:
  Lector(std::string_view b, bool dos) : b_(b), dos_(dos) {}

  bool fin() const { return i_ >= b_.size(); }

  // Returns the byte as 0..255 (unsigned), so it can serve directly as a count.
  Result<int> byte(std::string_view what) {
    if (i_ >= b_.size()) return corto(what);
    return static_cast<unsigned char>(b_[i_++]);
  }

  // A length-prefixed text: one count byte n, then n bytes; e.g. count 5 followed by five
  // characters. The remaining length is checked before anything is taken.
  Result<std::string> texto(std::string_view what) {
    auto n = byte(what);
    if (!n) return n.status();
    if (b_.size() - i_ < static_cast<size_t>(*n)) return corto(what);
    std::string_view t = b_.substr(i_, static_cast<size_t>(*n));
    i_ += static_cast<size_t>(*n);
    return dos_ ? cp1252::fromDos850(t) : std::string(t);
  }

  // Right-aligned digits in `width` places; blanks alone read as 0.
  Result<int> numero(size_t width, std::string_view what) {
    // Example: width 3 with "  7" gives 7 and "   " gives 0. " 7 " fails, because a blank after
    // the digits is not a digit.
    if (b_.size() - i_ < width) return corto(what);
    std::string_view t = b_.substr(i_, width);
    i_ += width;
    size_t k = 0;
    while (k < t.size() && t[k] == ' ') ++k;
    int v = 0;
    for (; k < t.size(); ++k) {
      if (t[k] < '0' || t[k] > '9')
        return malformado("el valor de " + std::string(what) + " no es un número");
      v = v * 10 + (t[k] - '0');
    }
    return v;
  }

  // A single raw character, not converted; used for the orientation and the font letter.
  Result<char> letra(std::string_view what) {
    if (i_ >= b_.size()) return corto(what);
    return b_[i_++];
  }

  // Peeks without consuming.
  int siguiente() const { return fin() ? -1 : static_cast<unsigned char>(b_[i_]); }
  // Only called after siguiente() has shown a byte, so the cursor stays within the buffer.
  void saltar() { ++i_; }
  // Used once, to jump over the fixed signature after LeerFto has checked the size.
  void irA(size_t i) { i_ = i; }

 private:
  Status corto(std::string_view what) const {
    return Status::error("el fichero está incompleto (termina en " + std::string(what) + ")");
  }
  std::string_view b_;
  bool dos_;
  size_t i_ = 0;
};

// Evaluates the Result once. On failure it returns the status from the enclosing function;
// otherwise it binds the value to `var`. Each use declares two locals, so each needs a distinct
// name.
#define KX_READ(var, expr)               \
  auto var##_r = (expr);                 \
  if (!var##_r) return var##_r.status(); \
  auto var = *var##_r;

std::string dondeCampo(const TFmtSeccion& s, size_t linea, size_t campo) {
  return "del campo " + std::to_string(campo + 1) + " de la línea " + std::to_string(linea + 1) +
         " de la sección \"" + cp1252::toUtf8(s.cNombre) + "\"";
}

// Append-only counterpart of Lector: each method validates its value before appending anything.
class Escritor {
 public:
  Status texto(std::string_view t, const std::string& what) {
    if (t.size() > 255) return Status::error(what + " ocupa más de 255 caracteres");
    out_ += static_cast<char>(t.size());
    out_ += t;
    return Status::ok();
  }
  Status byte(int v, const std::string& what) {
    if (v < 0 || v > 255) return Status::error(what + " debe estar entre 0 y 255");
    out_ += static_cast<char>(v);
    return Status::ok();
  }
  // Example: 7 in width 3 is written as "  7"; 1000 in width 3, or any negative value, is refused.
  Status numero(int v, int width, const std::string& what) {
    std::string t = std::to_string(v);
    if (v < 0 || static_cast<int>(t.size()) > width)
      return Status::error(what + " no cabe en " + std::to_string(width) + " cifras");
    out_.append(static_cast<size_t>(width) - t.size(), ' ');
    out_ += t;
    return Status::ok();
  }
  void crudo(std::string_view b) { out_ += b; }
  std::string& out() { return out_; }

 private:
  std::string out_;
};

// Returns the failing Status from the enclosing function; s_ lives only inside the if.
#define KX_WRITE(expr) \
  if (Status s_ = (expr); !s_) return s_;

}  // namespace

// Traced: "1.40" gives 1*100 + 4*10 + 0 = 140, and "1.00" gives 100. The 29-byte minimum makes
// substr(25, 4) complete.
std::optional<int> VersionFto(std::string_view head) {
  if (head.size() < 29) return std::nullopt;
  if (head.substr(0, 4) != kFirmaAntes) return std::nullopt;
  const unsigned char enye = static_cast<unsigned char>(head[4]);
  // 241 is the Windows ñ and 164 the DOS one; any other byte means this is not a format file.
  if (enye != 164 && enye != 241) return std::nullopt;
  if (head.substr(5, kFirmaDespues.size()) != kFirmaDespues) return std::nullopt;
  // "1.40" at characters 26 to 29.
  const std::string_view v = head.substr(25, 4);
  if (v[0] < '0' || v[0] > '9' || v[1] != '.' || v[2] < '0' || v[2] > '9' || v[3] < '0' || v[3] > '9')
    return std::nullopt;
  return (v[0] - '0') * 100 + (v[2] - '0') * 10 + (v[3] - '0');
}

std::string DescripcionFto(std::string_view head) {
  auto version = VersionFto(head);
  // The description's count byte sits right after the 30-byte signature. Texts below 1.20 are DOS
  // 850, so 1.10 is converted and 1.20 is not.
  if (!version || head.size() < kFtoFirma + 1) return {};
  const size_t n = static_cast<unsigned char>(head[kFtoFirma]);
  if (head.size() < kFtoFirma + 1 + n) return {};
  const std::string_view t = head.substr(kFtoFirma + 1, n);
  return *version < 120 ? cp1252::fromDos850(t) : std::string(t);
}

Result<FtoFichero> LeerFto(std::string_view bytes) {
  auto version = VersionFto(bytes);
  if (!version) return malformado("no es un formato de impreso");
  // Only 1.00 to 1.40 are accepted; e.g. "1.50" parses as 150 and is refused, and the message
  // quotes the four version characters.
  if (*version < 100 || *version > 140)
    return malformado("versión " + std::string(bytes.substr(25, 4)) + " desconocida");
  // Checked before irA, so the cursor never starts beyond the end.
  if (bytes.size() < kFtoFirma) return malformado("el fichero está incompleto (termina en la firma)");
  FtoFichero f;
  f.nVersion = *version;
  // dos_ is true below 1.20, so every text read through r is converted.
  Lector r(bytes, f.nVersion < 120);
  r.irA(kFtoFirma);
  KX_READ(descri, r.texto("la descripción"));
  f.cDescri = std::move(descri);
  // Older versions lack these fields and keep the FtoFichero defaults: paper 9 and orientation V.
  if (f.nVersion >= 140) {
    KX_READ(paper, r.numero(5, "el tipo de papel"));
    f.nPaperType = paper;
  }
  if (f.nVersion >= 130) {
    KX_READ(orient, r.letra("la orientación"));
    if (orient != 'V' && orient != 'H') return malformado("la orientación no es V ni H");
    f.cOrient = orient;
  }
  // Five single bytes in a fixed order, which must match the order EscribirFto writes them in.
  KX_READ(len, r.byte("la altura en líneas"));
  KX_READ(sup, r.byte("el margen superior"));
  KX_READ(inf, r.byte("el margen inferior"));
  KX_READ(izq, r.byte("el margen izquierdo"));
  KX_READ(memb, r.byte("la altura del membrete"));
  f.nPaperLen = len;
  f.nMargenSup = sup;
  f.nMargenInf = inf;
  f.nMargenIzq = izq;
  f.nMembrete = memb;

  // Sections run until the end of the file, or until a 255 byte where the next section name's
  // count would be. After that byte, everything left is read as scheme texts up to the end.
  while (!r.fin()) {
    if (r.siguiente() == 255) {
      r.saltar();
      f.lMarcaEsquema = true;
      while (!r.fin()) {
        KX_READ(e, r.texto("el esquema"));
        f.aEsquema.push_back(std::move(e));
      }
      break;
    }
    TFmtSeccion s;
    KX_READ(nombre, r.texto("el nombre de una sección"));
    s.cNombre = std::move(nombre);
    KX_READ(nLineas, r.byte("la sección \"" + cp1252::toUtf8(s.cNombre) + "\""));
    // Line and field counts are single bytes, so a section holds at most 255 lines and a line at
    // most 255 fields.
    for (int l = 0; l < nLineas; ++l) {
      TFmtLinea linea;
      const std::string donde = "la línea " + std::to_string(l + 1) + " de la sección \"" + cp1252::toUtf8(s.cNombre) + "\"";
      KX_READ(cond, r.texto(donde));
      linea.cCondicion = std::move(cond);
      KX_READ(nCampos, r.byte(donde));
      for (int c = 0; c < nCampos; ++c) {
        TFmtCampo campo;
        const std::string dc = "el campo " + std::to_string(c + 1) + " de " + donde;
        KX_READ(expr, r.texto(dc));
        KX_READ(pic, r.texto(dc));
        KX_READ(ccond, r.texto(dc));
        // Fixed-width fields, read in this order: width 3, decimals 2, blanks before 3, blanks
        // after 3, then the font letter.
        KX_READ(ancho, r.numero(3, dc));
        KX_READ(dec, r.numero(2, dc));
        KX_READ(antes, r.numero(3, dc));
        KX_READ(despues, r.numero(3, dc));
        KX_READ(tipo, r.letra(dc));
        campo.cExpresion = std::move(expr);
        campo.cFormato = std::move(pic);
        campo.cCondicion = std::move(ccond);
        campo.nAnchura = ancho;
        campo.nDecimales = dec;
        campo.nEspAntes = antes;
        campo.nEspDespues = despues;
        campo.cTipoLetra = tipo;
        linea.aCampos.push_back(std::move(campo));
      }
      s.aLineas.push_back(std::move(linea));
    }
    f.aSecciones.push_back(std::move(s));
  }
  return f;
}

Result<std::string> EscribirFto(const FtoFichero& f) {
  Escritor w;
  // Always the 1.40 signature with the Windows ñ, whatever nVersion says, so the fields that
  // follow use the 1.40 layout.
  w.crudo("Dise\xF1o de impreso.  Ver. 1.40\x1A");
  KX_WRITE(w.texto(f.cDescri, "La descripción"));
  // Paper type and orientation are always written, because the 1.40 layout has both.
  KX_WRITE(w.numero(f.nPaperType, 5, "El tipo de papel"));
  if (f.cOrient != 'V' && f.cOrient != 'H') return Status::error("La orientación debe ser V o H");
  w.crudo(std::string(1, f.cOrient));
  KX_WRITE(w.byte(f.nPaperLen, "La altura en líneas"));
  KX_WRITE(w.byte(f.nMargenSup, "El margen superior"));
  KX_WRITE(w.byte(f.nMargenInf, "El margen inferior"));
  KX_WRITE(w.byte(f.nMargenIzq, "El margen izquierdo"));
  KX_WRITE(w.byte(f.nMembrete, "La altura del membrete"));
  for (const TFmtSeccion& s : f.aSecciones) {
    const std::string ds = "la sección \"" + cp1252::toUtf8(s.cNombre) + "\"";
    // A name beginning with the byte 255 would read back as the end of the sections.
    if (!s.cNombre.empty() && static_cast<unsigned char>(s.cNombre[0]) == 255)
      return Status::error("El nombre de " + ds + " no puede empezar por el carácter 255");
    KX_WRITE(w.texto(s.cNombre, "El nombre de " + ds));
    // The count is capped at 256 before byte(), so any size above 255 is refused instead of
    // wrapping in the int cast; e.g. 300 lines becomes 256, which is an error.
    KX_WRITE(w.byte(static_cast<int>(std::min<size_t>(s.aLineas.size(), 256)), "El número de líneas de " + ds));
    for (size_t l = 0; l < s.aLineas.size(); ++l) {
      const TFmtLinea& linea = s.aLineas[l];
      const std::string dl = "la línea " + std::to_string(l + 1) + " de " + ds;
      KX_WRITE(w.texto(linea.cCondicion, "La condición de " + dl));
      KX_WRITE(w.byte(static_cast<int>(std::min<size_t>(linea.aCampos.size(), 256)), "El número de campos de " + dl));
      for (size_t c = 0; c < linea.aCampos.size(); ++c) {
        const TFmtCampo& campo = linea.aCampos[c];
        const std::string dc = dondeCampo(s, l, c);
        KX_WRITE(w.texto(campo.cExpresion, "La expresión " + dc));
        KX_WRITE(w.texto(campo.cFormato, "El formato " + dc));
        KX_WRITE(w.texto(campo.cCondicion, "La condición " + dc));
        KX_WRITE(w.numero(campo.nAnchura, 3, "La anchura " + dc));
        KX_WRITE(w.numero(campo.nDecimales, 2, "Los decimales " + dc));
        KX_WRITE(w.numero(campo.nEspAntes, 3, "Los espacios antes " + dc));
        KX_WRITE(w.numero(campo.nEspDespues, 3, "Los espacios después " + dc));
        // The font letter is written raw, mirroring the raw read in LeerFto.
        w.crudo(std::string(1, campo.cTipoLetra));
      }
    }
  }
  // The marker is written whenever it was read, even when there are no scheme texts, so such a
  // file reads back with the same flag.
  if (f.lMarcaEsquema) {
    w.crudo("\xFF");
    for (size_t k = 0; k < f.aEsquema.size(); ++k)
      KX_WRITE(w.texto(f.aEsquema[k], "La línea " + std::to_string(k + 1) + " del esquema"));
  }
  return std::move(w.out());
}

}  // namespace korvex::reports
