#include "portfolio/portfolio.h"

#include "portfolio/cartera.h"
#include "portfolio/cartera_ext.h"
#include "portfolio/cheques.h"
#include "portfolio/remesas.h"
#include "shell/dispatch.h"

namespace korvex::portfolio {

namespace {

// The effects window and its statements show themselves (view right, placement in the
// main frame): the dispatch gets nothing back to place a second time.
void registerEffectWindows() {
  shell::registerWindow("CARTERA", [](data::TEmpresa* empresa) -> QWidget* {
    CARTERA(empresa);
    return nullptr;
  });
  shell::registerWindow("CARTCOBRAR", [](data::TEmpresa* empresa) -> QWidget* {
    CARTCOBRAR(empresa);
    return nullptr;
  });
  shell::registerWindow("CARTPAGAR", [](data::TEmpresa* empresa) -> QWidget* {
    CARTPAGAR(empresa);
    return nullptr;
  });
  shell::registerWindow("CARTBANCO", [](data::TEmpresa* empresa) -> QWidget* {
    CARTBANCO(empresa);
    return nullptr;
  });
}

// Remittances, receipts and cheques.
void registerRemittanceWindows() {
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

}  // namespace

void registerPortfolioWindows() {
  registerEffectWindows();
  registerRemittanceWindows();
}

}  // namespace korvex::portfolio
