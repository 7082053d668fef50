// The invoice printer: one document from BEGINFACT to ENDFACT, each invoice printed by
// IMPR_FACT through the company's invoice print format with the values the invoicing
// rules publish (operations::VariablesFactura), copy after copy, pages broken by the
// format's line count with "Suma y sigue" and a new "Cabecera".
//
// The tables the format reads are the company's work areas: PORTES on the note being
// printed, CLIENTES on its client, LINEAS on the other charge being printed.
//
// The first page of every copy carries the invoice's tax QR code (its checking address
// at the agency), "QR tributario:" above it and "VERI*FACTU" beside it. The format places
// it with the field QR_TRIBUTARIO() in its header: the block is drawn from that line
// down, at the right edge of the page. A format without the field gets it at the top
// right of the page, so that no invoice goes out without it.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "factwnd/correo_factura.h"
#include "operations/factura_totales.h"
#include "reports/formato.h"
#include "reports/formato_impresion.h"

namespace korvex::factwnd {

class TImprFact {
 public:
  // `carpeta`: where the format files are looked for (the data folder).
  explicit TImprFact(data::TEmpresa& e, std::string carpeta = ".");
  ~TImprFact();

  // Selects the format (`cFichero`, else the company's FTO_FACT, else the chooser over
  // "FACT*.FTO") and begins the document: on the printer, or into `cPdf` when given
  // (with lEmail and no `cPdf`, into a temporary PDF). False when no format was chosen
  // or the document could not begin.
  bool BEGINFACT(const std::string& cFichero = {}, const std::string& cPdf = {});
  // Prints the invoice `nCopias` times; false when the format failed (it has told the
  // user) and the run should stop.
  bool IMPR_FACT(const operations::Factura& f, int nCopias = 1);
  // Ends the document; false when the output failed. Also after a BEGINFACT refused.
  // With lEmail the PDF goes to the client of its invoices (EnvioHook), and a temporary
  // PDF is erased once the mail holds its own copy.
  bool ENDFACT();

  // Set before BEGINFACT: the document is a PDF to be e-mailed, not printed.
  bool lEmail = false;
  // The hand-off of an e-mailed invoice (EnviarFacturaPorEmail; tests record it).
  static std::function<bool(data::TEmpresa&, const CorreoFactura&)>& EnvioHook();

  bool Abierto() const { return doc_ != nullptr; }
  reports::TFormato* Formato() { return fmt_.get(); }

 private:
  bool FLINEAS(int n);
  bool Seccion(const char* nombre, bool hook = true);
  void PublicarResumen();
  void PublicarTotales(const operations::Factura& f, const Decimal& importe);
  void DibujarQr();

  data::TEmpresa& e_;
  std::string carpeta_;
  std::unique_ptr<reports::TFormato> fmt_;
  std::unique_ptr<reports::TDocumentoFormato> doc_;
  int nUsadas_ = 99;  // lines used on the current page
  int nPagina_ = 0;
  bool lPagina_ = false;  // a page is open
  bool lFallo_ = false;
  std::string cRuta_;  // _FACT_RUTA of the current line
  Decimal nSuma_;      // gross amount carried forward
  std::string cUrlQr_;  // the invoice's checking address
  int nFilaQr_ = -1;    // where the format asked for the QR code on this page (-1: nowhere yet)
  bool lQrHecho_ = false;
  bool lPruebasQr_ = true;
  std::string cPdf_;   // the PDF being written ("" on paper)
  bool lTemporal_ = false;
  CorreoFactura correo_;         // the last invoice printed
  std::set<std::string> aClientes_;  // the clients of the invoices in the document
};

// Ends the document; when it could not be ended the user is told, under `titulo`.
// Every invoicing window ends its invoices through this.
bool TerminarFacturas(TImprFact& impresora, const char* titulo);

}  // namespace korvex::factwnd
