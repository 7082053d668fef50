// The statements of clients, vehicles, drivers, concepts, countries and suppliers.
#pragma once

#include <string>

class QWidget;

namespace korvex::data {
class TEmpresa;
}

namespace korvex::extractos {

class TExtractoBase;

// Registers this folder's windows with the shell's dispatch.
void registerExtractoWindows();

enum class Clase {
  GastosCam,  // trucks, or trailers with tipo 'R'
  GastosCond,
  GastosPais,
  GastosProv,
  GastosConcepto,
  PortesCam,  // likewise
  PortesCond,
  PortesCli,
  PortesDest,
  PartesCam,  // likewise
  PartesCond,
};

// A new statement window of that kind (not shown yet); tipo 'C' or 'R' for the
// vehicle statements, which then carry it in their title.
TExtractoBase* NuevoExtracto(Clase clase, data::TEmpresa* empresa, char tipo = 0);

// The statement key of a master window: opens the window's statement of that kind on
// `codigo`, or brings forward the one it already opened and moves it to `codigo`. A
// window keeps one statement of each kind. Null when it could not be shown.
TExtractoBase* ExtractoDe(QWidget* owner, data::TEmpresa* empresa, Clase clase, const std::string& codigo,
                          char tipo = 0);

}  // namespace korvex::extractos
