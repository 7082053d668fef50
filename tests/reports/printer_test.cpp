#include "reports/printer.h"

#include <gtest/gtest.h>

#include <sstream>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include "cups_server.h"
#include "reports_fixture.h"
#include "shell/parametros.h"

namespace korvex::reports {
namespace {

using namespace testing;
using namespace std::string_literals;

class PrinterTest : public ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    p_.SetMargenSup(0);
    p_.SetMargenInf(1);
  }
  // Prints through `body` into a PDF and returns its file.
  template <typename F>
  std::string pdf(F body, const std::string& name = "doc.pdf") {
    const std::string file = path(name);
    EXPECT_TRUE(p_.StartDoc("Prueba", file));
    body(p_);
    EXPECT_TRUE(p_.EndDoc());
    return file;
  }
  TPrinter p_;
};

// Top of the text cell of line n (1-based) of a page with no top margin, in points.
double lineTop(int n) { return pt(kMargenFijo + (n - 1) * TPrinter::kLineHeight); }

TEST_F(PrinterTest, PrintLineFirstPrintsOnTheSecondLineAndPrintThenPrintLineOnTheFirst) {
  const auto words = pdfWords(pdf([](TPrinter& p) {
    p.PrintLine("SEGUNDA");
    p.EndPage();
    p.Print("PRIMERA");
    p.PrintLine();
    p.PrintLine("DESPUES");
  }));
  const Word* second = findWord(words, "SEGUNDA");
  const Word* first = findWord(words, "PRIMERA");
  const Word* after = findWord(words, "DESPUES");
  ASSERT_TRUE(second && first && after);
  EXPECT_EQ(second->page, 1);
  EXPECT_EQ(first->page, 2);
  // Glyph boxes start a little below the cell top: compare cells, not pixels.
  EXPECT_NEAR(second->yMin - lineTop(2), first->yMin - lineTop(1), 0.5);
  EXPECT_NEAR(after->yMin - first->yMin, pt(2 * TPrinter::kLineHeight), 0.5);  // one line ended, one skipped
  EXPECT_NEAR(first->xMin, pt(kMargenFijo), 1.0);
}

TEST_F(PrinterTest, PitchCodesSetTheCellWidthUntilSwitchedBack) {
  // Each word is printed at a known pitch; its box must span its characters at that pitch.
  struct Case {
    std::string before, word, after;
    int advance;  // layout units per character
  } cases[] = {
      {"\x0f", "CONDENSADO", "\x12", 1200 * 100 / 1714},
      {PRINT_CH("12"), "DOCE", PRINT_CH("10"), 100},
      {PRINT_CH("15"), "QUINCE", PRINT_CH("10"), 80},
      {PRINT_CH("EX"), "EXPANDIDO", PRINT_CH("ex"), 240},
      {PRINT_CH("NE"), "NEGRITA", PRINT_CH("ne"), 120},
  };
  for (const auto& c : cases) {
    const auto words = pdfWords(pdf([&](TPrinter& p) { p.Print("AB " + c.before + c.word + c.after + " DIEZ"); },
                                    c.word + ".pdf"));
    const Word* w = findWord(words, c.word);
    const Word* ten = findWord(words, "DIEZ");
    ASSERT_TRUE(w && ten) << c.word;
    const double start = pt(kMargenFijo + 3 * 120);
    EXPECT_NEAR(w->xMin, start, 1.0) << c.word;
    const double end = start + pt(c.advance * static_cast<int>(c.word.size()));
    EXPECT_NEAR(w->xMax, end, 1.0) << c.word;
    // Back at 10 to the inch after the switch-back code.
    EXPECT_NEAR(ten->xMin, end + pt(120), 1.0) << c.word;
    EXPECT_NEAR(ten->xMax - ten->xMin, pt(4 * 120), 1.0) << c.word;
  }
}

TEST_F(PrinterTest, FormFeedEndsThePageAndTheRestStartsAtTheTopOfTheNext) {
  const std::string file = pdf([](TPrinter& p) {
    p.PrintLine("UNO");
    p.Print(" ANTES\x0c" "DESPUES");
    p.PrintLine("SIGUE");
  });
  ASSERT_EQ(pdfPages(file), 2);
  const auto words = pdfWords(file);
  const Word* before = findWord(words, "ANTES");
  const Word* after = findWord(words, "DESPUES");
  const Word* next = findWord(words, "SIGUE");
  ASSERT_TRUE(before && after && next);
  EXPECT_EQ(before->page, 1);
  EXPECT_EQ(after->page, 2);
  EXPECT_NEAR(after->yMin - lineTop(1), before->yMin - lineTop(2), 0.5);
  EXPECT_NEAR(after->xMin, pt(kMargenFijo), 1.0);
  EXPECT_NEAR(next->yMin - after->yMin, pt(TPrinter::kLineHeight), 0.5);
}

TEST_F(PrinterTest, LineFeedCarriageReturnAndFineAdvanceMoveTheCursor) {
  const auto words = pdfWords(pdf([](TPrinter& p) {
    p.Print("ABC\nDEF");                 // down one line, column kept
    p.Print("\rGHI");                    // back to the left edge
    p.Print(PRINT_CH("L2") + "JKL");     // 18/216 inch down, left edge
  }));
  const Word *abc = findWord(words, "ABC"), *def = findWord(words, "DEF"), *ghi = findWord(words, "GHI"),
             *jkl = findWord(words, "JKL");
  ASSERT_TRUE(abc && def && ghi && jkl);
  EXPECT_NEAR(def->xMin, abc->xMin + pt(3 * 120), 1.0);
  EXPECT_NEAR(def->yMin - abc->yMin, pt(TPrinter::kLineHeight), 0.5);
  EXPECT_NEAR(ghi->xMin, abc->xMin, 1.0);
  EXPECT_NEAR(jkl->yMin - ghi->yMin, pt(18 * TPrinter::kLineHeight / 36), 0.5);
  EXPECT_NEAR(jkl->xMin, abc->xMin, 1.0);
}

TEST_F(PrinterTest, HeadingCellsAlignTheirTextsAndTitlesCentreThenMoveBelow) {
  const auto words = pdfWords(pdf([](TPrinter& p) {
    p.PrintLine();
    p.PrintFillHeader({{"IZQ", 10, 0}, {"DER", 10, 2}, {"CEN", 11, 6}});
    p.PrintLine();
    p.PrintTitle(20, 3, "TITULO", true);
    p.PrintLine("DEBAJO");
  }));
  const double col = pt(kMargenFijo), cell = pt(120);
  const Word *left = findWord(words, "IZQ"), *right = findWord(words, "DER"), *centre = findWord(words, "CEN"),
             *title = findWord(words, "TITULO"), *below = findWord(words, "DEBAJO");
  ASSERT_TRUE(left && right && centre && title && below);
  // Cells are width + 1 characters wide, starting half a character left of the cursor;
  // texts sit half a character inside.
  EXPECT_NEAR(left->xMin, col, 1.0);
  EXPECT_NEAR(right->xMax, col + 11 * cell + 10 * cell, 1.0);
  EXPECT_NEAR(centre->xMin, col + 22 * cell + 4 * cell, 1.0);
  EXPECT_NEAR(title->xMin, col + 7 * cell, 1.0);             // (20 - 6) / 2 cells in
  EXPECT_NEAR(title->yMin - left->yMin, pt(2 * TPrinter::kLineHeight), 0.5);  // middle line of 3
  EXPECT_NEAR(below->yMin - left->yMin, pt(5 * TPrinter::kLineHeight), 0.5);  // under the box
}

TEST_F(PrinterTest, PrintLinesAreTheWholeLinesBetweenTheMargins) {
  struct Case {
    int paper;
    bool landscape;
    int top, bottom, lines;
  } cases[] = {
      {kPaperA4, false, 2, 1, 67},  // 11.69 in - 3 lines = 67.15 lines
      {kPaperA4, false, 0, 1, 69},
      {kPaperA4, true, 0, 0, 49},   // 8.27 in * 6
      {1, false, 0, 0, 66},         // Letter, 11 in
  };
  for (const auto& c : cases) {
    TPrinter p;
    p.nPaperType = c.paper;
    p.lLandscape = c.landscape;
    p.SetMargenSup(c.top);
    p.SetMargenInf(c.bottom);
    EXPECT_EQ(p.nPrintLines(), c.lines) << c.paper << " " << c.top << " " << c.bottom;
  }
}

// The same document on every destination: what the screen shows (and saves or prints
// from the preview) is the page the PDF carries, word for word and place for place.
TEST_F(PrinterTest, PreviewPagesAreThePdfPages) {
  auto body = [](TPrinter& p) {
    p.PrintLine("Factura " + PRINT_CH("NE") + "12/26" + PRINT_CH("ne"));
    p.PrintFillHeader({{"Codigo", 6, 0}, {"Importe", 10, 2}});
    p.PrintLine(PRINT_CH("CO") + " 000001    1.234,50" + PRINT_CH("co") + " fin");
    p.PrintCloseHeader(true);
    p.Print("\x0cSegunda p\xe1gina");
  };
  const std::string direct = pdf(body);
  p_.lPreview = true;
  std::shared_ptr<TPaginas> shown;
  TPrinter::SetPreviewHook([&](std::shared_ptr<TPaginas> pages) { shown = pages; });
  ASSERT_TRUE(p_.StartDoc("Prueba"));
  EXPECT_EQ(p_.DocDestino(), TPrinter::Destino::kPantalla);
  body(p_);
  ASSERT_TRUE(p_.EndDoc(true));
  TPrinter::SetPreviewHook(nullptr);
  ASSERT_TRUE(shown);
  ASSERT_EQ(shown->Count(), 2);
  const std::string saved = path("preview.pdf");
  ASSERT_TRUE(shown->SaveAsPdf(saved));
  const auto a = pdfWords(direct), b = pdfWords(saved);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].text, b[i].text);
    EXPECT_EQ(a[i].page, b[i].page);
    EXPECT_NEAR(a[i].xMin, b[i].xMin, 0.2) << a[i].text;
    EXPECT_NEAR(a[i].yMin, b[i].yMin, 0.2) << a[i].text;
    EXPECT_NEAR(a[i].xMax, b[i].xMax, 0.2) << a[i].text;
  }
  EXPECT_EQ(pdfText(direct), pdfText(saved));
}

// Images of a PDF as (width, height) in millimetres, from pdfimages -list.
std::vector<std::pair<double, double>> pdfImagesMm(const std::string& pdf) {
  std::vector<std::pair<double, double>> out;
  const std::string list = run("pdfimages -list " + quoted(pdf));
  size_t at = list.find("-\n", list.find("------"));
  std::istringstream lines(at == std::string::npos ? std::string() : list.substr(at + 2));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream f(line);
    std::string page, num, type, enc, interp, color, object, id;
    double w, h, comp, bpc, xppi, yppi;
    if (!(f >> page >> num >> type >> w >> h >> color >> comp >> bpc >> enc >> interp >> object >> id >> xppi >> yppi))
      continue;
    out.push_back({25.4 * w / xppi, 25.4 * h / yppi});
  }
  return out;
}

void writeImage(const QString& file, int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::darkBlue);
  ASSERT_TRUE(image.save(file));
}

TEST_F(PrinterTest, ImagesScaleToTheirBoxAndOnlyAllowedFilesPrint) {
  QDir(dir_.path()).mkdir("datos");
  const QString data = dir_.filePath("datos");
  QTemporaryDir elsewhere;
  writeImage(data + "/ancha.png", 400, 100);
  writeImage(data + "/cuadrada.png", 100, 100);
  writeImage(elsewhere.filePath("fuera.png"), 100, 100);
  QFile::link(elsewhere.filePath("fuera.png"), data + "/enlace.png");
  writeImage(data + "/grande.png", 100, 100);
  {
    QFile big(data + "/grande.png");
    ASSERT_TRUE(big.open(QIODevice::Append));
    big.write(QByteArray(10 * 1024 * 1024, '\0'));  // the picture is small, the file is not
  }
  {
    // 50.4 megapixels of grey: a small file Qt itself would read.
    QImage huge(7100, 7100, QImage::Format_Grayscale8);
    huge.fill(200);
    ASSERT_TRUE(huge.save(data + "/gigante.png", "PNG", 9));
  }
  TPrinter::SetCarpetasImagenes({data.toStdString()});
  // Qt's own reading limit is lower than ours today; lift it so that ours is what refuses.
  const int qtLimit = QImageReader::allocationLimit();
  QImageReader::setAllocationLimit(1024);
  struct Case {
    std::string spec;
    bool prints;
    double wmm, hmm;
  } cases[] = {
      {"ancha.png,50,20", true, 50, 12.5},     // scaled to the width
      {"cuadrada.png,50,20", true, 20, 20},    // too tall at that width: to the height
      {"cuadrada.png,30", true, 30, 30},       // no height: the paper's
      {"enlace.png,20,20", false, 0, 0},       // its real file lies outside
      {"grande.png,20,20", false, 0, 0},       // over 10 MiB
      {"gigante.png,20,20", false, 0, 0},      // over 50 megapixels
      {"noexiste.png,20,20", false, 0, 0},
      {"../datos", false, 0, 0},               // a folder
  };
  for (const auto& c : cases) {
    const std::string file = pdf(
        [&](TPrinter& p) {
          p.PrintLine("x");
          EXPECT_EQ(p.PrintImage(600, 600, data.toStdString() + "/" + c.spec), c.prints) << c.spec;
        },
        "img.pdf");
    const auto images = pdfImagesMm(file);
    ASSERT_EQ(images.size(), c.prints ? 1u : 0u) << c.spec;
    if (c.prints) {
      EXPECT_NEAR(images[0].first, c.wmm, 0.3) << c.spec;
      EXPECT_NEAR(images[0].second, c.hmm, 0.3) << c.spec;
    }
  }
  // Outside every allowed folder nothing prints; the escape sequence prints in line.
  const auto viaEscape = pdfImagesMm(pdf([&](TPrinter& p) {
    EXPECT_FALSE(p.PrintImage(0, 0, elsewhere.filePath("fuera.png").toStdString()));
    p.Print("\x1b|" + data.toStdString() + "/cuadrada.png,10,10|texto");
  }, "esc.pdf"));
  ASSERT_EQ(viaEscape.size(), 1u);
  EXPECT_NEAR(viaEscape[0].first, 10, 0.3);
  TPrinter::SetCarpetasImagenes({});
  QImageReader::setAllocationLimit(qtLimit);
}

std::vector<std::string> pageTexts(const std::string& pdf) {
  std::vector<std::string> pages;
  const std::string text = pdfText(pdf);
  size_t at = 0;
  for (size_t ff; (ff = text.find('\f', at)) != std::string::npos; at = ff + 1) pages.push_back(text.substr(at, ff - at));
  return pages;
}

// A real scheduler: the queue's file receives the document's pages, as many times as
// the copies asked, in collated or uncollated order.
TEST_F(PrinterTest, APrinterQueueReceivesThePdfPagesWithCopiesAndCollation) {
  CupsServer cups;
  if (!cups.ok()) GTEST_SKIP() << "no CUPS scheduler for the test: " << cups.whyNot();
  shell::setPrinterListForTesting(std::nullopt);
  shell::SELECTPRINTER(CupsServer::kQueue);
  ASSERT_EQ(shell::currentPrinterName(), CupsServer::kQueue);
  auto body = [](TPrinter& p) {
    p.PrintLine("Primera " + PRINT_CH("NE") + "hoja" + PRINT_CH("ne"));
    p.PrintFillHeader({{"Codigo", 6, 0}, {"Importe", 10, 2}});
    p.Print("\x0cSegunda hoja");
  };
  const auto expected = pageTexts(pdf(body));
  ASSERT_EQ(expected.size(), 2u);
  struct Case {
    bool collate;
    std::vector<int> order;
  } cases[] = {{true, {0, 1, 0, 1}}, {false, {0, 0, 1, 1}}};
  for (const auto& c : cases) {
    cups.clearOutput();
    p_.nCopies = 2;
    p_.lCollate = c.collate;
    ASSERT_TRUE(p_.StartDoc("Prueba"));
    EXPECT_EQ(p_.DocDestino(), TPrinter::Destino::kImpresora);
    body(p_);
    ASSERT_TRUE(p_.EndDoc());
    ASSERT_TRUE(cups.waitIdle()) << cups.log();
    const auto printed = pageTexts(cups.output());
    ASSERT_EQ(printed.size(), c.order.size()) << "collate " << c.collate;
    for (size_t i = 0; i < printed.size(); ++i)
      EXPECT_EQ(printed[i], expected[static_cast<size_t>(c.order[i])]) << "page " << i << " collate " << c.collate;
  }
  shell::RESTOREPRINTER();
}

// A document that could not be written is never reported as printed.
TEST_F(PrinterTest, OutputsThatCannotBeWrittenAreToldAndReportedAsFailures) {
  ui_.expectStop("No se ha podido escribir el fichero PDF");
  ASSERT_TRUE(p_.StartDoc("Prueba", path("no/existe/doc.pdf")));
  p_.PrintLine("texto");
  EXPECT_FALSE(p_.EndDoc());

  shell::setPrinterListForTesting(std::vector<std::string>{});
  ui_.expectStop("No hay ninguna impresora instalada");
  EXPECT_FALSE(p_.StartDoc("Prueba"));
  EXPECT_FALSE(p_.DocOpen());
  shell::setPrinterListForTesting(std::nullopt);
}

TEST(PrintCh, GivesTheControlBytesOfEachCodeAndOtherCodesUnchanged) {
  EXPECT_EQ(PRINT_CH("CO"), "\x0f");
  EXPECT_EQ(PRINT_CH("10"), "\x12\x14");
  EXPECT_EQ(PRINT_CH("L4"), "\x1bJ\x09\r");
  EXPECT_EQ(PRINT_CH("UL"), "\x1b-1");
  EXPECT_EQ(PRINT_CH("II"), "");
  EXPECT_EQ(PRINT_CH("XY"), "XY");
}

}  // namespace
}  // namespace korvex::reports
