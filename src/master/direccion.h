// The postal address the clients, suppliers, drivers and banks windows share: its
// controls (a second base of those windows), the rows that declare them and the lines
// a letter to it starts with; and the telephones row of the first three.
#pragma once

#include <QLabel>

#include <string>
#include <vector>

#include "engine/tdbf.h"
#include "forms/tform.h"
#include "kit/controls.h"

namespace korvex::master {

// How a window labels and sizes its postal code.
struct FormatoCPostal {
  const char* rotulo = "C.Postal";
  int ancho = 8;
};

class Direccion {
 public:
  kit::KEdit *oDomicilio = nullptr, *oPoblacion = nullptr, *oProvincia = nullptr, *oCPostal = nullptr;
  // Clients and suppliers only: the country's code, its name beside it.
  kit::KEdit* oPais = nullptr;
  QLabel* oNombrePais = nullptr;

  // Shows the country's name; true when the code is blank or names a country.
  bool ValidPais();

 protected:
  // Declares on `form` the street (its button shows the address on the map), the town,
  // and the row of province and postal code. With `tablas` (TABLAS on order CODIGO,
  // open as long as the window) the country row follows, checked by ValidPais on
  // leaving, and the map and the letter name the country too.
  void FilasDireccion(forms::TForm* form, engine::TDbf* tablas = nullptr, FormatoCPostal cp = {});
  // The addressee's `nombres` followed by the address (Windows-1252), as a letter
  // starts; with a country row, the country's name closes it (blank when there is
  // none).
  std::vector<std::string> LineasCarta(std::vector<std::string> nombres) const;

 private:
  bool ConPais() const;
  engine::TDbf* tablas_ = nullptr;
};

// The row of two telephones and the fax.
void FilaTelefonos(forms::TForm* form);

}  // namespace korvex::master
