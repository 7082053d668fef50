#include "data/empresa.h"
#include "master/buscar.h"
#include "forms/numbering.h"
#include "master/common.h"
#include "master/simples.h"

namespace korvex::master {

void TProveed::Initialize() {
  nHelp = 506;
  setWindowTitle("Proveedores");
  setObjectName("TProveed");
  oTable = oEmpresa->GetProveed();
  oTablas = oEmpresa->GetTablas();
  Key("Código", "CODIGO", 6, [this](kit::KButtonEdit* e) { BuscarCodigo(oEmpresa, BusquedaProveedores(), e); });
  Edit("N.I.F.", "NIF", 14, "@K");
  oNombre = Edit("Nombre", "NOMBRE", 40, "@K");
  oRazon = Edit("Razón Social", "RAZON", 40, "@K");
  FilasDireccion(this, oTablas.get());
  Edit("Contacto", "CONTACTO", 40, "@K");
  FilaTelefonos(this);
  EditEmail(this, "e_mail", "EMAIL");
  EditWeb(this, "Web", "WEB");
  Row("F.Pago");
  oFPago = Lookup("", "FPAGO", 3, [this](kit::KButtonEdit* e) { BuscarCodigo(oEmpresa, BusquedaFPago(), e); }, "@K ###");
  oNombreFPago = NombreAlLado(this);
  Edit("Cta. Contable", "CUENTA", 10, "@K 9999999999");
  EndRow();
  oFPago->SetZeroFill(true);
  oFPago->onExit = [this](QWidget*) { return ValidFPago(); };
  oObserva = Memo("Observac.", "OBSERVA");
  aExtractos = {{"Extracto de Gastos (F6)", AbrirExtracto(this, extractos::Clase::GastosProv), Qt::Key_F6}};
  TMaestro::Initialize();
  BotonCarta(this, [this] { Carta(); });
  DocumentosPendiente(this);
  Terminar();
}

bool TProveed::ValidFPago() {
  const std::string n = NombreTablas(*oTablas, "FP", oFPago->Value());
  MostrarNombre(oNombreFPago, n);
  return oFPago->Value().empty() || ExisteTablas(*oTablas, "FP", oFPago->Value());
}

void TProveed::Init() {
  TMaestro::Init();
  MostrarNombre(oNombrePais, "");
  MostrarNombre(oNombreFPago, "");
}

void TProveed::Load() {
  TMaestro::Load();
  ValidPais();
  ValidFPago();
}

void TProveed::Carta() {
  if (KeyValue().empty() || forms::IsNewMarker(KeyValue())) return;
  EscribirCarta(LineasCarta({oNombre->Value(), oRazon->Value()}), KeyValue());
}

}  // namespace korvex::master
