#include "data/empresa.h"
#include "opwindows/extractos_wnd.h"
#include "opwindows/liquidac_wnd.h"
#include "master/buscar.h"
#include "master/common.h"
#include "master/simples.h"

namespace korvex::master {

TCamiones::TCamiones(data::TEmpresa* empresa, char tipo, QWidget* parent)
    : TMaestro(empresa, parent), cTipo(tipo == 'R' ? 'R' : 'C') {}

void TCamiones::Initialize() {
  const bool trailer = cTipo == 'R';
  nHelp = trailer ? 503 : 502;
  setWindowTitle(trailer ? "Remolques" : "Camiones");
  setObjectName(trailer ? "TRemolques" : "TCamiones");
  cPrefix = std::string(1, cTipo);
  oTable = oEmpresa->GetCamiones();
  Key("Código", "CODIGO", 4, [this](kit::KButtonEdit* e) { BuscarCodigo(oEmpresa, BusquedaCamiones(cTipo), e); });
  Edit("Matrícula", "MATRICULA", 12, "@K!");
  Edit("Descripción", "DESCRI", 30, "@K");
  std::vector<std::string> captions, codes;
  for (const std::string& t : oEmpresa->TiposVehiculo()) {
    captions.push_back(t);
    codes.push_back(t.substr(0, 1));
  }
  oTipoVehicu = Combo("Tipo vehic.", "TIPOVEHICU", captions, codes);
  oTipoVehicu->setMinimumContentsLength(24);
  oObserva = Memo("Observac.", "OBSERVA");
  // The vehicle's incidents and monthly settlement open on the record shown.
  auto shown = [this] { return Table().Eof() ? std::string() : KeyValue(); };
  aExtractos = {{"Incidencias (F3)", [this, shown] { opwindows::abrirIncidencias(oEmpresa, cTipo, shown()); }, Qt::Key_F3},
                {"Liquidación (F5)", [this, shown] { opwindows::abrirLiquidacion(oEmpresa, cTipo, shown()); }, Qt::Key_F5},
                {"Extracto de Gastos (F6)", AbrirExtracto(this, extractos::Clase::GastosCam, cTipo), Qt::Key_F6},
                {"Extracto de Portes (F7)", AbrirExtracto(this, extractos::Clase::PortesCam, cTipo), Qt::Key_F7},
                {"Extracto de Partes de ruta (F8)", AbrirExtracto(this, extractos::Clase::PartesCam, cTipo), Qt::Key_F8}};
  TMaestro::Initialize();
  AddSeparator();
  DocumentosPendiente(this);
  Terminar();
}

void TCamiones::Fijos() { Table().PutText("TIPO", std::string(1, cTipo)); }

}  // namespace korvex::master
