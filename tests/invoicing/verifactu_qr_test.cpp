// The invoice's QR code: its address, and the code a phone reads back from an image.
#include "invoicing/verifactu_qr.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "../data/data_test_util.h"

namespace korvex::invoicing {
namespace {

// The host depends on `pruebas`. The number is trimmed and percent-encoded, the date is written
// dd-mm-yyyy, and the amount has two decimals: "121" gives 121.00 and "-60.5" gives -60.50.
TEST(VerifactuQr, TheAddressCarriesTheInvoicesValuesEncoded) {
  const Date fecha = Date::fromYmd(2024, 9, 2).value();
  const struct {
    const char* nif;
    const char* numSerie;  // Windows-1252
    const char* importe;
    bool pruebas;
    const char* url;
  } cases[] = {
      {"89890001K", "A-000001/24", "121", false,
       "https://www2.agenciatributaria.gob.es/wlpl/TIKE-CONT/ValidarQR?nif=89890001K&numserie=A-000001%2F24&"
       "fecha=02-09-2024&importe=121.00"},
      {"89890001K", "A-000001/24", "121", true,
       "https://prewww2.aeat.es/wlpl/TIKE-CONT/ValidarQR?nif=89890001K&numserie=A-000001%2F24&fecha=02-09-2024&"
       "importe=121.00"},
      // Blanks around are not part of the value; inside, they and every other
      // reserved or non-ASCII character are escaped (an &, a + and an ñ as UTF-8).
      {" 89890001K ", " R 7&8+\xF1 ", "-60.5", false,
       "https://www2.agenciatributaria.gob.es/wlpl/TIKE-CONT/ValidarQR?nif=89890001K&numserie=R%207%268%2B%C3%B1&"
       "fecha=02-09-2024&importe=-60.50"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UrlQr(c.nif, c.numSerie, fecha, Decimal::parse(c.importe).value(), c.pruebas), c.url) << c.numSerie;
}

// A grey-scale PNG of the code, `scale` pixels a module, with the four-module quiet zone.
void writePng(const std::string& path, const CodigoQr& qr, int scale) {
  // The side in pixels is the module count plus four quiet modules on each side, times the scale.
  // For example, 21 modules at scale 4 give (21 + 8) * 4 = 116.
  const int side = (qr.nLado + 8) * scale;
  std::string raw;
  for (int y = 0; y < side; ++y) {
    // Every PNG scanline starts with its filter byte. 0 means the row's bytes follow as they are.
    raw += '\0';  // filter: none
    for (int x = 0; x < side; ++x) {
      // Converts a pixel to a module, shifted by the quiet zone. Coordinates outside 0..nLado-1
      // are light.
      const int mx = x / scale - 4, my = y / scale - 4;
      const bool dark = mx >= 0 && my >= 0 && mx < qr.nLado && my < qr.nLado && qr.oscuro(mx, my);
      raw += dark ? '\0' : '\xFF';
    }
  }
  // `compressBound` sizes the buffer for the worst case, and it is cut down to the length
  // `compress` reports.
  uLongf size = compressBound(raw.size());
  std::string z(size, '\0');
  ASSERT_EQ(compress(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                     raw.size()),
            Z_OK);
  z.resize(size);
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                        static_cast<char>(v)};
  };
  // A PNG chunk is the data's length as 4 big-endian bytes, then the type, the data, and the
  // CRC-32 over type plus data.
  auto chunk = [&](const std::string& type, const std::string& data) {
    const std::string body = type + data;
    return be32(static_cast<uint32_t>(data.size())) + body +
           be32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
  };
  // The IHDR fields after width and height are: bit depth 8, colour type 0 (grey), and
  // compression, filter and interlace methods all 0.
  std::string ihdr = be32(side) + be32(side) + std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey
  std::ofstream(path, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << chunk("IHDR", ihdr)
                                        << chunk("IDAT", z) << chunk("IEND", "");
}

std::string zbarimg(const std::string& png) {
  std::string out;
  // `--raw` prints only the decoded text. Trailing line ends are removed below so the result
  // compares with the URL.
  FILE* p = popen(("zbarimg --quiet --raw '" + png + "' 2>/dev/null").c_str(), "r");
  char buf[1024];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  if (p) pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

TEST(VerifactuQr, AReaderDecodesTheAddress) {
  data::testutil::TempDir tmp;
  const Date fecha = Date::fromYmd(2024, 12, 31).value();
  for (const std::string& url :
       {UrlQr("89890001K", "A-000001/24", fecha, Decimal(121), false),
        UrlQr("B12345674", "FACTURA-RECTIFICATIVA \xD1-0000000001/2024", fecha, Decimal::parse("-1234567.89").value(),
              true)}) {
    auto qr = CodificarQr(url);
    ASSERT_TRUE(qr.isOk()) << qr.message();
    // 21 is the smallest QR side. `aOscuro` must hold one entry per module, `nLado` squared.
    ASSERT_GE(qr->nLado, 21);
    ASSERT_EQ(qr->aOscuro.size(), static_cast<size_t>(qr->nLado * qr->nLado));
    const std::string png = tmp.path() + "/qr.png";
    writePng(png, *qr, 4);
    EXPECT_EQ(zbarimg(png), url);
  }
}

}  // namespace
}  // namespace korvex::invoicing
