// Store entries (purchase delivery notes: COMPRA "AL" headers, LINEAS "AL" lines): the
// line rule, and saving and deleting lines with the purchase figures and stock of their
// concepts (TEmpresa::ActuStock) and the header totals.
//
// Every change is all or nothing: the line (or the new record), the header and every
// concept the change moves are locked before the first figure changes. When one of
// them cannot be locked (the user gave up the retry), nothing is written anywhere: a
// line saved without its stock movement would leave the concept's figures wrong for
// good, with nobody told.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/date.h"
#include "core/decimal.h"
#include "data/empresa.h"
#include "engine/tdbf.h"

namespace korvex::operations {

using data::TEmpresa;
using engine::TDbf;

struct EntradaCab {
  std::string cPeriodo, cNumero;
  Date dFecha;
  std::string cCodPro;
};

struct LineaEntrada {
  uint32_t nRecno = 0;  // 0: a new line
  std::string cConcepto, cDescri;
  Decimal nCantidad, nPrecio, nDto, nImporte, nTipoIva;
  bool operator==(const LineaEntrada&) const = default;
};

// Line arithmetic shared with purchase invoices: base and total of a line of amount
// `importe` and VAT rate `tipoIva` (negative: the amount includes the VAT).
Decimal BaseLinea(const Decimal& importe, const Decimal& tipoIva);
Decimal TotalLinea(const Decimal& importe, const Decimal& tipoIva);
// quantity x price less the discount, to cents.
Decimal ImporteLinea(const Decimal& cantidad, const Decimal& precio, const Decimal& dto);

// The line rule on leaving a cell. Leaving the concept: the description takes the
// concept's name and the price its last purchase price, except that a line keeping its
// stored concept keeps a description and a price it has. Leaving quantity, price or
// discount (when quantity or price is not 0): amount := quantity x price less the
// discount. Leaving the amount: with no price, the price follows from it; otherwise the
// quantity does (discount below 100). A cell the clerk typed in (`tecleadas`) is never
// written. `guardada`: the line as stored (nullptr for a new one).
enum class CeldaEntrada { kConcepto, kDescri, kCantidad, kPrecio, kDto, kImporte };
void ValidCeldaEntrada(LineaEntrada& l, CeldaEntrada dejada, const std::set<CeldaEntrada>& tecleadas,
                       const LineaEntrada* guardada, const std::string& nombre, const Decimal& preUlCom);

// What a save fills in a line, never replacing a value the clerk typed: a blank
// description takes the concept's name, a blank price the concept's last purchase
// price (`preUlCom`); the amount follows quantity, price and discount only when it was
// left blank (new line) or not changed while they were (`previa`: the line as stored);
// a typed amount with no price gives the price, and with a price but no quantity gives
// the quantity.
void CompletarLineaEntrada(LineaEntrada& l, const LineaEntrada* previa, const std::string& nombre,
                           const Decimal& preUlCom);

std::vector<LineaEntrada> LineasEntrada(TEmpresa& e, const std::string& periodo, const std::string& numero);
std::optional<LineaEntrada> LeerLineaEntrada(TEmpresa& e, uint32_t recno);

// Saves one line of a stored entry: the concept must exist (told to the user
// otherwise); the stored movement leaves the old concept and the new one reaches the
// new concept; BASE, IVA and TOTAL of the header become the sums of its lines. The
// cursors the caller holds its own locks with may be given (`compras`, `lineas`, the
// latter left on the saved line); `numerar` numbers a new line (cursor on it, locked);
// when it cannot (false: a line it must move is held elsewhere), or none is given, the
// new line takes two above the last line of the entry.
bool GuardarLineaEntrada(TEmpresa& e, const EntradaCab& h, LineaEntrada& l, TDbf* compras = nullptr,
                         TDbf* lineas = nullptr, const std::function<bool(TDbf&)>& numerar = {});
// Deletes one line: its movement leaves its concept; the header totals follow.
bool BorrarLineaEntrada(TEmpresa& e, const EntradaCab& h, uint32_t recno, TDbf* compras = nullptr,
                        TDbf* lineas = nullptr);
// Deletes the entry and all its lines, or nothing at all.
bool BorrarEntrada(TEmpresa& e, const std::string& periodo, const std::string& numero, TDbf* compras = nullptr,
                   TDbf* lineas = nullptr);

}  // namespace korvex::operations
