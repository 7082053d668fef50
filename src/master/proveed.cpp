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
  oDomicilio = EditMapa(this, "Domicilio", "DOMICILIO", 40, [this] {
    std::string p = oDomicilio->Value() + " " + oPoblacion->Value() + " " + oCPostal->Value();
    if (forms::CodeValue(oPais->Value()) != 0) p += " " + NombreTablas(*oTablas, "PA", oPais->Value());
    return p;
  });
  oPoblacion = Edit("Población", "POBLACION", 40, "@K");
  Row("Provincia");
  oProvincia = Edit("", "PROVINCIA", 20, "@K");
  oCPostal = Edit("C.Postal", "CPOSTAL", 8, "@K ########");
  EndRow();
  ChequearCPostal(oCPostal);
  Row("Pais");
  oPais = Lookup("", "PAIS", 3, [this](kit::KButtonEdit* e) { BuscarCodigo(oEmpresa, BusquedaPaises(), e); }, "@K ###");
  oNombrePais = NombreAlLado(this);
  EndRow();
  oPais->SetZeroFill(true);
  oPais->onExit = [this](QWidget*) { return ValidPais(); };
  Edit("Contacto", "CONTACTO", 40, "@K");
  Row("Teléfonos");
  Edit("", "TELEFONO1", 14, "@K X#############");
  Edit("", "TELEFONO2", 14, "@K X#############");
  Edit("Fax", "FAX", 14, "@K X#############");
  EndRow();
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
  aExtractos = {{"Extracto de Gastos (F6)", nullptr, Qt::Key_F6}};
  TMaestro::Initialize();
  ExtractoPendiente(this, "Extracto de Gastos (F6)");
  BotonCarta(this, [this] { Carta(); });
  DocumentosPendiente(this);
  Terminar();
}

bool TProveed::ValidPais() {
  const std::string n = NombreTablas(*oTablas, "PA", oPais->Value());
  MostrarNombre(oNombrePais, n);
  return oPais->Value().empty() || ExisteTablas(*oTablas, "PA", oPais->Value());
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
  std::vector<std::string> lines = {oNombre->Value(), oRazon->Value(), oDomicilio->Value(), oPoblacion->Value(),
                                    oCPostal->Value() + " - " + oProvincia->Value()};
  lines.push_back(forms::CodeValue(oPais->Value()) != 0 ? NombreTablas(*oTablas, "PA", oPais->Value()) : "");
  EscribirCarta(lines, KeyValue());
}

}  // namespace korvex::master
