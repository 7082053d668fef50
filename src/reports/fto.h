// The print format file (".FTO"): what a document prints in each section of its page.
//
// Bytes in order (an n-byte text is a count byte n and n bytes; numbers as text are
// right-aligned decimal digits):
//   signature   30  "Diseño de impreso.  Ver. 1.40" and byte 26 (ñ as byte 241, or 164
//                   in the DOS files of 1.00); the version is characters 26 to 29
//   description 1+n texts of files below 1.20 are DOS code page 850
//   paper type  5   from 1.40 (else 9)
//   orientation 1   "V"/"H", from 1.30 (else "V")
//   page length, top, bottom and left margins, letterhead lines: 1 byte each
//   sections    per section: name (a first byte of 255 ends them), line count byte;
//               per line: condition, field count byte; per field: expression, picture,
//               condition, width (3), decimals (2), blanks before (3), after (3), font (1)
//   scheme      after the byte 255, texts to the end of the file
//
// Plain C++: the reader and writer know nothing of the catalogue or the printer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"

namespace korvex::reports {

struct TFmtCampo {
  std::string cExpresion;
  int nAnchura = 0;
  int nDecimales = 0;
  char cTipoLetra = 'N';  // N normal, E expanded, C condensed, P 12 to the inch
  int nEspAntes = 0;
  int nEspDespues = 0;
  std::string cFormato;    // picture; "=expr" gives the picture per value
  std::string cCondicion;
  bool operator==(const TFmtCampo&) const = default;
};

struct TFmtLinea {
  std::string cCondicion;
  std::vector<TFmtCampo> aCampos;
  bool operator==(const TFmtLinea&) const = default;
};

struct TFmtSeccion {
  std::string cNombre;
  std::vector<TFmtLinea> aLineas;
  bool operator==(const TFmtSeccion&) const = default;
};

// A format file as it stands (sections in file order).
struct FtoFichero {
  int nVersion = 140;  // hundredths: 100, 110, 120, 130, 140
  std::string cDescri;
  int nPaperType = 9;
  char cOrient = 'V';
  int nPaperLen = 66;
  int nMargenSup = 2;
  int nMargenInf = 2;
  int nMargenIzq = 0;
  int nMembrete = 6;
  std::vector<TFmtSeccion> aSecciones;
  // The byte 255 after the sections, and the scheme texts after it.
  bool lMarcaEsquema = false;
  std::vector<std::string> aEsquema;
  bool operator==(const FtoFichero&) const = default;
};

inline constexpr size_t kFtoFirma = 30;

// The version (hundredths) when `head` begins with a format signature (byte 164 or 241
// for the "ñ"), nullopt otherwise.
std::optional<int> VersionFto(std::string_view head);

// The description the chooser shows, from the first bytes of a file: empty when the
// signature is missing or the text is cut short.
std::string DescripcionFto(std::string_view head);

// Reads a whole file. Texts come back in the Windows code page. A short, malformed or
// unknown-version file is an error naming what is wrong; nothing is read past the end.
Result<FtoFichero> LeerFto(std::string_view bytes);

// Always version 1.40 with byte 241. Refuses (naming the field) any text over 255
// bytes, any count over 255, a byte value over 255 and numbers wider than their places,
// rather than write a file that would read back as something else.
Result<std::string> EscribirFto(const FtoFichero& f);

}  // namespace korvex::reports
