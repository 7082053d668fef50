// korvex-admin fichero-remesa: the same files and refusals as the program's dialog.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "operations/remesa_banco_fixture.h"

namespace korvex::testfix {
namespace {

struct Outcome {
  int code;
  std::string out;
};

// The remittance fixture supplies the folder, the ruta and leer helpers, the direct writer
// escribir and cambiarEfecto; admin runs the tool inside that same folder.
class AdminFicheroRemesa : public RemesaBancoTest {
 protected:
  Outcome admin(const std::string& args) {
    const std::string cmd = "cd '" + dir_.path() + "' && '" + std::string(KORVEX_BIN_DIR) + "/korvex-admin' " + args +
                            " </dev/null 2>&1";
    Outcome r{0, {}};
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
  }
};

TEST_F(AdminFicheroRemesa, WritesWhatTheWritersWrite) {
  // Both fixed-width formats must come out of the tool byte for byte as the program's own writer
  // produces them for the same remittance.
  for (const auto& [formato, f] : {std::pair{"n19", operations::FormatoBanco::kNorma19},
                                   std::pair{"n58", operations::FormatoBanco::kNorma58}}) {
    SCOPED_TRACE(formato);
    // Written as 7/24, the remittance number is accepted unpadded; the later refusal message shows
    // the tool turning 8/24 into 000008/24.
    const Outcome o = admin(std::string("fichero-remesa 01 7/24 --formato ") + formato + " --out admin.txt");
    ASSERT_EQ(o.code, 0) << o.out;
    // The printed summary must report four receipts for this remittance.
    EXPECT_NE(o.out.find("NºRecibos:    4\nNºRegistros:"), std::string::npos) << o.out;
    ASSERT_TRUE(escribir(f, ruta("directo.txt")).lHecho);
    EXPECT_EQ(leer(ruta("admin.txt")), leer(ruta("directo.txt")));
  }
  // The SEPA files carry the moment they were made: same size and records, another stamp.
  Outcome o = admin("fichero-remesa 01 000007/24 --formato sepa --out sepa.txt");
  ASSERT_EQ(o.code, 0) << o.out;
  // The SEPA file carries a creation stamp, so only its length is compared: 11 records of 602
  // bytes, 6622 bytes in all.
  EXPECT_EQ(leer(ruta("sepa.txt")).size(), 11u * 602);
  o = admin("fichero-remesa 01 7/24 --formato xml --out remesa.xml");
  ASSERT_EQ(o.code, 0) << o.out;
  // The XML file is checked only for its transaction count, four, the same receipts as the other
  // formats.
  EXPECT_NE(leer(ruta("remesa.xml")).find("<NbOfTxs>4</NbOfTxs>"), std::string::npos);
}

TEST_F(AdminFicheroRemesa, RefusalsExitWithTheMessage) {
  // A file already sits at the output path, so every refusal below can be shown to leave it
  // holding ANTERIOR.
  std::ofstream(ruta("antiguo.txt"), std::ios::binary) << "ANTERIOR";
  // Setting receipt 000004 to a zero amount makes the whole file be refused, with a message naming
  // that receipt and its amount.
  cambiarEfecto("000004", [](engine::TDbf& t) { t.PutNumber("IMPORTE", D("0")); });
  Outcome o = admin("fichero-remesa 01 7/24 --formato n19 --out antiguo.txt");
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.out.find("Efecto 000004/24: el importe (0,00) ha de ser mayor que cero."), std::string::npos) << o.out;
  EXPECT_EQ(leer(ruta("antiguo.txt")), "ANTERIOR");

  o = admin("fichero-remesa 01 8/24 --formato n19 --out antiguo.txt");
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.out.find("No existe la remesa 000008/24."), std::string::npos) << o.out;
  // A wrong separator in the remittance number is refused with exit 1 and a hint at the expected
  // form, whereas an unknown format or a missing --out is a usage error, exit 2.
  o = admin("fichero-remesa 01 7-24 --formato n19 --out antiguo.txt");
  EXPECT_EQ(o.code, 1) << o.out;
  EXPECT_NE(o.out.find("NUMERO/PERIODO"), std::string::npos) << o.out;
  EXPECT_EQ(admin("fichero-remesa 01 7/24 --formato cuaderno --out antiguo.txt").code, 2);
  EXPECT_EQ(admin("fichero-remesa 01 7/24 --formato n19").code, 2);
  EXPECT_EQ(leer(ruta("antiguo.txt")), "ANTERIOR");
}

}  // namespace
}  // namespace korvex::testfix
