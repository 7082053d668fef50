#include "data/sql_schema.h"

namespace korvex::data {
namespace {

SqlColumn col(const char* name, SqlType type, int width = 0, std::optional<SqlValue> def = std::nullopt) {
  return {name, type, width, 0, std::move(def)};
}

std::vector<SqlTable> build() {
  using T = SqlType;
  std::vector<SqlTable> s;
  s.push_back({"Config", {col("Id", T::Key), col("VersionDB", T::Integer)}, {}, {}});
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
  for (const auto& ix : t.indexes) out.push_back("CREATE INDEX " + ix.name + " ON " + t.name + "(" + ix.columns + ")");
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
