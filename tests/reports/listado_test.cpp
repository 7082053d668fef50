/*
 * Prints TListado listings to PDF through the shared Printer, then checks the result with text and
 * word-position extraction. The tests cover page breaks, repeated headings and page numbers, font
 * shrinking and the switch to landscape, multi-line cells, group headings kept with their next
 * row, total layout, cell fitting, page ranges and NewPage. The fixture resets Printer to A4
 * portrait before each test because Printer() is shared state that an earlier test may have
 * changed. listing() wraps each body between StartDoc and EndDoc and records the font size and
 * orientation chosen, read after End. CCOL2LETRA is checked on its own.
 */
#include "reports/listado.h"

#include <gtest/gtest.h>

#include <regex>

#include "reports/printer.h"
#include "reports_fixture.h"

namespace korvex::reports {
namespace {

using namespace testing;
using engine::Value;

Celda txt(const std::string& s) { return Value::text(s); }
Celda num(long long n) { return Value::number(Decimal(n)); }
Celda dec(const char* s) { return Value::number(Decimal::parse(s).value()); }

class ListadoTest : public ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    Printer().lLandscape = false;
    Printer().nPaperType = kPaperA4;
  }
  // Runs `body` on a printed listing whose pages go into a PDF; returns the file.
  template <typename F>
  std::string listing(F body, const std::string& name = "listado.pdf") {
    const std::string file = path(name);
    EXPECT_TRUE(Printer().StartDoc("Listado", file));
    {
      TListado l("Listado de prueba", false);
      EXPECT_TRUE(l.lOk);
      body(l);
      EXPECT_TRUE(l.End());
      // Read after End but before the listing goes out of scope, since both depend on the
      // measuring End completes.
      lastFontSize_ = l.FontSize();
      lastLandscape_ = l.Landscape();
    }
    EXPECT_TRUE(Printer().EndDoc());
    return file;
  }
  int lastFontSize_ = 0;
  bool lastLandscape_ = false;
};

// Counts exact word matches on one page; each match adds the bool as 0 or 1.
int wordsOnPage(const std::vector<Word>& words, const std::string& text, int page) {
  int n = 0;
  for (const auto& w : words) n += w.text == text && w.page == page;
  return n;
}

TEST_F(ListadoTest, ColumnsWithoutRowsPrintOnePageWithTitleHeadingsAndNumber) {
  const std::string file = listing([](TListado& l) {
    l.AddColumn("Codigo", 'C', 6);
    l.AddColumn("Importe", 'N', std::nullopt, std::nullopt, "@E 99,999.99");
  });
  EXPECT_EQ(pdfPages(file), 1);
  const std::string text = pdfText(file);
  EXPECT_NE(text.find("Listado de prueba"), std::string::npos);
  EXPECT_NE(text.find("Codigo"), std::string::npos);
  EXPECT_NE(text.find("Importe"), std::string::npos);
  EXPECT_TRUE(std::regex_search(text, std::regex("P\xc3\xa1gina +1")));
}

// 150 rows force at least three pages. Every page must carry the column heading, the company
// heading and its own number exactly once. Row codes must then appear in increasing order on pages
// that never go back, ending at 1150, so every row printed once.
TEST_F(ListadoTest, PagesBreakWithHeadingsRepeatedNumberedAndEveryRowOnce) {
  constexpr int kRows = 150;
  const std::string file = listing([](TListado& l) {
    l.cHeading = "EMPRESA DEMO";
    l.AddColumn("Codigo", 'C', 6);
    l.AddColumn("Nombre", 'C', 20);
    for (int i = 0; i < kRows; ++i) l.AddRow({txt("R" + std::to_string(1000 + i)), txt("Nombre")});
  });
  const int pages = pdfPages(file);
  ASSERT_GE(pages, 3);
  const auto words = pdfWords(file);
  for (int p = 1; p <= pages; ++p) {
    EXPECT_EQ(wordsOnPage(words, "Codigo", p), 1) << p;
    EXPECT_EQ(wordsOnPage(words, "EMPRESA", p), 1) << p;
    EXPECT_EQ(wordsOnPage(words, std::to_string(p), p), 1) << "page number " << p;
  }
  int expected = 1000, lastPage = 1;
  for (const auto& w : words) {
    // Only the five-character row codes R1000 to R1149 pass; headings and page numbers are
    // skipped.
    if (w.text.size() != 5 || w.text[0] != 'R') continue;
    EXPECT_EQ(w.text, "R" + std::to_string(expected)) << "rows in order, none twice";
    EXPECT_GE(w.page, lastPage);
    lastPage = w.page;
    ++expected;
  }
  EXPECT_EQ(expected, 1000 + kRows);
}

TEST_F(ListadoTest, FontShrinksThenTurnsToLandscapeAndAtFourPointsOverruns) {
  struct Case {
    int width;  // one column of this many characters
    std::string face;
    int size;
    bool landscape;
  } cases[] = {
      {50, "Courier New", 11, false},
      {82, "Courier New", 11, false},  // 84 characters of 110 units fit 9621
      {82, "Arial", 10, false},        // counted 15 % wider than its "0": not at 11
      {150, "Courier New", 9, true},   // not even at 7 in portrait
      {400, "Courier New", 4, true},   // nothing fits: 4 points, past the edge
  };
  // Each case prints one column of the given width and checks the chosen size and orientation.
  // pdfinfo confirms that the orientation reached the page itself: 595 x 842 points is A4
  // portrait, 842 x 595 landscape.
  for (const auto& c : cases) {
    const std::string file = listing(
        [&](TListado& l) {
          l.cFont = c.face;
          l.AddColumn("Ancha", 'C', c.width);
          l.AddRow({txt("X")});
        },
        "w" + std::to_string(c.width) + c.face + ".pdf");
    EXPECT_EQ(lastFontSize_, c.size) << c.width << " " << c.face;
    EXPECT_EQ(lastLandscape_, c.landscape) << c.width;
    const std::string info = run("pdfinfo " + quoted(file));
    EXPECT_NE(info.find(c.landscape ? "842 x 595 pts" : "595 x 842 pts"), std::string::npos) << info;
  }
}

// 55 short rows nearly fill the first page. The memo column is only 3 wide, so each of the 20 memo
// words takes its own line. The cell starts on page 1 and ends on page 2 under a reprinted "Notas"
// heading, with no word lost.
TEST_F(ListadoTest, ALongMultiLineCellContinuesOnTheNextPageUnderRepeatedHeadings) {
  const std::string file = listing([](TListado& l) {
    l.AddColumn("Codigo", 'C', 6);
    l.AddColumn("Notas", 'M', 3);
    for (int i = 0; i < 55; ++i) l.AddRow({txt("R"), txt("")});
    std::string memo;
    for (int i = 10; i < 30; ++i) memo += "L" + std::to_string(i) + " ";
    l.AddRow({txt("LARGO"), txt(memo)});
  });
  ASSERT_EQ(pdfPages(file), 2);
  const auto words = pdfWords(file);
  const Word* first = findWord(words, "L10");
  const Word* last = findWord(words, "L29");
  ASSERT_TRUE(first && last);
  EXPECT_EQ(first->page, 1);
  EXPECT_EQ(last->page, 2);
  EXPECT_EQ(wordsOnPage(words, "Notas", 2), 1);
  for (int i = 10; i < 30; ++i) EXPECT_TRUE(findWord(words, "L" + std::to_string(i))) << i;
}

TEST_F(ListadoTest, AGroupHeadingIsNeverLeftAloneAtThePageFoot) {
  // Whatever the number of rows before it, the heading shares its page with the row
  // that follows it.
  for (int rows = 50; rows <= 62; ++rows) {
    // Thirteen consecutive row counts move the group heading step by step across the page foot.
    const auto words = pdfWords(listing(
        [&](TListado& l) {
          l.AddColumn("Codigo", 'C', 8);
          for (int i = 0; i < rows; ++i) l.AddRow({txt("R")});
          l.AddGroup({"GRUPO"});
          l.AddRow({txt("PRIMERA")});
        },
        "g" + std::to_string(rows) + ".pdf"));
    const Word* group = findWord(words, "GRUPO");
    const Word* row = findWord(words, "PRIMERA");
    ASSERT_TRUE(group && row) << rows;
    EXPECT_EQ(group->page, row->page) << rows << " rows before the group";
  }
}

TEST_F(ListadoTest, TotalLabelLinesComeBeforeTheValuesAndAnEmptyEntryIsABlankLine) {
  // Returns the top of the label word and of the total value; a missing word gives 0, and the
  // check inside has already reported it.
  auto totalAt = [&](std::vector<std::string> label, const std::string& name) {
    const auto words = pdfWords(listing(
        [&](TListado& l) {
          l.AddColumn("Codigo", 'C', 10);
          l.AddColumn("Importe", 'N', std::nullopt, std::nullopt, "@E 99,999.99");
          l.AddRow({txt("A"), dec("1")});
          l.AddTotal(label, {std::nullopt, dec("1234.5")});
        },
        name));
    const Word* lab = findWord(words, "Suma");
    const Word* value = findWord(words, "1.234,50");
    EXPECT_TRUE(lab && value);
    return std::make_pair(lab ? lab->yMin : 0, value ? value->yMin : 0);
  };
  // Label lines print first and the values follow on the next line. An empty label entry adds one
  // blank line, so "Suma" drops by exactly one line height.
  const auto plain = totalAt({"Suma"}, "t1.pdf");
  const auto blankFirst = totalAt({"", "Suma"}, "t2.pdf");
  const double line = blankFirst.second - blankFirst.first;
  EXPECT_GT(line, 5.0);  // the values on the line after the label
  EXPECT_NEAR(plain.second - plain.first, line, 0.2);
  EXPECT_NEAR(blankFirst.first - plain.first, line, 0.2);  // one blank line first
}

// In a memo column with a picture, each line that reads as a number goes through the picture:
// "1234.5" prints as "1.234,50". A line like "Kilos 1234.5" prints as written. A column of width 0
// never splits its text.
TEST_F(ListadoTest, CellsFitTheirColumns) {
  const std::string text = pdfText(listing([](TListado& l) {
    l.AddColumn("Kilos", 'M', 12, std::nullopt, "@E 99,999.99");
    l.AddColumn("Importe", 'N', 8, 2, "@E 99,999,999.99");
    l.AddColumn("Sin", 'M', 0);
    l.AddRow({txt("1234.5\nKilos 1234.5\n-12.5"), dec("1234.5"),
              txt("no se parte nunca")});
    l.AddRow({txt(""), dec("123456.78"), txt("")});
  }));
  EXPECT_NE(text.find("1.234,50"), std::string::npos);  // a number line through the picture
  EXPECT_NE(text.find("Kilos 1234.5"), std::string::npos);  // a text line as it stands
  EXPECT_NE(text.find("-12,50"), std::string::npos);
  // Only blanks were dropped to fit 8 characters; ten digits and signs print asterisks.
  EXPECT_NE(text.find(" 1.234,50 "), std::string::npos) << text;
  // 123456.78 needs ten characters in an eight-wide column, so it prints as asterisks and never as
  // a cut-off number.
  EXPECT_NE(text.find("********"), std::string::npos);
  EXPECT_EQ(text.find("123.456,7"), std::string::npos);
  EXPECT_EQ(text.find("23.456,78"), std::string::npos);
  EXPECT_NE(text.find("no se parte nunca"), std::string::npos) << text;
}

// "TALLER MECANICO" is 15 characters over a 9-wide column, so its second word goes to a second
// heading line. Both words must stay left of the next column.
TEST_F(ListadoTest, AHeadingOfSeveralWordsWiderThanItsColumnTakesTwoLines) {
  const std::vector<Word> words = pdfWords(listing([](TListado& l) {
    l.AddColumn("TALLER MECANICO", 'N', 9, 0, "999999999");
    l.AddColumn("Repuestos", 'N', 9, 0, "999999999");
    l.AddRow({num(12), num(345)});
  }));
  const Word* taller = findWord(words, "TALLER");
  const Word* mecanico = findWord(words, "MECANICO");
  const Word* repuestos = findWord(words, "Repuestos");
  ASSERT_TRUE(taller && mecanico && repuestos);
  EXPECT_GT(mecanico->yMin, taller->yMax - 1);  // the second word on the band's second line
  EXPECT_LT(taller->xMax, repuestos->xMin);
  EXPECT_LT(mecanico->xMax, repuestos->xMin);
}

// Only page 2 of a listing of three or more pages is printed. It keeps its own page number 2, and
// the first and last row codes, which lie on other pages, are missing from the PDF.
TEST_F(ListadoTest, OnlyPagesInTheRangeArePrinted) {
  const std::string file = listing([](TListado& l) {
    l.nFromPage = 2;
    l.nToPage = 2;
    l.AddColumn("Codigo", 'C', 6);
    for (int i = 0; i < 150; ++i) l.AddRow({txt("R" + std::to_string(1000 + i))});
  });
  EXPECT_EQ(pdfPages(file), 1);
  const std::string text = pdfText(file);
  EXPECT_TRUE(std::regex_search(text, std::regex("P\xc3\xa1gina +2")));
  EXPECT_EQ(text.find("R1000"), std::string::npos);
  EXPECT_EQ(text.find("R1149"), std::string::npos);
}

// The second part replaces the title and the columns, continues the page numbering and measures
// its font again. The 120-character column forces a size below the 11 used for the first part.
TEST_F(ListadoTest, NewPageStartsANewTitleAndColumnSetMeasuredAgain) {
  int firstSize = 0;
  const std::string file = listing([&](TListado& l) {
    l.AddColumn("Codigo", 'C', 6);
    l.AddRow({txt("PRIMERO")});
    firstSize = l.FontSize();
    l.NewPage("Segunda parte");
    l.AddColumn("Ancha", 'C', 120);
    l.AddRow({txt("SEGUNDO")});
  });
  ASSERT_EQ(pdfPages(file), 2);
  const auto words = pdfWords(file);
  EXPECT_EQ(findWord(words, "PRIMERO")->page, 1);
  EXPECT_EQ(findWord(words, "SEGUNDO")->page, 2);
  EXPECT_EQ(wordsOnPage(words, "Segunda", 2), 1);
  EXPECT_EQ(wordsOnPage(words, "Ancha", 2), 1);
  EXPECT_EQ(wordsOnPage(words, "Codigo", 2), 0);
  EXPECT_EQ(wordsOnPage(words, "2", 2), 1) << "pages numbered on";
  EXPECT_EQ(firstSize, 11);
  EXPECT_LT(lastFontSize_, 11) << "the wide set measured its own font";
}

// Bijective base 26, with no zero digit: 52 = 1·26 + 26 gives "AZ", and 256 = 9·26 + 22 gives
// "IV".
TEST(CCOL2LETRA, GivesSpreadsheetColumnLetters) {
  const std::pair<int, const char*> cases[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {256, "IV"}};
  for (const auto& [n, letters] : cases) EXPECT_EQ(CCOL2LETRA(n), letters) << n;
}

}  // namespace
}  // namespace korvex::reports
