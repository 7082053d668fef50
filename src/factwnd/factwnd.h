// The invoicing windows: the invoicing run, the reprint, the deletion, the history and the generation of receivables.
#pragma once

namespace korvex::factwnd {

// Registers the dispatch factories of FACTALBA, FACTREP, FACTBOR,
// HISTORIALFACT and GENCARTE with the shell. Called
// once at start-up (a static registration object would be dropped by the linker from
// the static library).
void registerInvoicingWindows();

}  // namespace korvex::factwnd
