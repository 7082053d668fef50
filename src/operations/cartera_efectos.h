// One effect of the portfolio (a CARTER record) as the clerk keeps it: typed by hand,
// corrected or deleted. Receivables ("C") come from invoices or are typed; payables
// ("P") exist only this way. Effects are numbered per CP + period by the one numbering
// function, so a payable and a receivable may share a number and a period.
//
// What the clerk never writes here: the invoice series, the remittance fields, the
// posted mark and the claim date belong to the processes that set them. The pending
// amount follows the amount only while nothing of the effect has been collected.
//
// An effect in a remittance is the remittance's: it is not deleted and its amount is
// not changed (the bank would be charged something else than what is shown), and both
// are decided on the record read again under its lock, so that a remittance filling
// at the same time on another workstation never loses a line it has just taken.
#pragma once

#include <optional>
#include <string>

#include "core/date.h"
#include "core/decimal.h"
#include "data/empresa.h"
#include "data/numbering.h"
#include "engine/tdbf.h"

namespace korvex::operations {

// The effect types, in the order of the type lists: "Contado", "Recibo", "Giro",
// "Talón", "Pagaré", "Ingreso", "Letra", "Otro".
inline constexpr const char* kTiposEfecto = "CRGTPILO";

struct Efecto {
  std::string cCP = "C";  // "C" receivable, "P" payable
  std::string cNumero = "??????", cPeriodo;
  std::string cTipo = "C";  // one letter of kTiposEfecto
  Date dFecha, dVto;
  std::string cNFactura, cPFactura;
  Date dFFactura;
  std::string cTipoSujeto = "CL";  // "CL" for receivables; "PR" or "CO" for payables
  std::string cSujeto, cBancoCli, cBanco;
  Decimal nImporte;
  std::string cEstado;
  std::string cObserva;
};

// The name of a bank record: kind "C" with a client's code for a client account, "B"
// with six blanks for a company bank. Blank when there is none. `bancos` is a BANCOS
// cursor on order CODIGO (TIPO+CODCLI+CODIGO); it is left where the search ended.
std::string GETBANCO(engine::TDbf& bancos, const std::string& tipo, const std::string& cliente,
                     const std::string& codigo);

// Whether that bank record exists (same kinds and cursor as GETBANCO).
bool ExisteBanco(engine::TDbf& bancos, const std::string& tipo, const std::string& cliente, const std::string& codigo);

// The name of the counterpart of an effect: "CL" client, "PR" supplier, "CO" driver.
// Blank when the code is blank or does not exist.
std::string NombreSujeto(data::TEmpresa& e, const std::string& tipoSujeto, const std::string& codigo);

// Whether the counterpart exists in its table (clients, suppliers or drivers).
bool ExisteSujeto(data::TEmpresa& e, const std::string& tipoSujeto, const std::string& codigo);

// Whether an amount can be stored in IMPORTE (13 characters, 2 decimals, sign included).
bool ImporteCabe(const Decimal& importe);

// The effect read from the current record of a CARTER cursor.
Efecto LeerEfecto(engine::TDbf& cartera);
std::optional<Efecto> BuscarEfecto(data::TEmpresa& e, const std::string& cp, const std::string& periodo,
                                   const std::string& numero);

// What would stop the effect from being saved (blank when nothing): the kind, type and
// period, a subject that exists in its table, a client account of that client and a
// company bank that exist when given, an amount the field holds.
std::string ValidarEfecto(data::TEmpresa& e, const Efecto& ef);

// Saves the effect. A number made of "?" (or one not stored yet) appends a record; the
// marker draws the next number of its CP + period, written back into `ef`. An existing
// effect is locked (nested, so the caller's own lock on the same cursor stays), read
// again and written. The cursor given is the caller's CARTER cursor on order NUMERO
// (any scope within the effect's CP); on return it stands on the effect. Blank when
// saved; else the reason, and nothing was written.
std::string GuardarEfecto(data::TEmpresa& e, engine::TDbf& cartera, Efecto& ef,
                          const data::GapQuestion& askGap = data::AskGapSearch());

// Why the current record of a CARTER cursor may not be deleted (blank when it may): it
// is in a remittance, which the message names. A window asks it before its questions;
// BorrarEfecto asks it again under the record's lock.
std::string MotivoNoBorrar(engine::TDbf& cartera);

// Deletes an effect (the caller has asked for confirmation), unless it is in a
// remittance: the message then names the remittance. Blank when deleted.
std::string BorrarEfecto(engine::TDbf& cartera, const std::string& cp, const std::string& periodo,
                         const std::string& numero);

}  // namespace korvex::operations
