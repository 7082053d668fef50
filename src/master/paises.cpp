#include "core/ui.h"
#include "data/empresa.h"
#include "master/buscar.h"
#include "master/common.h"
#include "master/simples.h"

namespace korvex::master {

void TPaises::Initialize() {
  nHelp = 508;
  setWindowTitle("Paises");
  setObjectName("TPaises");
  cPrefix = "PA";
  oTable = oEmpresa->GetTablas();
  Key("Código", "CODIGO", 3, [this](kit::KButtonEdit* e) { BuscarCodigo(oEmpresa, BusquedaPaises(), e); });
  Edit("Nombre", "NOMBRE", 40, "@K");
  Edit("Moneda", "MONEDA", 3, "@K!");
  oPrecio = NumeroLimitado(this, "Cambio", "PRECIO", "@KE 9,999.9999");
  oPrecio->setToolTip("Euros por unidad de la moneda del pais");
  oPrecio->onExit = [this](QWidget*) { return CambioExit(); };
  oObserva = Memo("Observac.", "OBSERVA");
  aExtractos = {{"Extracto de Gastos (F6)", AbrirExtracto(this, extractos::Clase::GastosPais), Qt::Key_F6}};
  TMaestro::Initialize();
  Terminar();
}

bool TPaises::CambioExit() {
  if (!oPrecio->Number().isZero()) return true;
  ui().alert("El cambio de la moneda no puede ser cero.");
  return false;
}

void TPaises::Init() {
  TMaestro::Init();
  oPrecio->SetNumber(Decimal(1));
}

void TPaises::Load() {
  TMaestro::Load();
  RecortarMemo(oObserva);
}

void TPaises::Aceptar() {
  // The rate may never be stored as 0, even when its field was not left.
  if (lModificado && KeyValue() == cOldValue && !CambioExit()) {
    oPrecio->setFocus(Qt::OtherFocusReason);
    return;
  }
  TMaestro::Aceptar();
}

void TPaises::Fijos() {
  Table().PutText("TIPO", "PA");
  Table().PutText("CODCLI", "");
}

}  // namespace korvex::master
