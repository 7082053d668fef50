// The listing dialogs of the master windows: what each one ranges, orders and offers.
#include "core/codepage.h"
#include "forms/busca.h"
#include "master/clientes.h"
#include "master/common.h"
#include "master/conceptos.h"
#include "master/tarifas.h"
#include "data/empresa.h"
#include "reports/listado_dlg.h"
#include "master/simples.h"

namespace korvex::master {

namespace {

bool vacio(engine::TDbf& t, const char* field) { return Trim(t.GetText(field)).empty(); }

// "Todos", "Todos con email", "Todos con fax", "Solo con fax sin e-mail".
std::vector<reports::OpcionListado> opcionesContacto(const char* last) {
  return {{"Todos", nullptr},
          {"Todos con email", [](engine::TDbf& t) { return !vacio(t, "EMAIL"); }},
          {"Todos con fax", [](engine::TDbf& t) { return !vacio(t, "FAX"); }},
          {last, [](engine::TDbf& t) { return !vacio(t, "FAX") && vacio(t, "EMAIL"); }}};
}

reports::RangoListado rangoCodigo(int width, std::vector<std::string> fields, std::string prefix,
                         std::function<bool(kit::KEdit*)> search, const char* name = "código") {
  const std::string picture = "@K " + std::string(static_cast<size_t>(width), '#');
  return {name, picture, width, std::string(static_cast<size_t>(width), '9'), std::move(fields), std::move(prefix),
          std::move(search)};
}

reports::RangoListado rangoPostal(int width) {
  reports::RangoListado r{"C.Postal", "@K ########", width, "99999", {"CPOSTAL"}, "", nullptr};
  r.lZeroFill = false;
  return r;
}

reports::RangoListado rangoPais() {
  return {"Pais", "@K ###", 3, "999", {"PAIS"}, "", [](kit::KEdit* e) { return forms::BUSCAPAIS(e); }};
}

std::string KEdit_zeroFill(const std::string& code) { return kit::KEdit::zeroFill(code, 6); }

}  // namespace

void TClientes::Listado() {
  reports::ListarConDialogo(*this, reports::DefListado{.cTitle = "Listado de clientes",
                                     .aRangos = {rangoCodigo(6, {"CODIGO"}, "",
                                                             [](kit::KEdit* e) { return forms::BUSCACLIENTE(e); }),
                                                 rangoPostal(8), rangoPais()},
                                     .aOrdenes = {{"Codigo", "CODIGO"}, {"Nombre", "NOMBRE"}},
                                     .aOpciones = opcionesContacto("Solo con fax sin e-mail"),
                                     .cMask = "CLIE*.FRN"});
}

std::optional<reports::DefListado> TProveed::DefinicionListado() {
  return reports::DefListado{.cTitle = "Listado de Proveedores",
                    .aRangos = {rangoCodigo(6, {"CODIGO"}, "", [](kit::KEdit* e) { return forms::BUSCAPROVEEDOR(e); }),
                                rangoPostal(8), rangoPais()},
                    .aOrdenes = {{"Codigo", "CODIGO"}, {"Nombre", "NOMBRE"}},
                    .aOpciones = opcionesContacto("Solo con fax sin email"),
                    .cMask = "PROVEE*.FRN"};
}

std::optional<reports::DefListado> TConductores::DefinicionListado() {
  return reports::DefListado{
      .cTitle = "Listado de conductores",
      .aRangos = {rangoCodigo(6, {"CODIGO"}, "", [](kit::KEdit* e) { return forms::BUSCACONDUCTOR(e); })},
      .aOrdenes = {{"C\xc3\xb3" "digo", "CODIGO"}, {"Nombre", "NOMBRE"}},
      .cMask = "COND*.FRN"};
}

std::optional<reports::DefListado> TCamiones::DefinicionListado() {
  const bool trucks = cTipo == 'C';
  const std::string tipo(1, cTipo);
  return reports::DefListado{.cTitle = trucks ? "Listado de camiones" : "Listado de remolques",
                    .aRangos = {rangoCodigo(4, {"TIPO", "CODIGO"}, tipo,
                                            [tipo](kit::KEdit* e) { return forms::BUSCACAMION(e, nullptr, tipo); })},
                    .aOrdenes = {{"C\xc3\xb3" "digo", "CODIGO"}, {"Matr\xc3\xad" "cula", "MATRICULA"}},
                    .cMask = trucks ? "CAMI*.FRN" : "REMO*.FRN"};
}

std::optional<reports::DefListado> TDestinos::DefinicionListado() {
  return reports::DefListado{
      .cTitle = "List. origenes/destinos",
      .aRangos = {rangoCodigo(6, {"TIPO", "CODIGO"}, "RU", [](kit::KEdit* e) { return forms::BUSCADESTINO(e); }),
                  rangoPais()},
      .aOrdenes = {{"Codigo", "CODIGO"}, {"Nombre", "NOMBRE"}},
      .cMask = "DEST*.FRN"};
}

std::optional<reports::DefListado> TPaises::DefinicionListado() {
  return reports::DefListado{.cTitle = "Listado de Paises",
                    .aRangos = {rangoCodigo(3, {"TIPO", "CODIGO"}, "PA",
                                            [](kit::KEdit* e) { return forms::BUSCAPAIS(e); })},
                    .aOrdenes = {{"Codigo", "CODIGO"}, {"Nombre", "NOMBRE"}},
                    .cMask = "PAIS*.FRN"};
}

std::optional<reports::DefListado> TBancos::DefinicionListado() {
  const std::string prefix = cPrefix;
  return reports::DefListado{.cTitle = "Listado de bancos",
                    .aRangos = {rangoCodigo(6, {"TIPO", "CODCLI", "CODIGO"}, prefix,
                                            [prefix](kit::KEdit* e) {
                                              return forms::BUSCABANCO(e, nullptr, prefix.substr(0, 1));
                                            })},
                    .aOrdenes = {{"Codigo", "CODIGO"}, {"Nombre", "NOMBRE"}},
                    .cMask = "BANC*.FRN"};
}

std::optional<reports::DefListado> TFPago::DefinicionListado() {
  reports::MarcasListado types{"Tipos", "TIPOEFEC", {}};
  for (int i = 0; i < 8; ++i) types.aMarcas.push_back({kTiposEfecto[i], kLetrasEfecto[i]});
  return reports::DefListado{.cTitle = "Listado de formas de pago",
                    .aRangos = {rangoCodigo(3, {"TIPO", "CODIGO"}, "FP",
                                            [](kit::KEdit* e) { return forms::BUSCAFPAGO(e); })},
                    .aOrdenes = {{"C\xc3\xb3" "digo", "CODIGO"}, {"Descripci\xc3\xb3n", "NOMBRE"}},
                    .oMarcas = types,
                    .cMask = "FPAG*.FRN"};
}

void TConceptos::Listado() {
  std::vector<std::string> groups;
  if (auto cfg = oEmpresa->GetConfig()) groups = GETEXPLOTACION(*cfg);
  reports::RangoListado supplier =
      rangoCodigo(6, {"PROVEED"}, "", [](kit::KEdit* e) { return forms::BUSCAPROVEEDOR(e); }, "Proveed.");
  reports::ListarConDialogo(
      *this,
      reports::DefListado{.cTitle = "Listado de conceptos de gastos",
                 .aRangos = {rangoCodigo(6, {"CODIGO"}, "", [](kit::KEdit* e) { return forms::BUSCACONCEPTO(e); }),
                             supplier},
                 .aOrdenes = {{"Codigo", "CODIGO"}, {"Nombre", "NOMBRE"}},
                 .aOpciones = {{"Todos", nullptr},
                               {"Solo contado", [](engine::TDbf& t) { return t.GetText("CONTADO") == "S"; }},
                               {"Solo cr\xc3\xa9" "dito", [](engine::TDbf& t) { return t.GetText("CONTADO") != "S"; }}},
                 .oLista = reports::ListaListado{"Tipo", "EXPLOT", groups},
                 .cMask = "CONC*.FRN"});
}

void TTarifas::Listado() {
  // The general rates are the route prices without a client.
  reports::ListarTabla(this, *oEmpresa, nHelp, *oEmpresa->oTablas,
              reports::DefListado{.cMask = "TARIFA*.FRN",
                         .cOrden = "CODCLI",
                         .bFiltro = [](engine::TDbf& t) { return t.GetText("TIPO") + t.GetText("CODCLI") == "PR      "; }});
}

void TPreciosCli::Listado() {
  const std::string shown = KEdit_zeroFill(oCliente->Value());
  reports::RangoListado clients =
      rangoCodigo(6, {"TIPO", "CODCLI"}, "PR", [](kit::KEdit* e) { return forms::BUSCACLIENTE(e); }, "cliente");
  clients.cDesde = clients.cHasta = shown;
  reports::ListarTabla(this, *oEmpresa, nHelp, *oEmpresa->oTablas,
              reports::DefListado{.cTitle = "Listado de precios",
                         .aRangos = {clients},
                         .cMask = "PRECIO*.FRN",
                         .cOrden = "CODCLI",
                         .aRelaciones = {{oEmpresa->oClientes.get(), "CODCLI"}}});
}

void TPrecioskm::Listado() {
  reports::ListarTabla(this, *oEmpresa, nHelp, *oEmpresa->oPreckm, reports::DefListado{.cMask = "PRECKM*.FRN", .cOrdenFinal = ""});
}

}  // namespace korvex::master
