// PARCIAL: what the listing formats of the expense statements of vehicles and drivers
// print beside each fuel line, which carries the odometer reading in KMTS: the
// kilometres since the previous reading and the consumption per 100 km over them.
//
// A reading is compared only with the previous reading of the same vehicle in the same
// run: a driver's listing runs through lines of several trucks, and a reading of one
// truck says nothing about another's odometer. The first reading of a vehicle in the
// run, and a reading lower than the previous one (a new odometer), give 0. A line
// without a reading gives 0 and leaves the previous reading as it was.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/decimal.h"

namespace korvex::engine {
class ExprScope;
class TDbf;
}  // namespace korvex::engine

namespace korvex::extractos {

class Parcial {
 public:
  // n 1: the kilometres since the previous reading; n 2: the litres (cantidad) per
  // 100 km over them, 2 decimals; any other n, or no kilometres: 0. Asking again about
  // the same line (recno) gives the same answer.
  Decimal Valor(int n, const std::string& vehiculo, uint32_t recno, const Decimal& kmts, const Decimal& cantidad);

 private:
  struct Lectura {
    Decimal kmts;
    uint32_t recno = 0;
    Decimal parcial;
  };
  std::map<std::string, Lectura> ultimas_;
};

// Registers PARCIAL(n) in `scope` over the current line of `lineas` (a LINEAS cursor):
// vehicle C_R + CAMION, reading KMTS, litres CANTIDAD. The state lives as long as the
// scope: one scope per listing run.
void DefinirParcial(engine::ExprScope& scope, engine::TDbf& lineas);

}  // namespace korvex::extractos
