#include "forms/busca.h"

#include "data/empresa.h"
#include "forms/tbuscar.h"

namespace korvex::forms {

namespace {

// The cursor given, or the current company's shared one.
engine::TDbf* pick(engine::TDbf* given, std::unique_ptr<engine::TDbf> data::TEmpresa::*member) {
  if (given != nullptr) return given;
  data::TEmpresa* e = data::OEMPRE();
  if (e == nullptr || !e->lOpened) return nullptr;
  return (e->*member).get();
}

const std::vector<std::string> kTablasOrders = {"CODIGO", "NOMBRE"};

}  // namespace

bool BUSCACLIENTE(kit::KEdit* oEdit, engine::TDbf* oTable) {
  engine::TDbf* t = pick(oTable, &data::TEmpresa::oClientes);
  return t != nullptr && Search(*t, oEdit, "CODIGO");
}

bool BUSCABANCO(kit::KEdit* oEdit, engine::TDbf* oTable, std::string cTipo) {
  engine::TDbf* t = pick(oTable, &data::TEmpresa::oBancos);
  if (cTipo.empty()) cTipo = "B";
  return t != nullptr &&
         Search(*t, oEdit, "CODIGO", cTipo, {},
                {"CODIGO", "NOMBRE", "DOMICILIO", "POBLACION", "CPOSTAL", "PROVINCIA", "ENTIDAD",
                 "OFICINA", "CTRDIG", "CUENTA"});
}

bool BUSCACONDUCTOR(kit::KEdit* oEdit, engine::TDbf* oTable) {
  engine::TDbf* t = pick(oTable, &data::TEmpresa::oConductor);
  return t != nullptr && Search(*t, oEdit, "CODIGO");
}

bool BUSCAPROVEEDOR(kit::KEdit* oEdit, engine::TDbf* oTable) {
  engine::TDbf* t = pick(oTable, &data::TEmpresa::oProveed);
  return t != nullptr && Search(*t, oEdit, "CODIGO");
}

bool BUSCACONCEPTO(kit::KEdit* oEdit, engine::TDbf* oTable) {
  engine::TDbf* t = pick(oTable, &data::TEmpresa::oConceptos);
  return t != nullptr && Search(*t, oEdit, "CODIGO");
}

bool BUSCACAMION(kit::KEdit* oEdit, engine::TDbf* oTable, std::string cTipo, kit::KEdit* oEditTipo) {
  engine::TDbf* t = pick(oTable, &data::TEmpresa::oCamiones);
  if (t == nullptr) return false;
  if (cTipo.empty() && oEditTipo != nullptr)
    return Search2(*t, oEdit, oEditTipo, "CODIGO", "TIPO", {}, {},
                   {"TIPO", "CODIGO", "MATRICULA", "DESCRI"});
  if (cTipo.empty()) cTipo = "C";
  return Search(*t, oEdit, "CODIGO", cTipo, {}, {"CODIGO", "MATRICULA", "DESCRI"});
}

bool BUSCAPARTE(kit::KEdit* oEdit, kit::KEdit* oEditPeriodo, engine::TDbf* oTable) {
  engine::TDbf* t = pick(oTable, &data::TEmpresa::oPartes);
  return t != nullptr && Search2(*t, oEdit, oEditPeriodo, "NUMERO", "PERIODO");
}

bool BUSCAPORTE(kit::KEdit* oEdit, kit::KEdit* oEditPeriodo, engine::TDbf* oTable) {
  engine::TDbf* t = pick(oTable, &data::TEmpresa::oPortes);
  return t != nullptr && Search2(*t, oEdit, oEditPeriodo, "NALBARAN", "PALBARAN");
}

bool BUSCAENTRADA(kit::KEdit* oEdit, kit::KEdit* oEditPeriodo, engine::TDbf* oTable) {
  engine::TDbf* t = pick(oTable, &data::TEmpresa::oCompras);
  return t != nullptr && Search2(*t, oEdit, oEditPeriodo, "NUMERO", "PERIODO", "AL", {},
                                 {"NUMERO", "PERIODO", "FECHA", "CODPRO", "BASE", "IVA", "TOTAL"});
}

bool BUSCAGASTO(kit::KEdit* oEdit, kit::KEdit* oEditPeriodo, engine::TDbf* oTable, std::string cScope) {
  engine::TDbf* t = pick(oTable, &data::TEmpresa::oGastos);
  if (t == nullptr) return false;
  std::optional<std::vector<std::string>> tags;
  if (!cScope.empty() && !t->OrdName(2).empty()) tags = std::vector<std::string>{t->OrdName(2)};
  return Search2(*t, oEdit, oEditPeriodo, "NUMERO", "PERIODO", cScope, {},
                 {"NUMERO", "PERIODO", "FECHA", "CONDUCTOR", "CAMION", "REMOLQUE", "PAIS"}, {}, tags);
}

bool BUSCATABLAS(kit::KEdit* oEdit, engine::TDbf* oTable, std::string cTipo) {
  engine::TDbf* t = pick(oTable, &data::TEmpresa::oTablas);
  return t != nullptr && Search(*t, oEdit, "CODIGO", cTipo, {}, {}, {}, kTablasOrders);
}

bool BUSCAPAIS(kit::KEdit* oEdit, engine::TDbf* oTable) {
  engine::TDbf* t = pick(oTable, &data::TEmpresa::oTablas);
  return t != nullptr && Search(*t, oEdit, "CODIGO", "PA", {}, {"CODIGO", "NOMBRE", "MONEDA", "PRECIO"},
                                {}, kTablasOrders);
}

bool BUSCADESTINO(kit::KEdit* oEdit, engine::TDbf* oTable) {
  engine::TDbf* t = pick(oTable, &data::TEmpresa::oTablas);
  return t != nullptr && Search(*t, oEdit, "CODIGO", "RU", {}, {"CODIGO", "NOMBRE", "PAIS"}, {}, kTablasOrders);
}

bool BUSCAFPAGO(kit::KEdit* oEdit, engine::TDbf* oTable) {
  engine::TDbf* t = pick(oTable, &data::TEmpresa::oTablas);
  return t != nullptr && Search(*t, oEdit, "CODIGO", "FP", {}, {"CODIGO", "NOMBRE"}, {}, kTablasOrders);
}

bool BUSCASERIE(kit::KEdit* oEdit, engine::TDbf* oTable) {
  engine::TDbf* t = pick(oTable, &data::TEmpresa::oTablas);
  return t != nullptr &&
         Search(*t, oEdit, "CODIGO", "SF", {}, {"CODIGO", "NFACTURA", "PFACTURA"}, {}, kTablasOrders);
}

bool BUSCAREMESA(kit::KEdit* oEdit, kit::KEdit* oEditPeriodo, engine::TDbf* oTable) {
  engine::TDbf* t = pick(oTable, &data::TEmpresa::oRemesas);
  return t != nullptr &&
         Search2(*t, oEdit, oEditPeriodo, "NUMERO", "PERIODO", {}, {}, {"NUMERO", "PERIODO", "FECHA", "BANCO"});
}

}  // namespace korvex::forms
