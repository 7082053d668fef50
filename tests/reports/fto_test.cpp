// The print format file: read and written byte for byte, old versions converted, damaged
// files refused without reading past their end, and nothing written that would read
// back as something else.
#include "reports/fto.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../data/faulty_fs.h"
#include "../engine/temp_dir.h"
#include "reports/ficheros.h"

namespace korvex::reports {
namespace {

using namespace std::string_literals;

// Checks the print format (FTO) file. Test files are built by hand: t writes a one-byte length and
// its text, campo writes one field, and fichero140 lays out a complete 1.40 file. The tests check
// that a 1.40 file reads and writes back byte for byte, that versions 1.00 to 1.30 load with
// defaults and code-page conversion and are saved as 1.40, and that large files are read whole.
// They also check that truncated or malformed input is refused with a reason, that the writer
// refuses values its fixed-width fields cannot hold, and that the chooser description comes from
// the first bytes. A last test checks that Sustituir replaces a file through a ".$$$" scratch
// file, and that LeerEntero enforces the 1 MiB limit.
std::string t(std::string_view s) { return std::string(1, static_cast<char>(s.size())) + std::string(s); }

// One field: expression, picture, condition, width, decimals, blanks before and after, font.
std::string campo(std::string_view e, std::string_view pic, std::string_view cond, const char* nums, char font) {
  // In the numbers seen here, the width takes three characters, the decimals two, and the blanks
  // before and after three each: " 40 0  2  1" reads as 40, 0, 2, 1.
  return t(e) + t(pic) + t(cond) + nums + font;
}

// A 1.40 file as our writer lays it out: two sections (one empty) and a scheme.
std::string fichero140() {
  // The signature is 30 bytes, with the version at offset 25. The paper type follows as five
  // right-aligned characters, then the orientation letter. A 0xFF byte where a section name would
  // start marks the scheme.
  return "Dise\xF1o de impreso.  Ver. 1.40\x1A"s + t("Factura A4") + "    9" + "V" +
         "\x42\x03\x02\x05\x08"s +                       // 66 lines, margins 3 2 5, letterhead 8
         t("Cabecera") + "\x02"s +                       // two lines
         t("") + "\x02"s +                               // line 1: no condition, two fields
         campo("cNombre", "@K", "", " 40 0  2  1", 'N') +
         campo("nTotal", "@E 999,999.99", "nTotal<>0", " 12 2  0  0", 'C') +
         t("Con IVA & No:Exento") + "\x01"s +            // line 2
         campo("=\"Fecha: \"+DTOC(dFecha)", "", "", "  0 0  0  0", 'P') +
         t("Pie del documento") + "\x00"s +              // a section without lines
         "\xFF"s + t("esquema 1") + t("");               // scheme: two texts
}

TEST(FtoFile, A140FileReadsAndWritesBackByteForByte) {
  const std::string bytes = fichero140();
  auto f = LeerFto(bytes);
  ASSERT_TRUE(f.isOk()) << f.message();
  EXPECT_EQ(f->nVersion, 140);
  EXPECT_EQ(f->cDescri, "Factura A4");
  EXPECT_EQ(f->nPaperType, 9);
  EXPECT_EQ(f->cOrient, 'V');
  EXPECT_EQ(f->nPaperLen, 66);
  EXPECT_EQ(f->nMargenSup, 3);
  EXPECT_EQ(f->nMargenInf, 2);
  EXPECT_EQ(f->nMargenIzq, 5);
  EXPECT_EQ(f->nMembrete, 8);
  ASSERT_EQ(f->aSecciones.size(), 2u);
  const TFmtSeccion& cab = f->aSecciones[0];
  ASSERT_EQ(cab.aLineas.size(), 2u);
  const TFmtCampo& total = cab.aLineas[0].aCampos[1];
  EXPECT_EQ(total.cExpresion, "nTotal");
  EXPECT_EQ(total.cFormato, "@E 999,999.99");
  EXPECT_EQ(total.cCondicion, "nTotal<>0");
  EXPECT_EQ(total.nAnchura, 12);
  EXPECT_EQ(total.nDecimales, 2);
  EXPECT_EQ(total.cTipoLetra, 'C');
  EXPECT_EQ(cab.aLineas[0].aCampos[0].nEspAntes, 2);
  EXPECT_EQ(cab.aLineas[0].aCampos[0].nEspDespues, 1);
  EXPECT_EQ(cab.aLineas[1].cCondicion, "Con IVA & No:Exento");
  EXPECT_TRUE(f->aSecciones[1].aLineas.empty());
  EXPECT_TRUE(f->lMarcaEsquema);
  EXPECT_EQ(f->aEsquema, (std::vector<std::string>{"esquema 1", ""}));

  auto back = EscribirFto(*f);
  ASSERT_TRUE(back.isOk()) << back.message();
  EXPECT_EQ(*back, bytes);
}

TEST(FtoFile, OlderVersionsLoadWithTheirDefaultsAndSaveAs140) {
  // Version 1.00 from DOS: "ñ" of the signature as 164, texts in code page 850 (ó = 162,
  // ñ = 164), no paper type and no orientation.
  const std::string v100 = "Dise\xA4o de impreso.  Ver. 1.00\x1A"s + t("Recibo peque\xA4o") +
                           "\x48\x01\x01\x00\x00"s + t("Cuerpo") + "\x01"s + t("") + "\x01"s +
                           campo("\"Poblaci\xA2n\"", "", "", "  0 0  0  0", 'N');
  // Version 1.00 texts are converted from code page 850, and the paper type 9 and orientation 'V'
  // are filled in as defaults.
  auto f = LeerFto(v100);
  ASSERT_TRUE(f.isOk()) << f.message();
  EXPECT_EQ(f->nVersion, 100);
  EXPECT_EQ(f->cDescri, "Recibo peque\xF1o");
  EXPECT_EQ(f->aSecciones[0].aLineas[0].aCampos[0].cExpresion, "\"Poblaci\xF3n\"");
  EXPECT_EQ(f->nPaperType, 9);
  EXPECT_EQ(f->cOrient, 'V');
  EXPECT_EQ(f->nPaperLen, 72);
  auto saved = EscribirFto(*f);
  ASSERT_TRUE(saved.isOk());
  // Saving writes the 1.40 signature, the converted texts and the inserted "    9V".
  EXPECT_EQ(*saved, "Dise\xF1o de impreso.  Ver. 1.40\x1A"s + t("Recibo peque\xF1o") + "    9V" +
                        "\x48\x01\x01\x00\x00"s + t("Cuerpo") + "\x01"s + t("") + "\x01"s +
                        campo("\"Poblaci\xF3n\"", "", "", "  0 0  0  0", 'N'));

  // 1.20: Windows texts and no paper type; 1.30 adds the orientation.
  const std::string v120 = "Dise\xF1o de impreso.  Ver. 1.20\x1A"s + t("Cheque \xF1") + "\x14\x00\x00\x00\x00"s;
  auto g = LeerFto(v120);
  ASSERT_TRUE(g.isOk()) << g.message();
  EXPECT_EQ(g->cDescri, "Cheque \xF1");
  auto g140 = EscribirFto(*g);
  ASSERT_TRUE(g140.isOk());
  EXPECT_EQ(*g140, "Dise\xF1o de impreso.  Ver. 1.40\x1A"s + t("Cheque \xF1") + "    9V\x14\x00\x00\x00\x00"s);

  const std::string v130 = "Dise\xF1o de impreso.  Ver. 1.30\x1A"s + t("") + "H\x14\x00\x00\x00\x00"s;
  auto h = LeerFto(v130);
  ASSERT_TRUE(h.isOk()) << h.message();
  EXPECT_EQ(h->cOrient, 'H');
  // A 1.40 file may carry the DOS "ñ" too.
  std::string v140dos = fichero140();
  // Byte 4 is the "ñ" of the signature, and the DOS value is accepted there as well.
  v140dos[4] = '\xA4';
  EXPECT_TRUE(LeerFto(v140dos).isOk());
}

TEST(FtoFile, AFormatOverFourKilobytesIsReadWhole) {
  FtoFichero f;
  f.cDescri = "Grande";
  f.aSecciones.push_back({"Lineas de detalle", {}});
  // Forty lines of six long fields take more than 8192 bytes. The whole format must come back
  // equal.
  for (int l = 0; l < 40; ++l) {
    TFmtLinea linea;
    for (int c = 0; c < 6; ++c)
      linea.aCampos.push_back({"IIF(nLinea" + std::to_string(l) + " > 0, cTexto, SPACE(10))", 10, 0, 'N', 1, 0, "@K", ""});
    f.aSecciones[0].aLineas.push_back(linea);
  }
  auto bytes = EscribirFto(f);
  ASSERT_TRUE(bytes.isOk());
  ASSERT_GT(bytes->size(), 8192u);
  auto back = LeerFto(*bytes);
  ASSERT_TRUE(back.isOk()) << back.message();
  EXPECT_EQ(*back, f);
  EXPECT_EQ(back->aSecciones[0].aLineas[39].aCampos[5].cExpresion, "IIF(nLinea39 > 0, cTexto, SPACE(10))");
}

TEST(FtoFile, ACutFileNeverReadsPastItsEnd) {
  // Every prefix either is refused or reads as a shorter file (it may end between two
  // sections) that writes back as exactly that prefix. Sections end cleanly only where
  // a section, or a scheme text, ends.
  const std::string bytes = fichero140();
  int refused = 0;
  // Only a prefix that ends exactly after a section or a scheme text reads as a file. It must then
  // write back as that same prefix.
  for (size_t n = 0; n < bytes.size(); ++n) {
    // A copy of exactly n bytes, so that a read past the end is a read outside it.
    const std::unique_ptr<char[]> cut(new char[n + 1]);
    std::copy(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n), cut.get());
    auto f = LeerFto(std::string_view(cut.get(), n));
    if (!f) {
      ++refused;
      continue;
    }
    auto back = EscribirFto(*f);
    ASSERT_TRUE(back.isOk()) << n;
    EXPECT_EQ(*back, bytes.substr(0, n)) << "prefix of " << n << " bytes";
  }
  // More than size−10 prefixes are refused, so at most nine cut points read as whole files.
  EXPECT_GT(refused, static_cast<int>(bytes.size()) - 10);

  // A cut inside a section is refused with "incompleto", not taken as a shorter format.
  auto f = LeerFto(bytes.substr(0, bytes.size() - 20));
  ASSERT_FALSE(f.isOk());
  EXPECT_NE(f.message().find("incompleto"), std::string::npos) << f.message();
}

TEST(FtoFile, MalformedFilesAreRefusedWithAReason) {
  const std::string good = fichero140();
  auto with = [&](size_t at, std::string_view bytes) {
    std::string b = good;
    b.replace(at, bytes.size(), bytes);
    return b;
  };
  // The 30 signature bytes, the length byte and the 10 bytes of "Factura A4".
  const size_t afterDescri = 30 + 1 + 10;
  const struct {
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"", "no es un formato"},
      {"FRN v1.10\x1A" "abc", "no es un formato"},
      {with(0, "Disexo"), "no es un formato"},
      {with(25, "1.50"), "versión 1.50 desconocida"},
      {with(25, "1,40"), "no es un formato"},
      {with(afterDescri, "   x9"), "tipo de papel no es un número"},
      {with(afterDescri + 5, "L"), "orientación"},
      {with(good.find("@K") + 2 + 1 + 1, "x"), "no es un número"},  // width of field 1
  };
  for (const auto& c : cases) {
    auto f = LeerFto(c.bytes);
    ASSERT_FALSE(f.isOk()) << c.reason;
    EXPECT_NE(f.message().find(c.reason), std::string::npos) << f.message();
  }
}

// The messages number lines and fields from 1 and quote the section's name.
TEST(FtoFile, TheWriterRefusesWhatWouldWrapNamingTheField) {
  auto base = [] {
    FtoFichero f;
    TFmtCampo c;
    c.cExpresion = "cNombre";
    c.nAnchura = 10;
    f.aSecciones.push_back({"Cabecera", {TFmtLinea{"", {c}}}});
    return f;
  };
  const struct {
    std::function<void(FtoFichero&)> change;
    const char* message;
  } cases[] = {
      {[](FtoFichero& f) { f.cDescri.assign(256, 'x'); }, "La descripción ocupa más de 255"},
      {[](FtoFichero& f) { f.nPaperLen = 256; }, "La altura en líneas debe estar entre 0 y 255"},
      {[](FtoFichero& f) { f.nMembrete = -1; }, "La altura del membrete debe estar entre 0 y 255"},
      {[](FtoFichero& f) { f.nPaperType = 100000; }, "El tipo de papel no cabe en 5 cifras"},
      {[](FtoFichero& f) { f.aSecciones[0].aLineas[0].aCampos[0].nAnchura = 1000; },
       "La anchura del campo 1 de la línea 1 de la sección \"Cabecera\" no cabe en 3 cifras"},
      {[](FtoFichero& f) { f.aSecciones[0].aLineas[0].aCampos[0].nDecimales = 100; }, "Los decimales del campo 1"},
      {[](FtoFichero& f) { f.aSecciones[0].aLineas[0].aCampos[0].cExpresion.assign(256, 'A'); },
       "La expresión del campo 1 de la línea 1 de la sección \"Cabecera\" ocupa más de 255"},
      {[](FtoFichero& f) { f.aSecciones[0].aLineas[0].cCondicion.assign(300, 'A'); }, "La condición de la línea 1"},
      {[](FtoFichero& f) { f.aSecciones[0].aLineas.resize(256); },
       "El número de líneas de la sección \"Cabecera\" debe estar entre 0 y 255"},
      {[](FtoFichero& f) { f.aSecciones[0].aLineas[0].aCampos.resize(256); }, "El número de campos de la línea 1"},
      {[](FtoFichero& f) { f.aSecciones[0].cNombre = "\xFFx"; }, "no puede empezar por el carácter 255"},
      {[](FtoFichero& f) { f.cOrient = 'X'; }, "La orientación debe ser V o H"},
  };
  for (const auto& c : cases) {
    FtoFichero f = base();
    c.change(f);
    auto bytes = EscribirFto(f);
    ASSERT_FALSE(bytes.isOk()) << c.message;
    EXPECT_NE(bytes.message().find(c.message), std::string::npos) << bytes.message();
  }
  // The limits themselves are written and read back.
  FtoFichero f = base();
  f.cDescri.assign(255, 'x');
  f.nPaperLen = 255;
  f.aSecciones[0].aLineas.resize(255);
  f.aSecciones[0].aLineas[0].aCampos[0].nAnchura = 999;
  auto bytes = EscribirFto(f);
  ASSERT_TRUE(bytes.isOk()) << bytes.message();
  auto back = LeerFto(*bytes);
  ASSERT_TRUE(back.isOk());
  EXPECT_EQ(*back, f);
}

TEST(FtoFile, TheChooserDescriptionComesFromTheFirstBytes) {
  const std::string bytes = fichero140();
  // The first 81 bytes hold the whole description. The DOS 1.00 text "Gu\xA1a " comes back
  // converted from code page 850.
  EXPECT_EQ(DescripcionFto(bytes.substr(0, 81)), "Factura A4");
  EXPECT_EQ(DescripcionFto("Dise\xA4o de impreso.  Ver. 1.00\x1A\x05" "Gu\xA1" "a "s), "Gu\xED" "a ");
  EXPECT_EQ(DescripcionFto("Otra cosa cualquiera de 30 bytes ..."), "");
  // Only 4 of the 10 bytes of "Factura A4" fall inside 35, so nothing is described.
  EXPECT_EQ(DescripcionFto(bytes.substr(0, 35)), "");  // the text is cut short
}

TEST(FormatFiles, ReadWholeUpToOneMebibyteAndReplaceByRename) {
  enginetest::TempDir dir;
  const std::string path = dir.file("FACT0001.FTO");
  // Each replacement writes path+".$$$" and renames it over the file. No scratch file is left
  // after a success.
  ASSERT_TRUE(Sustituir(path, "uno").isOk());
  EXPECT_EQ(*LeerEntero(path), "uno");
  ASSERT_TRUE(Sustituir(path, "dos").isOk());
  EXPECT_EQ(*LeerEntero(path), "dos");
  EXPECT_FALSE(std::filesystem::exists(path + ".$$$"));

  {
    // A write that fails leaves the old file whole and no scratch file behind.
    data::testutil::FaultyFileSystem fs;
    // A failed write to the scratch file makes Sustituir fail, keeps "dos" and removes the scratch
    // file.
    fs.arm({data::testutil::FaultyFileSystem::Op::Write, ".$$$", 0});
    EXPECT_FALSE(Sustituir(path, "tres").isOk());
  }
  EXPECT_EQ(*LeerEntero(path), "dos");
  EXPECT_FALSE(std::filesystem::exists(path + ".$$$"));

  // One byte over kMaxFormatoBytes is refused, and exactly kMaxFormatoBytes is still read.
  std::filesystem::resize_file(path, kMaxFormatoBytes + 1);
  auto big = LeerEntero(path);
  ASSERT_FALSE(big.isOk());
  EXPECT_EQ(big.message(), "El fichero ocupa más de 1 MiB");
  std::filesystem::resize_file(path, kMaxFormatoBytes);
  EXPECT_TRUE(LeerEntero(path).isOk());
}

}  // namespace
}  // namespace korvex::reports
