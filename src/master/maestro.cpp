#include "master/common.h"
#include "master/simples.h"

namespace korvex::master {

bool TMaestro::Save() {
  RecortarMemo(oObserva);
  Fijos();
  return TStdForm::Save();
}

void TMaestro::Terminar() {
  if (DefinicionListado())
    PrepararListado(*this);
  else
    ListadoPendiente(this);
}

void TMaestro::Listado() {
  if (auto def = DefinicionListado()) reports::ListarConDialogo(*this, *def);
}

void TMaestro::CloseFiles() {
  if (oTablas) {
    oTablas->End();
    oTablas.reset();
  }
  TStdForm::CloseFiles();
}

}  // namespace korvex::master
