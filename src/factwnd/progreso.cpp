#include "factwnd/progreso.h"

#include <QLabel>
#include <QProgressBar>

namespace korvex::factwnd {

void ProgresoVentana::progress(int done, int total) {
  if (total > 0) {
    dlg_.SetMaximum(total);
  } else {
    dlg_.oBar->setRange(0, 0);
    dlg_.oLabel->setText(QString::fromStdString(unidad_ + ": " + std::to_string(done)));
  }
  dlg_.SetValue(done);
}

}  // namespace korvex::factwnd
