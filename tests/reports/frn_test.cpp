// Listing formats: the file read and written byte for byte, damaged files refused,
// legacy report forms described, and REPORTFORM's groups and totals on a real table.
#include "reports/frn.h"

#include <gtest/gtest.h>

#include "../engine/tdbf_fixture.h"
#include "engine/aliases.h"
#include "reports/ficheros.h"
#include "reports/listado.h"
#include "reports/listar.h"
#include "reports/printer.h"
#include "reports/reportform.h"
#include "reports_fixture.h"
#include "xlsx_reader.h"

namespace korvex::reports {
namespace {

using namespace std::string_literals;

// Checks the listing format (FRN) file and the REPORTFORM runner. Files are built by hand from
// one-byte-length-prefixed texts made by s. The tests check that LeerFrn and EscribirFrn
// round-trip byte for byte, that every truncation is refused, that the writer rejects values that
// would not fit in one byte, and that DescripcionFrn reads both FRN titles and legacy forms. The
// ReportForm fixture then builds an indexed CLIENTES table and prints REPORTFORM into a PDF. The
// lines helper reduces the extracted text to comparable lines, which are matched in order against
// the expected groups, subtotals and totals. The spreadsheet and cancelled runs use hooks in place
// of the file opener and the progress window.
std::string s(std::string_view t) { return std::string(1, static_cast<char>(t.size())) + std::string(t); }

// A 1.10 file as the writer lays it out: a group, no subgroup, two columns.
std::string frn110() {
  // Column fields follow each name: width and decimals as two bytes (6,0 and 12,2), then the
  // 'N'/'S' totalling flag, the sum and total expressions, the picture, and four header lines.
  return "FRN v1.10\x1A"s + s("Clientes por provincia") + s("LISTADO DE CLIENTES") + s("===") + s("") + s("") +
         "\x50\x04\x04\x3C" + "NNNN" + "NNNN" +                         // 80 4 4 60, flags, fonts
         s("PROVIN") + s("") + s("") + s("") + s("Provincia:") + "NN" +  // group
         s("") + s("") + s("") + s("") + s("") +                          // subgroup
         "\x02" +                                                         // two columns
         s("CLIENTE") + "\x06\x00"s + "N" + s("") + s("") + s("XXXXXX") + s("Cliente") + s("-------") + s("") + s("") +
         s("IMPORTE") + "\x0c\x02" + "S" + s("") + s("suma / columna[2] * 100") + s("@E 999,999.99") + s("Importe") +
         s("") + s("") + s("");
}

TEST(FrnFile, A110FileReadsAndWritesBackByteForByte) {
  const std::string bytes = frn110();
  auto f = LeerFrn(bytes);
  ASSERT_TRUE(f.isOk()) << f.message();
  EXPECT_EQ(f->nVersion, 110);
  EXPECT_EQ(f->cTitle, "Clientes por provincia");
  EXPECT_EQ(f->aHeader[0], "LISTADO DE CLIENTES");
  EXPECT_EQ(f->nLines, 60);
  EXPECT_EQ(f->oGroup.aText[0], "PROVIN");
  EXPECT_EQ(f->oGroup.cHeader, "Provincia:");
  ASSERT_EQ(f->aColumns.size(), 2u);
  EXPECT_TRUE(f->aColumns[1].lTotal);
  EXPECT_EQ(f->aColumns[1].cTotal, "suma / columna[2] * 100");
  EXPECT_EQ(f->aColumns[1].nDecimals, 2);
  auto back = EscribirFrn(*f);
  ASSERT_TRUE(back.isOk()) << back.message();
  EXPECT_EQ(*back, bytes);

  // Every cut of it is refused, or is a shorter file (never read past its end).
  for (size_t n = 0; n < bytes.size(); ++n) {
    // Exactly n bytes are allocated, so any read past the cut falls outside the buffer instead of
    // into leftover data.
    const std::unique_ptr<char[]> cut(new char[n + 1]);
    std::copy(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n), cut.get());
    auto g = LeerFrn(std::string_view(cut.get(), n));
    // Unlike print formats, an FRN file has no point where a prefix is itself a whole file, so
    // every cut is refused.
    EXPECT_FALSE(g.isOk()) << n;
  }
}

TEST(FrnFile, A100FileHasNoSumAndTotalExpressions) {
  // In version 1.00 a column's flag is followed directly by its picture; the sum and total texts
  // do not exist yet.
  const std::string v100 = "FRN v1.00\x1A"s + s("Viejo") + s("") + s("") + s("") + s("") + "\x50\x04\x04\x3C" +
                           "NNNN" + "NNNN" + s("") + s("") + s("") + s("") + s("") + "NN" + s("") + s("") + s("") +
                           s("") + s("") + "\x01" + s("IMPORTE") + "\x0a\x02" + "S" + s("@E 9,999.99") + s("Importe") +
                           s("") + s("") + s("");
  auto f = LeerFrn(v100);
  ASSERT_TRUE(f.isOk()) << f.message();
  EXPECT_EQ(f->nVersion, 100);
  ASSERT_EQ(f->aColumns.size(), 1u);
  EXPECT_EQ(f->aColumns[0].cPicture, "@E 9,999.99");
  EXPECT_TRUE(f->aColumns[0].cSuma.empty());
  // Written again it is a 1.10 file beginning with the ten signature bytes.
  auto bytes = EscribirFrn(*f);
  ASSERT_TRUE(bytes.isOk());
  EXPECT_EQ(bytes->substr(0, 10), "FRN v1.10\x1A");
  // Rewriting as 1.10 adds the two empty expressions and keeps the picture in place.
  EXPECT_EQ(LeerFrn(*bytes)->aColumns[0].cPicture, "@E 9,999.99");
}

TEST(FrnFile, LargeFilesReadWholeAndTheWriterRefusesWhatWouldWrap) {
  FrnFichero f;
  f.cTitle = "Grande";
  // Sixty columns with long expressions push the file past 4096 bytes, so the reader has to take
  // the whole input rather than a fixed block.
  for (int i = 0; i < 60; ++i) {
    TFrnColumn c;
    c.cText = "IIF(IMPORTE > " + std::to_string(i) + ", CLIENTE, SPACE(6)) + '" + std::string(20, 'x') + "'";
    c.nWidth = 30;
    c.aHeader[0] = "Columna " + std::to_string(i + 1);
    f.aColumns.push_back(c);
  }
  // Sixty-one columns are pushed and sixty come back: an empty column is dropped on writing.
  f.aColumns.push_back(TFrnColumn{});  // empty: not written
  auto bytes = EscribirFrn(f);
  ASSERT_TRUE(bytes.isOk());
  ASSERT_GT(bytes->size(), 4096u);
  auto back = LeerFrn(*bytes);
  ASSERT_TRUE(back.isOk()) << back.message();
  ASSERT_EQ(back->aColumns.size(), 60u);
  EXPECT_EQ(back->aColumns[59].aHeader[0], "Columna 60");

  // Each change pushes one length or count past 255. In the messages, items are numbered from 1:
  // aColumns[2] is "columna 3" and aHeader[3] is "línea 4".
  const struct {
    std::function<void(FrnFichero&)> change;
    const char* message;
  } cases[] = {
      {[](FrnFichero& x) { x.cTitle.assign(256, 't'); }, "El título ocupa más de 255"},
      {[](FrnFichero& x) { x.nWidth = 300; }, "El ancho del listado debe estar entre 0 y 255"},
      {[](FrnFichero& x) { x.aColumns[0].nWidth = 256; }, "La anchura de la columna 1 debe estar entre 0 y 255"},
      {[](FrnFichero& x) { x.aColumns[2].aHeader[3].assign(256, 'h'); }, "La línea 4 del encabezado de la columna 3"},
      {[](FrnFichero& x) { x.oSubGroup.cHeader.assign(256, 'h'); }, "La cabecera del subgrupo"},
      {[](FrnFichero& x) { x.aColumns.resize(257, x.aColumns[0]); }, "El número de columnas debe estar entre 0 y 255"},
  };
  for (const auto& c : cases) {
    // Each case starts from a copy of the valid format, so only its own change is refused.
    FrnFichero g = f;
    c.change(g);
    auto r = EscribirFrn(g);
    ASSERT_FALSE(r.isOk()) << c.message;
    EXPECT_NE(r.message().find(c.message), std::string::npos) << r.message();
  }
}

TEST(FrnFile, TheChooserDescribesListingFormatsAndLegacyReportForms) {
  EXPECT_EQ(DescripcionFrn(frn110()), "Clientes por provincia");
  std::string legacy(1990, '\0');
  legacy[1965] = 4;                 // k
  legacy[114 + 4] = '\x10';         // o = 0x0110 = 272
  legacy[115 + 4] = '\x01';
  const std::string text = "Listado antiguo;resto";
  // The legacy description is the text found at 224 plus an offset read from the form, up to the
  // ';'.
  legacy.replace(224 + 272, text.size(), text);
  EXPECT_EQ(DescripcionFrn(legacy), "Listado antiguo");
  // Offsets that point outside the file describe nothing.
  std::string bad = legacy;
  // Pointing the offset beyond the 1990 bytes, or cutting the form to 1000 bytes, leaves nothing
  // to describe. In the last case, the title's length byte says 9 but only 5 bytes follow.
  bad[115 + 4] = '\x09';  // o beyond the end
  EXPECT_EQ(DescripcionFrn(bad), "");
  EXPECT_EQ(DescripcionFrn(legacy.substr(0, 1000)), "");
  EXPECT_EQ(DescripcionFrn("FRN v1.10\x1A\x09" "corto"s), "");
}

// REPORTFORM over a real table, printed into a PDF document the test opens.
class ReportForm : public testing::ReportsTest {
 protected:
  // Creates six rows with a PROVIN+CLIENTE tag. Zaragoza's rows are inserted as 000004, 000009,
  // 000005, but the tag lists them as 000004, 000005, 000009. The table is built through a
  // separate BUILD handle and closed before t_ opens it with that order in focus.
  void SetUp() override {
    ReportsTest::SetUp();
    table_ = path("CLIENTES.DBF");
    ASSERT_TRUE(engine::TDbf::Create(table_, {tdbftest::C("CLIENTE", 6), tdbftest::C("PROVIN", 10),
                                              tdbftest::C("ZONA", 2), tdbftest::N("IMPORTE", 10, 2)})
                    .isOk());
    {
      engine::TDbf b;
      b.New(table_, "BUILD");
      ASSERT_TRUE(b.Open(true, false));
      ASSERT_TRUE(b.CreateTag("PROVIN", "PROVIN+CLIENTE").isOk());
      const struct {
        const char *cliente, *provin, *zona;
        int importe;
      } rows[] = {{"000001", "Madrid", "N", 100}, {"000002", "Madrid", "S", 50},   {"000003", "Sevilla", "S", 30},
                  {"000004", "Zaragoza", "N", 10}, {"000009", "Zaragoza", "X", 5}, {"000005", "Zaragoza", "N", 20}};
      for (const auto& r : rows) {
        ASSERT_TRUE(b.Append());
        b.PutText("CLIENTE", r.cliente);
        b.PutText("PROVIN", r.provin);
        b.PutText("ZONA", r.zona);
        b.PutNumber("IMPORTE", Decimal(r.importe));
      }
      b.Close();
    }
    t_.New(table_, "CLIENTES");
    ASSERT_TRUE(t_.Open(false, false));
    t_.OrdSetFocus("PROVIN");
    engine::SelectAlias("CLIENTES");
  }
  void TearDown() override {
    t_.Close();
    ReportsTest::TearDown();
  }
  // Prints one REPORTFORM run into a fresh PDF document and returns the document's extracted text.
  std::string run(const std::string& frn, const OpcionesListado& o = {}) {
    const std::string pdf = path("listado.pdf");
    EXPECT_TRUE(Printer().StartDoc("Listado", pdf));
    REPORTFORM(frn, false, o);
    EXPECT_TRUE(Printer().EndDoc());
    return testing::pdfText(pdf);
  }
  std::string table_;
  engine::TDbf t_;
};

// The printed text's lines that carry something, squeezed to single blanks.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t e = text.find('\n', pos);
    if (e == std::string::npos) e = text.size();
    std::string l;
    for (char c : text.substr(pos, e - pos)) {
      if (c == ' ' && (l.empty() || l.back() == ' ')) continue;
      if (c != '\f') l += c;
    }
    while (!l.empty() && l.back() == ' ') l.pop_back();
    if (!l.empty()) out.push_back(l);
    pos = e + 1;
  }
  return out;
}

TEST_F(ReportForm, GroupsSubtotalsAndTheGrandTotal) {
  FrnFichero f = *LeerFrn(frn110());
  // Clearing the total expression leaves column 2 with a plain sum.
  f.aColumns[1].cTotal.clear();
  ASSERT_TRUE(Sustituir(path("CLIE0001.FRN"), *EscribirFrn(f)).isOk());
  OpcionesListado o;
  // ZONA is a 2-character field, so the skipped zone reads "X ". Skipping 000009 leaves Zaragoza
  // at 10+20=30 and the grand total at 150+30+30=210.
  o.bFor = [this] { return t_.GetText("ZONA") != "X "; };  // skipped: ends no group
  t_.GoTop();
  const auto got = lines(run(path("CLIE0001.FRN"), o));
  // A total's label stands on the line above its amounts; a group of one row has none.
  const std::vector<std::string> want = {
      "LISTADO DE CLIENTES", "Cliente Importe", "Provincia: Madrid", "000001 100,00", "000002 50,00",
      "* Subtotal",          "150,00",          "Provincia: Sevilla", "000003 30,00", "Provincia: Zaragoza",
      "000004 10,00",        "000005 20,00",    "* Subtotal",         "30,00",        "* Total",
      "210,00"};
  // The listing engine adds page furniture (page numbers): the wanted lines come in order.
  size_t at = 0;
  // A substring search that moves only forward lets page furniture appear between the wanted
  // lines. Sevilla's single row brings no subtotal.
  for (const std::string& w : want) {
    while (at < got.size() && got[at].find(w) == std::string::npos) ++at;
    ASSERT_LT(at, got.size()) << "missing \"" << w << "\" in order; got:\n" << ::testing::PrintToString(got);
    ++at;
  }
}

// Within Madrid, zones N and S hold one row each, so they print no subsubtotal. Zaragoza's zone N
// holds 000004 and 000005, giving a subsubtotal of 30 before the province subtotal.
TEST_F(ReportForm, AGroupChangeAlsoClosesTheSubgroup) {
  FrnFichero f = *LeerFrn(frn110());
  f.aColumns[1].cTotal.clear();
  f.oSubGroup.aText[0] = "ZONA";
  f.oSubGroup.cHeader = "Zona:";
  ASSERT_TRUE(Sustituir(path("CLIE0003.FRN"), *EscribirFrn(f)).isOk());
  OpcionesListado o;
  o.bFor = [this] { return t_.GetText("ZONA") != "X "; };
  t_.GoTop();
  const auto got = lines(run(path("CLIE0003.FRN"), o));
  const std::vector<std::string> want = {
      "Provincia: Madrid",   "Zona: N", "000001 100,00", "Zona: S", "000002 50,00", "* Subtotal", "150,00",
      "Provincia: Sevilla",  "Zona: S",  // the same zone heads the new province again
      "000003 30,00",        "Provincia: Zaragoza", "Zona: N", "000004 10,00", "000005 20,00", "* Subsubtotal",
      "30,00",               "* Subtotal", "30,00", "* Total", "210,00"};
  size_t at = 0;
  for (const std::string& w : want) {
    while (at < got.size() && got[at] != w) ++at;
    ASSERT_LT(at, got.size()) << "missing \"" << w << "\" in order; got:\n" << ::testing::PrintToString(got);
    ++at;
  }
}

// With no group, the added percentage column's total divides its own sum (150) by column 2's total
// (150) and multiplies by 100, printing 100,00 after the 150,00.
TEST_F(ReportForm, ATotalExpressionReadsItsSumAndTheColumnsToItsLeft) {
  FrnFichero f = *LeerFrn(frn110());
  f.oGroup = TFrnGroup{};
  TFrnColumn pct = f.aColumns[1];
  pct.cText = "IMPORTE";
  pct.cTotal = "suma / columna[2] * 100";
  pct.cPicture = "@E 999.99";
  pct.aHeader[0] = "%";
  f.aColumns[1].cTotal.clear();
  f.aColumns.push_back(pct);
  ASSERT_TRUE(Sustituir(path("CLIE0002.FRN"), *EscribirFrn(f)).isOk());
  OpcionesListado o;
  // Madrid comes first in tag order, so the run stops at the first Sevilla row.
  o.bWhile = [this] { return t_.GetText("PROVIN") == "Madrid    "; };
  t_.GoTop();
  const auto got = lines(run(path("CLIE0002.FRN"), o));
  const auto total = std::find(got.begin(), got.end(), "* Total");
  ASSERT_NE(total, got.end()) << ::testing::PrintToString(got);
  ASSERT_NE(total + 1, got.end());
  EXPECT_EQ(*(total + 1), "150,00 100,00");
  // A listing of a single row has no total.
  o.bWhile = [this] { return t_.GetText("CLIENTE") == "000001"; };
  t_.GoTop();
  const auto one = lines(run(path("CLIE0002.FRN"), o));
  for (const std::string& l : one) EXPECT_EQ(l.find("* Total"), std::string::npos) << l;
}

TEST_F(ReportForm, TheWindowsRunnerListsTheTableItIsGiven) {
  FrnFichero f = *LeerFrn(frn110());
  f.aColumns[1].cTotal.clear();
  f.oGroup = TFrnGroup{};
  ASSERT_TRUE(Sustituir(path("CLIE0004.FRN"), *EscribirFrn(f)).isOk());
  // Installs the windows runner. The table comes from o.table while the current alias is
  // "NINGUNA", and the record pointer is off the top.
  InstalarListadosFormato();
  EXPECT_TRUE(HayListarFrn());
  engine::SelectAlias("NINGUNA");  // the window's table need not be the current one
  OpcionesListado o;
  o.table = &t_;
  t_.Skip();  // the run starts from the top
  const auto got = lines(run(path("CLIE0004.FRN"), o));
  const std::string all = ::testing::PrintToString(got);
  EXPECT_NE(all.find("000001 100,00"), std::string::npos) << all;
  // With no filter, all six rows add up: 100+50+30+10+5+20 = 215.
  EXPECT_NE(all.find("215,00"), std::string::npos) << all;
  SetListarFrn(nullptr);
}

TEST_F(ReportForm, ToASpreadsheetCodesStayTextAndAmountsNumbers) {
  FrnFichero f = *LeerFrn(frn110());
  f.aColumns[1].cTotal.clear();
  ASSERT_TRUE(Sustituir(path("CLIE0005.FRN"), *EscribirFrn(f)).isOk());
  const std::string file = path("clientes.xlsx");
  std::vector<std::string> opened;
  // The open hook records the produced file instead of opening it. The file name comes from the
  // scripted file chooser.
  TListado::SetOpenHook([&](const std::string& x) { opened.push_back(x); });
  ui_.expectChooseFile("", file);
  EXPECT_TRUE(REPORTFORM(path("CLIE0005.FRN"), true));
  TListado::SetOpenHook(nullptr);
  ASSERT_EQ(opened, std::vector<std::string>{file});
  const std::string xml = testing::zipEntry(file, "xl/worksheets/sheet1.xml");
  ASSERT_FALSE(xml.empty());
  // The sheet holds no formulas, only values: codes stay strings so their leading zeros survive,
  // and amounts, subtotals and the total are numbers.
  EXPECT_EQ(xml.find("<f>"), std::string::npos);
  std::map<std::string, std::string> typeOf;
  for (const auto& [ref, cell] : testing::sheetCells(xml)) typeOf[cell.value] = cell.type;
  EXPECT_TRUE(typeOf["000001"] == "inlineStr" || typeOf["000001"] == "s") << typeOf["000001"];
  EXPECT_EQ(typeOf["100"], "n");
  EXPECT_EQ(typeOf["150"], "n");  // the Madrid subtotal
  EXPECT_EQ(typeOf["215"], "n");  // the grand total
  EXPECT_TRUE(typeOf.count("Provincia: Madrid"));
}

TEST_F(ReportForm, CancellingStopsWithoutTheGrandTotal) {
  ASSERT_TRUE(Sustituir(path("CLIE0001.FRN"), frn110()).isOk());
  // The hook gets the rows read and the total of 6. Returning false stops the run, so 000003 and
  // the grand total never print.
  ProgresoListadoHook() = [](int read, int total) {
    EXPECT_EQ(total, 6);
    return read < 3;
  };
  const auto got = lines(run(path("CLIE0001.FRN")));
  ProgresoListadoHook() = nullptr;
  const std::string all = ::testing::PrintToString(got);
  EXPECT_NE(all.find("000002"), std::string::npos) << all;
  EXPECT_EQ(all.find("000003"), std::string::npos) << all;
  EXPECT_EQ(all.find("* Total"), std::string::npos) << all;
}

}  // namespace
}  // namespace korvex::reports
