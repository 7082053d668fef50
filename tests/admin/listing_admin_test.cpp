// korvex-admin listing as a script runs it: the demo company's listings into a PDF read
// back with pdftotext and a workbook read back with unzip, and the refusals with their
// exit codes, leaving no file behind.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "data/data_test_util.h"

namespace {

namespace fs = std::filesystem;

// Runs the korvex-admin binary through a shell, as a script would, for its listing command against
// demo company 99, which is built once for the whole suite in one shared temporary folder. Run
// captures the merged standard output and error together with the exit code, admin adds the change
// into that folder and the binary's path, and files counts folder entries by a fragment of their
// name so a test can prove nothing was left behind. The first test writes a PDF and two workbooks
// and reads them back. The second feeds bad arguments and checks each exit code and Spanish
// message.
struct Outcome {
  int code;
  std::string out;
};

class ListingAdmin : public ::testing::Test {
 protected:
  // Runs once before any test, so every listing command finds company 99 already in the folder.
  static void SetUpTestSuite() {
    dir_ = new korvex::data::testutil::TempDir();
    // Reading from /dev/null means any prompt gets end-of-file instead of waiting, and 2>&1 folds
    // error messages into the captured text.
    ASSERT_EQ(Run("cd '" + dir_->path() + "' && '" + KORVEX_BIN_DIR + "/korvex-admin' demo 99 </dev/null 2>&1").code, 0);
  }
  static void TearDownTestSuite() {
    // Frees the folder object once every test has run; resetting dir_ keeps a dangling pointer
    // from being reused.
    delete dir_;
    dir_ = nullptr;
  }
  // Reads the pipe in 4096-byte chunks until fread returns 0, then takes the wait status from
  // pclose.
  static Outcome Run(const std::string& cmd) {
    Outcome r{0, {}};
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int status = pclose(p);
    // A command that exits with 2 gives 2, while one ended by a signal gives -1, so a crash can
    // never match an expected exit code.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
  }
  Outcome admin(const std::string& args) {
    // args goes in unquoted, so the shell splits it into words the way a typed command line would
    // be split.
    return Run("cd '" + dir_->path() + "' && '" + std::string(KORVEX_BIN_DIR) + "/korvex-admin' " + args +
               " </dev/null 2>&1");
  }
  std::string path(const std::string& name) { return dir_->path() + "/" + name; }
  // Every file the folder holds whose name contains `part`.
  int files(const std::string& part) {
    int n = 0;
    // directory_iterator does not recurse, so only entries at the top of the folder are counted.
    for (const auto& e : fs::directory_iterator(dir_->path()))
      if (e.path().filename().string().find(part) != std::string::npos) ++n;
    return n;
  }
  static korvex::data::testutil::TempDir* dir_;
};
korvex::data::testutil::TempDir* ListingAdmin::dir_ = nullptr;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(ListingAdmin, AFormatToPdfAndAnAnalysisAndAFixedListingToWorkbooks) {
  // A from-date of 01/01/2000 gives the listing a lower bound far in the past.
  Outcome r = admin("listing 99 PARTES_1.FRN --out partes.pdf --desde-fecha 01/01/2000");
  ASSERT_EQ(r.code, 0) << r.out;
  // With "-" as the output name, pdftotext writes the page text to standard output, where Run
  // captures it.
  const std::string text = Run("pdftotext -layout '" + path("partes.pdf") + "' -").out;
  EXPECT_TRUE(contains(text, "LISTADO DE PARTES DE RUTA")) << text;
  EXPECT_TRUE(contains(text, "000001/")) << text;
  // After a finished run, no file whose name holds "parcial" may remain.
  EXPECT_EQ(files("parcial"), 0);

  r = admin("listing 99 EXPCAMI --out camiones.xlsx --desde-fecha 01/01/2000");
  ASSERT_EQ(r.code, 0) << r.out;
  // unzip -p prints every entry under xl/ in a row, so sheets and shared strings are searched as
  // one text; "Explotaci" stops before the accented letter.
  std::string strings = Run("unzip -p '" + path("camiones.xlsx") + "' 'xl/*'").out;
  EXPECT_TRUE(contains(strings, "Explotaci")) << strings;

  // --desde 1 --hasta 1 limits the listing to code 0001. The trailing space in each search keeps
  // the match to a code followed by its text.
  r = admin("listing 99 consumos --out consumos.xlsx --desde-fecha 01/01/2000 --desde 1 --hasta 1");
  ASSERT_EQ(r.code, 0) << r.out;
  strings = Run("unzip -p '" + path("consumos.xlsx") + "' 'xl/*'").out;
  EXPECT_TRUE(contains(strings, "0001 ")) << strings;
  EXPECT_FALSE(contains(strings, "0002 ")) << strings;
}

TEST_F(ListingAdmin, RefusalsSayWhyInSpanishAndWriteNothing) {
  // In this table, exit code 2 goes with malformed input (an impossible date, a wrong extension),
  // and 1 goes with refusals of well-formed requests.
  const struct {
    const char* args;
    int code;
    const char* message;
  } casos[] = {
      {"listing 99 NADA --out n.pdf", 1, "no hay ningún listado"},
      {"listing 99 PARTES99.FRN --out n.pdf", 1, "Formatos de este listado: PARTES_1.FRN."},
      {"listing 99 CONSUMOS --out n.pdf --desde-fecha 31/02/2026", 2, "no es válida"},
      {"listing 99 CONSUMOS --out n.pdf --desde-fecha 02/03/2026 --hasta-fecha 01/03/2026", 1, "posterior"},
      {"listing 99 CONSUMOS --out n.txt", 2, "--out"},
      {"listing 98 CONSUMOS --out n.pdf", 1, "no existe"},
  };
  for (const auto& c : casos) {
    // Tags every failure inside the loop with the arguments of that case.
    SCOPED_TRACE(c.args);
    const Outcome r = admin(c.args);
    EXPECT_EQ(r.code, c.code) << r.out;
    EXPECT_TRUE(contains(r.out, c.message)) << r.out;
  }
  // None of the six commands may have left n.pdf, n.txt or any other file whose name holds "n.".
  EXPECT_EQ(files("n."), 0);
}

}  // namespace
