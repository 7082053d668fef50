// korvex-admin as a script would run it: a real process in a temporary data folder, its
// output and exit code checked.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "data/data_test_util.h"
#include "engine/tdbf.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int code;
  std::string out;  // stdout and stderr together
};

class AdminTest : public ::testing::Test {
 protected:
  // Runs the tool in the test's folder, with no terminal on standard input.
  Outcome admin(const std::string& args) {
    std::string cmd = "cd '" + dir_.path() + "' && '" + std::string(KORVEX_BIN_DIR) + "/korvex-admin' " + args + " </dev/null 2>&1";
    Outcome r{0, {}};
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
  }
  std::string path(const std::string& name) { return dir_.path() + "/" + name; }
  void write(const std::string& name, const std::string& text) { std::ofstream(path(name), std::ios::binary) << text; }

  korvex::data::testutil::TempDir dir_;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(AdminTest, CompanyLifecycle) {
  EXPECT_EQ(admin("create 01 'Transportes Núñez SL'").code, 0);
  Outcome list = admin("list");
  EXPECT_EQ(list.code, 0);
  EXPECT_TRUE(contains(list.out, "01 - Transportes Núñez SL")) << list.out;
  EXPECT_EQ(admin("create 01 Otra").code, 1);  // exists already
  EXPECT_EQ(admin("open 01").code, 0);
  EXPECT_EQ(admin("reindex 01").code, 0);
  EXPECT_EQ(admin("compact 01").code, 0);
  Outcome check = admin("check 01");
  EXPECT_EQ(check.code, 0) << check.out;
  EXPECT_TRUE(contains(check.out, "Sin daños."));
  EXPECT_EQ(admin("rename 01 02").code, 0);
  EXPECT_FALSE(fs::exists(path("CONFIG01.DBF")));
  EXPECT_TRUE(fs::exists(path("PORTES02.CDX")));
  // Without a terminal the confirmation is answered No; --yes answers it.
  Outcome refused = admin("delete 02");
  EXPECT_EQ(refused.code, 1);
  EXPECT_TRUE(fs::exists(path("CONFIG02.DBF")));
  EXPECT_EQ(admin("--yes delete 02").code, 0);
  EXPECT_FALSE(fs::exists(path("CONFIG02.DBF")));
}

TEST_F(AdminTest, BadUsageAndBadArguments) {
  const std::pair<const char*, int> cases[] = {
      {"", 2}, {"frobnicate", 2}, {"create 01", 2}, {"--nope list", 2},
      {"open 7", 1}, {"open 42", 1}, {"create AB Nombre", 1}, {"export 42 CLIENT", 1},
  };
  for (auto [args, code] : cases) {
    Outcome r = admin(args);
    EXPECT_EQ(r.code, code) << args << "\n" << r.out;
    EXPECT_FALSE(r.out.empty()) << args;
  }
}

TEST_F(AdminTest, ImportRefusesBadRowsWithTheirLineAndExportReadsTheRestBack) {
  ASSERT_EQ(admin("create 03 Importa").code, 0);
  write("concep.csv",
        "CODIGO,NOMBRE,FULCOM,STOCK,OBSERVA\n"
        "\"000001\",\"Peña Ibáñez\",01/02/2024,1500.50,\n"
        "\"000002\",\"Nombre demasiado largo para el campo que sólo admite cuarenta\",,1,\n"
        "\"000003\",\"Fecha mala\",31/02/2024,1,\n"
        "\"000004\",\"Número malo\",,12x,\n"
        "\"000005\",\"Gasoil\",20240315,7,\"Con \"\"comillas\"\"\nen dos líneas\"\n");
  Outcome imp = admin("import 03 CONCEP concep.csv");
  EXPECT_EQ(imp.code, 1) << imp.out;
  EXPECT_TRUE(contains(imp.out, "Línea 3:")) << imp.out;
  EXPECT_TRUE(contains(imp.out, "Línea 4:")) << imp.out;
  EXPECT_TRUE(contains(imp.out, "Línea 5:")) << imp.out;
  EXPECT_TRUE(contains(imp.out, "2 filas importadas, 3 rechazadas.")) << imp.out;

  Outcome exp = admin("export 03 CONCEP --tag NOMBRE --out concep-out.csv");
  ASSERT_EQ(exp.code, 0) << exp.out;
  std::ifstream in(path("concep-out.csv"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_TRUE(contains(text.str(), "\"000001\",\"Peña Ibáñez\"")) << text.str();
  EXPECT_TRUE(contains(text.str(), "01/02/2024")) << text.str();
  EXPECT_TRUE(contains(text.str(), "\"Con \"\"comillas\"\"\nen dos líneas\"")) << text.str();
  EXPECT_TRUE(contains(text.str(), "1500.50")) << text.str();
  EXPECT_FALSE(contains(text.str(), "000002"));
  // In the order of the tag asked for: GASOIL before PEÑA.
  EXPECT_LT(text.str().find("Gasoil"), text.str().find("Peña"));
  EXPECT_EQ(admin("check 03").code, 0);

  write("unknown.csv", "CODIGO,NOEXISTE\n\"000009\",x\n");
  Outcome unknown = admin("import 03 CONCEP unknown.csv");
  EXPECT_EQ(unknown.code, 1);
  EXPECT_TRUE(contains(unknown.out, "NOEXISTE")) << unknown.out;
}

// A record changed behind the index's back (as a crashed writer or another program
// could leave it) must be reported, and reindexing mends it.
TEST_F(AdminTest, CheckFindsADamagedIndexAndReindexMendsIt) {
  ASSERT_EQ(admin("create 04 Dañada").code, 0);
  write("c.csv", "CODIGO,NOMBRE\n\"000001\",\"UNO\"\n\"000002\",\"DOS\"\n");
  ASSERT_EQ(admin("import 04 CLIENT c.csv").code, 0);
  {
    std::fstream f(path("CLIENT04.DBF"), std::ios::in | std::ios::out | std::ios::binary);
    unsigned char hdr[12];
    f.read(reinterpret_cast<char*>(hdr), 12);
    const int headerLength = hdr[8] | (hdr[9] << 8);
    f.seekp(headerLength + 1);  // record 1, field CODIGO
    f.write("000009", 6);
  }
  Outcome check = admin("check 04");
  EXPECT_EQ(check.code, 1);
  EXPECT_TRUE(contains(check.out, "CODIGO")) << check.out;
  EXPECT_TRUE(contains(check.out, "Se han encontrado daños.")) << check.out;
  EXPECT_EQ(admin("reindex 04").code, 0);
  EXPECT_EQ(admin("check 04").code, 0);
}

// A large import into a table nobody else has open only appends records past its first
// rows and builds the tags at the end; with the table open elsewhere every row is keyed
// as it goes. Either way the tags agree with the records, refused rows included, and a
// small import into the grown table keeps them so.
TEST_F(AdminTest, LargeImportEndsWithEveryTagCurrent) {
  for (const bool openElsewhere : {false, true}) {
    SCOPED_TRACE(openElsewhere ? "table open elsewhere" : "nobody else");
    const std::string code = openElsewhere ? "06" : "05";
    ASSERT_EQ(admin("create " + code + " Carga").code, 0);
    std::ostringstream csv;
    csv << "NUMERO,PERIODO,NALBARAN,PALBARAN,FALBARAN,CODCLI,ORIGEN,DESTINO,MATERIAL,TOTAL\n";
    const int rows = 9000;
    for (int i = 1; i <= rows; ++i) {
      char line[160];
      std::snprintf(line, sizeof line, "%06d,24,%06d,24,%02d/%02d/2024,%06d,%06d,%06d,PALETS %d,%s\n",
                    i / 3 + 1, (i * 7919) % 1000000, i % 28 + 1, i % 12 + 1, i * 37 % 500,
                    i % 300, i * 13 % 300, i % 50, i == 8500 ? "mal" : "12.50");
      csv << line;
    }
    write("portes.csv", csv.str());
    std::unique_ptr<korvex::engine::TDbf> other;
    if (openElsewhere) {
      other = std::make_unique<korvex::engine::TDbf>();
      other->New(path("PORTES" + code + ".DBF"), "OTRO", false);
      ASSERT_TRUE(other->Open(false, false)) << other->LastError();
    }
    Outcome imp = admin("import " + code + " PORTES portes.csv");
    EXPECT_EQ(imp.code, 1) << imp.out;
    EXPECT_TRUE(contains(imp.out, "Línea 8501:")) << imp.out;
    EXPECT_TRUE(contains(imp.out, std::to_string(rows - 1) + " filas importadas, 1 rechazadas.")) << imp.out;
    if (other) {
      other->OrdSetFocus("NALBARAN");
      EXPECT_TRUE(other->Seek("24079190"));  // row 10, seen through the index kept as it went
      other.reset();
    }
    write("more.csv", "NUMERO,PERIODO,NALBARAN,PALBARAN,CODCLI\n999999,24,999999,24,000001\n");
    EXPECT_EQ(admin("import " + code + " PORTES more.csv").code, 0);
    Outcome check = admin("check " + code);
    EXPECT_EQ(check.code, 0) << check.out;
    EXPECT_TRUE(contains(check.out, std::to_string(rows) + " registros visibles; 12 etiquetas revisadas.")) << check.out;
  }
}

// A company written by another FoxPro-compatible engine passes the check, and every
// table exports as many rows as that engine counts visible records.
TEST_F(AdminTest, ForeignCompanyChecksAndExportsItsVisibleRecords) {
  KORVEX_REQUIRE_FIXTURE("foreign-77");
  std::string src = korvex::data::testutil::copyFixture("foreign-77", dir_.path());
  for (const auto& e : fs::directory_iterator(src)) fs::rename(e.path(), path(e.path().filename().string()));
  Outcome check = admin("check 77");
  ASSERT_EQ(check.code, 0) << check.out;
  std::ifstream manifest(path("manifest.txt"));
  std::string line;
  int tables = 0;
  while (std::getline(manifest, line)) {
    std::string table;
    int records = 0, visible = 0;
    char name[32];
    if (std::sscanf(line.c_str(), "TABLE %31s records %d visible %d", name, &records, &visible) != 3) continue;
    table = std::string(name).substr(0, 6);
    ++tables;
    Outcome exp = admin("export 77 " + table + " --out out.csv");
    ASSERT_EQ(exp.code, 0) << table << exp.out;
    EXPECT_TRUE(contains(exp.out, std::to_string(visible) + " registros exportados.")) << table << exp.out;
  }
  EXPECT_EQ(tables, 18);
}

}  // namespace
