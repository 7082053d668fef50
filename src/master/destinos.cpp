#include "data/empresa.h"
#include "master/buscar.h"
#include "master/common.h"
#include "master/simples.h"

namespace korvex::master {

void TDestinos::Initialize() {
  nHelp = 507;
  setWindowTitle("Origenes y Destinos");
  setObjectName("TDestinos");
  cPrefix = "RU";
  oTable = oEmpresa->GetTablas();
  oTablas = oEmpresa->GetTablas();
  Key("Código", "CODIGO", 6, [this](kit::KButtonEdit* e) { BuscarCodigo(oEmpresa, BusquedaDestinos(), e); });
  oNombre = EditMapa(this, "Nombre", "NOMBRE", 40, [this] {
    return oNombre->Value() + " " + NombreTablas(*oTablas, "PA", oPais->Value());
  });
  Row("Pais");
  oPais = Lookup("", "PAIS", 3, [this](kit::KButtonEdit* e) { BuscarCodigo(oEmpresa, BusquedaPaises(), e); }, "@K ###");
  oNombrePais = NombreAlLado(this);
  EndRow();
  oPais->SetZeroFill(true);
  oPais->onExit = [this](QWidget*) { return ValidPais(); };
  oObserva = Memo("Observac.", "OBSERVA");
  TMaestro::Initialize();
  AddSeparator();
  Terminar();
}

bool TDestinos::ValidPais() {
  MostrarNombre(oNombrePais, NombreTablas(*oTablas, "PA", oPais->Value()));
  return oPais->Value().empty() || ExisteTablas(*oTablas, "PA", oPais->Value());
}

void TDestinos::Init() {
  TMaestro::Init();
  MostrarNombre(oNombrePais, "");
}

void TDestinos::Load() {
  TMaestro::Load();
  ValidPais();
}

void TDestinos::Fijos() {
  Table().PutText("TIPO", "RU");
  Table().PutText("CODCLI", "");
}

}  // namespace korvex::master
