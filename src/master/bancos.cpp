#include <QPalette>

#include "data/empresa.h"
#include "master/bic.h"
#include "master/buscar.h"
#include "forms/numbering.h"
#include "master/common.h"
#include "master/cuentas.h"
#include "master/simples.h"

namespace korvex::master {

namespace {

void marcar(kit::KEdit* e, bool ok) {
  QPalette p = e->palette();
  p.setColor(QPalette::Text, ok ? e->style()->standardPalette().color(QPalette::Text) : QColor(Qt::red));
  e->setPalette(p);
  e->setToolTip(ok ? QString() : QString("Los dígitos de control no corresponden a la cuenta"));
}

}  // namespace

TBancos::TBancos(data::TEmpresa* empresa, const std::string& cliente, QWidget* parent)
    : TMaestro(empresa, parent), cCliente(Trim(cliente)) {}

void TBancos::Initialize() {
  const bool client = !cCliente.empty();
  nHelp = client ? 5011 : 510;
  setWindowTitle(client ? "Bancos del cliente" : "Bancos");
  setObjectName(client ? "TBancosCliente" : "TBancos");
  std::string codcli = cCliente;
  codcli.resize(6, ' ');
  cPrefix = (client ? "C" : "B") + codcli;
  oTable = oEmpresa->GetBancos();
  Key("Código", "CODIGO", 6, [this](kit::KButtonEdit* e) { BuscarCodigo(oEmpresa, BusquedaBancos(cPrefix), e); });
  oNombre = Edit("Nombre", "NOMBRE", 40, "@K");
  // The bank table keeps five characters of the postal code.
  FilasDireccion(this, nullptr, {.ancho = 5});
  Row("IBAN");
  oIban = Edit("", "IBAN", 4, "@K !!##");
  oEntidad = Edit("Entidad", "ENTIDAD", 4, "@K ####");
  oOficina = Edit("Oficina", "OFICINA", 4, "@K ####");
  oCtrDig = Edit("D.C.", "CTRDIG", 2, "@K ##");
  oCuenta = Edit("Cuenta", "CUENTA", 10, "@K ##########");
  EndRow();
  for (kit::KEdit* e : {oIban, oEntidad, oOficina, oCtrDig, oCuenta})
    e->onExit = [this, e](QWidget*) { return ValidIban(e); };
  Row("BIC / Swift");
  oBic = Edit("", "BIC", 11, "@K!");
  oSufijo = Edit("Sufijo para remesas", "SUFIJO", 3, "@K ###");
  EndRow();
  oSufijo->SetZeroFill(true);
  EditEmail(this, "e_mail", "EMAIL");
  EditWeb(this, "Web", "WEB");
  oObserva = Memo("Observac.", "OBSERVA");
  TMaestro::Initialize();
  BotonCarta(this, [this] { Carta(); });
  DocumentosPendiente(this);
  Terminar();
}

bool TBancos::ValidIban(kit::KEdit* from) {
  if (from == oEntidad && oBic->Value().empty()) {
    const std::string bic = CODIGOBIC(oEntidad->Value());
    if (!bic.empty()) {
      oBic->SetValue(bic);
      ControlChange();
    }
  }
  if (from != nullptr && oIban->Value().empty()) {
    if (auto iban = IbanDeCuenta(oEntidad->Value(), oOficina->Value(), oCtrDig->Value(), oCuenta->Value())) {
      oIban->SetValue(*iban);
      ControlChange();
    }
  }
  const CuentaMarcas m =
      MarcarCuenta(oIban->Value(), oEntidad->Value(), oOficina->Value(), oCtrDig->Value(), oCuenta->Value());
  marcar(oIban, m.ibanOk);
  marcar(oCtrDig, m.ctrdigOk);
  return true;
}

void TBancos::Init() {
  TMaestro::Init();
  oSufijo->SetValue("001");
  ValidIban(nullptr);
}

void TBancos::Load() {
  TMaestro::Load();
  ValidIban(nullptr);
}

void TBancos::Fijos() {
  Table().PutText("TIPO", cPrefix.substr(0, 1));
  Table().PutText("CODCLI", cPrefix.substr(1));
}

void TBancos::IrPrimeraCuenta() {
  oKeyField->SetValue("000001");
  TStdForm::Buscar(nullptr);
}

void TBancos::Carta() {
  if (KeyValue().empty() || forms::IsNewMarker(KeyValue())) return;
  EscribirCarta(LineasCarta({oNombre->Value()}), KeyValue());
}

}  // namespace korvex::master
