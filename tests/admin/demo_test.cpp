// korvex-admin demo: the demo company made by the tool is sound and never overwrites.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "data/data_test_util.h"
#include "engine/tdbf.h"

namespace {

// Holds the exit code of one run of the tool together with everything it wrote, standard output
// and standard error mixed.
struct Outcome {
  int code;
  std::string out;
};

// Runs korvex-admin from inside dir through the shell, with standard input from /dev/null so any
// question the tool asks meets end of input, and collects its output until the pipe closes.
Outcome run(const std::string& dir, const std::string& args) {
  std::string cmd = "cd '" + dir + "' && '" + std::string(KORVEX_BIN_DIR) + "/korvex-admin' " + args + " </dev/null 2>&1";
  Outcome r{0, {}};
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  // The exit code is kept only when the process ended normally; a signal or a failed pclose gives
  // -1, which matches no code the test expects.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Every step works in the same temporary folder, so each run sees the company the earlier runs
// left there.
TEST(AdminDemo, CreatesASoundCompanyOnce) {
  korvex::data::testutil::TempDir dir;
  Outcome demo = run(dir.path(), "demo 99");
  ASSERT_EQ(demo.code, 0) << demo.out;
  EXPECT_NE(demo.out.find("Empresa de demostración 99 creada."), std::string::npos) << demo.out;
  EXPECT_EQ(demo.out.find("Liquidación distinta"), std::string::npos) << demo.out;
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/PARTES99.DBF"));

  Outcome check = run(dir.path(), "check 99");
  EXPECT_EQ(check.code, 0) << check.out;
  EXPECT_NE(check.out.find("Liquidación: de acuerdo con los documentos"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("Sin daños."), std::string::npos) << check.out;

  // A settlement figure that no longer agrees with the documents is found.
  {
    korvex::engine::TDbf liquid;
    // Opens the settlement table directly, outside the tool, and adds 7 to the KMS of its first
    // record, so the next check must report it as no longer agreeing with its documents.
    liquid.New(dir.path() + "/LIQUID99.DBF", "LIQUIDTEST", false, "");
    ASSERT_TRUE(liquid.Open(true, true));
    liquid.GoTop();
    ASSERT_FALSE(liquid.Eof());
    liquid.PutNumber("KMS", liquid.GetNumber("KMS") + 7);
    liquid.Commit();
    liquid.Close();
  }
  Outcome tampered = run(dir.path(), "check 99");
  EXPECT_EQ(tampered.code, 1) << tampered.out;
  EXPECT_NE(tampered.out.find("Liquidación distinta de sus documentos"), std::string::npos) << tampered.out;
  Outcome list = run(dir.path(), "list");
  EXPECT_NE(list.out.find("99 - TRANSPORTES DEMO EBRO, S.L."), std::string::npos) << list.out;

  // The size is taken before the second demo run, so an unchanged size shows the refused run wrote
  // nothing to the trip table.
  const auto size = std::filesystem::file_size(dir.path() + "/PORTES99.DBF");
  Outcome again = run(dir.path(), "demo 99");
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.out.find("ya existe"), std::string::npos) << again.out;
  EXPECT_EQ(std::filesystem::file_size(dir.path() + "/PORTES99.DBF"), size);
  // A code that is not two digits is refused with 1, while a missing code exits 2, as a malformed
  // command line does elsewhere in these tests.
  EXPECT_EQ(run(dir.path(), "demo 9").code, 1);
  EXPECT_EQ(run(dir.path(), "demo").code, 2);
}

}  // namespace
