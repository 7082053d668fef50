// The QR code an invoice of a verifiable invoicing system carries: the address at which
// its recipient checks the invoice with the tax agency, and the code's modules, Qt-free,
// for the print formats to draw (at 30 to 40 mm, "QR tributario:" above it).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "core/decimal.h"
#include "core/status.h"

namespace korvex::invoicing {

// The agency's checking address for the invoice `numSerie` (Windows-1252, as printed)
// of issuer `nif`, issued on `fecha` for `importeTotal`, its values percent-encoded.
// The test environment has its own host.
std::string UrlQr(std::string_view nif, std::string_view numSerie, const Date& fecha, const Decimal& importeTotal,
                  bool pruebas);

// A QR code as a square of modules, without its quiet zone.
struct CodigoQr {
  int nLado = 0;                 // modules a side
  std::vector<uint8_t> aOscuro;  // nLado * nLado, row by row: 1 dark, 0 light
  bool oscuro(int x, int y) const { return aOscuro[static_cast<size_t>(y) * nLado + x] != 0; }
};

// `texto` (UTF-8) as a QR code, error correction level M, byte mode.
Result<CodigoQr> CodificarQr(std::string_view texto);

}  // namespace korvex::invoicing
