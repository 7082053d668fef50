// A concept's group or spreading changed while expense lines use it: the lines'
// postings move with it, or, when another workstation holds the settlement, their
// months are noted pending recomputation.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "data/numbering.h"
#include "operations/fleet_fixture.h"
#include "operations/gastos_rules.h"
#include "settlements/comprobar.h"
#include "settlements/liquidac.h"

namespace korvex::operations {
namespace {

using settlements::ConceptoLiq;
using settlements::LeerMes;
using settlements::MesVehiculo;
using testfix::D;
using testfix::Ymd;

class ConceptoCambiado : public testfix::FleetTest {
 protected:
  ConceptoCambiado() : FleetTest("05") {}

  void SetUp() override {
    FleetTest::SetUp();
    engine::TDbf::SetSleepHook([](int) {});
    h_.cPeriodo = "25";
    ASSERT_TRUE(GuardarGasto(*e_, h_));
    // Concept 000002 (credit, group 05): a truck line in January and a trailer line in
    // February; concept 000003 (credit, group 04) spread over January and February.
    ASSERT_TRUE(linea("C", "0001", "000002", Ymd(2025, 1, 10), "100"));
    ASSERT_TRUE(linea("R", "0011", "000002", Ymd(2025, 2, 3), "50"));
    LineaGasto seguro;
    seguro.dFecha = Ymd(2025, 1, 20);
    seguro.cCamion = "0002";
    seguro.cConcepto = "000003";
    seguro.nImporte = D("310");
    seguro.dDeFecha = Ymd(2025, 1, 20);
    seguro.dAFecha = Ymd(2025, 2, 19);
    ASSERT_TRUE(GuardarLineaGasto(*e_, h_, seguro));
  }
  void TearDown() override {
    engine::TDbf::SetSleepHook(nullptr);
    FleetTest::TearDown();
  }
  bool linea(const char* cr, const char* camion, const char* concepto, const Date& d, const char* importe) {
    LineaGasto l;
    l.dFecha = d;
    l.cCR = cr;
    l.cCamion = camion;
    l.cConcepto = concepto;
    l.nImporte = D(importe);
    const bool ok = GuardarLineaGasto(*e_, h_, l);
    lineas_.push_back(l);
    return ok;
  }
  // What the concept window's save does with the group and flag chosen.
  bool cambiar(const char* codigo, int grupo, bool repartir) {
    ConceptoLiq nuevo;
    nuevo.grupo = grupo;
    nuevo.repartir = repartir;
    auto guardar = [&] {
      auto c = e_->GetConceptos();
      if (!c->Seek(codigo) || !c->RegLock()) return false;
      c->PutText("EXPLOT", data::ZeroFilled(grupo, 2));
      c->PutText("REPARTIR", repartir ? "S" : "N");
      c->Commit();
      c->RegUnlock();
      return true;
    };
    return settlements::GuardarConcepto(*e_, codigo, nuevo, guardar, progress_);
  }
  void expectConsistent() {
    const auto diffs = settlements::ComprobarLiquidacion(*e_);
    EXPECT_TRUE(diffs.empty()) << (diffs.empty() ? "" : diffs.front());
  }

  GastoCab h_;
  std::vector<LineaGasto> lineas_;
  data::StringProgress progress_;
};

TEST_F(ConceptoCambiado, GroupAndSpreadingChangedRepostEveryLine) {
  ASSERT_TRUE(cambiar("000002", 7, false));
  EXPECT_EQ(LeerMes(*e_, "C", "0001", "202501").credito[5], D("0"));
  EXPECT_EQ(LeerMes(*e_, "C", "0001", "202501").credito[7], D("100"));
  EXPECT_EQ(LeerMes(*e_, "R", "0011", "202502").credito[7], D("50"));
  EXPECT_NE(progress_.text().find("000002"), std::string::npos);
  expectConsistent();
  // A later change of a line takes its amount from the new group, not the old one.
  lineas_[0].nImporte = D("120");
  ASSERT_TRUE(GuardarLineaGasto(*e_, h_, lineas_[0]));
  EXPECT_EQ(LeerMes(*e_, "C", "0001", "202501").credito[5], D("0"));
  EXPECT_EQ(LeerMes(*e_, "C", "0001", "202501").credito[7], D("120"));

  // No longer spread: the whole 310 counts in the line's own month.
  ASSERT_TRUE(cambiar("000003", 4, false));
  EXPECT_EQ(LeerMes(*e_, "C", "0002", "202501").credito[4], D("310"));
  EXPECT_EQ(LeerMes(*e_, "C", "0002", "202502").credito[4], D("0"));
  expectConsistent();
  // Out of the settlement (no group), then back in.
  ASSERT_TRUE(cambiar("000003", 0, true));
  EXPECT_EQ(LeerMes(*e_, "C", "0002", "202501").credito[4], D("0"));
  expectConsistent();
  ASSERT_TRUE(cambiar("000003", 4, true));
  EXPECT_EQ(LeerMes(*e_, "C", "0002", "202501").credito[4], D("120"));
  EXPECT_EQ(LeerMes(*e_, "C", "0002", "202502").credito[4], D("190"));
  EXPECT_TRUE(settlements::PendientesRecalcular(*e_).empty());
  expectConsistent();
}

TEST_F(ConceptoCambiado, SettlementHeldElsewhereNotesTheMonthsPending) {
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {  // another workstation posting into the settlement
    data::TableByteLock held(*e_->oLiquid, data::kSettlementOffset, "");
    char c = held.held() ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1 || read(release[0], &c, 1) != 1) _exit(2);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');

  const settlements::LiqCifras enero = LeerMes(*e_, "C", "0001", "202501");
  ui_.expectRetry("actualizando la liquidación mensual", false)
      .expectAlert("Estos meses quedan pendientes de recalcular:\r\nCamión 0001, 01/2025\r\nRemolque 0011, 02/2025");
  ASSERT_TRUE(cambiar("000002", 7, false));
  // The concept is saved; the settlement was not touched, and says so.
  auto concep = e_->GetConceptos();
  ASSERT_TRUE(concep->Seek("000002"));
  EXPECT_EQ(concep->GetText("EXPLOT"), "07");
  EXPECT_EQ(LeerMes(*e_, "C", "0001", "202501"), enero);
  EXPECT_EQ(settlements::PendientesRecalcular(*e_),
            (std::set<MesVehiculo>{{"C", "0001", "202501"}, {"R", "0011", "202502"}}));
  expectConsistent();  // the months known to be wrong are left out of the check

  ASSERT_EQ(write(release[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  // The next posting marks them; recomputing them puts the lines under group 07.
  lineas_[1].nImporte = D("55");
  ASSERT_TRUE(GuardarLineaGasto(*e_, h_, lineas_[1]));
  EXPECT_TRUE(settlements::PendientesRecalcular(*e_).empty());
  bool marked = false;
  LeerMes(*e_, "C", "0001", "202501", &marked);
  EXPECT_TRUE(marked);
  ASSERT_TRUE(settlements::Recalcular(*e_, "C", "0001", "202501"));
  ASSERT_TRUE(settlements::Recalcular(*e_, "R", "0011", "202502"));
  EXPECT_EQ(LeerMes(*e_, "C", "0001", "202501").credito[7], D("100"));
  EXPECT_EQ(LeerMes(*e_, "R", "0011", "202502").credito[7], D("55"));
  EXPECT_EQ(LeerMes(*e_, "R", "0011", "202502").credito[5], D("0"));
  expectConsistent();
}

}  // namespace
}  // namespace korvex::operations
