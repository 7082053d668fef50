// Remittances: batches of receivables handed to one company bank for collection.
//
// A remittance is a REMESA header (PERIODO + NUMERO, numbered per period by the one
// numbering function); its lines are the receivables (CARTER, CP "C") whose PREMESA +
// NREMESA name it, read in the CARTER order NREMESA (CP+PREMESA+NREMESA+DTOS(VTO)). A
// receivable is pending while PREMESA + NREMESA are blank. Joining a remittance writes
// NREMESA, PREMESA, BANCO and FREMESA; leaving it clears the four.
//
// Selections work on record numbers read from a list that may be stale by the time the
// user accepts (another workstation may fill a remittance from the same portfolio):
// each receivable is locked and read again, and taken only if it is still pending with
// the amount that was listed. Those left out are named to the user in one message.
#pragma once

#include <string>
#include <vector>

#include "core/date.h"
#include "core/decimal.h"
#include "core/status.h"
#include "data/empresa.h"

namespace korvex::operations {

struct Remesa {
  std::string cPeriodo;  // 2
  std::string cNumero;   // 6
  std::string cBanco;    // company bank code, 6
  Date dFecha;           // sending date
};

// "C" + period + number: the key prefix of a remittance's lines in the order NREMESA.
std::string ClaveRemesa(const std::string& cPeriodo, const std::string& cNumero);
// The key prefix of the pending receivables: "C" + eight blanks.
std::string ClavePendientes();

// The receivables (effect types) a remittance may take, in the order of its dialog.
inline constexpr const char* kTiposRemesa = "CIRGTPLO";

struct FiltroGenReme {
  std::string cTipos = kTiposRemesa;  // accepted TIPO letters
  std::string cEstado = "*";          // "*" (anywhere in it): every state; else the letter
  Date dDeEmision, dAEmision;         // FECHA, inclusive; an empty lower bound is no bound
  Date dDeVto, dAVto;                 // VTO, inclusive
  Decimal nMinimo = Decimal(0);
  Decimal nMaximo = Decimal::fromScaled(99999999, 2);
  Decimal nTotal = Decimal::fromScaled(99999999, 2);  // ceiling of the sum taken
};

struct ResultadoSeleccion {
  std::vector<uint32_t> aAnadidos;  // CARTER records now in the remittance
  Decimal nImporte;                 // their sum
  std::vector<std::string> aOmitidos;  // "NUMERO/PERIODO" of those no longer pending or changed
  // The one message naming the receivables left out; empty when none was.
  std::string Mensaje() const;
};

// A pending receivable as the pick list shows it.
struct EfectoPendiente {
  uint32_t nRecno = 0;
  std::string cEstado, cTipo, cNumero, cPeriodo, cNFactura, cPFactura, cSujeto, cNombre;
  Date dVto, dFecha;
  Decimal nImporte;
};

// Every pending receivable, in due-date order, with its client's name.
std::vector<EfectoPendiente> EfectosPendientes(data::TEmpresa& e);

// The automatic selection: the pending receivables due from dDeVto to dAVto, in due-date
// order, that pass the filter, until the first one (qualifying or not) whose amount
// would take the sum over nTotal.
ResultadoSeleccion GENREME(data::TEmpresa& e, const Remesa& r, const FiltroGenReme& f);

// The selection by hand: the receivables of the pick list the user marked.
ResultadoSeleccion ADDREMESA(data::TEmpresa& e, const Remesa& r, const std::vector<EfectoPendiente>& aMarcados);

// Takes the current record of `cartera` out of remittance `r`. Precondition: the
// record is locked by this cursor. It is read again and released only while it is still
// a line of `r`; otherwise nothing is written and the reason comes back.
Status LiberarLinea(engine::TDbf& cartera, const Remesa& r);

// Appends a header numbered in its period (data::DrawNumber); its number.
Result<std::string> CrearRemesa(data::TEmpresa& e, const Remesa& r);

// Writes the header's bank and sending date into every line of the remittance (each
// under its record lock). The records that could not be locked are named.
Status ActualizarLineas(data::TEmpresa& e, const Remesa& r);

// Releases every line and deletes the header. All or nothing: a line or header locked
// elsewhere refuses the deletion and nothing changes.
Status BorrarRemesa(data::TEmpresa& e, const Remesa& r);

// The sum of the lines' IMPORTE.
Decimal TotalRemesa(data::TEmpresa& e, const std::string& cPeriodo, const std::string& cNumero);

// The remittance stored under period + number (nothing when there is none).
std::optional<Remesa> LeerRemesa(data::TEmpresa& e, const std::string& cPeriodo, const std::string& cNumero);

}  // namespace korvex::operations
