/*
 * Builds the tax agency's checking address for an invoice and turns a text into a QR module grid
 * with libqrencode. The invoice number is trimmed, converted from Windows-1252 to UTF-8 and
 * percent-encoded, like every value in the address.
 */
#include "invoicing/verifactu_qr.h"

#include <qrencode.h>

#include <memory>

#include "core/codepage.h"
#include "invoicing/verifactu.h"

namespace korvex::invoicing {
namespace {

// Only spaces are trimmed, not tabs or other whitespace.
std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// RFC 3986: everything but the unreserved characters as %XX of its UTF-8 bytes.
std::string percentEncoded(std::string_view utf8) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  // Each byte outside the unreserved set becomes three characters: "/" becomes "%2F", and a
  // two-byte UTF-8 letter becomes two %XX groups.
  for (unsigned char c : utf8) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string UrlQr(std::string_view nif, std::string_view numSerie, const Date& fecha, const Decimal& importeTotal,
                  bool pruebas) {
  // The host depends on `pruebas`, while the path and query are the same for both.
  std::string url = pruebas ? "https://prewww2.aeat.es" : "https://www2.agenciatributaria.gob.es";
  url += "/wlpl/TIKE-CONT/ValidarQR?nif=" + percentEncoded(trim(nif));
  url += "&numserie=" + percentEncoded(cp1252::toUtf8(trim(numSerie)));
  url += "&fecha=" + percentEncoded(FechaAeat(fecha));
  url += "&importe=" + percentEncoded(ImporteAeat(importeTotal));
  return url;
}

Result<CodigoQr> CodificarQr(std::string_view texto) {
  const std::string text(texto);
  // Version 0 lets libqrencode pick the smallest version that holds the text in byte mode.
  std::unique_ptr<QRcode, decltype(&QRcode_free)> qr(QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M),
                                                      &QRcode_free);
  if (!qr) return Status::error("No se puede generar el código QR de la factura.");
  CodigoQr c;
  c.nLado = qr->width;
  c.aOscuro.resize(static_cast<size_t>(qr->width) * qr->width);
  // Only the low bit of each byte marks a dark module, because libqrencode uses the other bits for
  // its own module information.
  for (size_t i = 0; i < c.aOscuro.size(); ++i) c.aOscuro[i] = qr->data[i] & 1;
  return c;
}

}  // namespace korvex::invoicing
