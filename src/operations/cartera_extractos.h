// The statements of the portfolio: the effects of one client, of one supplier or
// driver, or of one company bank, between two due dates, filtered by effect type and
// state, with their totals, and the walk from one subject to the next among the
// subjects that have effects passing the filters.
//
// The cursor of a statement is a CARTER cursor on order LIBR_VTO
// (CP+TIPOSUJETO+SUJETO+due date) for the client and supplier/driver statements, or
// BANCO (BANCO+due date+PERIODO+NUMERO) for the bank statement. A statement's group is
// the part of the key before the subject's code: "CCL" receivables of clients, "PPR"
// payables to suppliers, "PCO" payables to drivers, and nothing for banks.
#pragma once

#include <string>

#include "core/date.h"
#include "core/decimal.h"
#include "engine/tdbf.h"

namespace korvex::operations {

struct FiltroEfectos {
  Date dDesde;  // due date from (empty: from the first)
  Date dHasta;  // due date up to (empty: no limit)
  // The letters of the ticked types (of "CRGTPILO"); none ticked shows nothing.
  std::string cTipos = "CRGTPILO";
  // The states as typed: "*" anywhere shows every state; otherwise an effect shows when
  // its state is one of these characters, so a blank state shows only when a blank was
  // typed, and an empty text shows nothing.
  std::string cEstados = "*";
};

// Whether the cursor's current record passes the filter.
bool PasaFiltro(const FiltroEfectos& f, engine::TDbf& t);

// Scopes the cursor to the effects of `codigo` in the group between the filter's due
// dates and sets the filter; a blank code leaves it with no record.
void AcotarEfectos(engine::TDbf& t, const std::string& grupo, const std::string& codigo, const FiltroEfectos& f);

struct TotalesEfectos {
  Decimal nTotal;   // every amount
  Decimal nCobrar;  // amounts of effects of clients (TIPOSUJETO "CL")
  Decimal nPagar;   // the others
  Decimal Saldo() const { return nCobrar - nPagar; }
};

// Sums the records the cursor lets through (scope and filter), then goes to the first.
TotalesEfectos GetTotales(engine::TDbf& t);

enum class PasoSujeto { kPrimero, kAnterior, kSiguiente, kUltimo };

// The subject a navigation step reaches from `actual` among the subjects of the group
// that have an effect passing the filter (of any due date: the dates of the filter
// apply, its scope does not): the first, the one before (the first when there is none
// before), the one after (the last when there is none after), the last. Blank when
// the group has no such effect. For banks, effects without a bank do not count. The
// cursor's scope and filter are replaced: the caller sets them again.
std::string NavegarSujeto(engine::TDbf& t, const std::string& grupo, const std::string& actual, PasoSujeto paso,
                          const FiltroEfectos& f);

}  // namespace korvex::operations
