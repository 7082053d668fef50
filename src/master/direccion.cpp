#include "master/direccion.h"

#include "forms/numbering.h"
#include "master/buscar.h"
#include "master/common.h"

namespace korvex::master {

bool Direccion::ValidPais() {
  MostrarNombre(oNombrePais, NombreTablas(*tablas_, "PA", oPais->Value()));
  return oPais->Value().empty() || ExisteTablas(*tablas_, "PA", oPais->Value());
}

bool Direccion::ConPais() const { return oPais != nullptr && forms::CodeValue(oPais->Value()) != 0; }

void Direccion::FilasDireccion(forms::TForm* form, engine::TDbf* tablas, FormatoCPostal cp) {
  tablas_ = tablas;
  oDomicilio = EditMapa(form, "Domicilio", "DOMICILIO", 40, [this] {
    std::string p = oDomicilio->Value() + " " + oPoblacion->Value() + " " + oCPostal->Value();
    if (ConPais()) p += " " + NombreTablas(*tablas_, "PA", oPais->Value());
    return p;
  });
  oPoblacion = form->Edit("Población", "POBLACION", 40, "@K");
  form->Row("Provincia");
  oProvincia = form->Edit("", "PROVINCIA", 20, "@K");
  oCPostal = form->Edit(cp.rotulo, "CPOSTAL", cp.ancho, "@K ########");
  form->EndRow();
  ChequearCPostal(oCPostal);
  if (tablas == nullptr) return;
  form->Row("Pais");
  oPais = form->Lookup(
      "", "PAIS", 3, [form](kit::KButtonEdit* e) { BuscarCodigo(form->oEmpresa, BusquedaPaises(), e); }, "@K ###");
  oNombrePais = NombreAlLado(form);
  form->EndRow();
  oPais->SetZeroFill(true);
  oPais->onExit = [this](QWidget*) { return ValidPais(); };
}

std::vector<std::string> Direccion::LineasCarta(std::vector<std::string> nombres) const {
  nombres.insert(nombres.end(), {oDomicilio->Value(), oPoblacion->Value(),
                                 oCPostal->Value() + " - " + oProvincia->Value()});
  if (oPais != nullptr) nombres.push_back(ConPais() ? NombreTablas(*tablas_, "PA", oPais->Value()) : "");
  return nombres;
}

void FilaTelefonos(forms::TForm* form) {
  form->Row("Teléfonos");
  form->Edit("", "TELEFONO1", 14, "@K X#############");
  form->Edit("", "TELEFONO2", 14, "@K X#############");
  form->Edit("Fax", "FAX", 14, "@K X#############");
  form->EndRow();
}

}  // namespace korvex::master
