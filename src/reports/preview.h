// The preview window: the pages of a document sent to the screen, with "Imprimir" (to
// the current printer) and "Guardar como PDF". Both replay the recorded pages, so paper
// and file carry what the screen showed.
#pragma once

#include <QDialog>
#include <memory>

#include "reports/printer.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace korvex::reports {

class TPreview : public QDialog {
  Q_OBJECT
 public:
  explicit TPreview(std::shared_ptr<TPaginas> pages, QWidget* parent = nullptr);

  int CurrentPage() const { return page_; }
  void ShowPage(int i);
  // The buttons' actions.
  bool ImprimirClick();
  bool GuardarPdfClick();

  QPushButton* oImprimir = nullptr;
  QPushButton* oGuardarPdf = nullptr;
  QPushButton* oAnterior = nullptr;
  QPushButton* oSiguiente = nullptr;
  QLabel* oPagina = nullptr;

 private:
  std::shared_ptr<TPaginas> pages_;
  QLabel* view_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  int page_ = 0;
  double zoom_ = 1.0;
};

// Shows the pages in a modal preview window.
void MostrarPaginas(std::shared_ptr<TPaginas> pages);

}  // namespace korvex::reports
