// Expenses (GASTOS header, LINEAS "GA" lines): exchange rate from the country, the
// line rules and the postings of every line to the monthly settlement. Expense lines
// do not move the stock of their concepts: only store entries (and purchase invoices)
// do.
//
// A line's save locks its header and the line (or appends it), a line's delete the
// line, before the first posting; saving the header locks every line before
// re-posting any, so an abandoned change leaves every table as it was.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/date.h"
#include "core/decimal.h"
#include "data/empresa.h"
#include "data/numbering.h"
#include "engine/tdbf.h"

namespace korvex::operations {

using data::TEmpresa;
using engine::TDbf;

struct GastoCab {
  std::string cNumero = "??????", cPeriodo;
  std::string cPais = "000";
  Decimal nCambio = 1;
  std::string cConductor;
  std::string cPParte, cNParte;  // the linked trip sheet, blank when none
  bool operator==(const GastoCab&) const = default;
};

struct LineaGasto {
  uint32_t nRecno = 0;  // 0: a new line
  Date dFecha;
  std::string cCR = "C", cCamion, cConcepto, cDescri, cRecibo;
  Decimal nCantidad, nPrecio, nImporte;
  std::string cCodPro;
  Decimal nKmts, nTipoIva;
  Date dDeFecha, dAFecha;  // only for concepts that spread
};

// The country's rate (TABLAS "PA" PRECIO), 1 when it is 0 or the country is unknown.
Decimal CambioPais(TEmpresa& e, const std::string& pais);

struct TotalesGasto {
  Decimal nTotal, nTotalEuros;
  std::string cCaption = "Total";  // "Total " + currency for a foreign currency
  bool lEuros = false;             // "Total €" shown
};
TotalesGasto GetTotales(TEmpresa& e, const GastoCab& h);

// The line rule: quantity or price left: amount = qty x price (2 decimals); amount
// left with price 0: price = amount / qty (3 decimals).
void ValidLinea(LineaGasto& l, bool importeEditado);

std::optional<GastoCab> BuscarGasto(TEmpresa& e, const std::string& periodo, const std::string& numero);
std::vector<LineaGasto> LineasGasto(TEmpresa& e, const std::string& periodo, const std::string& numero);

// Saves the header ("??????" draws the next number of the period over all expenses)
// and copies sheet link, country, rate and driver into every line, re-posting each.
// A link to a sheet still numbered "??????" is refused (told to the user).
// `propio`: the caller's own GASTOS cursor when it holds the header locked (see
// GuardarParte).
bool GuardarGasto(TEmpresa& e, GastoCab& h, const data::GapQuestion& askGap = data::AskGapSearch(),
                  TDbf* propio = nullptr);
// Saves one line of a stored header: required date, "C"/"R" and an existing vehicle of
// that type, an existing concept; the cash flag and spreading from the concept (the
// dates are kept only for a concept that spreads). The header is locked meanwhile:
// `propio` is the caller's own GASTOS cursor when it holds it locked already.
bool GuardarLineaGasto(TEmpresa& e, const GastoCab& h, LineaGasto& l, TDbf* propio = nullptr);
bool BorrarLineaGasto(TEmpresa& e, uint32_t recno);
// Deletes the header and all its lines.
bool BorrarGasto(TEmpresa& e, const std::string& periodo, const std::string& numero, bool lPreguntar = true);

}  // namespace korvex::operations
