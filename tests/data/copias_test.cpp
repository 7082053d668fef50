// Backups on real companies in a temporary folder: what the archive holds and how it
// reads back, the old archive kept through every failure, a busy company.
#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/ini.h"
#include "data/catalogue.h"
#include "data/copias.h"
#include "data/empresa_fixture.h"
#include "data/faulty_fs.h"
#include "data/instalacion.h"
#include "data/numbering.h"

namespace korvex::data::testutil {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so bytes come back without line-ending changes.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Truncates any existing file before writing.
void spit(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Rows of a query, one string per row, columns joined by "|".
std::vector<std::string> rows(const std::string& db, const std::string& sql) {
  std::vector<std::string> out;
  sqlite3* h = nullptr;
  // Opened read-only. If the open fails, a single marker row comes back, so a comparison reports a
  // difference instead of stopping.
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return {"(no abre)"};
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const unsigned char* t = sqlite3_column_text(st, i);
        // A NULL column prints as "NULL", so it stays distinct from an empty text.
        row += (i ? "|" : "") + std::string(t ? reinterpret_cast<const char*>(t) : "NULL");
      }
      out.push_back(row);
    }
  } else {
    // A query that does not prepare yields one row with SQLite's message. The row comparisons then
    // fail with that text shown.
    out.push_back(std::string("(error) ") + sqlite3_errmsg(h));
  }
  sqlite3_finalize(st);
  sqlite3_close(h);
  return out;
}

void exec(const std::string& db, const std::string& sql) {
  sqlite3* h = nullptr;
  // ASSERT inside a void helper returns from the helper only. The calling test carries on.
  ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
  char* err = nullptr;
  EXPECT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
  sqlite3_free(err);
  sqlite3_close(h);
}

std::vector<std::string> names(const std::vector<EntradaZip>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name);
  return out;
}

// Stops the copy at its first block, as "Cancelar" pressed at once does.
class CancelAtOnce : public NullProgress {
 public:
  // Reports cancellation on every check, so the copy stops at its first one.
  bool cancelled() override { return true; }
};

class CopiasTest : public EmpresaTest {
 protected:
  void SetUp() override {
    EmpresaTest::SetUp();
    // The installation settings hold user entries, including an administrator entry that must not
    // reach the archive.
    spit("Korvex.ini", "[Usuarios]\r\nClave=00112233445566778899AABBCCDDEEFF\r\nIteraciones=1000\r\n"
                       "ClaveAdministrador=secreta\r\n");
    setInstallationSettingsFile("Korvex.ini");
    TEmpresa& e = create("01", "TRANSPORTES COPIA SL");
    ASSERT_TRUE(e.oClientes->Append());
    e.oClientes->PutText("CODIGO", "000001");
    // A 3000-character OBSERVA is stored too, which gives the company's memo file content to
    // archive.
    e.oClientes->PutText("NOMBRE", "CLIENTE \xD1U\xD1O");  // Windows-1252 bytes stay bytes
    e.oClientes->PutText("OBSERVA", std::string(3000, 'x'));
    e.oClientes->Commit();
    e.oClientes->RegUnlock();
    // An extra table in the company's SQLite file, so its rows can be compared after extraction.
    exec("Korvex01.db", "CREATE TABLE IF NOT EXISTS PRUEBA(N INTEGER, T TEXT);"
                        "INSERT INTO PRUEBA VALUES(1,'uno'),(2,'dos');");
    spit("PARTES.FRN", "listado");
    spit("factura.fto", "formato");
    // FACT_OLD.FTO never shows up in the archive lists below, nor does lst_2.FRN in the next
    // test's format list.
    spit("FACT_OLD.FTO", "copia de trabajo");
    fs::create_directory("dest");
  }

  ResultadoCopia copy(std::vector<std::string> codes, const std::string& dest, bool formats = true) {
    OpcionesCopia o;
    o.empresas = std::move(codes);
    o.formatos = formats;
    o.destino = dest;
    // A short espera, so tests that meet a busy table do not wait long.
    o.espera = 0.2;
    NullProgress sink;
    return HacerCopia(o, sink);
  }
};

TEST_F(CopiasTest, ArchiveHoldsTheCompanyAndFormatsAndReadsBackByteForByte) {
  ResultadoCopia r = copy({"01"}, "dest/semana");
  ASSERT_TRUE(r.ok) << r.mensaje;
  // The destination gained the .zip extension.
  EXPECT_EQ(r.destino, "dest/semana.zip");
  EXPECT_EQ(r.mensaje, "La Copia de Seguridad ha sido realizada con éxito.");
  // The archive is checked with the external unzip tool as well as with the program's own reader.
  EXPECT_EQ(std::system("unzip -tq dest/semana.zip >/dev/null"), 0);

  auto entries = listarZip("dest/semana.zip");
  ASSERT_TRUE(entries) << entries.message();
  std::vector<std::string> expected;
  for (const auto& n : GETALLFILES("01"))
    if (fs::exists(n)) expected.push_back(n);
  // Order in the archive: the company's existing files in GETALLFILES order, then the format
  // files, then the description ini last.
  expected.insert(expected.end(), {"PARTES.FRN", "factura.fto", "KORVEX-COPIA.INI"});
  EXPECT_EQ(names(*entries), expected);
  EXPECT_EQ(r.archivos, expected);
  for (const auto& e : *entries) {
    EXPECT_EQ(e.method, 8) << e.name;        // Deflate
    // 32 is the DOS archive attribute bit. The next test expects 33 for a read-only file, which
    // adds the read-only bit 1.
    EXPECT_EQ(e.attributes, 32u) << e.name;  // archive
    // The top seven bits of a DOS date are years counted from 1980, so this checks the stamp's
    // year.
    EXPECT_GE(e.dosDate >> 25, 2026u - 1980u) << e.name;
  }

  // Every file but the data base comes back as it is; the data base by its rows.
  fs::create_directory("x");
  for (const auto& n : expected) {
    if (n == "KORVEX-COPIA.INI") continue;
    ASSERT_TRUE(extraerEntradaZip("dest/semana.zip", n, "x/" + n)) << n;
    if (n != "Korvex01.db") {
      EXPECT_EQ(slurp("x/" + n), slurp(n)) << n;
    }
  }
  // integrity_check answers with a single "ok" row when the extracted database is sound.
  EXPECT_EQ(rows("x/Korvex01.db", "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  EXPECT_EQ(rows("x/Korvex01.db", "SELECT * FROM PRUEBA ORDER BY N"), rows("Korvex01.db", "SELECT * FROM PRUEBA ORDER BY N"));

  auto ini = leerEntradaZip("dest/semana.zip", "KORVEX-COPIA.INI");
  ASSERT_TRUE(ini);
  IniFile d;
  d.parse(*ini);
  // The description lists the copied companies, the structure release, each company's name and the
  // [Usuarios] entries it keeps.
  EXPECT_EQ(d.get("Copia", "Empresas"), "01");
  EXPECT_EQ(d.get("Copia", "Estructura"), std::to_string(kStructureRelease));
  EXPECT_EQ(d.get("Empresa01", "Nombre"), "TRANSPORTES COPIA SL");
  EXPECT_EQ(d.get("Usuarios", "Clave"), "00112233445566778899AABBCCDDEEFF");
  EXPECT_EQ(d.get("Usuarios", "Iteraciones"), "1000");
  // The administrator's initial password is an installation secret, not a company's.
  EXPECT_FALSE(d.has("Usuarios", "ClaveAdministrador"));
}

TEST_F(CopiasTest, PendingMarksAndReadOnlyFilesAreArchivedWithTheirAttributes) {
  // LIQUID01.PEN was not made by create, yet it must be archived with the company.
  spit("LIQUID01.PEN", "C0001202601\r\n");
  // Removing every write bit makes PARTES.FRN read-only, so its entry should carry attributes 33.
  fs::permissions("PARTES.FRN", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  ResultadoCopia r = copy({"01"}, "dest/a.zip");
  ASSERT_TRUE(r.ok) << r.mensaje;
  auto entries = listarZip("dest/a.zip");
  ASSERT_TRUE(entries);
  bool pen = false;
  for (const auto& e : *entries) {
    if (e.name == "LIQUID01.PEN") pen = true;
    if (e.name == "PARTES.FRN") {
      EXPECT_EQ(e.attributes, 33u);
    }
  }
  EXPECT_TRUE(pen);
}

TEST_F(CopiasTest, NamesAndDestinations) {
  // A single company names the copy "Korvex" followed by its code. None or several give plain
  // "Korvex".
  EXPECT_EQ(nombreCopia({"03"}), "Korvex03");
  EXPECT_EQ(nombreCopia({"03", "04"}), "Korvex");
  EXPECT_EQ(nombreCopia({}), "Korvex");
  spit("Clientes.frn", "x");
  spit("lst_2.FRN", "x");
  fs::create_directory("carpeta.zip");
  // Only files with format extensions are listed. carpeta.zip is a folder, and lst_2.FRN is left
  // out.
  EXPECT_EQ(archivosFormatos(), (std::vector<std::string>{"Clientes.frn", "PARTES.FRN", "factura.fto"}));

  struct Case {
    const char* given;
    const char* result;  // nullptr: refused
  } cases[] = {
      {"dest/copia", "dest/copia.zip"},        {"dest/copia.ZIP", "dest/copia.ZIP"},
      {"dest/copia.txt", "dest/copia.txt.zip"}, {"CONFIG01.DBF", nullptr},
      {"clientes01.fpt", nullptr},              {"Korvex01.db", nullptr},
      {"Korvex.ini", nullptr},                  {"FACTURA.FTO", nullptr},
      {"listado.frn", nullptr},                 {"Impresos.cnf", nullptr},
      {"dest", "dest.zip"},                     {"dest/", nullptr},
      {"carpeta.zip", nullptr},                 {"", nullptr},
  };
  for (const auto& c : cases) {
    auto d = destinoCopia(c.given);
    if (c.result) {
      ASSERT_TRUE(d) << c.given << ": " << d.message();
      EXPECT_EQ(*d, c.result);
    } else {
      EXPECT_FALSE(d) << c.given;
    }
  }
}

// Whatever stops a copy, the archive of the last good copy stays as it was and no
// temporary file is left behind.
TEST_F(CopiasTest, AFailedOrCancelledCopyKeepsTheOldArchiveAndLeavesNoTemporary) {
  ASSERT_TRUE(copy({"01"}, "dest/copia.zip").ok);
  const std::string old = slurp("dest/copia.zip");
  // More data, so that half the new archive lies past the end of the old one.
  {
    TEmpresa& e = *OEMPRE();
    // Commit sync is off only for this bulk load and is turned back on right after.
    engine::TDbf::SetCommitSync(false);
    for (int i = 2; i < 400; ++i) {
      ASSERT_TRUE(e.oClientes->Append());
      e.oClientes->PutText("CODIGO", ZeroFilled(i, 6));
      e.oClientes->PutText("NOMBRE", "CLIENTE " + std::to_string(i * 7919));
      e.oClientes->Commit();
      e.oClientes->RegUnlock();
    }
    engine::TDbf::SetCommitSync(true);
  }
  using Op = FaultyFileSystem::Op;
  struct Case {
    const char* what;
    std::function<void(FaultyFileSystem&)> arm;
    std::function<ResultadoCopia()> run;
    const char* message;
  } cases[] = {
      {"disco lleno a media copia", [&](FaultyFileSystem& f) { f.arm({Op::Write, ".tmp", old.size() / 2}); },
       [&] { return copy({"01"}, "dest/copia.zip"); }, "disco lleno"},
      {"fallo al cerrar", [&](FaultyFileSystem& f) { f.arm({Op::Sync, "copia.zip.tmp"}); },
       [&] { return copy({"01"}, "dest/copia.zip"); }, "No se puede cerrar"},
      {"fallo al renombrar", [&](FaultyFileSystem& f) { f.arm({Op::Rename, "copia.zip"}); },
       [&] { return copy({"01"}, "dest/copia.zip"); }, "No se puede sustituir"},
      {"tabla que falta", [&](FaultyFileSystem&) { fs::rename("GASTOS01.DBF", "aparte.dbf"); },
       [&] { return copy({"01"}, "dest/copia.zip"); }, "Falta el fichero GASTOS01.DBF"},
      {"memo que falta", [&](FaultyFileSystem&) { fs::rename("CLIENT01.FPT", "aparte.fpt"); },
       [&] { return copy({"01"}, "dest/copia.zip"); }, "Falta el fichero CLIENT01.FPT"},
      {"nada que copiar", [&](FaultyFileSystem&) {},
       [&] {
         // With the format files removed and no company chosen, there is nothing to copy.
         for (const auto& f : archivosFormatos()) fs::remove(f);
         return copy({}, "dest/copia.zip");
       },
       "No ha seleccionado ningún archivo"},
      {"cancelada", [&](FaultyFileSystem&) {},
       [&] {
         OpcionesCopia o;
         o.empresas = {"01"};
         o.destino = "dest/copia.zip";
         CancelAtOnce sink;
         return HacerCopia(o, sink);
       },
       "La Copia de Seguridad ha sido cancelada."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResultadoCopia r;
    {
      // The faulty file system lives only for the run, so later cases and the final copy see a
      // working one.
      FaultyFileSystem faulty;
      c.arm(faulty);
      r = c.run();
    }
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.mensaje.find(c.message), std::string::npos) << r.mensaje;
    // The old archive is byte-for-byte what it was before the case.
    EXPECT_EQ(slurp("dest/copia.zip"), old);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator("dest")) left.push_back(e.path().filename().string());
    // Only the old archive remains in the folder, with no .tmp beside it.
    EXPECT_EQ(left, std::vector<std::string>{"copia.zip"});
    for (const char* n : {"aparte.dbf", "aparte.fpt"})
      if (fs::exists(n)) fs::rename(n, std::string(n) == "aparte.dbf" ? "GASTOS01.DBF" : "CLIENT01.FPT");
  }
  // With nothing failing, the copy replaces the archive, and the new one differs because of the
  // added clients.
  EXPECT_TRUE(copy({"01"}, "dest/copia.zip").ok);
  EXPECT_NE(slurp("dest/copia.zip"), old);
}

// A record being edited on another workstation: the copy waits, asks, and when told to
// stop says which table; nothing of the company is archived half-way.
TEST_F(CopiasTest, ABusyTableIsNamedAndTheCopyWaitsForIt) {
  ASSERT_TRUE(OEMPRE()->oPartes->Append());
  OEMPRE()->oPartes->PutText("NUMERO", "000001");
  OEMPRE()->oPartes->Commit();
  OEMPRE()->oPartes->RegUnlock();
  // The company is closed here, so only the other workstation holds it while the copy runs.
  EMPCERRAR();
  OtherWorkstation editing([] {
    // The static keeps the company open, and its lock on the first PARTES record held, after the
    // lambda returns.
    static TEmpresa e;
    e.cCodigo = "01";
    if (!e.Open()) return false;
    e.oPartes->GoTop();
    return e.oPartes->RegLock();
  });
  ASSERT_TRUE(editing.holding());

  OpcionesCopia o;
  o.empresas = {"01"};
  o.destino = "dest/copia.zip";
  o.espera = 0.1;
  std::vector<std::string> asked;
  o.seguirEsperando = [&](const std::string& m) {
    asked.push_back(m);
    // The callback answers "keep waiting" to the first question and "stop" to the second, so
    // exactly two questions are asked.
    return asked.size() < 2;
  };
  NullProgress sink;
  ResultadoCopia r = HacerCopia(o, sink);
  EXPECT_FALSE(r.ok);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0],
            "La tabla PARTES01 tiene un registro en edición o una grabación en curso. ¿Desea seguir esperando?");
  EXPECT_NE(r.mensaje.find("PARTES01"), std::string::npos) << r.mensaje;
  // The copy gave up, and neither the archive nor a temporary file was left in dest.
  EXPECT_FALSE(fs::exists("dest/copia.zip"));
  EXPECT_TRUE(fs::is_empty("dest"));

  // Releases the record lock before the exclusive-open case.
  editing.leave();

  // A table open exclusively elsewhere (a reindex) is waited for the same way.
  {
    OtherWorkstation reindexing([] {
      static engine::TDbf t;
      t.New("PARTES01.DBF", "PARTESEXCL", true, "");
      // An exclusive open of the table, instead of a record lock, blocks the copy in the same way.
      return t.Open(true, false);
    });
    ASSERT_TRUE(reindexing.holding());
    asked.clear();
    r = HacerCopia(o, sink);
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[0].find("PARTES01"), std::string::npos) << asked[0];
  }
  // The reindexing holder ended with its block, so nothing is busy and the copy goes through
  // without asking.
  o.seguirEsperando = nullptr;
  EXPECT_TRUE(HacerCopia(o, sink).ok);
}

}  // namespace
}  // namespace korvex::data::testutil
