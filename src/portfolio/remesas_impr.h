// The document printers of the portfolio: the remittance list (RLINEAS, the same page
// control as the invoices: "Cabecera" on each page, "Suma y sigue" at its foot,
// "Lineas en blanco" down to the footer) and the one-"Cuerpo" documents, receipts and
// cheques (RCLINEAS, CHLINEAS: as many to a page as fit).
//
// They publish what the formats read: the company's work areas CARTERA on the effect
// being printed, CLIENTES / CONDUCTOR / PROVEED on its subject, BANCOS on the bank
// account, and the values XPAGINA, XTOTAL, XLETRA1, XLETRA2.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/status.h"
#include "data/empresa.h"
#include "operations/remesas.h"
#include "reports/formato.h"
#include "reports/formato_impresion.h"

namespace korvex::portfolio {

// Where documents go: the print dialog, or this PDF file when set (tests, e-mail).
std::string& DestinoPdf();

// The format file to use for `kind`: the company's fixed one when set, else the mask.
std::string FicheroFormato(data::TEmpresa& e, const std::string& kind);

class TImprRemesa {
 public:
  explicit TImprRemesa(data::TEmpresa& e, std::string carpeta = ".") : e_(e), carpeta_(std::move(carpeta)) {}
  // Prints the remittance; an error (no lines, no format, the printer refused) says why.
  Status Imprimir(const operations::Remesa& r, const std::string& cFichero = {});

 private:
  bool RLINEAS(int n);
  bool Seccion(const char* nombre, bool hook);
  data::TEmpresa& e_;
  std::string carpeta_;
  std::unique_ptr<reports::TFormato> fmt_;
  std::unique_ptr<reports::TDocumentoFormato> doc_;
  int nUsadas_ = 99;
  int nPagina_ = 0;
  bool lPagina_ = false;
  bool lFallo_ = false;
  Decimal nTotal_;
};

// A run of receipts ("RECIBO") or cheques ("CHEQUE"): one "Cuerpo" per effect.
class TImprCuerpo {
 public:
  TImprCuerpo(data::TEmpresa& e, std::string kind, std::string carpeta = ".");
  ~TImprCuerpo();
  // Selects the format and begins the document; false: nothing to print.
  bool Comenzar(const std::string& cFichero = {});
  // Prints the effect at CARTER record `recno`. False when it was not printed: its
  // amount cannot be written in words (kept for Avisos), or the format failed (then
  // Fallo() is set and the run should stop).
  bool Imprimir(uint32_t recno);
  // Ends the document; false when the output failed.
  bool Terminar();
  bool Fallo() const { return lFallo_; }
  int Impresos() const { return nImpresos_; }
  // The one message about the effects left out because of their amount ("" if none).
  std::string Avisos() const;
  // RCLINEAS / CHLINEAS: 0 resets, 99 after each document ends the page when the next
  // would not fit, any other n begins a page when none is open and counts n lines.
  int Lineas(int n);

 private:
  data::TEmpresa& e_;
  std::string kind_, carpeta_;
  std::unique_ptr<reports::TFormato> fmt_;
  std::unique_ptr<reports::TDocumentoFormato> doc_;
  int nUsadas_ = 0;
  int nImpresos_ = 0;
  bool lFallo_ = false;
  std::vector<std::string> aDemasiado_;
};

}  // namespace korvex::portfolio
