#include "master/master.h"

#include <functional>

#include "master/clientes.h"
#include "master/conceptos.h"
#include "master/simples.h"
#include "master/tarifas.h"
#include "extractos/extracto_base.h"
#include "shell/dispatch.h"

namespace korvex::master {

namespace {

// The window is shown by its own Show (view right, placement in the main frame); the
// dispatch gets nothing back to place a second time.
template <typename W, typename... Args>
shell::WindowFactory abrir(Args... args) {
  return [args...](data::TEmpresa* empresa) -> QWidget* {
    if (empresa == nullptr) return nullptr;
    auto* w = new W(empresa, args...);
    w->Show();
    return nullptr;
  };
}

template <typename W>
shell::WindowFactory abrirExtracto() {
  return [](data::TEmpresa* empresa) -> QWidget* {
    if (empresa == nullptr) return nullptr;
    auto* w = new W(empresa);
    w->ShowEdit();
    return nullptr;
  };
}

}  // namespace

void registerMasterWindows() {
  shell::registerWindow("CLIENTES", abrir<TClientes>());
  shell::registerWindow("CONCEPTOS", abrir<TConceptos>());
  shell::registerWindow("ALMACEN", abrir<TAlmacen>());
  extractos::FabricaAlmacen() = [](data::TEmpresa* empresa) -> forms::TDocForm* { return new TAlmacen(empresa); };
  shell::registerWindow("TARIFAS", abrirExtracto<TTarifas>());
  shell::registerWindow("PRECIOSKM", abrirExtracto<TPrecioskm>());
  shell::registerWindow("PROVEED", abrir<TProveed>());
  shell::registerWindow("CONDUCTORES", abrir<TConductores>());
  shell::registerWindow("CAMIONES", abrir<TCamiones>('C'));
  shell::registerWindow("REMOLQUES", abrir<TCamiones>('R'));
  shell::registerWindow("DESTINOS", abrir<TDestinos>());
  shell::registerWindow("PAISES", abrir<TPaises>());
  shell::registerWindow("BANCOS", abrir<TBancos>(std::string()));
  shell::registerWindow("FPAGO", abrir<TFPago>());
  shell::registerWindow("SERIES", abrir<TSeries>());
}

}  // namespace korvex::master
