#include "opwindows/opwindows.h"

#include "opwindows/gastos_wnd.h"
#include "opwindows/partes_wnd.h"
#include "shell/dispatch.h"

namespace korvex::opwindows {

namespace {
// The window shows itself (view right, placement); the dispatch has nothing to place.
template <typename W>
shell::WindowFactory abrir() {
  return [](data::TEmpresa* empresa) -> QWidget* {
    if (empresa == nullptr) return nullptr;
    (new W(empresa))->Show();
    return nullptr;
  };
}
}  // namespace

void registerOperationsWindows() {
  shell::registerWindow("PARTES", abrir<TPartes>());
  shell::registerWindow("GASTOS", abrir<TGastos>());
}

}  // namespace korvex::opwindows
