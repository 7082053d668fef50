#include "master/common.h"
#include "master/simples.h"

namespace korvex::master {

bool TMaestro::Save() {
  RecortarMemo(oObserva);
  Fijos();
  return TStdForm::Save();
}

void TMaestro::Terminar() {
  ListadoPendiente(this);
}

void TMaestro::CloseFiles() {
  if (oTablas) {
    oTablas->End();
    oTablas.reset();
  }
  TStdForm::CloseFiles();
}

}  // namespace korvex::master
