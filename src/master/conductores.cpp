#include "data/empresa.h"
#include "master/buscar.h"
#include "forms/numbering.h"
#include "master/common.h"
#include "master/simples.h"
#include "opwindows/extractos_wnd.h"

namespace korvex::master {

void TConductores::Initialize() {
  nHelp = 504;
  setWindowTitle("Conductores");
  setObjectName("TConductores");
  oTable = oEmpresa->GetConductor();
  Key("Código", "CODIGO", 6, [this](kit::KButtonEdit* e) { BuscarCodigo(oEmpresa, BusquedaConductores(), e); });
  oNIF = Edit("N.I.F.", "NIF", 14, "@K!");
  oNombre = Edit("Nombre", "NOMBRE", 40, "@K");
  FilasDireccion(this, nullptr, {.rotulo = "C. Postal"});
  Edit("Contacto", "CONTACTO", 40, "@K");
  FilaTelefonos(this);
  EditEmail(this, "e-Mail", "EMAIL");
  EditWeb(this, "Web", "WEB");
  oObserva = Memo("Observac.", "OBSERVA");
  // The driver's economic data (pay, social security, allowances) open on the record shown.
  auto shown = [this] { return Table().Eof() ? std::string() : KeyValue(); };
  aExtractos = {{"Datos Económicos (F3)", [this, shown] { opwindows::abrirDatosEcoCond(oEmpresa, shown()); }, Qt::Key_F3},
                {"Extracto de Gastos (F6)", AbrirExtracto(this, extractos::Clase::GastosCond), Qt::Key_F6},
                {"Extracto de Portes (F7)", AbrirExtracto(this, extractos::Clase::PortesCond), Qt::Key_F7},
                {"Extracto de Partes de ruta (F8)", AbrirExtracto(this, extractos::Clase::PartesCond), Qt::Key_F8}};
  TMaestro::Initialize();
  BotonCarta(this, [this] { Carta(); });
  DocumentosPendiente(this);
  Terminar();
}

void TConductores::Carta() {
  if (KeyValue().empty() || forms::IsNewMarker(KeyValue())) return;
  EscribirCarta(LineasCarta({oNombre->Value()}), KeyValue());
}

}  // namespace korvex::master
