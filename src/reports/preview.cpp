/*
 * Shows recorded pages one at a time in a scrolling dialog and sends them on to the printer or to
 * a PDF file. ShowPage repaints the chosen page into a fresh image on every call and sets the page
 * label and the arrow buttons from page_. The print and PDF buttons hand the whole TPaginas to its
 * Print and SaveAsPdf.
 */
#include "reports/preview.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/codepage.h"
#include "core/ui.h"
#include "shell/parametros.h"

namespace korvex::reports {

TPreview::TPreview(std::shared_ptr<TPaginas> pages, QWidget* parent) : QDialog(parent), pages_(std::move(pages)) {
  setWindowTitle(QStringLiteral("Vista previa - ") + QString::fromStdString(cp1252::toUtf8(pages_->Title())));
  oAnterior = new QPushButton(QStringLiteral("< Anterior"), this);
  oSiguiente = new QPushButton(QStringLiteral("Siguiente >"), this);
  oPagina = new QLabel(this);
  oImprimir = new QPushButton(QStringLiteral("Imprimir"), this);
  oGuardarPdf = new QPushButton(QStringLiteral("Guardar como PDF"), this);
  auto* cerrar = new QPushButton(QStringLiteral("Cerrar"), this);
  auto* bar = new QHBoxLayout;
  bar->addWidget(oAnterior);
  bar->addWidget(oPagina);
  bar->addWidget(oSiguiente);
  bar->addStretch(1);
  bar->addWidget(oImprimir);
  bar->addWidget(oGuardarPdf);
  bar->addWidget(cerrar);
  view_ = new QLabel;
  view_->setAlignment(Qt::AlignCenter);
  scroll_ = new QScrollArea(this);
  scroll_->setWidget(view_);
  scroll_->setWidgetResizable(true);
  scroll_->setBackgroundRole(QPalette::Dark);
  auto* main = new QVBoxLayout(this);
  main->addLayout(bar);
  main->addWidget(scroll_, 1);
  resize(900, 1000);
  connect(oAnterior, &QPushButton::clicked, this, [this] { ShowPage(page_ - 1); });
  connect(oSiguiente, &QPushButton::clicked, this, [this] { ShowPage(page_ + 1); });
  connect(oImprimir, &QPushButton::clicked, this, [this] { ImprimirClick(); });
  connect(oGuardarPdf, &QPushButton::clicked, this, [this] { GuardarPdfClick(); });
  connect(cerrar, &QPushButton::clicked, this, &QDialog::accept);
  // Showing page 0 at once fills the view and sets the button states, the case of no pages
  // included.
  ShowPage(0);
}

void TPreview::ShowPage(int i) {
  const int count = pages_->Count();
  if (count == 0) {
    oPagina->setText(QStringLiteral("Sin páginas"));
    oAnterior->setEnabled(false);
    oSiguiente->setEnabled(false);
    return;
  }
  // Clamping keeps any request inside the document: asking for page 7 of a five-page document
  // shows the fifth.
  page_ = std::clamp(i, 0, count - 1);
  // The page as paper: white, at the screen's resolution times the zoom.
  const double dpi = logicalDpiX() * zoom_;
  const QSize size(static_cast<int>(pages_->PageWidth(page_) * dpi / kDpi),
                   static_cast<int>(pages_->PageHeight(page_) * dpi / kDpi));
  QImage image(size, QImage::Format_RGB32);
  image.setDotsPerMeterX(static_cast<int>(dpi / 0.0254));
  image.setDotsPerMeterY(static_cast<int>(dpi / 0.0254));
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  pages_->Play(page_, p);
  p.end();
  view_->setPixmap(QPixmap::fromImage(image));
  oPagina->setText(QStringLiteral("Página %1 de %2").arg(page_ + 1).arg(count));
  oAnterior->setEnabled(page_ > 0);
  oSiguiente->setEnabled(page_ + 1 < count);
}

bool TPreview::ImprimirClick() {
  const TPrinter& p = Printer();
  // The number of copies and the collation come from the Printer() settings; the printer is the
  // workstation's current printer.
  return pages_->Print(shell::currentPrinterName(), p.nCopies, p.lCollate);
}

bool TPreview::GuardarPdfClick() {
  const auto file = ui().chooseFile("Guardar como PDF", "Documentos PDF|*.pdf", true);
  if (!file) return false;
  std::string name = *file;
  // The extension is checked without regard to case, so "informe.PDF" is kept as it is and
  // "informe" becomes "informe.pdf".
  if (name.size() < 4 || cp1252::lower(name.substr(name.size() - 4)) != ".pdf") name += ".pdf";
  return pages_->SaveAsPdf(name);
}

void MostrarPaginas(std::shared_ptr<TPaginas> pages) {
  TPreview dlg(std::move(pages));
  dlg.exec();
}

}  // namespace korvex::reports
