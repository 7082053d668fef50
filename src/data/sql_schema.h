// The structure of the company SQL data base, as data: its five tables and how a
// structure entry becomes a column declaration. The rebuild creates the tables from
// here and copies the columns old and new structures share.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data/sql_value.h"

namespace korvex::data {

enum class SqlType {
  Character,  // VARCHAR(width)
  Integer,    // INTEGER
  Key,        // INTEGER PRIMARY KEY AUTOINCREMENT (a table's single integer key)
  Numeric,    // decimals 0: INTEGER up to 9 digits, INT64 above; else NUMERIC(w,d)
  Date,       // DATE ("YYYY-MM-DD")
  DateTime,   // DATETIME ("YYYY-MM-DD HH:MM:SS")
  Logical,    // BOOLEAN (0/1)
  Blob,       // BLOB
};

struct SqlColumn {
  std::string name;
  SqlType type = SqlType::Character;
  int width = 0;
  int decimals = 0;
  // Text is written quoted, except CURRENT_TIMESTAMP; numbers and logicals as digits.
  std::optional<SqlValue> defaultValue;
};

struct SqlIndex {
  std::string name;
  std::string columns;  // "Col1,Col2"
  bool unique = false;
};

struct SqlTable {
  std::string name;
  std::vector<SqlColumn> columns;
  std::vector<std::string> primaryKey;  // a composite key; a Key column needs none
  std::vector<SqlIndex> indexes;
  // CREATE TRIGGER statements run after the table and its indexes are made (a table
  // whose rows the program must never rewrite refuses it in the data base itself).
  std::vector<std::string> triggers = {};
};

// Config, HistorialFact, LineasHistorialFact, Log, Documentos, RegistrosFacturacion:
// in creation order.
const std::vector<SqlTable>& companySqlSchema();

// "Fecha DATETIME DEFAULT CURRENT_TIMESTAMP"
std::string columnDeclaration(const SqlColumn& column);
// The default as an SQL expression ("''", "0", "CURRENT_TIMESTAMP"); empty when none.
std::string defaultExpression(const SqlColumn& column);
// CREATE TABLE statement of a structure.
std::string createTableStatement(const SqlTable& table);
// CREATE [UNIQUE] INDEX statements of a structure, then its triggers.
std::vector<std::string> createIndexStatements(const SqlTable& table);

// An identifier quoted for SQL text ("Log" -> "\"Log\""); identifiers are the only
// names that ever go into a statement's text.
std::string quoteIdentifier(const std::string& name);

}  // namespace korvex::data
