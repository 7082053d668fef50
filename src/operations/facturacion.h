// Invoicing rules: the invoicing run over uninvoiced freight notes, direct invoices
// of chosen notes, the invoice range of a reprint, deletion of invoices, and undo and
// redo of what the history recorded. The windows and the admin tool call these and
// only show what they answer.
//
// An invoice is the set of notes with the same SERIEF + PFACTURA + NFACTURA; the series
// counter is the TABLAS "SF" record's NFACTURA (its PFACTURA is the current period).
//
// Every invoice is all-or-nothing: the series record is locked and the number checked
// free before the first note is stamped; when a lock is refused or a write fails, the
// notes, the counter and the history rows of that invoice are put back as they were.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/date.h"
#include "data/empresa.h"
#include "data/progress.h"
#include "data/sql_historial.h"
#include "operations/factura_totales.h"

namespace korvex::operations {

struct ClaveFactura {
  std::string cSerie, cPeriodo, cNumero;
  std::string Texto() const;  // "000123/24 (serie 001)"
  bool operator==(const ClaveFactura&) const = default;
};

struct FacturaHecha {
  ClaveFactura clave;
  std::string cCliente;
  int nPortes = 0;
};

// A group of notes that was not invoiced, and why.
struct GrupoRechazado {
  std::string cSerie, cCliente;
  std::vector<std::string> aAlbaranes;  // "000012/24"
  std::string cMotivo;
};

// Prints one invoice just made; false when printing failed (the run ends there; what
// was invoiced stays invoiced).
using ImprimirFactura = std::function<bool(const Factura&)>;

struct ResultadoFacturacion {
  bool lHecho = false;  // the run took place (its history row exists)
  std::string cError;   // why it did not start, or why it ended early
  int64_t nIdHistorial = 0;
  std::vector<FacturaHecha> aFacturas;
  std::vector<GrupoRechazado> aRechazos;
};

struct ParamsFacturar {
  std::string cDeSerie, cASerie = "999";
  std::string cDeCliente, cACliente = "999999";
  std::string cDePeriodo, cDeAlbaran, cAPeriodo = "99", cAAlbaran = "999999";
  Date dDeFecha, dAFecha;  // note dates (FALBARAN); an empty bound is no bound
  Date dEmision;
};

// The invoicing run: the uninvoiced notes of each series in the range (series compared
// as numbers, up to 999), client by client, grouped by the client's mode, each group
// one invoice numbered from its series. Runs under the freight-note file lock.
ResultadoFacturacion FacturarPortes(data::TEmpresa& e, const ParamsFacturar& p, data::ProgressSink* sink = nullptr,
                                    const ImprimirFactura& imprimir = {});

// The series counter: period and last number; nullopt when the series does not exist.
struct ContadorSerie {
  std::string cPeriodo, cNumero;
};
std::optional<ContadorSerie> LeerContador(data::TEmpresa& e, const std::string& serie);

// ---- Direct invoices ----

// What the invoice-number fields of the direct-invoice windows need to know.
struct EstadoNumero {
  bool lExiste = false;      // an invoice already carries it
  std::string cCliente;      // ...for this client
  Date dFecha;               // ...with this issue date
  bool lCorrelativo = true;  // period + number not above the counter + 1
};
EstadoNumero ComprobarNumeroFactura(data::TEmpresa& e, const std::string& serie, const std::string& periodo,
                                    const std::string& numero);

struct ParamsDirecta {
  std::string cSerie, cPeriodo, cNumero;  // the typed number
  Date dEmision;
  bool lUnaPorPorte = false;            // "Una factura por cada porte"
  std::vector<std::string> aAlbaranes;  // note keys PALBARAN + NALBARAN, in order
  std::string cDescripcion = "Facturar por cliente";
};
// Stamps the chosen notes with the typed number (or consecutive numbers, one per note),
// raising the counter when the number passes it and never lowering it. A note joins an
// existing invoice only when it has that invoice's client; one already invoiced, gone,
// or of another series is refused with the reason. With one invoice per note every
// number is checked free first, under the series lock, before anything is stamped.
ResultadoFacturacion FacturarDirecta(data::TEmpresa& e, const ParamsDirecta& p, const ImprimirFactura& imprimir = {});

// ---- Ranges: reprint, deletion, receivables ----

struct RangoFacturas {
  std::string cSerie;
  std::string cDePeriodo, cDeNumero, cAPeriodo, cANumero;
};
// The range's checks: series and both bounds given. The message, or empty.
std::string ValidarRango(const RangoFacturas& r);
// The invoices of the range, in order (reprint reads only).
Result<std::vector<ClaveFactura>> FacturasEnRango(data::TEmpresa& e, const RangoFacturas& r);

struct ResultadoEliminar {
  bool lHecho = false;
  std::string cError;
  int64_t nIdHistorial = 0;
  std::vector<ClaveFactura> aEliminadas;
  std::vector<std::pair<ClaveFactura, std::string>> aRechazadas;  // with the reason
};
// Deletes the range's invoices under the freight-note file lock: their notes become
// uninvoiced, unremitted receivables go with them (after confirmation), the series
// counter moves back. An invoice with remitted receivables is refused.
ResultadoEliminar EliminarFacturas(data::TEmpresa& e, const RangoFacturas& r, data::ProgressSink* sink = nullptr);

// ---- History ----

struct ResultadoHistorial {
  bool lHecho = false;
  std::string cError;
  int64_t nIdMarcador = 0;
  int64_t nFacturas = 0;
  // Notes left alone because they no longer are as the history recorded them.
  std::vector<std::string> aOmitidos;
};
// Undoes every active process from `id` to the newest; Redo undoes those after `id`,
// then redoes every undone one up to `id`, oldest first. Both lock the freight notes
// before anything, and write a note only when it is as the history left it.
ResultadoHistorial DeshacerDesde(data::TEmpresa& e, int64_t id);
ResultadoHistorial RehacerHasta(data::TEmpresa& e, int64_t id);
// The rows of a process's details (series, number/period, issue date, note/period), in
// the order they were written; each invoice shows its series, number and date once.
std::vector<std::array<std::string, 4>> DetallesHistorial(const std::vector<data::LineaHistorial>& lineas);
// Repairs the counters of the given series + period pairs from the notes.
void RESTAURARSERIES(data::TEmpresa& e, const std::vector<std::string>& pares);

}  // namespace korvex::operations
