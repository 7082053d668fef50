// Receivables of invoices: each invoice's total split into the instalments of its
// payment form, due on the client's payment days, one CARTER record per instalment
// numbered per period ("C" + period) by the one numbering function.
//
// Only invoiced notes are ever used. An invoice is taken whole: either all its
// receivables are written and all its notes marked (CARTERA "S"), or nothing is.
#pragma once

#include <string>
#include <vector>

#include "core/date.h"
#include "data/empresa.h"
#include "data/progress.h"
#include "operations/facturacion.h"

namespace korvex::operations {

struct ParamsCartera {
  RangoFacturas rango;     // series and both bounds required
  Date dDeFecha, dAFecha;  // invoice dates (FFACTURA); an empty bound is no bound
  Date dPrimerVto;         // overrides the first due date when given
  Date dEmision;           // the receivables' issue date; empty: the invoice date
  bool lRepetir = false;   // again for invoices that already have receivables
};

struct EfectosFactura {
  ClaveFactura clave;
  std::string cCliente;
  int nEfectos = 0;
};

struct ResultadoCartera {
  bool lHecho = false;
  std::string cError;
  std::vector<EfectosFactura> aHechas;
  // Invoices left without receivables, and why (their notes stay unmarked).
  std::vector<std::pair<ClaveFactura, std::string>> aRechazadas;
};

// The generation run, under the freight-note file lock.
ResultadoCartera GenerarCartera(data::TEmpresa& e, const ParamsCartera& p, data::ProgressSink* sink = nullptr);

// The receivables of one invoice. Precondition: `portes` holds the freight-note file
// lock. Empty when done; else the reason nothing was written.
std::string GEN_CARTE(data::TEmpresa& e, engine::TDbf& portes, const ClaveFactura& k, const Date& emision,
                      const Date& primerVto, int* efectos = nullptr);

// Instalments of a total: each the total / n truncated to cents, the first taking the
// remainder (100.00 in 3: 33.34, 33.33, 33.33).
std::vector<Decimal> Plazos(const Decimal& total, int n);

}  // namespace korvex::operations
