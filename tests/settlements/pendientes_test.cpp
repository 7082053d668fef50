// Months whose posting the user gave up: kept in the company's LIQUID01.PEN until a
// posting marks them RECALCULAR or they are recomputed, across restarts and between
// workstations.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "data/numbering.h"
#include "settlements/company_fixture.h"
#include "settlements/comprobar.h"
#include "settlements/liquidac.h"

namespace korvex::settlements {
namespace {

namespace fs = std::filesystem;

std::string fileText(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class Pendientes : public testfix::CompanyTest {
 protected:
  void SetUp() override {
    CompanyTest::SetUp();
    TDbf::SetSleepHook([](int) {});
  }
  void TearDown() override {
    TDbf::SetSleepHook(nullptr);
    CompanyTest::TearDown();
  }
  // Closes the company and opens it again in a new context: what the program finds
  // after it was closed (or crashed) and started again.
  void reopen() {
    data::openCompanies().clear();
    auto e = std::make_unique<data::TEmpresa>();
    e->cCodigo = "01";
    ASSERT_TRUE(e->Open());
    data::openCompanies().insert(data::openCompanies().begin(), std::move(e));
    e_ = data::OEMPRE();
  }
  // A cursor of "another workstation" holding the record of the month.
  std::unique_ptr<TDbf> hold(const std::string& key) {
    auto t = e_->GetLiquid();
    EXPECT_TRUE(t->Seek(key)) << key;
    EXPECT_TRUE(t->RegLock()) << key;
    return t;
  }
  bool marked(const char* mes) {
    bool m = false;
    LeerMes(*e_, "C", "0001", mes, &m);
    return m;
  }
};

TEST_F(Pendientes, AGivenUpMonthOutlivesTheProgramUntilMarkedOrRecomputed) {
  for (const char* mes : {"202501", "202502", "202503"})
    ASSERT_TRUE(ADDLIQ(true, *e_->oLiquid, "C", "0001", mes, 100, 0, "", 0));
  EXPECT_TRUE(PendientesRecalcular(*e_).empty());
  auto held1 = hold("C0001202501");
  auto held2 = hold("C0001202502");
  ui_.expectYesNo("bloqueado", false).expectAlert("camión 0001 del mes 01/2025.\r\nEse mes quedará pendiente");
  ui_.expectYesNo("bloqueado", false).expectAlert("camión 0001 del mes 02/2025");
  ui_.expectYesNo("bloqueado", false).expectAlert("camión 0001 del mes 02/2025");
  EXPECT_FALSE(ADDLIQ(true, *e_->oLiquid, "C", "0001", "202501", 5, 0, "", 0));
  EXPECT_FALSE(ADDLIQ(true, *e_->oLiquid, "C", "0001", "202502", 5, 0, "", 0));
  EXPECT_FALSE(ADDLIQ(false, *e_->oLiquid, "C", "0001", "202502", 7, 0, "", 0));
  EXPECT_EQ(fileText("LIQUID01.PEN"), "C0001202501\r\nC0001202502\r\n");

  reopen();
  const std::set<MesVehiculo> both{{"C", "0001", "202501"}, {"C", "0001", "202502"}};
  EXPECT_EQ(PendientesRecalcular(*e_), both);
  // Known to be wrong: the check against the documents leaves them out.
  ASSERT_TRUE(Recalcular(*e_, "C", "0001", "202503"));
  EXPECT_TRUE(ComprobarLiquidacion(*e_).empty());
  EXPECT_EQ(PendientesRecalcular(*e_), both);  // another month's recomputation keeps them

  // While both records are held, marking writes nothing and asks nobody.
  MarcarPendientes(*e_);
  EXPECT_EQ(PendientesRecalcular(*e_), both);
  EXPECT_FALSE(marked("202501"));

  // Only January is free: exactly the month marked leaves the list.
  held1.reset();
  MarcarPendientes(*e_);
  EXPECT_TRUE(marked("202501"));
  EXPECT_FALSE(marked("202502"));
  EXPECT_EQ(PendientesRecalcular(*e_), (std::set<MesVehiculo>{{"C", "0001", "202502"}}));

  // Recomputing February takes it out although no posting marked it; nothing is left.
  held2.reset();
  ASSERT_TRUE(Recalcular(*e_, "C", "0001", "202502"));
  EXPECT_EQ(LeerMes(*e_, "C", "0001", "202502"), LiqCifras());
  EXPECT_TRUE(PendientesRecalcular(*e_).empty());
  EXPECT_FALSE(fs::exists("LIQUID01.PEN"));
}

TEST_F(Pendientes, AMonthThatCannotBeNotedIsReportedSo) {
  ASSERT_TRUE(ADDLIQ(true, *e_->oLiquid, "R", "0007", "202612", 100, 0, "", 0));
  auto held = hold("R0007202612");
  data::TableByteLock noting(*e_->oLiquid, data::kPendingMarksOffset, "");
  ASSERT_TRUE(noting.held());
  ui_.expectYesNo("bloqueado", false)
      .expectRetry("pendientes de recalcular", false)
      .expectAlert("remolque 0007 del mes 12/2026.\r\nTampoco se ha podido anotar");
  EXPECT_FALSE(ADDLIQ(true, *e_->oLiquid, "R", "0007", "202612", 5, 0, "", 0));
  EXPECT_TRUE(PendientesRecalcular(*e_).empty());
}

TEST_F(Pendientes, TheListIsReadAsTextWhateverItsLineEnds) {
  std::ofstream("LIQUID01.PEN", std::ios::binary) << "R0002202612\nno es un mes\r\nC0001202611";
  EXPECT_EQ(PendientesRecalcular(*e_),
            (std::set<MesVehiculo>{{"R", "0002", "202612"}, {"C", "0001", "202611"}}));
}

// Answers as a user who gives up a busy record but waits for the list of months.
class GiveUpRecordsUi : public StderrUi {
 public:
  void alert(const std::string& m, const std::string&) override {
    if (m.find("Tampoco") != std::string::npos) lost = true;
  }
  bool yesNo(const std::string&, const std::string&) override { return false; }
  bool retry(const std::string&, const std::string&) override { return true; }
  bool lost = false;
};

TEST_F(Pendientes, TwoWorkstationsGivingUpAtOnceKeepEveryMonth) {
  constexpr int kMonths = 12;
  auto mes = [](int m) { return "2024" + CEROS(m, 2); };
  for (const char* codigo : {"0001", "0002"})
    for (int m = 1; m <= kMonths; ++m) ASSERT_TRUE(ADDLIQ(true, *e_->oLiquid, "C", codigo, mes(m), 1, 0, "", 0));
  auto holder = e_->GetLiquid();
  ASSERT_TRUE(holder->FileLock());

  std::vector<pid_t> children;
  for (const char* codigo : {"0001", "0002"}) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      GiveUpRecordsUi answers;
      setUi(&answers);
      auto liquid = e_->GetLiquid();  // this process's own locks
      for (int m = 1; m <= kMonths; ++m)
        if (ADDLIQ(true, *liquid, "C", codigo, mes(m), 1, 0, "", 0)) _exit(3);
      _exit(answers.lost ? 4 : 0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  holder->FileUnlock();
  std::set<MesVehiculo> expected;
  for (const char* codigo : {"0001", "0002"})
    for (int m = 1; m <= kMonths; ++m) expected.insert({"C", codigo, mes(m)});
  EXPECT_EQ(PendientesRecalcular(*e_), expected);
}

}  // namespace
}  // namespace korvex::settlements
