#include "reports/preview.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "reports/listado.h"
#include "reports_fixture.h"
#include "shell/parametros.h"

namespace korvex::reports {
namespace {

using namespace testing;

// A listing sent to the screen: the preview shows its pages, saves them as the same
// PDF the listing would have written, and says why it cannot print without printers.
TEST_F(ReportsTest, ThePreviewWindowPagesSavesAndPrintsTheRecordedPages) {
  std::shared_ptr<TPaginas> shown;
  TPrinter::SetPreviewHook([&](std::shared_ptr<TPaginas> pages) { shown = pages; });
  shell::setPrinterListForTesting(std::vector<std::string>{});
  Printer().lPreview = true;
  {
    TListado l("Listado en pantalla", false);
    ASSERT_TRUE(l.lOk);
    l.AddColumn("Codigo", 'C', 6);
    for (int i = 0; i < 80; ++i) l.AddRow({engine::Value::text("R" + std::to_string(100 + i))});
    ASSERT_TRUE(l.End());
  }
  Printer().lPreview = false;
  TPrinter::SetPreviewHook(nullptr);
  ASSERT_TRUE(shown);
  ASSERT_EQ(shown->Count(), 2);

  TPreview preview(shown);
  EXPECT_EQ(preview.oPagina->text().toStdString(), "P\xc3\xa1gina 1 de 2");
  EXPECT_FALSE(preview.oAnterior->isEnabled());
  preview.oSiguiente->click();
  EXPECT_EQ(preview.CurrentPage(), 1);
  EXPECT_FALSE(preview.oSiguiente->isEnabled());

  const std::string file = path("pantalla.pdf");
  ui_.expectChooseFile("Guardar como PDF", file);
  EXPECT_TRUE(preview.GuardarPdfClick());
  EXPECT_EQ(pdfPages(file), 2);
  const std::string text = pdfText(file);
  EXPECT_NE(text.find("R100"), std::string::npos);
  EXPECT_NE(text.find("R179"), std::string::npos);

  ui_.expectStop("No hay ninguna impresora");
  EXPECT_FALSE(preview.ImprimirClick());
  shell::setPrinterListForTesting(std::nullopt);
}

}  // namespace
}  // namespace korvex::reports
