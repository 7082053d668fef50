// Print formats laid out as text lines: fields under their conditions, widths, pictures
// and fonts, memo continuation, letterhead lines, catalogue names, the page hook, and
// the choosing, loading and saving of the files.
#include "reports/formato.h"

#include <gtest/gtest.h>

#include "../engine/expr_fixture.h"
#include "../engine/temp_dir.h"
#include "core/scripted_ui.h"
#include "core/scripted_ui_gtest.h"
#include "reports/ficheros.h"

namespace korvex::reports {
namespace {

using engine::Value;
using engine::ValueType;
using engine::testing::FakeTable;
using namespace std::string_literals;

// Catalogue with two kinds: FACTURA declares a scheme and four sections, the first listing three
// named fields and one named condition; RECIBO has no ESQUEMA line, which leaves lEsquema empty.
const char* const kCatalogo =
    "FORMATO: FACTURA\n"
    "ESQUEMA: SI\n"
    "Secci\xF3n: Cabecera\n"
    "Campos:\n"
    "Cliente,C,20,0,cCliente\n"
    "Total,N,10,2,nTotal\n"
    "Observaciones,M,30,0,cObserva\n"
    "Condiciones:\n"
    "Con total,nTotal <> 0\n"
    "Secci\xF3n: Lineas de detalle\n"
    "Secci\xF3n: Suma y sigue\n"
    "Secci\xF3n: Pie del documento\n"
    "FORMATO: RECIBO\n"
    "Secci\xF3n: Cuerpo\n";

// Output that keeps each printed line as text and only counts letterhead calls.
struct Recorder : SalidaFormato {
  std::vector<std::string> lines;
  int membretes = 0;
  void PrintLine(std::string_view text) override { lines.emplace_back(text); }
  void Membrete(const TFormato&) override { ++membretes; }
};

// Builds a field with width, picture, condition, font and the blanks before and after it; the
// defaults give a plain field in font 'N'.
TFmtCampo campo(std::string expr, int width, std::string pic = "", std::string cond = "", char font = 'N',
                int before = 0, int after = 0) {
  TFmtCampo c;
  c.cExpresion = std::move(expr);
  c.nAnchura = width;
  c.cFormato = std::move(pic);
  c.cCondicion = std::move(cond);
  c.cTipoLetra = font;
  c.nEspAntes = before;
  c.nEspDespues = after;
  return c;
}

class FormatoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Sustituir(dir.file("Impresos.cnf"), kCatalogo).isOk());
    fmt.SetTabla(&table);
    fmt.SetSalida(&out);
    // No letterhead rows, so the printed lines start at the top of the page.
    fmt.nMembrete = 0;
    // Nuevo makes an empty format with one section per catalogued section of FACTURA, four of
    // them.
    ASSERT_TRUE(fmt.Nuevo().isOk());
    ASSERT_EQ(fmt.aSecciones.size(), 4u);
    // Printer codes come out as their names in angle brackets, so the expected lines show where
    // each font starts and ends.
    fmt.bCodigo = [](std::string_view c) { return "<" + std::string(c) + ">"; };
    table.set("NOMBRE", "Ana").set("IMPORTE", "1234.5").set("NOTAS", "");
  }
  // Prints one line made of `campos` in the header section; the lines it gave.
  std::vector<std::string> print(std::vector<TFmtCampo> campos, std::string cond = "") {
    // Replaces whatever the header held with the single line under test.
    fmt.aSecciones[0].aLineas = {TFmtLinea{std::move(cond), std::move(campos)}};
    out.lines.clear();
    fmt.BeginPage();
    fmt.nRow = 1;  // past the letterhead
    // Seccion prints a section by name and returns how many lines it gave, or an error.
    auto n = fmt.Seccion("Cabecera");
    EXPECT_TRUE(n.isOk()) << n.message();
    return out.lines;
  }

  enginetest::TempDir dir;
  // Fields are name, type, width and, for numbers, decimals; the widths matter wherever a field
  // prints at width 0.
  FakeTable table{{"NOMBRE", 'C', 10}, {"IMPORTE", 'N', 10, 2}, {"FECHA", 'D', 8}, {"NOTAS", 'M', 10}};
  TFormato fmt{"FACTURA", dir.path().string()};
  Recorder out;
};

TEST_F(FormatoTest, FieldsByTypeWidthPictureAndCondition) {
  // With nCero at 0 the condition nCero <> 0 is false.
  fmt.Publicar("nCero", Value::number(Decimal(0)));
  const struct {
    std::vector<TFmtCampo> campos;
    const char* line;
  } cases[] = {
      {{campo("NOMBRE", 6, "@!"), campo("'|'", 1)}, "ANA   |"},
      {{campo("NOMBRE", 0), campo("'|'", 0)}, "Ana       |"},
      {{campo("TRIM(NOMBRE)", 0), campo("'|'", 0)}, "Ana|"},
      // A field whose condition is false takes no room.
      {{campo("'a'", 3, "", "nCero <> 0"), campo("'b'", 2)}, "b "},
      {{campo("IMPORTE", 10, "@E 999,999.99")}, "  1.234,50"},
      // Too wide: blanks go first; rather than lose digits, asterisks.
      {{campo("IMPORTE", 8, "@E 999,999.99")}, "1.234,50"},
      {{campo("IMPORTE", 6, "@E 999,999.99")}, "******"},
      // Without a picture: the field's decimals, rounded half away from zero.
      {{campo("IMPORTE", 9, "", "", 'N'), campo("'|'", 1)}, "     1235|"},
      {{campo("IMPORTE * 1000", 6)}, "******"},
      // An empty date prints as blanks; a date as day/month/year.
      {{campo("FECHA", 10), campo("'|'", 1)}, "          |"},
      {{campo("CTOD('05/02/2024')", 12), campo("'|'", 1)}, "05/02/2024  |"},
      {{campo("IMPORTE > 0", 2), campo("IMPORTE < 0", 1)}, "S N"},
      // "=" pictures are evaluated for each value.
      {{campo("IMPORTE", 10, "=IIF(IMPORTE > 1000, '@E 99,999.99', '@E 9999')")}, " 1.234,50 "},
      // Blanks before and after, fonts switched and back to normal at the end.
      {{campo("'x'", 1, "", "", 'C', 2, 1), campo("'y'", 1, "", "", 'E'), campo("'z'", 1)},
       "<CO>  x <co><EX>y<ex>z"},
      {{campo("'p'", 1, "", "", 'P')}, "<12>p<10>"},
  };
  // Worked cases: width 0 takes the value's own width, so NOMBRE, 10 wide, prints Ana and seven
  // blanks; a logical prints S or N padded to its width; IMPORTE with no picture rounds 1234.5 to
  // 1235 in 9 columns.
  for (const auto& c : cases) {
    auto lines = print(c.campos);
    ASSERT_EQ(lines.size(), 1u) << c.line;
    EXPECT_EQ(lines[0], c.line);
  }
  fmt.Publicar("nCero", Value::number(Decimal(1)));
  // With nCero at 1 the field prints and keeps its three columns.
  EXPECT_EQ(print({campo("'a'", 3, "", "nCero <> 0"), campo("'b'", 2)})[0], "a  b ");
}

TEST_F(FormatoTest, AMemoContinuesInItsOwnColumn) {
  std::vector<int> hook;
  // Records the count passed for each new line; the hook answers false every time.
  fmt.bNewLine = [&](int n) {
    hook.push_back(n);
    return false;
  };
  // 70 characters: 30 a, 30 b, 10 c.
  table.set("NOTAS", std::string(30, 'a') + std::string(30, 'b') + std::string(10, 'c'));
  // Obs: is 4 wide with 1 blank after, so the memo starts at column 5 and its continuation lines
  // are indented 5 blanks; 70 characters at width 30 give three lines.
  auto lines = print({campo("'Obs:'", 4, "", "", 'N', 0, 1), campo("NOTAS", 30, "", "", 'N', 0, 1), campo("'#'", 1)});
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Obs: " + std::string(30, 'a'));
  EXPECT_EQ(lines[1], "     " + std::string(30, 'b'));
  // Fields after the memo come out on its last line: 10 c, 20 blanks of padding, the memo's 1
  // blank after, then '#'.
  EXPECT_EQ(lines[2], "     " + std::string(10, 'c') + std::string(20, ' ') + " #");
  EXPECT_EQ(hook, (std::vector<int>{1, 1, 1}));  // every line counted for the page

  // Words wrap at blanks and memo line breaks are kept.
  table.set("NOTAS", "uno dos tres\r\ncuatro");
  lines = print({campo("NOTAS", 8)});
  // Each piece is padded to width 8, and the CR LF starts a new piece.
  EXPECT_EQ(lines, (std::vector<std::string>{"uno dos ", "tres    ", "cuatro  "}));

  // An empty memo adds nothing, not even its width; its blanks after stay.
  table.set("NOTAS", "");
  // 'a', then the memo's 2 blanks after, then 'b'.
  EXPECT_EQ(print({campo("'a'", 1), campo("NOTAS", 30, "", "", 'N', 0, 2), campo("'b'", 1)})[0], "a  b");

  // Width 0: each memo line whole, never one character a line.
  table.set("NOTAS", "una linea larga\notra");
  EXPECT_EQ(print({campo("NOTAS", 0)}), (std::vector<std::string>{"una linea larga", "otra"}));
}

TEST_F(FormatoTest, CatalogueNamesStandForTheirExpressionsAndConditions) {
  fmt.Publicar("cCliente", Value::text("Transportes Sur"));
  fmt.Publicar("nTotal", Value::number(*Decimal::parse("12.5")));
  fmt.Publicar("cObserva", Value::text(std::string(35, 'o')));
  // Cliente and Total resolve to cCliente and nTotal; Con total stands for nTotal <> 0, and 12.5
  // is not over 100, so the line prints: 15 letters padded to 16, then 12.50 under 999.99 in 6
  // columns.
  auto lines = print({campo("Cliente", 16), campo("Total", 6, "999.99")}, "Con total & No:(nTotal > 100)");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Transportes Sur  12.50");
  // The catalogue's type M makes a published text a memo.
  lines = print({campo("Observaciones", 30)});
  // 35 characters at width 30 wrap to two lines.
  EXPECT_EQ(lines.size(), 2u);

  fmt.Publicar("nTotal", Value::number(Decimal(0)));
  // With nTotal at 0 the named condition is false and the section prints nothing.
  EXPECT_TRUE(print({campo("Cliente", 16)}, "Con total").empty());
}

TEST_F(FormatoTest, PrintedDataLosesControlBytesButPrinterCodesStay) {
  table.set("NOMBRE", "A\x1b" "E\x0c" "B");
  fmt.Publicar("cCliente", Value::text("X\x1b@Y"));
  fmt.Registrar("PRINT_CH", ValueType::Character, {ValueType::Character}, 1,
                [](const std::vector<Value>& a) { return Value::text(a[0].asText() == "NE" ? "\x1b" "E" : ""); });
  auto lines = print({campo("NOMBRE", 0), campo("cCliente", 0), campo("PRINT_CH('NE')", 0)});
  // The table's ESC and form feed each show as a blank, with NOMBRE padded to its 10 columns; the
  // published text loses its ESC; the registered function's bytes stay.
  EXPECT_EQ(lines[0], "A E B     X@Y\x1b" "E");
}

TEST_F(FormatoTest, TheLetterheadOpensEachPage) {
  fmt.nMembrete = 3;
  fmt.nMargenSup = 2;
  fmt.cMembrete = "{\\rtf1 Transportes}";
  fmt.BeginPage();
  // The first line of a page returns the rows it advanced: itself, the 2-row top margin and the 3
  // letterhead rows.
  EXPECT_EQ(fmt.PrintLine("primera"), 1 + 2 + 3);
  EXPECT_EQ(fmt.PrintLine("segunda"), 1);
  EXPECT_EQ(out.lines, (std::vector<std::string>{"", "", "", "primera", "segunda"}));
  EXPECT_EQ(out.membretes, 1);
  fmt.BeginPage();
  fmt.cMembrete.clear();
  // With cMembrete empty the rows are still counted but Membrete is not called.
  EXPECT_EQ(fmt.PrintLine("otra"), 6);
  EXPECT_EQ(out.membretes, 1);
}

TEST_F(FormatoTest, SectionsPrintedFromTheHookKeepTheCallersSection) {
  fmt.Publicar("nTotal", Value::number(Decimal(5)));
  // Index 2 is Suma y sigue, in catalogue order.
  fmt.aSecciones[2].aLineas = {TFmtLinea{"", {campo("'suma y sigue'", 0)}}};
  fmt.aSecciones[0].aLineas = {TFmtLinea{"Con total", {campo("'uno'", 0)}},
                               TFmtLinea{"Con total", {campo("Total", 5, "99.99")}}};
  int calls = 0;
  fmt.bNewLine = [&](int) {
    if (++calls == 2) {
      // A section printed from inside the hook must not take over: the header's count and
      // remaining line carry on afterwards.
      EXPECT_TRUE(fmt.Seccion("Suma y sigue", false).isOk());
    }
    return false;
  };
  fmt.nRow = 1;
  auto n = fmt.Seccion("Cabecera");
  ASSERT_TRUE(n.isOk()) << n.message();
  // Only the header's two lines count; the line printed from the hook does not.
  EXPECT_EQ(*n, 2);
  EXPECT_EQ(out.lines, (std::vector<std::string>{"uno", "suma y sigue", " 5.00"}));
  // CountLines counts a section's lines; for an uncatalogued name it gives 0 and Seccion prints
  // nothing.
  EXPECT_EQ(fmt.CountLines("Cabecera"), 2);
  EXPECT_EQ(fmt.CountLines("Otros conceptos"), 0);
  EXPECT_EQ(*fmt.Seccion("Otros conceptos"), 0);
}

TEST_F(FormatoTest, AFailingExpressionStopsTheDocumentNamingIt) {
  ScriptedUi ui;
  setUi(&ui);
  // The message names the parse error, the section and the last expression evaluated.
  ui.expectStop("Se ha producido un error al imprimir el documento:\r\n\r\nExpresión incorrecta en la posición 1: "
                "función desconocida 'MEMOREAD'\r\nSección \"Cabecera\"\r\n\r\n\r\n"
                "La última expresión evaluada fue:\r\n\r\nMEMOREAD('/etc/passwd')");
  fmt.aSecciones[0].aLineas = {TFmtLinea{"", {campo("'a'", 1), campo("MEMOREAD('/etc/passwd')", 10)}}};
  auto n = fmt.Seccion("Cabecera");
  EXPECT_FALSE(n.isOk());
  // The whole line fails, so even 'a' before the bad field is not printed.
  EXPECT_TRUE(out.lines.empty());
  setUi(nullptr);
}

// A format of the kind on disk: its bytes.
std::string fichero(std::string_view version, std::string_view secciones) {
  // Header bytes as the file holds them; 1.40 adds a paper-type field and 1.30 an orientation
  // letter, so older versions are shorter.
  std::string b = "Dise\xF1o de impreso.  Ver. "s + std::string(version) + "\x1A" + "\x07" + "Factura";
  if (version >= "1.40") b += "    9";
  if (version >= "1.30") b += "H";
  return b + "\x42\x01\x02\x03\x04"s + std::string(secciones);
}

TEST_F(FormatoTest, LoadingChecksTheCatalogueAndSavingWrites140) {
  const std::string detalle = "\x11Lineas de detalle\x01\x00\x01\x04nImp\x00\x00 10 2  0  0N"s;
  ASSERT_TRUE(Sustituir(dir.file("FACT0001.FTO"), fichero("1.20", detalle)).isOk());
  TFormato f("FACTURA", dir.path().string());
  ASSERT_TRUE(f.Load(dir.file("FACT0001.FTO")));
  // The version text 1.20 reads as 120.
  EXPECT_EQ(f.nVersion, 120);
  EXPECT_EQ(f.cOrient, "V");
  EXPECT_EQ(f.nPaperType, 9);
  ASSERT_EQ(f.aSecciones.size(), 4u);  // every catalogued section, in order
  EXPECT_EQ(f.aSecciones[1].aLineas.size(), 1u);
  // FACTURA declares a scheme, so the flag has a value, false for this file.
  EXPECT_EQ(f.lEsquema, std::optional<bool>(false));

  ASSERT_TRUE(f.Save(dir.file("FACT0002.FTO")).isOk());
  const std::string empty = "\x00"s;
  // Saved as 1.40 with all four sections in catalogue order, those the file lacked written empty;
  // offset 43 (30 header bytes, 8 for the name, 5 for the paper type) is the orientation letter, V
  // as loaded.
  EXPECT_EQ(*LeerEntero(dir.file("FACT0002.FTO")),
            fichero("1.40", "\x08" "Cabecera"s + empty + detalle + "\x0c" "Suma y sigue" + empty +
                                "\x11Pie del documento" + empty)
                .replace(30 + 8 + 5, 1, "V"));
  // A scheme is written only when the kind has one and it is not empty.
  f.lEsquema = true;
  f.aEsquema = {"linea de esquema"};
  ASSERT_TRUE(f.Save(dir.file("FACT0003.FTO")).isOk());
  TFormato g("FACTURA", dir.path().string());
  ASSERT_TRUE(g.Load(dir.file("FACT0003.FTO")));
  EXPECT_EQ(g.lEsquema, std::optional<bool>(true));
  EXPECT_EQ(g.aEsquema, f.aEsquema);
  TFormato recibo("RECIBO", dir.path().string());
  ASSERT_TRUE(recibo.Nuevo().isOk());
  // RECIBO has no ESQUEMA line, so the flag stays empty.
  EXPECT_FALSE(recibo.lEsquema.has_value());

  // Load failures tell the file and the reason.
  ASSERT_TRUE(Sustituir(dir.file("FACT0009.FTO"), fichero("1.40", "\x07Ninguna\x00"s)).isOk());
  // Cut 25 bytes into the section data, so the reader runs out.
  ASSERT_TRUE(Sustituir(dir.file("FACT0008.FTO"), fichero("1.40", detalle.substr(0, 25))).isOk());
  ScriptedUi ui;
  setUi(&ui);
  ui.expectStop("No se puede abrir el formato:\r\n\r\n" + dir.file("FACT0009.FTO") +
                "\r\n\r\nError: la sección \"Ninguna\" no está en el catálogo");
  ui.expectStop("Error: el fichero está incompleto");
  ui.expectStop("Error: ");
  // The three failures consume the three expected stops in order: unknown section, short file,
  // missing file.
  EXPECT_FALSE(g.Load(dir.file("FACT0009.FTO")));
  EXPECT_FALSE(g.Load(dir.file("FACT0008.FTO")));
  EXPECT_FALSE(g.Load(dir.file("FACT0404.FTO")));
  ui.verify();
  setUi(nullptr);
}

TEST_F(FormatoTest, SelectFileTakesBareNamesAndMasksOnly) {
  ASSERT_TRUE(Sustituir(dir.file("FACT0001.FTO"), fichero("1.40", "")).isOk());
  std::vector<std::string> asked;
  TFormato f("FACTURA", dir.path().string());
  // The chooser callback is reached only for masks; it gets the format and returns a name.
  f.bElegir = [&](TFormato& self) -> std::optional<std::string> {
    asked.push_back(self.cPrefijo);
    return "FACT0001.FTO";
  };
  EXPECT_TRUE(f.SelectFile("FACT0001.FTO"));
  EXPECT_TRUE(f.SelectFile("fact0001.fto"));  // any case of the name
  EXPECT_TRUE(asked.empty());
  EXPECT_FALSE(f.SelectFile("FACT0404.FTO"));  // a name that does not exist loads nothing
  // Parent steps, absolute paths, subfolders, drive letters and the empty name are all refused
  // before any chooser runs.
  for (const char* bad : {"../FACT0001.FTO", "/etc/passwd", "sub/FACT*.FTO", "C:FACT0001.FTO", "..", ""})
    EXPECT_FALSE(f.SelectFile(bad)) << bad;
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(f.SelectFile("FACT*.FTO"));
  // cPrefijo holds FACT when the chooser runs.
  EXPECT_EQ(asked, (std::vector<std::string>{"FACT"}));
  f.bElegir = [](TFormato&) -> std::optional<std::string> { return "../FACT0001.FTO"; };
  // A name the chooser returns goes through the same check, so a parent path loads nothing.
  EXPECT_FALSE(f.SelectFile("FACT*.FTO"));
}

TEST(PartirTexto, WrapsAtBlanksNeverBelowOneCharacter) {
  const struct {
    const char* text;
    int width;
    std::vector<std::string> lines;
  } cases[] = {
      {"abcdef", 3, {"abc", "def"}},
      {"ab cd ef", 5, {"ab cd", "ef"}},
      {"ab  cd", 3, {"ab", "cd"}},
      {"x\n\ny\n", 4, {"x", "", "y"}},
      {"abc", 0, {"abc"}},
      {"abc", -1, {"abc"}},
      {"", 5, {""}},
  };
  // A word longer than the width is cut; blanks at a break are dropped; a trailing line break adds
  // no empty line; width 0 or below keeps the text whole; empty text gives one empty line.
  for (const auto& c : cases) EXPECT_EQ(PartirTexto(c.text, c.width), c.lines) << c.text;
}

}  // namespace
}  // namespace korvex::reports
