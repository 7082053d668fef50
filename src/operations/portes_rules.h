// Freight notes (PORTES) on a trip sheet and their other charges (LINEAS "OC"):
// pricing, amounts, numbering per note period over all sheets, saving and deleting
// with the note's income postings.
//
// Every change of a note runs with its sheet and the note locked (and numbered, when
// new) before the first posting, so an abandoned change leaves every table as it was.
// The note's OTROS is always the sum of its other-charge lines.
#pragma once

#include <optional>
#include <string>

#include "core/date.h"
#include "core/decimal.h"
#include "data/empresa.h"
#include "data/numbering.h"
#include "engine/tdbf.h"

namespace korvex::operations {

using data::TEmpresa;
using engine::TDbf;

struct PorteDatos {
  std::string cPeriodo, cNumero;      // the trip sheet
  std::string cPAlbaran;              // note period (two-digit year)
  std::string cNAlbaran = "??????";   // "??????": numbered on saving
  Date dFAlbaran;
  std::string cCmr, cSerieF, cTipoAlba, cCodCli, cOrigen, cNOrigen, cDestino, cNDestino, cMaterial,
      cFPago;
  Decimal nKms;
  std::string cTarifa, cNUnd;
  Decimal nUnds = 1, nPrecio, nDto, nOtros, nBase, nTipoIva, nIva, nTipoIrpf, nIrpf, nTotal;
  // Read-only here: written by invoicing.
  std::string cNFactura, cPFactura;
  Date dFFactura;
  bool operator==(const PorteDatos&) const = default;
};

PorteDatos LeerPorteDatos(TDbf& portes);
std::optional<PorteDatos> BuscarPorte(TEmpresa& e, const std::string& palbaran, const std::string& nalbaran);

struct ImportesPorte {
  Decimal bruto, descuento, base, iva, irpf, total;
};
// Every step rounded half away from zero to cents: gross = units x price; discount =
// gross x dto / 100; base = gross - discount + other charges; VAT and IRPF = base x
// rate / 100; total = base + VAT - IRPF.
ImportesPorte CalcularImportes(const Decimal& unds, const Decimal& precio, const Decimal& dto,
                               const Decimal& otros, const Decimal& tipoIva, const Decimal& tipoIrpf);
// Writes the amounts of CalcularImportes into the note.
void CalcularPorte(PorteDatos& p);

// The route price: the client's own ("PR" + client + origin + destination), else the
// general one (blank client). True, with price and kilometres, when one is found.
bool CalculaPrecio(TEmpresa& e, const std::string& cliente, const std::string& origen,
                   const std::string& destino, Decimal& precio, Decimal& kms);
// The per-kilometre tariff price: the first band (PRECKM, "up to" kilometres as 8
// digits) not below the kilometres rounded up, rate of tariff "1", "2" or else "3",
// times the kilometres, rounded to 3 decimals. nullopt beyond the last band, for 0
// kilometres or without a tariff.
std::optional<Decimal> PrecioKm(TEmpresa& e, const Decimal& kms, const std::string& tarifa);

// Saves the note on its sheet (which must exist): a new one when its key is not
// stored. OTROS is taken from its other-charge lines, the amounts recomputed, the
// vehicles and drivers copied from the sheet. A typed number used by a note of
// another sheet is refused with the sheet named.
// `propio`: the caller's own PORTES cursor when it holds the note locked (see
// GuardarParte); any order, it is put on NALBARAN.
bool GuardarPorte(TEmpresa& e, PorteDatos& p, const data::GapQuestion& askGap = data::AskGapSearch(),
                  TDbf* propio = nullptr);

// Deletes a note and its other charges; an invoiced note is refused.
bool BorrarPorte(TEmpresa& e, const std::string& palbaran, const std::string& nalbaran, bool lPreguntar = true);

struct OtroConcepto {
  uint32_t nRecno = 0;  // 0: a new line
  std::string cDescri;
  Decimal nCantidad, nPrecio, nImporte;
};
// The other-charges line rule: quantity or price left: amount = qty x price (2
// decimals); amount left with price 0: price = amount / qty (3 decimals).
void ValidLineaOC(OtroConcepto& l, bool importeEditado);
std::vector<OtroConcepto> OtrosConceptos(TEmpresa& e, const std::string& palbaran, const std::string& nalbaran);
// Saves or deletes one other-charge line and re-saves its note with the new total.
bool GuardarOtroConcepto(TEmpresa& e, const std::string& palbaran, const std::string& nalbaran,
                         OtroConcepto& l);
bool BorrarOtroConcepto(TEmpresa& e, const std::string& palbaran, const std::string& nalbaran,
                        uint32_t recno, bool lPreguntar = true);

}  // namespace korvex::operations
