// korvex-admin facturar: the invoicing run for scheduled use, on the demo company.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "core/date.h"
#include "data/data_test_util.h"
#include "engine/tdbf.h"

namespace {

// Holds the exit code of one run of the tool together with everything it wrote, standard output
// and standard error mixed.
struct Outcome {
  int code;
  std::string out;
};

// Runs korvex-admin from inside dir with standard input from /dev/null, so the invoicing run can
// never wait on a question.
Outcome run(const std::string& dir, const std::string& args) {
  std::string cmd =
      "cd '" + dir + "' && '" + std::string(KORVEX_BIN_DIR) + "/korvex-admin' " + args + " </dev/null 2>&1";
  Outcome r{0, {}};
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// The search resumes one character after each match, so overlapping matches count: count("aaaa",
// "aa") is 3.
size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Sets the counter of series 001 of company 98.
void contador(const std::string& dir, const char* numero) {
  // Opens TABLAS98.DBF directly on its CODIGO index and seeks SF001; a failing ASSERT here returns
  // only from this helper, leaving the test marked failed but still running.
  korvex::engine::TDbf t;
  t.New(dir + "/TABLAS98.DBF", "TABLASTEST", false, "CODIGO");
  ASSERT_TRUE(t.Open(false, true));
  ASSERT_TRUE(t.Seek("SF001"));
  ASSERT_TRUE(t.RegLock());
  t.PutText("NFACTURA", numero);
  t.RegUnlock();
}

TEST(AdminFacturar, FacturaGeneraCarteraYInformaDeLoRechazado) {
  korvex::data::testutil::TempDir dir;
  ASSERT_EQ(run(dir.path(), "demo 98").code, 0);
  // Today's date as text is the --hasta bound, so the range reaches every trip the demo company
  // holds up to today.
  const std::string hoy = korvex::Date::today().toText();

  EXPECT_EQ(run(dir.path(), "facturar 98 --serie 001").code, 2) << "--hasta is required";

  // With the series counter at its end every group is refused, with the reason.
  contador(dir.path(), "999999");
  // With the counter at 999999 no invoice line may appear, every group must be reported as
  // refused, and the run exits 1.
  Outcome agotada = run(dir.path(), "facturar 98 --serie 001 --hasta " + hoy);
  EXPECT_EQ(agotada.code, 1) << agotada.out;
  EXPECT_GT(count(agotada.out, "No facturado: serie 001"), 0u) << agotada.out;
  EXPECT_GT(count(agotada.out, "999999"), 0u);
  EXPECT_EQ(count(agotada.out, "Factura "), 0u);

  // Putting the counter back to 000000 lets the series number again; with --cartera each printed
  // invoice must be followed by exactly one line about its receivables.
  contador(dir.path(), "000000");
  Outcome hecho = run(dir.path(), "facturar 98 --serie 001 --hasta " + hoy + " --cartera");
  EXPECT_EQ(hecho.code, 0) << hecho.out;
  const size_t facturas = count(hecho.out, "Factura ");
  EXPECT_GT(facturas, 0u) << hecho.out;
  EXPECT_EQ(count(hecho.out, "Cartera de la factura"), facturas) << hecho.out;

  Outcome cartera = run(dir.path(), "export 98 CARTER");
  EXPECT_EQ(cartera.code, 0);
  // The pattern needs a preceding newline, so only records after the first line of the export,
  // whose first quoted field is C, are counted.
  EXPECT_GE(count(cartera.out, "\n\"C\",\""), facturas) << "one receivable or more per invoice";

  // Once every trip in range has been invoiced, a new run finds nothing to do, and that still
  // counts as success with exit 0.
  Outcome otra = run(dir.path(), "facturar 98 --serie 001 --hasta " + hoy);
  EXPECT_EQ(otra.code, 0) << otra.out;
  EXPECT_NE(otra.out.find("No hay portes para facturar con ese rango."), std::string::npos) << otra.out;
}

}  // namespace
