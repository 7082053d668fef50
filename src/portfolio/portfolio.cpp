#include "portfolio/portfolio.h"

#include "portfolio/cheques.h"
#include "portfolio/remesas.h"
#include "shell/dispatch.h"

namespace korvex::portfolio {

void registerPortfolioWindows() {
  // Remittances, receipts and cheques.
  shell::registerWindow("REMESAS", [](data::TEmpresa* empresa) -> QWidget* {
    if (empresa != nullptr) (new TRemesas(empresa))->Show();
    return nullptr;
  });
  shell::registerWindow("IMPRECI", [](data::TEmpresa* empresa) -> QWidget* {
    IMPRECI(empresa);
    return nullptr;
  });
  shell::registerWindow("IMPCHEQUES", [](data::TEmpresa* empresa) -> QWidget* {
    IMPCHEQUES(empresa);
    return nullptr;
  });
}

}  // namespace korvex::portfolio
