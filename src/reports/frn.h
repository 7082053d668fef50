// Listing formats (".FRN"): the columns a listing prints as expressions over the current
// table, with widths, pictures, headings and totals, and up to two levels of grouping.
//
// File (Windows-1252; a string is a length byte and that many bytes; a flag is "S"/"N"):
//   "FRN v" + version ("1.10") + byte 26; title; four page heading strings; width, left
//   margin, right margin and lines per page (a byte each); spacing, eject before, eject
//   after and plain (flags); fonts (4 characters); group: four expressions, header,
//   eject flag, summary flag; subgroup: four expressions and header; column count
//   (byte); per column: expression, width byte, decimals byte, total flag, sum and total
//   expressions (from 1.1), picture, four heading strings.
//
// The reader takes the whole file (up to the formats' limit), so a format is never cut
// at some byte count; a short or malformed file is an error naming what is wrong.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"
#include "engine/expr.h"
#include "engine/expr_scope.h"

namespace korvex::reports {

struct TFrnGroup {
  std::array<std::string, 4> aText;
  std::string cHeader;
  bool lEject = false;
  bool lSummary = false;
  // Loaded: the compiled non-empty texts and the first one's type ("U" undetermined).
  std::vector<engine::Expression> aExp;
  char cType = 'U';
  bool Vacio() const;
};

struct TFrnColumn {
  std::string cText;
  int nWidth = 0;
  int nDecimals = 0;
  bool lTotal = false;
  std::string cSuma, cTotal;
  std::string cPicture;
  std::array<std::string, 4> aHeader;
  // Loaded:
  char cType = 'U';
  std::optional<engine::Expression> uExp, bSuma, bTotal;
};

// The file's contents as they stand.
struct FrnFichero {
  int nVersion = 110;
  std::string cTitle;
  std::array<std::string, 4> aHeader;
  int nWidth = 80, nLMargin = 4, nRMargin = 4, nLines = 60;
  bool lSpacing = false, lBEject = false, lAEject = false, lPlain = false;
  std::string cFonts = "NNNN";
  TFrnGroup oGroup, oSubGroup;
  std::vector<TFrnColumn> aColumns;
};

Result<FrnFichero> LeerFrn(std::string_view bytes);
// Always "FRN v1.10"; strings trimmed; columns with an empty expression left out. Texts
// over 255 bytes, values over 255 and more than 255 columns are refused naming the field.
Result<std::string> EscribirFrn(const FrnFichero& f);

// The chooser's description of a file: the title of a listing format, or for a legacy
// 1990-byte report form the text its header points at, up to the first ";". Empty when
// neither can be read (nothing is read outside the bytes given).
std::string DescripcionFrn(std::string_view bytes);

// TFrn: a listing format loaded for a run or an edit. Expressions are compiled against
// the current table (CurrentTable) with the registered aliases and `scope`, and each is
// evaluated once on the current record to learn its type.
class TFrn : public FrnFichero {
 public:
  std::string cFile;
  std::vector<const TFrnGroup*> aGroups;  // group, then subgroup, when they have text

  // Loads `file`; an unreadable file or a wrong signature leaves the format empty. A
  // damaged file, or an expression that fails, is told to the user ("Error abriendo el
  // formato de listado: ...") and loading goes on with what could be read.
  // `table` nullptr: the current table.
  bool Load(const std::string& file, const engine::ExprScope* scope = nullptr,
            const engine::RecordSource* table = nullptr);
  Status Save(const std::string& file);

  // The "columna" list and "suma" value that total expressions read.
  engine::ExprScope oScope;

 private:
  void LoadError(const std::string& where, const std::string& error);
};

}  // namespace korvex::reports
