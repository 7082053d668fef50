// The lookups of the company's codes: each opens the search dialog (tbuscar.h) on a
// table of the current company, or on the cursor passed, and puts the chosen code into
// the edit (and the period into the second edit of the document lookups).
#pragma once

#include <string>

#include "engine/tdbf.h"
#include "kit/controls.h"

namespace korvex::forms {

bool BUSCACLIENTE(kit::KEdit* oEdit, engine::TDbf* oTable = nullptr);
bool BUSCABANCO(kit::KEdit* oEdit, engine::TDbf* oTable = nullptr, std::string cTipo = "B");
bool BUSCACONDUCTOR(kit::KEdit* oEdit, engine::TDbf* oTable = nullptr);
bool BUSCAPROVEEDOR(kit::KEdit* oEdit, engine::TDbf* oTable = nullptr);
bool BUSCACONCEPTO(kit::KEdit* oEdit, engine::TDbf* oTable = nullptr);
// cTipo "C" trucks, "R" trailers; an empty cTipo with oEditTipo searches both and puts
// the type into oEditTipo.
bool BUSCACAMION(kit::KEdit* oEdit, engine::TDbf* oTable = nullptr, std::string cTipo = "C",
                 kit::KEdit* oEditTipo = nullptr);
bool BUSCAPARTE(kit::KEdit* oEdit, kit::KEdit* oEditPeriodo, engine::TDbf* oTable = nullptr);
bool BUSCAPORTE(kit::KEdit* oEdit, kit::KEdit* oEditPeriodo, engine::TDbf* oTable = nullptr);
bool BUSCAENTRADA(kit::KEdit* oEdit, kit::KEdit* oEditPeriodo, engine::TDbf* oTable = nullptr);
bool BUSCAGASTO(kit::KEdit* oEdit, kit::KEdit* oEditPeriodo, engine::TDbf* oTable = nullptr,
                std::string cScope = {});
bool BUSCATABLAS(kit::KEdit* oEdit, engine::TDbf* oTable, std::string cTipo);
bool BUSCAPAIS(kit::KEdit* oEdit, engine::TDbf* oTable = nullptr);
bool BUSCADESTINO(kit::KEdit* oEdit, engine::TDbf* oTable = nullptr);
bool BUSCAFPAGO(kit::KEdit* oEdit, engine::TDbf* oTable = nullptr);
bool BUSCASERIE(kit::KEdit* oEdit, engine::TDbf* oTable = nullptr);
bool BUSCAREMESA(kit::KEdit* oEdit, kit::KEdit* oEditPeriodo, engine::TDbf* oTable = nullptr);

}  // namespace korvex::forms
