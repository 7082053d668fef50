/*
 * Converts a print format to and from the line-based text shown in fto_texto.h. FtoDesdeTexto
 * reads one statement per line and converts each value from UTF-8 to the Windows code page. It
 * fills an FtoFichero that starts from its defaults, so any header keyword left out keeps its
 * default value. It tracks the current section, line and field, so nested keywords land in the
 * most recent one. FtoATexto writes the same keywords back and leaves out field settings that
 * equal a fresh field's values.
 */
#include "reports/fto_texto.h"

#include "core/codepage.h"

namespace korvex::reports {

namespace {

// Also drops a trailing \r, so CRLF files read like LF ones. Tabs are stripped only at the ends.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Accepts an unsigned decimal of one to six digits, so the largest value, 999999, fits an int.
// Signs, inner blanks and empty values fail, and the message carries the line number.
Result<int> entero(std::string_view v, int line) {
  v = trim(v);
  if (v.empty() || v.size() > 6) return Status::error("línea " + std::to_string(line) + ": se esperaba un número");
  int n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return Status::error("línea " + std::to_string(line) + ": se esperaba un número");
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

Result<FtoFichero> FtoDesdeTexto(std::string_view text) {
  FtoFichero f;
  // Each pointer refers to the last element of its vector, and every push into that vector is
  // followed at once by resetting the pointer. Starting a section clears linea and campo; starting
  // a line clears campo.
  TFmtSeccion* seccion = nullptr;
  TFmtLinea* linea = nullptr;
  TFmtCampo* campo = nullptr;
  int n = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view raw = trim(text.substr(pos, end - pos));
    pos = end + 1;
    // n counts every line, blank and comment lines included, so messages name the line as it
    // stands in the file.
    ++n;
    if (raw.empty() || raw[0] == '#') continue;
    // Only a space separates the keyword from its value: "ancho 40" gives key "ancho" and value
    // "40", while "linea" alone gives an empty value.
    const size_t sp = raw.find(' ');
    const std::string_view key = raw.substr(0, sp);
    const std::string value = cp1252::fromUtf8(sp == std::string_view::npos ? std::string_view() : trim(raw.substr(sp + 1)));
    auto fail = [&](const std::string& what) { return Status::error("línea " + std::to_string(n) + ": " + what); };
    auto number = [&](int* out) -> Status {
      auto v = entero(value, n);
      if (!v) return v.status();
      *out = *v;
      return Status::ok();
    };
    Status s;
    if (key == "descripcion") {
      f.cDescri = value;
    } else if (key == "papel") {
      s = number(&f.nPaperType);
    } else if (key == "orientacion") {
      // Exactly one capital letter; "v" and "Vertical" are refused.
      if (value != "V" && value != "H") return fail("la orientación es V o H");
      f.cOrient = value[0];
    } else if (key == "lineas") {
      s = number(&f.nPaperLen);
    } else if (key == "membrete") {
      s = number(&f.nMembrete);
    } else if (key == "margenes") {
      // Three blank-separated numbers in top, bottom, left order, e.g. "margenes 2 2 0". A missing
      // number fails because entero then sees an empty text.
      int* m[3] = {&f.nMargenSup, &f.nMargenInf, &f.nMargenIzq};
      std::string_view rest = value;
      for (int k = 0; k < 3; ++k) {
        rest = trim(rest);
        const size_t b = rest.find(' ');
        auto v = entero(rest.substr(0, b), n);
        if (!v) return v.status();
        *m[k] = *v;
        rest = b == std::string_view::npos ? std::string_view() : rest.substr(b);
      }
    } else if (key == "seccion") {
      f.aSecciones.push_back(TFmtSeccion{value, {}});
      seccion = &f.aSecciones.back();
      linea = nullptr;
      campo = nullptr;
    } else if (key == "linea") {
      if (!seccion) return fail("se esperaba 'seccion' antes de 'linea'");
      std::string cond;
      // "linea si cliente > 0" stores "cliente > 0" as the condition; any other non-empty value is
      // an error.
      if (value.rfind("si ", 0) == 0) cond = std::string(trim(std::string_view(value).substr(3)));
      else if (!value.empty()) return fail("tras 'linea' sólo cabe 'si <condición>'");
      seccion->aLineas.push_back(TFmtLinea{cond, {}});
      linea = &seccion->aLineas.back();
      campo = nullptr;
    } else if (key == "campo") {
      if (!linea) return fail("se esperaba 'linea' antes de 'campo'");
      linea->aCampos.push_back(TFmtCampo{});
      campo = &linea->aCampos.back();
      campo->cExpresion = value;
    } else if (key == "esquema") {
      // Any esquema line sets the marker that EscribirFto writes as the 255 byte.
      f.lMarcaEsquema = true;
      f.aEsquema.push_back(value);
    } else if (key == "ancho" || key == "decimales" || key == "letra" || key == "antes" || key == "despues" ||
               key == "formato" || key == "si") {
      if (!campo) return fail("se esperaba 'campo' antes de '" + std::string(key) + "'");
      if (key == "ancho") s = number(&campo->nAnchura);
      else if (key == "decimales") s = number(&campo->nDecimales);
      else if (key == "antes") s = number(&campo->nEspAntes);
      else if (key == "despues") s = number(&campo->nEspDespues);
      else if (key == "formato") campo->cFormato = value;
      else if (key == "si") campo->cCondicion = value;
      else {
        // The value must be exactly one of the four capital letters.
        if (value.size() != 1 || std::string_view("NECP").find(value[0]) == std::string_view::npos)
          return fail("la letra es N, E, C o P");
        campo->cTipoLetra = value[0];
      }
    } else {
      return fail("palabra desconocida '" + std::string(key) + "'");
    }
    // s stays ok for keywords that set no number, so only number() failures stop the read here.
    if (!s) return s;
  }
  return f;
}

std::string FtoATexto(const FtoFichero& f) {
  auto u = [](const std::string& s) { return cp1252::toUtf8(s); };
  std::string o;
  o += "descripcion " + u(f.cDescri) + "\n";
  o += "papel " + std::to_string(f.nPaperType) + "\n";
  o += std::string("orientacion ") + f.cOrient + "\n";
  o += "lineas " + std::to_string(f.nPaperLen) + "\n";
  o += "margenes " + std::to_string(f.nMargenSup) + " " + std::to_string(f.nMargenInf) + " " +
       std::to_string(f.nMargenIzq) + "\n";
  o += "membrete " + std::to_string(f.nMembrete) + "\n";
  for (const TFmtSeccion& s : f.aSecciones) {
    o += "\nseccion " + u(s.cNombre) + "\n";
    for (const TFmtLinea& l : s.aLineas) {
      // An empty condition is written as a bare "linea", which FtoDesdeTexto reads back as an
      // empty condition.
      o += l.cCondicion.empty() ? "linea\n" : "linea si " + u(l.cCondicion) + "\n";
      for (const TFmtCampo& c : l.aCampos) {
        o += "  campo " + u(c.cExpresion) + "\n";
        // Zero numbers, font N and empty texts are skipped. A new field starts with these same
        // values when read, so a skipped setting reads back unchanged.
        if (c.nAnchura) o += "    ancho " + std::to_string(c.nAnchura) + "\n";
        if (c.nDecimales) o += "    decimales " + std::to_string(c.nDecimales) + "\n";
        if (c.cTipoLetra != 'N') o += std::string("    letra ") + c.cTipoLetra + "\n";
        if (c.nEspAntes) o += "    antes " + std::to_string(c.nEspAntes) + "\n";
        if (c.nEspDespues) o += "    despues " + std::to_string(c.nEspDespues) + "\n";
        if (!c.cFormato.empty()) o += "    formato " + u(c.cFormato) + "\n";
        if (!c.cCondicion.empty()) o += "    si " + u(c.cCondicion) + "\n";
      }
    }
  }
  // Scheme lines are written after all the sections.
  for (const std::string& e : f.aEsquema) o += "esquema " + u(e) + "\n";
  return o;
}

}  // namespace korvex::reports
