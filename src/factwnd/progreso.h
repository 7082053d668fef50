// The rules' progress reports shown on the progress window of a run. A run that does
// not know its total (it counts clients as it meets them) shows a moving bar and the
// count in the label.
#pragma once

#include <string>

#include "data/progress.h"
#include "reports/msg_progress.h"

namespace korvex::factwnd {

class ProgresoVentana : public data::ProgressSink {
 public:
  ProgresoVentana(reports::TMsgProgress& dlg, std::string unidad) : dlg_(dlg), unidad_(std::move(unidad)) {}
  void log(std::string) override {}
  void progress(int done, int total) override;

 private:
  reports::TMsgProgress& dlg_;
  std::string unidad_;  // "Clientes procesados"
};

}  // namespace korvex::factwnd
