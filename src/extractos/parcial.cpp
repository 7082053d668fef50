/*
 * Computes PARCIAL for the listing formats. Valor keeps, per vehicle key, the last reading, its
 * record number and the answer given for it. DefinirParcial gives each scope a fresh Parcial and a
 * function that reads the cursor's current line.
 */
#include "extractos/parcial.h"

#include <memory>

#include "engine/expr_scope.h"
#include "engine/tdbf.h"

namespace korvex::extractos {

Decimal Parcial::Valor(int n, const std::string& vehiculo, uint32_t recno, const Decimal& kmts,
                       const Decimal& cantidad) {
  if (n != 1 && n != 2) return Decimal();
  if (kmts.isZero()) return Decimal();
  auto it = ultimas_.find(vehiculo);
  Decimal parcial;
  // When a format asks twice on the same line, it gets the cached answer instead of a difference
  // of zero from itself.
  if (it != ultimas_.end() && it->second.recno == recno) {
    parcial = it->second.parcial;
  } else {
    // A lower or equal reading gives 0 but still becomes the new previous reading. For example,
    // 1000 then 1450 gives 450, and with 36 litres n 2 gives 36·100/450 = 8.00.
    if (it != ultimas_.end() && kmts > it->second.kmts) parcial = kmts - it->second.kmts;
    ultimas_[vehiculo] = Lectura{kmts, recno, parcial};
  }
  if (n == 1) return parcial;
  if (parcial.isZero()) return Decimal();
  return (cantidad * Decimal(100) / parcial).round(2);
}

void DefinirParcial(engine::ExprScope& scope, engine::TDbf& lineas) {
  auto estado = std::make_shared<Parcial>();
  engine::TDbf* t = &lineas;
  scope.define("PARCIAL", engine::ValueType::Numeric, {engine::ValueType::Numeric}, 1,
               [estado, t](const std::vector<engine::Value>& args) {
                 const int n = static_cast<int>(args.at(0).asNumber().toInt64());
                 // Past the last line PARCIAL gives 0 and leaves the state untouched.
                 if (t->Eof()) return engine::Value::number(Decimal());
                 return engine::Value::number(estado->Valor(n, t->GetText("C_R") + t->GetText("CAMION"), t->Recno(),
                                                            t->GetNumber("KMTS"), t->GetNumber("CANTIDAD")));
               });
}

}  // namespace korvex::extractos
