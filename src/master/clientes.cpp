#include "master/clientes.h"

#include "core/codepage.h"
#include "data/empresa.h"
#include "forms/numbering.h"
#include "reports/listado_dlg.h"
#include "master/buscar.h"
#include "master/common.h"
#include "master/simples.h"
#include "master/tarifas.h"

namespace korvex::master {

const char* const kModosFacturar[7] = {
    "0 - No facturar",
    "1 - Factura normal",
    "2 - Una factura por camión",
    "3 - Una factura por camión, resumida",
    "4 - Factura resumida por rutas y materiales",
    "5 - Una factura por porte",
    "6 - Una factura por camión/remolque especial",
};

TClientes::~TClientes() {
  if (!lFilesClosed) {
    lFilesClosed = true;
    TClientes::CloseFiles();
  }
}

void TClientes::Initialize() {
  nHelp = 501;
  setWindowTitle("Clientes");
  setObjectName("TClientes");
  oTable = oEmpresa->GetClientes();
  oTablas = oEmpresa->GetTablas();

  Page("Datos Generales");
  Key("Código", "CODIGO", 6, [this](kit::KButtonEdit* e) { BuscarCodigo(oEmpresa, BusquedaClientes(), e); });
  Edit("N.I.F.", "NIF", 14, "@K");
  oNombre = Edit("Nombre", "NOMBRE", 40, "@K");
  oRazon = Edit("Razón Social", "RAZON", 40, "@K");
  FilasDireccion(this, oTablas.get());
  Edit("Contacto", "CONTACTO", 40);
  FilaTelefonos(this);
  EditEmail(this, "e-Mail", "EMAIL");
  EditWeb(this, "Web", "WEB");
  oObserva = Memo("Observac.", "OBSERVA");
  oAvisar = Check("Mostrar Observaciones al invocar", "AVISAR");

  Page("Datos Económicos");
  Row("F. Pago");
  oFPago = Lookup("", "FPAGO", 3, [this](kit::KButtonEdit* e) { BuscarCodigo(oEmpresa, BusquedaFPago(), e); }, "@K ###");
  oNombreFPago = NombreAlLado(this);
  EndRow();
  oFPago->SetZeroFill(true);
  oFPago->onExit = [this](QWidget*) { return ValidFPago(); };
  Row("Dias de pago");
  static const char* kOrd[5] = {"1º", "2º", "3º", "4º", "5º"};
  for (int i = 0; i < 5; ++i) {
    oDiaPago[i] = Edit(kOrd[i], "DIAPAGO" + std::to_string(i + 1), 3, "@!");
    oDiaPago[i]->setToolTip("Día del mes, o letra del día de la semana (DLMXJVS; T: cualquiera)");
  }
  EndRow();
  oDiaExcep = Edit("Excepto dias de semana", "DIAEXCEP", 6, "@!");
  oDiaExcep->setToolTip("Letras de los días sin pagos: D L M X J V S");
  static const char* kPeriodo[3] = {"Excepciones", "", ""};
  for (int r = 0; r < 3; ++r) {
    Row(kPeriodo[r]);
    oExcep[2 * r] = Edit("", "EXCEP" + std::to_string(r + 1) + "1", 5, "@K 99/99");
    oExcep[2 * r + 1] = Edit("al", "EXCEP" + std::to_string(r + 1) + "2", 5, "@K 99/99");
    EndRow();
  }
  std::vector<std::string> modes, codes;
  for (int i = 0; i < 7; ++i) {
    modes.push_back(cp1252::fromUtf8(kModosFacturar[i]));
    codes.push_back(std::to_string(i));
  }
  oFacturar = Combo("Facturar", "FACTURAS", modes, codes);
  oFacturaMail = Check("Enviar factura por email", "");
  Place(QString(), new QWidget(this), true);  // the rows stay together at the top

  aExtractos = {{"Bancos del cliente (F6)", [this] { BancosCliente(); }, Qt::Key_F6},
                {"Precios especiales (F7)", [this] { PreciosClientes(); }, Qt::Key_F7},
                {"Extracto de Portes (F8)", AbrirExtracto(this, extractos::Clase::PortesCli), Qt::Key_F8}};
  TFolderForm::Initialize();
  BotonCarta(this, [this] { Carta(); });
  DocumentosPendiente(this);
  PrepararListado(*this);
}

bool TClientes::ValidFPago() {
  MostrarNombre(oNombreFPago, NombreTablas(*oTablas, "FP", oFPago->Value()));
  return oFPago->Value().empty() || ExisteTablas(*oTablas, "FP", oFPago->Value());
}

void TClientes::Init() {
  TFolderForm::Init();
  oFacturar->SetValue("1");
  oFacturaMail->SetValue(false);
  MostrarNombre(oNombrePais, "");
  MostrarNombre(oNombreFPago, "");
}

void TClientes::Load() {
  TFolderForm::Load();
  engine::TDbf& t = Table();
  oFacturaMail->SetValue(t.lOpened && !t.Eof() && t.GetText("FACTMAIL") == "S");
  ValidPais();
  ValidFPago();
}

bool TClientes::Save() {
  RecortarMemo(oObserva);
  Table().PutText("FACTMAIL", oFacturaMail->Value() ? "S" : "");
  return TFolderForm::Save();
}

bool TClientes::EnRegistro() {
  const std::string v = KeyValue();
  if (v.empty() || forms::IsNewMarker(v) || v != cOldValue) return false;
  engine::TDbf& t = Table();
  return t.lOpened && !t.Eof() && Trim(t.GetText("CODIGO")) == v;
}

void TClientes::BancosCliente() {
  if (!EnRegistro()) return;
  CheckSave();
  auto* w = new TBancos(oEmpresa, KeyValue());
  if (!w->ShowModal()) return;
  w->IrPrimeraCuenta();
}

void TClientes::PreciosClientes() {
  if (!EnRegistro()) return;
  if (oPreciosCli.isNull()) {
    oPreciosCli = new TPreciosCli(oEmpresa);
    if (!oPreciosCli->ShowEdit()) return;
  }
  oPreciosCli->SetCliente(KeyValue());
  oPreciosCli->raise();
  oPreciosCli->activateWindow();
}

void TClientes::Carta() {
  if (!EnRegistro()) return;
  EscribirCarta(LineasCarta({oNombre->Value(), oRazon->Value()}), KeyValue());
}

void TClientes::CloseFiles() {
  if (!oPreciosCli.isNull()) oPreciosCli->close();
  if (oTablas) {
    oTablas->End();
    oTablas.reset();
  }
  TFolderForm::CloseFiles();
}

}  // namespace korvex::master
