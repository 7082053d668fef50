// The amounts of an invoice: one function for every invoicing mode, used alike by the
// invoice printer, the receivables and accounting, so that what is printed, what is
// collected and what is posted never differ.
//
// VAT and withholding are computed per rate: for each distinct rate, the rate applied
// to the sum of the bases at that rate, rounded to cents. An invoice with one rate
// gets that rate as XTIPOIVA; with several, XTIPOIVA is 0 and the print format finds
// one line per rate (XNIVAS, XBASEn/XTIPOIVAn/XIVAn).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/date.h"
#include "core/decimal.h"
#include "data/empresa.h"
#include "engine/value.h"
#include "operations/vencimientos.h"

namespace korvex::operations {

// One freight note of an invoice, as the totals need it.
struct NotaFactura {
  uint32_t nRecno = 0;
  std::string cPAlbaran, cNAlbaran, cCodCli, cTipoAlba, cCamion, cRemolque, cOrigen, cDestino, cMaterial, cFPago,
      cMoneda, cCartera, cConta;
  Date dFAlbaran;
  Decimal nUnds, nPrecio, nDto, nOtros, nBase, nTipoIva, nTipoIrpf, nTotal, nCambio;
  // The amounts of its other charges that are printed and counted (a description
  // beginning with "*" is neither).
  std::vector<Decimal> aOtrosImpresos;
};

struct LineaImpuesto {
  Decimal nBase, nTipo, nCuota;
};

struct TotalesFactura {
  Decimal nImporte, nDtos, nBase, nTipoIva, nIva, nTipoIrpf, nIrpf, nTotal, nCambio;
  std::vector<LineaImpuesto> aIva, aIrpf;  // one per distinct rate, in rate order
};

// The invoice's modes (CLIENT.FACTURAS); anything else is 0, never invoiced.
int ModoFacturacion(const std::string& facturas);

// Totals of the notes of one invoice in the order they print; `monedaLocal` is the home
// currency (that of country "000"). Modes: 3 counts the bases as its gross amount and
// only the last note's other charges; 4 counts each run of notes with the same origin,
// destination and material as one line; the others one line per note.
TotalesFactura CalcularTotales(int modo, const std::vector<NotaFactura>& notas, const std::string& monedaLocal);

// Currency of a country (TABLAS "PA"); blank when the country is unknown.
std::string _MONEDA(data::TEmpresa& e, const std::string& pais);

// An invoice read back from its notes.
struct Factura {
  std::string cSerie, cPeriodo, cNumero;
  std::string cCliente;
  int nModo = 0;
  Date dFecha;
  std::string cFPago;  // MFPAGO: the first note's form
  std::vector<NotaFactura> aNotas;
  TotalesFactura totales;
  ReglasPago reglas;          // the client's payment rules
  FormaPago formaPago;        // the note's form, else the client's
  Vencimientos vencimientos;  // the receivables' due dates
};
// Reads invoice serie + periodo + numero in its print order (by the client's mode);
// nullopt when no note carries that key.
std::optional<Factura> LeerFactura(data::TEmpresa& e, const std::string& serie, const std::string& periodo,
                                   const std::string& numero);

// The named values the invoice print format reads (XIMPORTE ... XCAMBIO, XVTOS,
// MFPAGO, the pictures and decimals, and XNIVAS/XBASEn/XTIPOIVAn/XIVAn with
// XNIRPFS/XBASEIRPFn/XTIPOIRPFn/XIRPFn).
using VariablesImpresion = std::map<std::string, engine::Value>;
VariablesImpresion VariablesFactura(const Factura& f);
// XVTOS: each due date as dd/mm/yyyy and two blanks, cut or padded to 34 characters.
std::string TextoVencimientos(const std::vector<Date>& fechas);

}  // namespace korvex::operations
