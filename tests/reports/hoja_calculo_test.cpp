/*
 * Drives TListado in spreadsheet mode (second constructor argument true) against a scripted file
 * chooser, then reads the saved workbook back through zip and XML helpers. The tests check cell
 * types, values, number formats, sheet names and row layout. The fixture installs an open hook in
 * SetUp so each test can see which files TListado would have opened, and removes it in TearDown.
 * Each listing sits in its own block, so the TListado is destroyed before the workbook is
 * inspected. A separate suite checks NombreHoja, which cleans, shortens and deduplicates sheet
 * names.
 */
#include "reports/hoja_calculo.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include "reports/listado.h"
#include "reports_fixture.h"
#include "xlsx_reader.h"

namespace korvex::reports {
namespace {

using namespace testing;
using engine::Value;

// Shorthand cell builders; dec and day take value() straight from the parse results, so they
// assume their literals are well formed.
Celda txt(const std::string& s) { return Value::text(s); }
Celda dec(const char* s) { return Value::number(Decimal::parse(s).value()); }
Celda day(int y, int m, int d) { return Value::date(Date::fromYmd(y, m, d).value()); }

class HojaCalculoTest : public ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    // Collects, in call order, every file TListado asks to open, so a test can assert one opening
    // or none.
    TListado::SetOpenHook([this](const std::string& f) { opened_.push_back(f); });
  }
  void TearDown() override {
    // The hook is static and its lambda captures this fixture, so it must be cleared before the
    // fixture goes away.
    TListado::SetOpenHook(nullptr);
    ReportsTest::TearDown();
  }
  std::vector<std::string> opened_;
};

TEST_F(HojaCalculoTest, CellsAreTypedWithTheColumnsFormatsAndTextsNeverBecomeFormulas) {
  const std::string file = path("portes.xlsx");
  // ui_ expects a file-choice request whose prompt contains this fragment and answers it with the
  // save path.
  ui_.expectChooseFile("hoja de c", file);
  {
    TListado l("Listado de portes", true);
    ASSERT_TRUE(l.lOk);
    l.AddColumn("Codigo", 'C', 6);
    l.AddColumn("Nombre", 'C', 20);
    // The "@E" picture maps to "#,##0.00;-#,##0.00"; the Z flag on the next column adds an empty
    // zero section, as the format table below checks.
    l.AddColumn("Importe", 'N', std::nullopt, std::nullopt, "@E 99,999.99");
    l.AddColumn("Dto", '%', std::nullopt, std::nullopt, "@EZ 99.99");
    l.AddColumn("Fecha", 'D', 10);
    l.AddColumn("Activo", 'L', 1);
    l.AddColumn("Notas", 'M', 20);
    l.AddGroup({"Cliente 000001"});
    // Texts starting with =, + , - and @ are mixed in so that none of them can turn into a
    // formula.
    l.AddRow({txt("000123"), txt("=HYPERLINK(\"http://x\")"), dec("1234.5"), dec("12.5"), day(2026, 3, 9),
              Value::logical(true), txt("linea 1\r\nlinea 2")});
    // Date() is the empty date; its cell F8 is expected to stay empty.
    l.AddRow({txt("000124"), txt("+34 600 000 000"), dec("0"), dec("0"), Value::date(Date()), Value::logical(false),
              txt("@SUM(A1)")});
    // std::nullopt leaves a cell unset; the last text holds raw non-ASCII bytes, which come back
    // as the multi-byte sequences in H9.
    l.AddRow({txt("000125"), txt("-1+1"), dec("-5"), std::nullopt, std::nullopt, std::nullopt, txt("\xd1" "and\xfa")});
    // A total with no label text and a value only for the third column: "* Total" lands in A10 and
    // the value one row lower in D11.
    l.AddTotal(std::nullopt, {std::nullopt, std::nullopt, dec("1229.5")});
    ASSERT_TRUE(l.End());
  }
  // The workbook is opened exactly once, and only after End succeeds.
  ASSERT_EQ(opened_, std::vector<std::string>{file});
  const std::string xml = zipEntry(file, "xl/worksheets/sheet1.xml");
  ASSERT_FALSE(xml.empty());
  // Searching the raw XML for <f> covers every cell at once, not only those listed below.
  EXPECT_EQ(xml.find("<f>"), std::string::npos) << "no cell holds a formula";
  const auto cells = sheetCells(xml);
  const auto formats = styleFormats(zipEntry(file, "xl/styles.xml"));
  // Turns a cell's style index into its number format; an index past the table yields "?", so the
  // comparison fails instead of throwing.
  auto fmt = [&](const std::string& ref) {
    const int s = cells.at(ref).style;
    return s < static_cast<int>(formats.size()) ? formats[static_cast<size_t>(s)] : std::string("?");
  };
  // A text cell may be written as an inline string or as a shared string; either counts.
  auto isText = [&](const std::string& ref) { return cells.at(ref).type == "inlineStr" || cells.at(ref).type == "s"; };

  // Layout: title in row 1, headings in row 3, data columns from B, with column A left for group
  // and total labels.
  EXPECT_EQ(cells.at("A1").value, "Listado de portes");
  EXPECT_EQ(cells.at("B3").value, "Codigo");
  EXPECT_EQ(cells.at("H3").value, "Notas");
  EXPECT_EQ(cells.at("A6").value, "Cliente 000001");  // row 5 left blank before the group
  // Codes keep their zeros; texts that look like formulas stay texts.
  struct TextCase {
    const char* ref;
    const char* value;
  } texts[] = {{"B7", "000123"},
               {"C7", "=HYPERLINK(\"http://x\")"},
               {"C8", "+34 600 000 000"},
               {"C9", "-1+1"},
               {"H8", "@SUM(A1)"},
               {"H7", "linea 1\nlinea 2"},
               {"H9", "\xc3\x91" "and\xc3\xba"},
               {"G7", "S"},
               {"G8", "N"}};
  for (const auto& t : texts) {
    ASSERT_TRUE(cells.count(t.ref)) << t.ref;
    EXPECT_TRUE(isText(t.ref)) << t.ref << " is " << cells.at(t.ref).type;
    EXPECT_EQ(cells.at(t.ref).value, t.value) << t.ref;
    EXPECT_FALSE(cells.at(t.ref).formula) << t.ref;
  }
  struct NumberCase {
    const char* ref;
    double value;
    const char* format;
  } numbers[] = {
      {"D7", 1234.5, "#,##0.00;-#,##0.00"},
      {"D9", -5, "#,##0.00;-#,##0.00"},
      {"E7", 0.125, "#,##0.00%;-#,##0.00%;"},  // a percentage is its value / 100; Z: zero blank
      {"E8", 0, "#,##0.00%;-#,##0.00%;"},
      {"F7", 46090, "dd-mm-yyyy"},  // 9 March 2026 as a date serial
      {"D11", 1229.5, "#,##0.00;-#,##0.00"},
  };
  // Each numeric cell must have type "n", the expected value and the number format of its column's
  // picture.
  for (const auto& n : numbers) {
    ASSERT_TRUE(cells.count(n.ref)) << n.ref;
    EXPECT_EQ(cells.at(n.ref).type, "n") << n.ref;
    EXPECT_DOUBLE_EQ(std::stod(cells.at(n.ref).value), n.value) << n.ref;
    EXPECT_EQ(fmt(n.ref), n.format) << n.ref;
  }
  EXPECT_EQ(cells.at("A10").value, "* Total");
  EXPECT_TRUE(cells.at("F8").value.empty()) << "an empty date is an empty cell";
}

// A legend takes row 3 and pushes the headings to row 5 and the data to row 7. NewPage opens a
// second sheet, and since it reuses the title, NombreHoja numbers its name "(2)". In the sheet
// name the colon and brackets are dropped and "/" becomes "-".
TEST_F(HojaCalculoTest, ALegendMovesTheHeadingsAndNewPageAddsANumberedSheet) {
  const std::string file = path("dos.xlsx");
  ui_.expectChooseFile("", file);
  {
    TListado l("Resumen: 01/2026 [todo]", true);
    l.cLegend = "Del 01/01/2026 al 31/01/2026";
    l.AddColumn("Camion", 'C', 4);
    l.AddRow({txt("0001")});
    l.NewPage("Resumen: 01/2026 [todo]");
    l.AddColumn("Conductor", 'C', 6);
    l.AddRow({txt("000007")});
    ASSERT_TRUE(l.End());
  }
  EXPECT_EQ(sheetNames(zipEntry(file, "xl/workbook.xml")),
            (std::vector<std::string>{"Resumen 01-2026 todo", "Resumen 01-2026 todo(2)"}));
  const auto first = sheetCells(zipEntry(file, "xl/worksheets/sheet1.xml"));
  EXPECT_EQ(first.at("A3").value, "Del 01/01/2026 al 31/01/2026");
  EXPECT_EQ(first.at("B5").value, "Camion");
  EXPECT_EQ(first.at("B7").value, "0001");
  const auto second = sheetCells(zipEntry(file, "xl/worksheets/sheet2.xml"));
  EXPECT_EQ(second.at("B5").value, "Conductor");  // the legend heads each column set
  EXPECT_EQ(second.at("B7").value, "000007");
}

// With the chooser cancelled, lOk is false; later calls are still accepted, End reports failure
// and nothing is opened.
TEST_F(HojaCalculoTest, CancellingTheFileProducesNothing) {
  ui_.expectChooseFile("", std::nullopt);
  TListado l("Listado", true);
  EXPECT_FALSE(l.lOk);
  l.AddColumn("A", 'C', 1);
  l.AddRow({txt("x")});
  EXPECT_FALSE(l.End());
  EXPECT_TRUE(opened_.empty());
}

// A 200000-byte file already sits at the path; a smaller result shows the old file was truncated,
// not written over in place.
TEST_F(HojaCalculoTest, SavingReplacesAnOlderWorkbookWhole) {
  const std::string file = path("viejo.xlsx");
  {
    QFile old(QString::fromStdString(file));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(200000, 'x'));
  }
  ui_.expectChooseFile("", file);
  TListado l("Listado", true);
  l.AddColumn("A", 'C', 1);
  l.AddRow({txt("x")});
  ASSERT_TRUE(l.End());
  EXPECT_LT(QFileInfo(QString::fromStdString(file)).size(), 200000);
  EXPECT_FALSE(zipEntry(file, "xl/worksheets/sheet1.xml").empty());
}

// Escape, form-feed and bell bytes are removed from group headings, cells, total labels and total
// values, while CR LF still becomes LF.
TEST_F(HojaCalculoTest, ControlBytesInValuesAreDropped) {
  const std::string file = path("control.xlsx");
  ui_.expectChooseFile("", file);
  {
    TListado l("Listado", true);
    l.AddColumn("Nombre", 'C', 20);
    l.AddColumn("Notas", 'M', 20);
    l.AddGroup({"GRUPO\x1b" "E"});
    l.AddRow({txt("ANTES\x0c" "DESPUES"), txt("LINEA1\r\nLINEA2\x07")});
    // The total label goes to A8 and its value to B9, one row below.
    l.AddTotal(std::vector<std::string>{"SUMA\x0c"}, {txt("FIN\x1b")});
    ASSERT_TRUE(l.End());
  }
  const auto cells = sheetCells(zipEntry(file, "xl/worksheets/sheet1.xml"));
  EXPECT_EQ(cells.at("A6").value, "GRUPOE");
  EXPECT_EQ(cells.at("B7").value, "ANTESDESPUES");
  EXPECT_EQ(cells.at("C7").value, "LINEA1\nLINEA2");
  EXPECT_EQ(cells.at("A8").value, "SUMA");
  EXPECT_EQ(cells.at("B9").value, "FIN");
}

// A path inside a directory that does not exist makes the save fail; ui_ expects the stop message,
// and nothing is opened.
TEST_F(HojaCalculoTest, AWorkbookThatCannotBeSavedIsToldAndNotOpened) {
  ui_.expectChooseFile("", path("no/existe/libro.xlsx"));
  ui_.expectStop("No se ha podido guardar la hoja de c");
  TListado l("Listado", true);
  l.AddColumn("A", 'C', 1);
  l.AddRow({txt("x")});
  EXPECT_FALSE(l.End());
  EXPECT_TRUE(opened_.empty());
}

// Forbidden characters are removed and "/" becomes "-". Surrounding quotes go, and an empty result
// becomes "Hoja". The 31-character cap includes the suffix: 27 + "(12)" = 31. A name already
// taken, compared without case, gets the next free "(n)".
TEST(NombreHoja, LosesForbiddenCharactersStaysShortAndUnique) {
  struct Case {
    std::string title;
    std::vector<std::string> taken;
    std::string suffix, name;
  } cases[] = {
      {"Ventas 2026/03: [total]*?\\", {}, "", "Ventas 2026-03 total"},
      {"'Citado'", {}, "", "Citado"},
      {"", {}, "", "Hoja"},
      {"[]:*?", {}, "", "Hoja"},
      {std::string(40, 'A'), {}, "", std::string(31, 'A')},
      {std::string(40, 'A'), {}, "(12)", std::string(27, 'A') + "(12)"},
      {"Clientes", {"CLIENTES"}, "", "Clientes(2)"},
      {"Clientes", {"Clientes", "Clientes(2)"}, "", "Clientes(3)"},
      {"Cami\xc3\xb3n", {}, "", "Cami\xc3\xb3n"},  // counted in characters, not bytes
  };
  for (const auto& c : cases) {
    const std::string name = NombreHoja(c.title, c.taken, c.suffix);
    EXPECT_EQ(name, c.name) << c.title;
    // The length is measured in QString units, so a two-byte UTF-8 letter counts once.
    EXPECT_LE(QString::fromStdString(name).size(), 31);
  }
}

}  // namespace
}  // namespace korvex::reports
