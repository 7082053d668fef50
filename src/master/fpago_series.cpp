#include "core/codepage.h"
#include "data/empresa.h"
#include "master/buscar.h"
#include "master/common.h"
#include "master/simples.h"

#include <QAction>

namespace korvex::master {

const char* const kTiposEfecto[8] = {"Contado", "Recibo", "Giro", "Talón", "Pagaré", "Ingreso", "Letra", "Otro"};
const char* const kLetrasEfecto = "CRGTPILO";

void TFPago::Initialize() {
  nHelp = 509;
  setWindowTitle("Formas de Pago");
  setObjectName("TFPago");
  cPrefix = "FP";
  oTable = oEmpresa->GetTablas();
  Key("Código", "CODIGO", 3, [this](kit::KButtonEdit* e) { BuscarCodigo(oEmpresa, BusquedaFPago(), e); });
  Edit("Descripción", "NOMBRE", 40, "@K");
  std::vector<std::string> captions, codes;
  for (int i = 0; i < 8; ++i) {
    captions.push_back(cp1252::fromUtf8(kTiposEfecto[i]));
    codes.push_back(std::string(1, kLetrasEfecto[i]));
  }
  oTipoEfec = Combo("Tipo efecto", "TIPOEFEC", captions, codes);
  NumeroLimitado(this, "Nº efectos", "NENVIOS", "@K 99");
  NumeroLimitado(this, "1er. Vto", "D1VEN", "@K 999");
  NumeroLimitado(this, "Entre Vtos.", "DENTRE", "@K 999");
  oObserva = Memo("Observac.", "OBSERVA");
  TMaestro::Initialize();
  Terminar();
}

void TFPago::Init() {
  TMaestro::Init();
  oTipoEfec->SetValue("C");
}

void TFPago::Fijos() {
  Table().PutText("TIPO", "FP");
  Table().PutText("CODCLI", "");
}

void TSeries::Initialize() {
  nHelp = 512;
  setWindowTitle("Series de Facturas");
  setObjectName("TSeries");
  cPrefix = "SF";
  oTable = oEmpresa->GetTablas();
  Key("Código", "CODIGO", 3, [this](kit::KButtonEdit* e) { BuscarCodigo(oEmpresa, BusquedaSeries(), e); });
  Row("Última fra.");
  Edit("", "NFACTURA", 6, "@K ######")->SetZeroFill(true);
  Edit("/", "PFACTURA", 2, "@K ##")->SetZeroFill(true);
  EndRow();
  oObserva = Memo("Observac.", "OBSERVA");
  TMaestro::Initialize();
  // Series are not listed: no listing button.
  if (oBtnListado) oBtnListado->setVisible(false);
}

void TSeries::Fijos() {
  Table().PutText("TIPO", "SF");
  Table().PutText("CODCLI", "");
}

}  // namespace korvex::master
