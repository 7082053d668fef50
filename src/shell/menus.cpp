#include "shell/menus.h"

#include "data/empresa.h"
#include "shell/accesos.h"
#include "shell/dispatch.h"

namespace korvex::shell {

namespace {

// An entry: caption, function, image, code, needs a company, hint.
MenuEntry I(std::string caption, std::string fn, std::string image, int code, bool company, std::string hint,
            std::string shortcut = "") {
  MenuEntry e;
  e.kind = MenuEntry::kItem;
  e.caption = std::move(caption);
  e.function = std::move(fn);
  e.image = std::move(image);
  e.code = code;
  e.needsCompany = company;
  e.hint = std::move(hint);
  e.shortcut = std::move(shortcut);
  return e;
}
// A right-gated entry (the company menus only show with a company open).
MenuEntry R(std::string caption, std::string fn, std::string image, int code, std::string hint) {
  return I(std::move(caption), std::move(fn), std::move(image), code, true, std::move(hint));
}
MenuEntry S() {
  MenuEntry e;
  e.kind = MenuEntry::kSeparator;
  return e;
}
MenuEntry M(std::string caption, std::vector<MenuEntry> children, std::string image = "", std::string hint = "") {
  MenuEntry e;
  e.kind = MenuEntry::kSubmenu;
  e.caption = std::move(caption);
  e.image = std::move(image);
  e.hint = std::move(hint);
  e.children = std::move(children);
  return e;
}

std::vector<MenuEntry> build() {
  std::vector<MenuEntry> t;
  t.push_back(M("&Archivo", {
      I("&Abrir empresa", "EMPABRIR", "Abrir", 0, false, "Abrir empresa"),
      I("&Cerrar empresa", "EMPCERRAR", "Cerrar", 0, true, "Cerrar empresa"),
      I("C&rear empresa", "EMPCREAR", "", 11, false, "Crear empresa"),
      I("&Borrar empresa", "EMPBORRAR", "BBorrar", 12, false, "Borrar empresa"),
      I("Ca&mbiar código", "EMPCAMBIAR", "Cambiar", 13, true, "Cambiar código de empresa"),
      S(),
      M("S&eleccionar...", {}),
      S(),
      I("Con&figuración", "EMPCONFIG", "Config", 14, true, "Configuración de la empresa"),
      I("Configuración del puesto", "CONFIGLOCAL", "Terminal", 0, false, "Configuración del puesto de trabajo"),
      I("Configuración de &usuarios", "USUARIOS", "Llave", 15, true, "Configuración de usuarios"),
      I("Correo pe&ndiente", "CORREOPEND", "", 14, true, "Correo pendiente de enviar"),
      S(),
      I("&Indexar", "EMPINDEXAR", "Indexar", 16, true, "Indexar ficheros de empresa"),
      I("C&ompactar", "EMPCOMPACTAR", "Compactar", 17, true, "Compactar ficheros de empresa"),
      S(),
      I("Co&pias de seguridad", "COPIAS", "Copias", 0, false, "Realiza una copia de seguridad de los datos"),
      I("Res&taurar copia de seguridad", "RESTAURAR", "Copias", 0, false, "Restaura una copia de seguridad"),
      S(),
      I("Importar de Pelvane", "IMPORTARPELVANE", "", 18, true, "Importar datos de Pelvane"),
      I("Importar ficheros de &Korvex", "IMPORTARKORVEX", "", 19, true, "Importar ficheros de Korvex"),
      I("Exportar &datos a contabilidad", "CONTABILIZA", "", 191, true, "Exportar datos a contabilidad"),
      S(),
      I("&Salir", "SALIR", "Salir", 0, false, "Terminar la aplicación", "Alt+F4"),
  }));
  t.push_back(M("C&ompras", {
      R("&Albaranes de compra", "ALMACEN", "Albaranes", 21, "Albaranes de compra"),
      R("&Facturas de compra", "FACTCOMP", "Compras", 22, "Facturas de compra"),
      R("&Gastos", "GASTOS", "Gastos", 23, "Gastos"),
  }));
  t.push_back(M("&Partes", {
      R("&Partes de ruta", "PARTES", "Ruta", 31, "Partes de ruta"),
      M("&Facturación", {
          R("&Facturar portes", "FACTALBA", "", 321, "Facturar portes"),
          R("F&acturar por cliente", "FACTCLI", "", 322, "Facturar por clientes"),
          R("Facturar por al&barán", "FACTALBARAN", "", 327, "Facturar por albarán"),
          R("&Reimprimir facturas", "FACTREP", "", 323, "Reimprimir facturas"),
          R("&Eliminar facturas", "FACTBOR", "", 324, "Eliminar facturas"),
          S(),
          R("&Historial de facturación", "HISTORIALFACT", "", 325, "Historial de facturación"),
          R("Registros &VERI*FACTU", "REGISTROSVF", "", 321, "Registros VERI*FACTU"),
          S(),
          R("&Generar cartera", "GENCARTE", "", 326, "Generar cartera"),
          R("&Contabilizar", "CONTFACTURAS", "", 327, "Contabilizar facturas"),
      }, "Facturas"),
      S(),
      R("&Entregas a conductores", "ENTREGAS", "Entregas", 33, "Entregas a conductores"),
      R("&Contabilizar entregas", "CONTENTREGAS", "Conta", 34, "Contabilizar entregas a conductores"),
  }));
  t.push_back(M("&Efectos", {
      R("&Cartera", "CARTERA", "Cartera", 41, "Cartera de efectos"),
      R("Efectos a C&obrar", "CARTCOBRAR", "", 42, "Cartera a cobrar"),
      R("Efectos a &Pagar", "CARTPAGAR", "", 43, "Cartera a pagar"),
      R("Efectos por &Banco", "CARTBANCO", "", 44, "Cartera por banco"),
      R("&Remesas", "REMESAS", "", 45, "Mantenimiento de remesas"),
      S(),
      R("Imprimir r&ecibos", "IMPRECI", "ImprReci", 46, "Imprimir recibos"),
      R("Imprimir c&heques", "IMPCHEQUES", "ImprCheques", 47, "Imprimir cheques"),
  }));
  t.push_back(M("&Maestros", {
      R("&Clientes", "CLIENTES", "Clientes", 501, "Maestro de clientes"),
      R("C&amiones", "CAMIONES", "Camiones", 502, "Maestro de camiones"),
      R("&Remolques", "REMOLQUES", "Remolques", 503, "Maestro de remolques"),
      R("Con&ductores", "CONDUCTORES", "Conductores", 504, "Maestro de conductores"),
      R("C&onceptos de gastos", "CONCEPTOS", "Conceptos", 505, "Maestro de conceptos de gastos"),
      R("&Proveedores", "PROVEED", "Proveedores", 506, "Maestro de proveedores"),
      R("Ori&genes y destinos", "DESTINOS", "Destinos", 507, "Maestro de origenes y destinos"),
      R("Pa&ises", "PAISES", "Paises", 508, "Maestro de paises"),
      R("&Formas de pago", "FPAGO", "FPago", 509, "Maestro de formas de pago"),
      R("&Bancos", "BANCOS", "Bancos", 510, "Maestro de bancos"),
      R("&Tarifa general", "TARIFAS", "Tarifa1", 511, "Tarifa general de precios"),
      R("Tarifa por &Km", "PRECIOSKM", "Tarifa2", 5111, "Tarifa de precios por Km"),
      R("&Series de facturas", "SERIES", "Facturas", 512, "Maestro de series de facturas"),
  }));
  t.push_back(M("E&xtractos", {
      M("Extractos de Gastos", {
          R("Extracto de Gastos por &Camión", "EXTGASTOSCAM", "", 611, "Extracto"),
          R("Extracto de Gastos por &Remolque", "EXTGASTOSREM", "", 612, "Extracto"),
          R("Extracto de Gastos por Con&ductor", "EXTGASTOSCOND", "", 613, "Extracto"),
          R("Extracto de Gastos por &Pais", "EXTGASTOSPAIS", "", 614, "Extracto"),
          R("Extracto de Gastos por Pro&veedor", "EXTGASTOSPROV", "", 615, "Extracto"),
          R("Extracto de Gastos por C&oncepto", "EXTGASTOSCONCEPTO", "", 616, "Extracto"),
      }),
      M("Extractos de Portes", {
          R("Extracto de Portes por &Camión", "EXTPORTESCAM", "", 621, "Extracto"),
          R("Extracto de Portes por &Remolque", "EXTPORTESREM", "", 622, "Extracto"),
          R("Extracto de Portes por Con&ductor", "EXTPORTESCOND", "", 623, "Extracto"),
          R("Extracto de Portes por C&liente", "EXTPORTESCLI", "", 624, "Extracto"),
          R("Extracto de Portes por D&estino", "EXTPORTESDEST", "", 625, "Extracto"),
      }),
      M("Extractos de Partes", {
          R("Extracto de Partes por &Camión", "EXTPARTESCAM", "", 631, "Extracto"),
          R("Extracto de Partes por &Remolque", "EXTPARTESREM", "", 632, "Extracto"),
          R("Extracto de Partes por Con&ductor", "EXTPARTESCOND", "", 633, "Extracto"),
      }),
  }, "", "Extractos"));
  t.push_back(M("&Listados", {
      R("&Partes de ruta", "LSTPARTES", "", 71, "Listados de partes de ruta"),
      R("P&ortes", "LSTPORTES", "", 72, "Listado de portes"),
      R("&Facturas", "LSTFACTURAS", "", 73, "Listado de facturas"),
      S(),
      M("&Explotaciones", {
          R("&Camiones", "EXPCAMI", "", 741, "Explotación de camiones"),
          R("&Remolques", "EXPREMO", "", 742, "Explotación de remolques"),
          R("C&amiones y Remolques", "EXPCAMIREM", "", 743, "Explotación de camiones y remolques"),
          R("C&onductores", "EXPCOND", "", 744, "Explotación de conductores"),
          S(),
          R("Res&umen de explotación", "EXPRESUMEN", "", 745, "Resumen de explotación"),
      }),
      R("&Liquidación de conductores", "LIQCOND", "", 75, "Liquidación de conductores"),
      R("Liquidación de &viajes", "LIQVIAJES", "", 76, "Liquidación de viajes"),
      S(),
      R("&Consumos por camión", "LSTCONSUMOSCAMION", "", 77, "Consumos por camión"),
      R("&Rutas por camión", "LSTRUTASCAMION", "", 78, "Rutas por camión"),
      R("Via&jes por camión", "LSTVIAJESCAMION", "", 79, "Viajes por camión"),
  }));
  t.push_back(M("&Ventana", {
      I("&Mosaico", "MOSAICO", "", 0, false, "Distribuye las ventanas en mosaico"),
      I("&Cascada", "CASCADA", "", 0, false, "Distribuye las ventanas en cascada"),
      I("&Siguiente ventana", "SIGUIENTE", "", 0, false, "Cambia a la siguiente ventana", "Ctrl+F6"),
      S(),
      I("C&errar todo", "CERRARTODO", "", 0, false, "Cierra todas las ventanas"),
  }));
  t.push_back(M("A&yuda", {
      I("Ayuda", "AYUDA", "Question", 0, false, "Ayuda del programa"),
      S(),
      I("&Acerca de...", "ACERCADE", "Info", 0, false, "Acerca de Korvex"),
  }));
  return t;
}

}  // namespace

const std::vector<MenuEntry>& menuTree() {
  static const std::vector<MenuEntry> tree = build();
  return tree;
}

bool isShellFunction(const std::string& f) {
  static const char* const kShell[] = {"EMPABRIR", "EMPCERRAR",  "EMPCREAR",  "EMPBORRAR", "EMPCAMBIAR",
                                       "CONFIGLOCAL", "USUARIOS", "EMPINDEXAR", "EMPCOMPACTAR", "SALIR",
                                       "MOSAICO",  "CASCADA",    "SIGUIENTE", "CERRARTODO", "AYUDA",
                                       "ACERCADE"};
  for (const char* s : kShell)
    if (f == s) return true;
  return false;
}

bool entryEnabled(const MenuEntry& e, const data::TEmpresa* current) {
  if (e.kind != MenuEntry::kItem) return true;
  if (!isShellFunction(e.function) && !isRegistered(e.function)) return false;
  if (e.needsCompany && !current) return false;
  if (e.code != 0 && !ACCEDER(e.code, 'C', false, current)) return false;
  return true;
}

bool topLevelNeedsCompany(size_t index) { return index >= 1 && index <= 6; }

}  // namespace korvex::shell
