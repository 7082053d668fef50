/*
 * Registers the invoicing dialogs with the shell's dispatch by name; each factory runs its dialog
 * through to the end with the company the shell passes.
 */
#include "factwnd/factwnd.h"

#include "factwnd/factalba_wnd.h"
#include "factwnd/factbor_wnd.h"
#include "factwnd/factdirecta_wnd.h"
#include "factwnd/factrep_wnd.h"
#include "factwnd/gencarte_wnd.h"
#include "factwnd/historial_wnd.h"
#include "factwnd/registros_wnd.h"
#include "shell/dispatch.h"

namespace korvex::factwnd {

// Each factory forwards the company unchanged, so refusing a null company or a missing right is
// left to the dialog functions, as GENCARTE and HISTORIALFACT do by returning at once.
void registerInvoicingWindows() {
  // The dialogs run modally themselves; the dispatch has nothing to place.
  shell::registerWindow("FACTALBA", [](data::TEmpresa* empresa) -> QWidget* {
    FACTALBA(empresa);
    return nullptr;
  });
  shell::registerWindow("FACTCLI", [](data::TEmpresa* empresa) -> QWidget* {
    FACTCLI(empresa);
    return nullptr;
  });
  shell::registerWindow("FACTALBARAN", [](data::TEmpresa* empresa) -> QWidget* {
    FACTALBARAN(empresa);
    return nullptr;
  });
  shell::registerWindow("FACTREP", [](data::TEmpresa* empresa) -> QWidget* {
    FACTREP(empresa);
    return nullptr;
  });
  shell::registerWindow("FACTBOR", [](data::TEmpresa* empresa) -> QWidget* {
    FACTBOR(empresa);
    return nullptr;
  });
  shell::registerWindow("HISTORIALFACT", [](data::TEmpresa* empresa) -> QWidget* {
    HISTORIALFACT(empresa);
    return nullptr;
  });
  shell::registerWindow("REGISTROSVF", [](data::TEmpresa* empresa) -> QWidget* {
    REGISTROSVF(empresa);
    return nullptr;
  });
  shell::registerWindow("GENCARTE", [](data::TEmpresa* empresa) -> QWidget* {
    GENCARTE(empresa);
    return nullptr;
  });
}

}  // namespace korvex::factwnd
