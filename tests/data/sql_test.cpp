// The company SQL data base: creation, rebuild with copy, salvage, the functions every
// connection offers, bound values, sharing between writers and the rebuild's exclusion.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/scripted_ui_gtest.h"
#include "data/catalogue.h"
#include "data/sql_create.h"
#include "data/sql_datasource.h"
#include "data/sql_error.h"
#include "data/sql_functions.h"
#include "data/sql_lock.h"
#include "data_test_util.h"
#include "engine/file.h"

namespace korvex::data {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary so no byte is translated; a missing file yields an empty string.
// Used to compare a data base byte for byte before and after a refused rebuild.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class SqlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The error log goes into the test's own directory, where ErrorsKeepTheirPlaceAndGoToBothLogs
    // reads it back.
    setSqlErrorLogFile(dir() + "/SqlError.log");
    setUi(&ui_);  // any message nobody expects fails the test
  }
  void TearDown() override {
    ui_.verify();
    setUi(nullptr);
  }
  const std::string& dir() const { return tmp_.path(); }
  // The canonical file name, the one CREARSQLITE("01", ...) creates when no other spelling exists.
  std::string db() const { return dir() + "/Korvex01.db"; }

  // A data base written by an older release, from a script.
  void writeOld(const std::string& path, const std::string& script) {
    TSQLiteDataSource old(path);
    // lCreate lets the connection create a file that does not exist yet, as an older release would
    // have.
    old.lCreate = true;
    ASSERT_TRUE(old.Connect().isOk());
    ASSERT_TRUE(old.Execute(script).isOk()) << old.oError().description;
  }

  // Connects to the company data base; fails the test when it cannot.
  std::unique_ptr<TSQLiteDataSource> open(const std::string& path) {
    // The connection is returned even when Connect fails, so the test goes on and its later
    // queries fail visibly.
    auto c = std::make_unique<TSQLiteDataSource>(path);
    const Status s = c->Connect();
    EXPECT_TRUE(s.isOk()) << s.message();
    return c;
  }

  std::vector<SqlRow> rows(TSQLiteDataSource& c, const std::string& sql) {
    auto r = c.QueryArray(sql);
    EXPECT_TRUE(r.isOk()) << sql << ": " << r.message();
    // On failure the test has already been marked failed; the empty result lets the comparison
    // that follows fail too instead of dereferencing an error.
    return r ? *r : std::vector<SqlRow>{};
  }

  testutil::TempDir tmp_;
  ScriptedUi ui_;
};

TEST_F(SqlTest, CreatesTheTablesWithTheirDeclarations) {
  StringProgress log;
  ASSERT_TRUE(CREARSQLITE("01", log, {dir()})) << log.text();

  auto c = open(db());
  // Each structure entry turned into its declaration: VARCHAR(n), INT64 for a wide
  // number, quoted text defaults but CURRENT_TIMESTAMP bare, logicals as 0.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Config",
       "CREATE TABLE Config (Id INTEGER PRIMARY KEY AUTOINCREMENT, VersionDB INTEGER, VfPruebas BOOLEAN DEFAULT 1, "
       "VfCausaCero VARCHAR(2) DEFAULT '', VfCertificado VARCHAR(255) DEFAULT '', VfClave VARCHAR(512) DEFAULT '', "
       "VfProductor VARCHAR(120) DEFAULT '', VfNifProductor VARCHAR(9) DEFAULT '', VfInstalacion VARCHAR(100) "
       "DEFAULT '', VfUrlProduccion VARCHAR(255) DEFAULT '', VfUrlPruebas VARCHAR(255) DEFAULT '', VfEsperaHasta "
       "INTEGER DEFAULT 0)"},
      {"HistorialFact",
       "CREATE TABLE HistorialFact (Id INTEGER PRIMARY KEY AUTOINCREMENT, Fecha DATETIME DEFAULT "
       "CURRENT_TIMESTAMP, Descripcion VARCHAR(50), Facturas INT64 DEFAULT 0, Deshacer BOOLEAN DEFAULT 0, "
       "Deshecho BOOLEAN DEFAULT 0)"},
      {"LineasHistorialFact",
       "CREATE TABLE LineasHistorialFact (Id INTEGER, NPorte VARCHAR(6), PPorte VARCHAR(2), Serief "
       "VARCHAR(3), NFactura VARCHAR(6), PFactura VARCHAR(2), FFactura DATE, Borrar BOOLEAN DEFAULT 0, "
       "CodCli VARCHAR(6) DEFAULT '')"},
      {"Log",
       "CREATE TABLE Log (N INTEGER PRIMARY KEY AUTOINCREMENT, Fecha DATETIME DEFAULT CURRENT_TIMESTAMP, "
       "Op VARCHAR(3) DEFAULT '', Tabla VARCHAR(10) DEFAULT '', Reg INTEGER DEFAULT 0, Info VARCHAR(40) "
       "DEFAULT '')"},
      {"Documentos",
       "CREATE TABLE Documentos (Clave VARCHAR(20), NDoc INTEGER, Tipo VARCHAR(4), Descrip VARCHAR(100), "
       "Firma VARCHAR(40), Miniatura BLOB, Contenido BLOB, PRIMARY KEY (Clave, NDoc))"},
      {"RegistrosFacturacion",
       "CREATE TABLE RegistrosFacturacion (Orden INTEGER PRIMARY KEY AUTOINCREMENT, Tipo VARCHAR(10), IDEmisor "
       "VARCHAR(9), NumSerie VARCHAR(60), FechaExpedicion DATE, TipoFactura VARCHAR(2) DEFAULT '', CuotaTotal "
       "VARCHAR(16) DEFAULT '', ImporteTotal VARCHAR(16) DEFAULT '', Huella VARCHAR(64), HuellaAnterior "
       "VARCHAR(64) DEFAULT '', FechaHoraGen VARCHAR(25), XML BLOB, Estado VARCHAR(20) DEFAULT 'Pendiente', "
       "FechaEnvio DATETIME, EstadoRegistro VARCHAR(20) DEFAULT '', CodigoError VARCHAR(10) DEFAULT '', "
       "DescripcionError VARCHAR(500) DEFAULT '', CSV VARCHAR(16) DEFAULT '')"},
  };
  // sqlite_master keeps each CREATE statement as it was issued, so the declarations are compared
  // character for character.
  for (const auto& [table, sql] : expected) {
    auto got = c->QueryValue("SELECT sql FROM sqlite_master WHERE type='table' AND name=?", {table});
    ASSERT_TRUE(got.isOk());
    EXPECT_EQ(got->toText(), sql);
  }
  // Only the invoicing records are indexed and guarded by triggers.
  EXPECT_EQ(rows(*c, "SELECT type, name, tbl_name FROM sqlite_master WHERE type IN ('index','trigger') AND sql IS "
                     "NOT NULL ORDER BY type, name"),
            (std::vector<SqlRow>{{"index", "RegistrosFacturacionCadena", "RegistrosFacturacion"},
                                 {"index", "RegistrosFacturacionEmisor", "RegistrosFacturacion"},
                                 {"index", "RegistrosFacturacionFactura", "RegistrosFacturacion"},
                                 {"trigger", "RegistrosFacturacionSinBorrar", "RegistrosFacturacion"},
                                 {"trigger", "RegistrosFacturacionSinCambios", "RegistrosFacturacion"}}));
  // One Config row, Id 1, stamped with the current structure release.
  EXPECT_EQ(rows(*c, "SELECT Id, VersionDB FROM Config"), (std::vector<SqlRow>{{1, kStructureRelease}}));
  EXPECT_EQ(rows(*c, "SELECT Info FROM Log"), (std::vector<SqlRow>{{"BD creada."}}));
  // The rollback journal mode "delete", not WAL.
  EXPECT_EQ(rows(*c, "PRAGMA journal_mode")[0][0].toText(), "delete");

  EXPECT_NE(log.text().find("Korvex01.db\r\n"), std::string::npos);
  // The log line for each table ends with its row count, 0 for a new base, and a CRLF.
  EXPECT_TRUE(std::regex_search(log.text(), std::regex(" HistorialFact, +0\r\n"))) << log.text();
  // No file named like the data base with "$" appended is left behind.
  EXPECT_FALSE(fs::exists(db() + "$"));
  EXPECT_FALSE(log.highlighted());
}

TEST_F(SqlTest, RebuildKeepsRowsAndGivesNewColumnsTheirDefaults) {
  // An older release: HistorialFact without Deshecho and with a NULL count, an obsolete
  // column, a blob, and a file name in other case than the canonical one.
  const std::string oldPath = dir() + "/korvex01.db";
  // Among other things, a quote doubled in SQL, a NULL in a column that now has a default, and a
  // table named "documentos" in lower case.
  writeOld(oldPath,
           "CREATE TABLE Config (Id INTEGER PRIMARY KEY AUTOINCREMENT, VersionDB INTEGER);"
           "INSERT INTO Config VALUES (1, 3);"
           "CREATE TABLE HistorialFact (Id INTEGER PRIMARY KEY AUTOINCREMENT, Fecha DATETIME, "
           "  Descripcion VARCHAR(50), Facturas INT64, Deshacer BOOLEAN, Obsoleta TEXT);"
           "INSERT INTO HistorialFact VALUES (7, '2024-01-02 10:00:00', 'Facturación de O''Brien', NULL, 1, 'x');"
           "INSERT INTO HistorialFact VALUES (9, '2024-01-03 11:00:00', 'Borrado', 4, 0, 'y');"
           "CREATE TABLE LineasHistorialFact (Id INTEGER, NPorte VARCHAR(6), PPorte VARCHAR(2), "
           "  Serief VARCHAR(3), NFactura VARCHAR(6), PFactura VARCHAR(2), FFactura DATE);"
           "INSERT INTO LineasHistorialFact VALUES (7, '000001', '24', 'A  ', '000010', '24', '2024-01-02');"
           "CREATE TABLE Log (N INTEGER PRIMARY KEY AUTOINCREMENT, Fecha DATETIME, Info VARCHAR(40));"
           "INSERT INTO Log VALUES (1, '2023-12-31 09:00:00', 'BD creada.');"
           "CREATE TABLE documentos (Clave VARCHAR(20), NDoc INTEGER, Tipo VARCHAR(4), Contenido BLOB, "
           "  PRIMARY KEY (Clave, NDoc));"
           "INSERT INTO documentos VALUES ('Cliente:000001', 1, 'PDF', x'00FF0D0A25');");

  StringProgress log;
  ASSERT_TRUE(CREARSQLITE("01", log, {dir()})) << log.text();
  // The rebuild worked on the lower-case file in place; on a case-sensitive file system the
  // canonical name still does not exist.
  EXPECT_FALSE(fs::exists(db())) << "the old file keeps its spelling";
  EXPECT_FALSE(fs::exists(oldPath + "$"));

  auto c = open(oldPath);
  // The NULL count became 0, the missing Deshecho took its default 0, the doubled quote was stored
  // as one, and Obsoleta was dropped.
  EXPECT_EQ(rows(*c, "SELECT Id, Descripcion, Facturas, Deshacer, Deshecho FROM HistorialFact ORDER BY Id"),
            (std::vector<SqlRow>{{7, "Facturación de O'Brien", 0, 1, 0}, {9, "Borrado", 4, 0, 0}}));
  EXPECT_EQ(rows(*c, "SELECT Id, NPorte, Serief, FFactura, Borrar FROM LineasHistorialFact"),
            (std::vector<SqlRow>{{7, "000001", "A  ", "2024-01-02", 0}}));
  // The blob is copied byte for byte, including the zero byte and CR LF; Descrip, absent from the
  // old table, has no default and stays NULL.
  EXPECT_EQ(rows(*c, "SELECT Clave, NDoc, Contenido, Descrip FROM Documentos"),
            (std::vector<SqlRow>{{"Cliente:000001", 1, SqlValue::blob(std::string("\x00\xFF\r\n%", 5)), SqlValue()}}));
  // The old log, the note written into the old data base before the copy, the new one;
  // the columns the old Log lacked take their defaults.
  EXPECT_EQ(rows(*c, "SELECT N, Info, Op, Reg FROM Log ORDER BY N"),
            (std::vector<SqlRow>{{1, "BD creada.", "", 0}, {2, "Reconstruir la BD...", "", 0},
                                 {3, "BD reconstruida.", "", 0}}));
  // The old release number 3 is replaced by the current one.
  EXPECT_EQ(rows(*c, "SELECT VersionDB FROM Config WHERE Id=1")[0][0].toInt(), kStructureRelease);
  // Numbering goes on after the copied keys.
  ASSERT_TRUE(c->Execute("INSERT INTO HistorialFact(Descripcion) VALUES (?)", {"Nueva"}).isOk());
  // The highest copied key was 9, so AUTOINCREMENT continues at 10.
  EXPECT_EQ(c->LastInsertId(), 10);
  // The HistorialFact line reports the two rows copied.
  EXPECT_TRUE(std::regex_search(log.text(), std::regex(" HistorialFact, +Añadiendo registros\\.\\.\\. +2\r\n")))
      << log.text();
  // Closes the connection before rebuilding again, since the rebuild refuses to run while a
  // connection is open.
  c.reset();

  // Rebuilding again changes nothing but the log.
  StringProgress again;
  ASSERT_TRUE(CREARSQLITE("01", again, {dir()}));
  c = open(oldPath);
  // The two copied rows plus "Nueva": the second rebuild lost and duplicated nothing.
  EXPECT_EQ(rows(*c, "SELECT count(*) FROM HistorialFact")[0][0].toInt(), 3);
}

// A data base of the release before the invoicing records gains their table and the
// settings columns; settings stored in Config survive every later rebuild.
TEST_F(SqlTest, RebuildAddsTheRecordsTableAndKeepsTheConfigSettings) {
  // Release 37 with only Config: every other table, the records table included, must be created by
  // the rebuild.
  writeOld(db(),
           "CREATE TABLE Config (Id INTEGER PRIMARY KEY AUTOINCREMENT, VersionDB INTEGER);"
           "INSERT INTO Config VALUES (1, 37);");
  StringProgress log;
  ASSERT_TRUE(CREARSQLITE("01", log, {dir()})) << log.text();
  auto c = open(db());
  EXPECT_EQ(rows(*c, "SELECT count(*) FROM sqlite_master WHERE name='RegistrosFacturacion'")[0][0].toInt(), 1);
  EXPECT_EQ(rows(*c, "SELECT VersionDB, VfPruebas, VfCausaCero FROM Config"),
            (std::vector<SqlRow>{{kStructureRelease, 1, ""}}));
  // Settings written here must come through the next rebuild unchanged instead of going back to
  // the defaults seen above.
  ASSERT_TRUE(c->Execute("UPDATE Config SET VfPruebas=0, VfCausaCero='E6', VfClave='ABCDEF' WHERE Id=1").isOk());
  c.reset();

  StringProgress again;
  ASSERT_TRUE(CREARSQLITE("01", again, {dir()})) << again.text();
  c = open(db());
  EXPECT_EQ(rows(*c, "SELECT Id, VersionDB, VfPruebas, VfCausaCero, VfClave FROM Config"),
            (std::vector<SqlRow>{{1, kStructureRelease, 0, "E6", "ABCDEF"}}));
}

TEST_F(SqlTest, SalvageLeavesBehindTheRowsThatCannotBeCopied) {
  // Duplicate keys the old table never enforced: the one-statement copy fails on them.
  writeOld(db(),
           "CREATE TABLE Documentos (Clave VARCHAR(20), NDoc INTEGER, Descrip VARCHAR(100));"
           "INSERT INTO Documentos VALUES ('Parte:000001/24', 1, 'primero');"
           "INSERT INTO Documentos VALUES ('Parte:000001/24', 1, 'repetido');"
           "INSERT INTO Documentos VALUES ('Parte:000001/24', 2, 'segundo');"
           "CREATE TABLE Log (N INTEGER PRIMARY KEY AUTOINCREMENT, Info VARCHAR(40));"
           "INSERT INTO Log VALUES (5, 'antes');");
  // Byte snapshot to prove that the failing rebuild leaves the file untouched.
  const std::string before = readAll(db());
  const size_t errorsBefore = sqlErrorLog().size();

  StringProgress normal;
  // The failed rebuild must show exactly one stop message mentioning the UNIQUE failure; any other
  // message fails the test.
  ui_.expectStop("UNIQUE constraint failed");
  EXPECT_FALSE(CREARSQLITE("01", normal, {dir()}));
  EXPECT_NE(normal.text().find("Se ha producido un problema al intentar reconstruir la base de datos."),
            std::string::npos);
  EXPECT_EQ(readAll(db()), before) << "a failed rebuild leaves the old data base as it was";
  EXPECT_FALSE(fs::exists(db() + "$"));
  // Exactly one error log entry is added, and it names the insert into Documentos that failed.
  ASSERT_EQ(sqlErrorLog().size(), errorsBefore + 1);
  EXPECT_NE(sqlErrorLog().back().find("INSERT INTO \"Documentos\""), std::string::npos);

  StringProgress salvage;
  CrearSqliteOptions options{dir()};
  // With salvage the copy keeps the first row of each key: 'repetido' is left behind, the rebuild
  // succeeds, and the progress log is highlighted to show something was lost.
  options.salvage = true;
  ASSERT_TRUE(CREARSQLITE("01", salvage, options)) << salvage.text();
  EXPECT_TRUE(salvage.highlighted());
  auto c = open(db());
  EXPECT_EQ(rows(*c, "SELECT NDoc, Descrip FROM Documentos ORDER BY NDoc"),
            (std::vector<SqlRow>{{1, "primero"}, {2, "segundo"}}));
  EXPECT_EQ(rows(*c, "SELECT Info FROM Log ORDER BY N"), (std::vector<SqlRow>{{"antes"}, {"BD reconstruida."}}));
}

TEST_F(SqlTest, SalvageReadsAroundADamagedPage) {
  // One row per page (a 3000-byte blob each); then the page of row 17 is wrecked.
  {
    TSQLiteDataSource old(db());
    old.lCreate = true;
    ASSERT_TRUE(old.Connect().isOk());
    ASSERT_TRUE(old.Execute("CREATE TABLE Documentos (Clave VARCHAR(20), NDoc INTEGER, Contenido BLOB)").isOk());
    // Each row carries a unique text marker, so the raw file can be searched for a given row.
    for (int i = 1; i <= 30; ++i)
      ASSERT_TRUE(old.Execute("INSERT INTO Documentos VALUES (?, ?, ?)",
                              {"MARCA-" + std::to_string(i) + "-", i, SqlValue::blob(std::string(3000, 'z'))})
                      .isOk());
  }
  std::string bytes = readAll(db());
  // Finds row 17's marker in the raw bytes to locate the page that holds it.
  const size_t at = bytes.find("MARCA-17-");
  ASSERT_NE(at, std::string::npos);
  // Rounds down to the start of a 4096-byte page: a marker at byte 70000 gives page start 69632.
  const size_t page = at / 4096 * 4096;
  // Page 0 begins with the file header; wrecking it would make the whole file unreadable, not just
  // one row.
  ASSERT_GT(page, 0u);
  bytes[page] = '\x55';  // not a b-tree page type
  // Writes the damaged bytes back over the whole file.
  std::ofstream(db(), std::ios::binary | std::ios::trunc) << bytes;

  StringProgress normal;
  ui_.expectStop("malformed");
  EXPECT_FALSE(CREARSQLITE("01", normal, {dir()}));
  CrearSqliteOptions options{dir()};
  options.salvage = true;
  StringProgress salvage;
  ASSERT_TRUE(CREARSQLITE("01", salvage, options)) << salvage.text();
  auto c = open(db());
  auto kept = rows(*c, "SELECT NDoc FROM Documentos ORDER BY NDoc");
  // All 30 rows but row 17 are read around the damaged page.
  EXPECT_EQ(kept.size(), 29u);
  for (const auto& r : kept) EXPECT_NE(r[0].toInt(), 17);
}

TEST_F(SqlTest, FunctionsAndCollationsOnEveryConnection) {
  StringProgress log;
  ASSERT_TRUE(CREARSQLITE("01", log, {dir()}));
  auto c = open(db());  // a connection of its own, not the one that created the file

  struct Case {
    const char* sql;
    SqlValue want;
  };
  // Examples: ctod of an impossible date gives NULL but of empty text gives empty text; datediff
  // subtracts its second date from its first, 29 days across February 2024; concat skips NULL and
  // turns 24 into text; lpad cuts text longer than the width; rpad repeats a pad longer than one
  // character; greatest with a NULL gives NULL.
  const Case cases[] = {
      {"SELECT dtoc('2024-02-29')", "29/02/2024"},
      {"SELECT dtoc('2024-02-29 13:45:00')", "29/02/2024"},
      {"SELECT dtoc('')", "  /  /    "},
      {"SELECT dtoc(NULL)", SqlValue()},
      {"SELECT ctod('29/02/2024')", "2024-02-29"},
      {"SELECT ctod('31/02/2024')", SqlValue()},
      {"SELECT ctod('')", ""},
      {"SELECT year('2024-03-15')", 2024},
      {"SELECT month('2024-03-15')", 3},
      {"SELECT day('2024-03-15')", 15},
      {"SELECT quarter('2024-03-31')", 1},
      {"SELECT quarter('2024-10-01')", 4},
      {"SELECT month('no es fecha')", SqlValue()},
      {"SELECT datediff('2024-03-01', '2024-02-01')", 29},
      {"SELECT datediff('2024-02-01', '2024-03-01')", -29},
      {"SELECT concat('Parte:', NULL, '000001', '/', 24)", "Parte:000001/24"},
      {"SELECT lpad('7', 6, '0')", "000007"},
      {"SELECT lpad('abcdef', 3)", "abc"},
      {"SELECT rpad('ab', 5)", "ab   "},
      {"SELECT rpad('ab', 7, 'xy')", "abxyxyx"},
      {"SELECT greatest(3, 10, 2)", 10},
      {"SELECT least('b', 'a', 'c')", "a"},
      {"SELECT greatest(1, NULL)", SqlValue()},
      {"SELECT floor(-2.5)", -3},
      {"SELECT floor(7)", 7},
      {"SELECT floor('3.9')", 3},
      // Without case, with accents: "camión" and "CAMIÓN" are equal, "camion" is not.
      {"SELECT 'cami\xF3n' = 'CAMI\xD3N' COLLATE WinLocaleAnsiNoCase", 1},
      {"SELECT 'cami\xF3n' = 'camion' COLLATE WinLocaleAnsiNoCase", 0},
      {"SELECT 'a' = 'A' COLLATE WinLocaleAnsiCase", 0},
  };
  // ASSERT stops at the first statement that cannot run, while a wrong value only marks the case
  // and goes on.
  for (const Case& k : cases) {
    auto got = c->QueryValue(k.sql);
    ASSERT_TRUE(got.isOk()) << k.sql << ": " << got.message();
    EXPECT_EQ(*got, k.want) << k.sql << " -> " << got->toText();
  }
  auto stamp = c->QueryValue("SELECT local_timestamp()");
  ASSERT_TRUE(stamp.isOk());
  // Local time is checked by its shape only, as its value changes from run to run.
  EXPECT_TRUE(std::regex_match(stamp->toText(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));

  // Spanish order: Ñ between N and O, accents after the plain letter, lower case first.
  ASSERT_TRUE(c->Execute("CREATE TEMP TABLE t (s TEXT)").isOk());
  // Inserted in scrambled order so the ORDER BY below has work to do.
  for (const char* s : {"O", "\xD1u", "b", "\xE1", "Nz", "A", "a"})
    ASSERT_TRUE(c->Execute("INSERT INTO t VALUES (?)", {s}).isOk());
  std::vector<SqlRow> want = {{"a"}, {"A"}, {"\xE1"}, {"b"}, {"Nz"}, {"\xD1u"}, {"O"}};
  EXPECT_EQ(rows(*c, "SELECT s FROM t ORDER BY s COLLATE WinLocaleAnsiCase"), want);
  // Seven values but six distinct ones: 'a' and 'A' compare equal without case, while 'á' stays
  // apart.
  EXPECT_EQ(rows(*c, "SELECT count(DISTINCT s COLLATE WinLocaleAnsiNoCase) FROM t")[0][0].toInt(), 6);
}

TEST_F(SqlTest, ValuesAreBoundNeverSpliced) {
  StringProgress log;
  ASSERT_TRUE(CREARSQLITE("01", log, {dir()}));
  auto c = open(db());
  // Text that would end the statement and drop Log if spliced into the SQL.
  const std::string hostile = "x'); DROP TABLE Log; --";
  const std::string accented = "Pe\xF1\xEDscola O'Brien";  // Windows-1252 bytes stay as they are
  ASSERT_TRUE(c->Execute("INSERT INTO HistorialFact(Fecha, Descripcion) VALUES(local_timestamp(), ?)",
                         {"Facturas de O'Brien"}).isOk());
  const int64_t id = c->LastInsertId();
  // All three values go as bound parameters and must come back exactly as given.
  ASSERT_TRUE(c->Execute("INSERT INTO LineasHistorialFact(Id, NPorte, Serief) VALUES(?, ?, ?)",
                         {id, hostile, accented}).isOk());
  EXPECT_EQ(rows(*c, "SELECT Descripcion FROM HistorialFact")[0][0].toText(), "Facturas de O'Brien");
  auto line = c->QueryArray("SELECT NPorte, Serief FROM LineasHistorialFact WHERE Id=?", {id});
  ASSERT_TRUE(line.isOk());
  EXPECT_EQ(*line, (std::vector<SqlRow>{{hostile, accented}}));
  // Log still answers a query, so the hostile text was stored and never run.
  EXPECT_TRUE(c->QueryValue("SELECT count(*) FROM Log").isOk());

  // A statement with a missing parameter is refused rather than run with NULL.
  EXPECT_FALSE(c->Execute("INSERT INTO Log(Info) VALUES(?)").isOk());
}

TEST_F(SqlTest, ErrorsKeepTheirPlaceAndGoToBothLogs) {
  StringProgress log;
  ASSERT_TRUE(CREARSQLITE("01", log, {dir()}));
  auto c = open(db());
  const size_t before = sqlErrorLog().size();

  // The line of the failing query, which the error must report as its place.
  const int line = __LINE__ + 1;
  ASSERT_FALSE(c->QueryValue("SELECT NoExiste FROM Log").isOk());
  // The last error, as recorded by the failing QueryValue.
  const SqlError e = oSqlError();
  EXPECT_EQ(e.statement, "SELECT NoExiste FROM Log");
  EXPECT_EQ(e.line, line);
  EXPECT_NE(e.routine.find("TestBody"), std::string::npos) << e.routine;
  EXPECT_NE(e.description.find("NoExiste"), std::string::npos);
  ui_.expectStop("SELECT NoExiste FROM Log");
  // SQLERROR shows the recorded error, statement included, as a stop message and writes it to both
  // logs.
  SQLERROR();

  ASSERT_FALSE(c->Execute("UPDATE NoExiste SET a=1").isOk());
  ui_.expectStop("UPDATE NoExiste SET a=1");
  SQLERROR();

  const auto entries = sqlErrorLog();
  ASSERT_EQ(entries.size(), before + 2);
  // The log entry says whether the failure happened reading or modifying the data.
  EXPECT_NE(entries[before].find("al leer los datos."), std::string::npos);
  EXPECT_NE(entries[before].find("SELECT NoExiste FROM Log"), std::string::npos);
  EXPECT_NE(entries[before + 1].find("al modificar los datos."), std::string::npos);
  const std::string file = readAll(dir() + "/SqlError.log");
  EXPECT_NE(file.find("UPDATE NoExiste SET a=1"), std::string::npos);
  // Entries in the log file are separated by a line of 80 '=' characters.
  EXPECT_NE(file.find(std::string(80, '=')), std::string::npos);

  // An error from outside the SQL subsystem goes to the handler in force, unlogged.
  std::string handled;
  // Receives errors whose fromSql is false; reset to nullptr afterwards so other tests see none.
  setOtherErrorHandler([&](const SqlError& other) { handled = other.description; });
  SqlError other;
  other.fromSql = false;
  other.description = "No se puede abrir el fichero.";
  setSqlError(other);
  SQLERROR();
  setOtherErrorHandler(nullptr);
  EXPECT_EQ(handled, "No se puede abrir el fichero.");
  // The non-SQL error went only to the handler: the log still holds just the two SQL entries.
  EXPECT_EQ(sqlErrorLog().size(), before + 2);
}

TEST_F(SqlTest, ASecondWriterWaitsForTheFirst) {
  StringProgress log;
  ASSERT_TRUE(CREARSQLITE("01", log, {dir()}));
  struct Case {
    int timeoutMs;
    bool succeeds;
  };
  // With a zero timeout the second writer fails at once with SQLITE_BUSY; with ten seconds it
  // waits for the first to commit.
  for (const Case k : {Case{0, false}, Case{10000, true}}) {
    SCOPED_TRACE(k.timeoutMs);
    auto first = open(db());
    TSQLiteDataSource second(db());
    second.nBusyTimeout = k.timeoutMs;
    ASSERT_TRUE(second.Connect().isOk());

    ASSERT_TRUE(first->BeginTransaction().isOk());
    ASSERT_TRUE(first->Execute("INSERT INTO Log(Info) VALUES('primero')").isOk());
    std::atomic<bool> committed{false};
    // Holds the first transaction open for 300 ms; committed is set just before Commit, so a
    // second write that returns after it must have waited for the lock.
    std::thread holder([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      committed = true;
      EXPECT_TRUE(first->Commit().isOk());
    });
    const Status s = second.Execute("INSERT INTO Log(Info) VALUES('segundo')");
    const bool afterCommit = committed.load();
    holder.join();
    EXPECT_EQ(s.isOk(), k.succeeds) << s.message();
    if (k.succeeds) {
      EXPECT_TRUE(afterCommit) << "the second write went through while the first held the lock";
    } else {
      // The low 8 bits of the code are SQLite's primary result code, with any extended code masked
      // off.
      EXPECT_EQ(s.code() & 0xFF, SQLITE_BUSY);
    }
    EXPECT_EQ(rows(*first, "SELECT count(*) FROM Log WHERE Info='segundo'")[0][0].toInt(), k.succeeds ? 1 : 0);
    // Removes both rows so the next case starts from the same Log contents.
    ASSERT_TRUE(first->Execute("DELETE FROM Log WHERE Info IN ('primero','segundo')").isOk());
  }
}

// Runs `body` in a child process and returns its exit code (0 = every check held).
int inChild(const std::function<int()>& body) {
  // The child runs body and leaves with _exit, skipping the parent's exit handlers and test
  // teardown; a child that ends by a signal reports 100.
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST_F(SqlTest, TheRebuildExcludesOtherProcesses) {
  StringProgress log;
  ASSERT_TRUE(CREARSQLITE("01", log, {dir()}));
  const std::string before = readAll(db());
  const std::string d = dir();

  // A rebuild running here: another process can neither rebuild nor connect.
  {
    // Holding the rebuild guard here stands for a rebuild in progress in this process.
    auto guard = SqlFileGuard::forRebuild(engine::FileSystem::get(), db());
    ASSERT_TRUE(guard.isOk()) << guard.message();
    const int rc = inChild([&] {
      StringProgress childLog;
      if (CREARSQLITE("01", childLog, {d})) return 1;
      if (childLog.text().find("siendo reconstruida por otro proceso o usuario") == std::string::npos) return 2;
      TSQLiteDataSource c(d + "/Korvex01.db");
      const Status s = c.Connect();
      // Connecting during a rebuild is refused with the guard's kRebuilding code, not some other
      // failure.
      if (s.isOk() || s.code() != SqlFileGuard::kRebuilding) return 3;
      return 0;
    });
    EXPECT_EQ(rc, 0);
  }
  // Neither child attempt touched the data base.
  EXPECT_EQ(readAll(db()), before);

  // A connection open here: another process cannot rebuild under it.
  {
    // An ordinary connection held here must block a rebuild in another process.
    auto c = open(db());
    const int rc = inChild([&] {
      StringProgress childLog;
      if (CREARSQLITE("01", childLog, {d})) return 1;
      return childLog.text().find("abierta por otro proceso o usuario") == std::string::npos ? 2 : 0;
    });
    EXPECT_EQ(rc, 0);
  }
  EXPECT_EQ(readAll(db()), before);

  // Nobody left: the other process rebuilds.
  EXPECT_EQ(inChild([&] {
              StringProgress childLog;
              // With no guard and no connection left, the child's rebuild must succeed.
              return CREARSQLITE("01", childLog, {d}) ? 0 : 1;
            }),
            0);
  auto c = open(db());
  // The log shows only one rebuild: the two blocked attempts wrote nothing to the data base.
  EXPECT_EQ(rows(*c, "SELECT Info FROM Log ORDER BY N"),
            (std::vector<SqlRow>{{"BD creada."}, {"Reconstruir la BD..."}, {"BD reconstruida."}}));
}

}  // namespace
}  // namespace korvex::data
