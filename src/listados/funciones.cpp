/*
 * Registers _SUJETO on an expression scope; each call picks one of three company cursors by the
 * prefix of its type argument and reads NOMBRE from the record of the given code.
 */
#include "listados/funciones.h"

#include <memory>

#include "data/empresa.h"

namespace korvex::listados {

using engine::Value;
using engine::ValueType;

void RegistrarSujeto(engine::ExprScope& scope, data::TEmpresa& empresa) {
  // Ownership moves from the returned pointer into a shared_ptr, so the lambda's copies keep each
  // cursor open for as long as the scope holds the function.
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
