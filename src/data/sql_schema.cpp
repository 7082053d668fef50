#include "data/sql_schema.h"

namespace korvex::data {
namespace {

SqlColumn col(const char* name, SqlType type, int width = 0, std::optional<SqlValue> def = std::nullopt) {
  return {name, type, width, 0, std::move(def)};
}

std::vector<SqlTable> build() {
  using T = SqlType;
  std::vector<SqlTable> s;
  // One row (Id 1): the structure release and the company's settings for its invoicing
  // records (mode, 0 % cause, certificate, producer, the agency's addresses) and the
  // moment before which the agency asked not to be sent more (seconds since 1970).
  s.push_back({"Config",
               {col("Id", T::Key), col("VersionDB", T::Integer), col("VfPruebas", T::Logical, 0, SqlValue(true)),
                col("VfCausaCero", T::Character, 2, SqlValue("")),
                col("VfCertificado", T::Character, 255, SqlValue("")),
                col("VfClave", T::Character, 512, SqlValue("")),
                col("VfProductor", T::Character, 120, SqlValue("")),
                col("VfNifProductor", T::Character, 9, SqlValue("")),
                col("VfInstalacion", T::Character, 100, SqlValue("")),
                col("VfUrlProduccion", T::Character, 255, SqlValue("")),
                col("VfUrlPruebas", T::Character, 255, SqlValue("")),
                col("VfEsperaHasta", T::Integer, 0, SqlValue(0))},
               {},
               {}});
  s.push_back({"HistorialFact",
               {col("Id", T::Key), col("Fecha", T::DateTime, 0, SqlValue("CURRENT_TIMESTAMP")),
                col("Descripcion", T::Character, 50), col("Facturas", T::Numeric, 10, SqlValue(0)),
                col("Deshacer", T::Logical, 0, SqlValue(false)), col("Deshecho", T::Logical, 0, SqlValue(false))},
               {},
               {}});
  s.push_back({"LineasHistorialFact",
               {col("Id", T::Integer), col("NPorte", T::Character, 6), col("PPorte", T::Character, 2),
                col("Serief", T::Character, 3), col("NFactura", T::Character, 6), col("PFactura", T::Character, 2),
                col("FFactura", T::Date), col("Borrar", T::Logical, 0, SqlValue(false)),
                col("CodCli", T::Character, 6, SqlValue(""))},
               {},
               {}});
  s.push_back({"Log",
               {col("N", T::Key), col("Fecha", T::DateTime, 0, SqlValue("CURRENT_TIMESTAMP")),
                col("Op", T::Character, 3, SqlValue("")), col("Tabla", T::Character, 10, SqlValue("")),
                col("Reg", T::Integer, 0, SqlValue(0)), col("Info", T::Character, 40, SqlValue(""))},
               {},
               {}});
  s.push_back({"Documentos",
               {col("Clave", T::Character, 20), col("NDoc", T::Integer), col("Tipo", T::Character, 4),
                col("Descrip", T::Character, 100), col("Firma", T::Character, 40), col("Miniatura", T::Blob),
                col("Contenido", T::Blob)},
               {"Clave", "NDoc"},
               {}});
  // The invoicing records, one chain per issuer in Orden order. Append-only: only the
  // sending columns are ever updated, and no row is deleted; a fork of a chain (two
  // records after the same one) cannot be stored.
  s.push_back({"RegistrosFacturacion",
               {col("Orden", T::Key), col("Tipo", T::Character, 10), col("IDEmisor", T::Character, 9),
                col("NumSerie", T::Character, 60), col("FechaExpedicion", T::Date),
                col("TipoFactura", T::Character, 2, SqlValue("")), col("CuotaTotal", T::Character, 16, SqlValue("")),
                col("ImporteTotal", T::Character, 16, SqlValue("")), col("Huella", T::Character, 64),
                col("HuellaAnterior", T::Character, 64, SqlValue("")), col("FechaHoraGen", T::Character, 25),
                col("XML", T::Blob), col("Estado", T::Character, 20, SqlValue("Pendiente")),
                col("FechaEnvio", T::DateTime), col("EstadoRegistro", T::Character, 20, SqlValue("")),
                col("CodigoError", T::Character, 10, SqlValue("")),
                col("DescripcionError", T::Character, 500, SqlValue("")), col("CSV", T::Character, 16, SqlValue(""))},
               {},
               {{"RegistrosFacturacionEmisor", "IDEmisor,Orden"},
                {"RegistrosFacturacionFactura", "IDEmisor,NumSerie,FechaExpedicion"},
                {"RegistrosFacturacionCadena", "IDEmisor,HuellaAnterior", true}},
               {"CREATE TRIGGER RegistrosFacturacionSinBorrar BEFORE DELETE ON RegistrosFacturacion "
                "BEGIN SELECT RAISE(ABORT, 'Los registros de facturación no se pueden borrar.'); END",
                "CREATE TRIGGER RegistrosFacturacionSinCambios BEFORE UPDATE OF Orden, Tipo, IDEmisor, NumSerie, "
                "FechaExpedicion, TipoFactura, CuotaTotal, ImporteTotal, Huella, HuellaAnterior, FechaHoraGen, XML "
                "ON RegistrosFacturacion "
                "BEGIN SELECT RAISE(ABORT, 'Los registros de facturación no se pueden modificar.'); END"}});
  return s;
}

std::string typeName(const SqlColumn& c) {
  switch (c.type) {
    case SqlType::Character: return "VARCHAR(" + std::to_string(c.width) + ")";
    case SqlType::Integer: return "INTEGER";
    case SqlType::Key: return "INTEGER PRIMARY KEY AUTOINCREMENT";
    case SqlType::Numeric:
      if (c.decimals == 0) return c.width <= 9 ? "INTEGER" : "INT64";
      return "NUMERIC(" + std::to_string(c.width) + "," + std::to_string(c.decimals) + ")";
    case SqlType::Date: return "DATE";
    case SqlType::DateTime: return "DATETIME";
    case SqlType::Logical: return "BOOLEAN";
    case SqlType::Blob: return "BLOB";
  }
  return "";
}

std::string quoteText(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

}  // namespace

const std::vector<SqlTable>& companySqlSchema() {
  static const std::vector<SqlTable> schema = build();
  return schema;
}

std::string defaultExpression(const SqlColumn& c) {
  if (!c.defaultValue) return "";
  const SqlValue& v = *c.defaultValue;
  if (v.kind() == SqlValue::Kind::Text)
    return v.bytes() == "CURRENT_TIMESTAMP" ? v.bytes() : quoteText(v.bytes());
  return std::to_string(v.toInt());
}

std::string columnDeclaration(const SqlColumn& c) {
  std::string d = c.name + " " + typeName(c);
  if (c.defaultValue) d += " DEFAULT " + defaultExpression(c);
  return d;
}

std::string createTableStatement(const SqlTable& t) {
  std::string s = "CREATE TABLE " + t.name + " (";
  for (size_t i = 0; i < t.columns.size(); ++i) s += (i ? ", " : "") + columnDeclaration(t.columns[i]);
  if (!t.primaryKey.empty()) {
    s += ", PRIMARY KEY (";
    for (size_t i = 0; i < t.primaryKey.size(); ++i) s += (i ? ", " : "") + t.primaryKey[i];
    s += ")";
  }
  return s + ")";
}

std::vector<std::string> createIndexStatements(const SqlTable& t) {
  std::vector<std::string> out;
  for (const auto& ix : t.indexes)
    out.push_back(std::string(ix.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + ix.name + " ON " + t.name + "(" +
                  ix.columns + ")");
  out.insert(out.end(), t.triggers.begin(), t.triggers.end());
  return out;
}

std::string quoteIdentifier(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace korvex::data
