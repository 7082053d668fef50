/*
 * Registers two expression functions for listing formats. PARCIAL derives per-vehicle kilometres
 * and consumption from successive odometer readings on the current line of a table. _SUJETO looks
 * up a name by type and code. PARCIAL's readings live in a map shared by the registered lambda and
 * the reset function returned to the caller. A run must call that reset before reading its first
 * line, so readings from an earlier run are not carried over.
 */
#include "listados/parcial.h"

#include <map>
#include <memory>

#include "data/empresa.h"

namespace korvex::listados {

using engine::Value;
using engine::ValueType;

std::function<void()> RegistrarParcial(engine::ExprScope& scope, engine::TDbf& lineas) {
  struct Lectura {
    uint32_t recno = 0;  // the line the answer below belongs to
    Decimal km;          // its kilometres since the previous reading
    Decimal lectura;     // the vehicle's latest reading
  };
  auto vistas = std::make_shared<std::map<std::string, Lectura>>();
  engine::TDbf* t = &lineas;
  scope.define("PARCIAL", ValueType::Numeric, {ValueType::Numeric}, 1, [vistas, t](const std::vector<Value>& args) {
    const Decimal n = args.empty() ? Decimal() : args[0].asNumber();
    if (t->Eof()) return Value::number(Decimal());
    const Decimal kmts = t->GetNumber("KMTS");
    if (kmts.isZero()) return Value::number(Decimal());
    const std::string vehiculo = t->GetText("C_R") + t->GetText("CAMION");
    auto it = vistas->find(vehiculo);
    if (it == vistas->end()) {
      it = vistas->emplace(vehiculo, Lectura{t->Recno(), Decimal(), kmts}).first;
    } else if (it->second.recno != t->Recno()) {
      Lectura& l = it->second;
      l.km = kmts > l.lectura ? kmts - l.lectura : Decimal();
      l.lectura = kmts;
      l.recno = t->Recno();
    }
    const Decimal km = it->second.km;
    if (n == Decimal(1)) return Value::number(km);
    // Litres per 100 km: 70 litres over 350 km give 70 * 100 / 350 = 20.
    if (n == Decimal(2)) return Value::number(t->GetNumber("CANTIDAD") * Decimal(100) / km);
    return Value::number(Decimal());
  });
  return [vistas] { vistas->clear(); };
}

void RegistrarSujeto(engine::ExprScope& scope, data::TEmpresa& empresa) {
  std::shared_ptr<engine::TDbf> clientes(empresa.GetClientes().release());
  std::shared_ptr<engine::TDbf> conductores(empresa.GetConductor().release());
  std::shared_ptr<engine::TDbf> proveedores(empresa.GetProveed().release());
  scope.define("_SUJETO", ValueType::Character, {ValueType::Character, ValueType::Character}, 2,
               [clientes, conductores, proveedores](const std::vector<Value>& args) {
                 const std::string tipo = args[0].asText(), code = args[1].asText();
                 engine::TDbf* t = tipo.rfind("CL", 0) == 0   ? clientes.get()
                                   : tipo.rfind("CO", 0) == 0 ? conductores.get()
                                                              : proveedores.get();
                 if (t == nullptr || !t->Seek(code)) return Value::text(std::string(40, ' '));
                 return Value::text(t->GetText("NOMBRE"));
               });
}

}  // namespace korvex::listados
