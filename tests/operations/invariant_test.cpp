// The invariant of the monthly settlement: whatever sequence of saves, changes and
// deletions of trip sheets, freight notes, other charges, expense lines and driver
// data ran, on one workstation or on two at once, the figures kept by the postings
// equal a recomputation from the documents for every vehicle and month.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "operations/conductor_rules.h"
#include "operations/fleet_fixture.h"
#include "operations/gastos_rules.h"
#include "operations/partes_rules.h"
#include "operations/portes_rules.h"
#include "operations/explotacion_check.h"
#include "settlements/comprobar.h"

namespace korvex::operations {
namespace {

using testfix::D;
using testfix::Ymd;

// Random documents over a small fleet, picked and changed through the rules.
class RandomSteps {
 public:
  RandomSteps(data::TEmpresa& e, unsigned seed) : e_(e), rng_(seed) {}

  void Step() {
    switch (pick(14)) {
      case 0: case 1: newSheet(); break;
      case 2: changeSheet(); break;
      case 3: if (pick(3) == 0) deleteSheet(); break;
      case 4: case 5: newNote(); break;
      case 6: changeNote(); break;
      case 7: deleteNote(); break;
      case 8: charge(); break;
      case 9: newExpenseLine(); break;
      case 10: changeExpense(); break;
      case 11: deleteExpenseLine(); break;
      case 12: driverLine(); break;
      default: deleteDriverLine(); break;
    }
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  Decimal money() { return Decimal::fromScaled(std::uniform_int_distribution<int64_t>(0, 200000)(rng_), 2); }
  Date date() { return Ymd(2025, 1 + pick(3), 1 + pick(28)); }
  std::string truck(bool allowBlank) { return allowBlank && pick(3) == 0 ? "" : "000" + std::to_string(1 + pick(3)); }
  std::string trailer() { return pick(4) == 0 ? "" : "001" + std::to_string(1 + pick(2)); }
  std::string driver() { return pick(4) == 0 ? "" : "00000" + std::to_string(1 + pick(3)); }
  Decimal reading() { return pick(5) == 0 ? Decimal() : Decimal(std::uniform_int_distribution<int>(990000, 999999)(rng_)); }

  // Record numbers of the live records a cursor visits.
  std::vector<uint32_t> records(const char* table, const char* tag, const std::string& scope) {
    std::vector<uint32_t> out;
    auto t = e_.GetClone(table, tag);
    if (!scope.empty()) t->SetScope(scope);
    for (t->GoTop(); !t->Eof(); t->Skip()) out.push_back(t->Recno());
    return out;
  }
  template <typename F>
  bool onRandom(const char* table, const char* tag, const std::string& scope, F f) {
    auto recs = records(table, tag, scope);
    if (recs.empty()) return false;
    auto t = e_.GetClone(table, tag);
    t->Goto(recs[static_cast<size_t>(pick(static_cast<int>(recs.size())))]);
    if (t->Eof() || t->Deleted()) return false;
    f(*t);
    return true;
  }

  void fillSheet(ParteDatos& p) {
    p.dFecha = date();
    p.cRemolque = trailer();
    p.cCamion = truck(false);
    p.nKmSal = reading();
    p.nKmLleg = reading();
    p.cCamion2 = truck(true);
    p.nKmSal2 = reading();
    p.nKmLleg2 = reading();
    p.nPorRem = pick(4) * 10;
    p.nPorCam = Decimal(100) - p.nPorRem;
    p.cConductor = driver();
    p.nKmCond = pick(900);
    p.nEurKm = Decimal::fromScaled(pick(300), 3);
    p.cConducto2 = driver();
    p.nKmCond2 = pick(500);
    p.nEurKm2 = Decimal::fromScaled(pick(300), 3);
  }
  void newSheet() {
    ParteDatos p;
    p.cPeriodo = "25";
    fillSheet(p);
    GuardarParte(e_, p);
  }
  void changeSheet() {
    onRandom("PARTES", "NUMERO", "", [&](engine::TDbf& t) {
      ParteDatos p = LeerParteDatos(t);
      if (pick(2)) p.dFecha = date();
      if (pick(2)) p.cCamion = truck(false);
      if (pick(2)) p.cCamion2 = truck(true);
      if (pick(2)) p.nKmLleg = reading();
      if (pick(2)) p.cConductor = driver();
      if (pick(2)) p.cRemolque = trailer();
      GuardarParte(e_, p);
    });
  }
  void deleteSheet() {
    onRandom("PARTES", "NUMERO", "", [&](engine::TDbf& t) { BorrarParte(e_, t.GetText("PERIODO"), t.GetText("NUMERO"), false); });
  }
  void newNote() {
    onRandom("PARTES", "NUMERO", "", [&](engine::TDbf& t) {
      PorteDatos n;
      n.cPeriodo = t.GetText("PERIODO");
      n.cNumero = t.GetText("NUMERO");
      n.cPAlbaran = "25";
      n.dFAlbaran = t.GetDate("FECHA");
      n.nUnds = Decimal::fromScaled(1 + pick(3000), 2);
      n.nPrecio = Decimal::fromScaled(pick(99999), 3);
      n.nDto = pick(3) == 0 ? Decimal(pick(10)) : Decimal();
      n.nTipoIva = 21;
      n.nTipoIrpf = pick(2);
      GuardarPorte(e_, n);
    });
  }
  void changeNote() {
    onRandom("PORTES", "NALBARAN", "", [&](engine::TDbf& t) {
      PorteDatos n = LeerPorteDatos(t);
      n.nPrecio = Decimal::fromScaled(pick(99999), 3);
      GuardarPorte(e_, n);
    });
  }
  void deleteNote() {
    onRandom("PORTES", "NALBARAN", "", [&](engine::TDbf& t) { BorrarPorte(e_, t.GetText("PALBARAN"), t.GetText("NALBARAN"), false); });
  }
  void charge() {
    onRandom("PORTES", "NALBARAN", "", [&](engine::TDbf& t) {
      const std::string pa = t.GetText("PALBARAN"), na = t.GetText("NALBARAN");
      auto lines = OtrosConceptos(e_, pa, na);
      if (!lines.empty() && pick(2)) {
        BorrarOtroConcepto(e_, pa, na, lines[static_cast<size_t>(pick(static_cast<int>(lines.size())))].nRecno, false);
      } else {
        OtroConcepto oc{0, "PEAJE", Decimal(1 + pick(3)), Decimal::fromScaled(pick(5000), 3), 0};
        ValidLineaOC(oc, false);
        GuardarOtroConcepto(e_, pa, na, oc);
      }
    });
  }
  void newExpenseLine() {
    GastoCab h;
    auto heads = records("GASTOS", "NUMERO", "");
    if (heads.empty() || pick(3) == 0) {
      h.cPeriodo = "25";
      if (!GuardarGasto(e_, h)) return;
    } else {
      auto t = e_.GetGastos();
      t->Goto(heads[static_cast<size_t>(pick(static_cast<int>(heads.size())))]);
      if (t->Deleted()) return;
      h = *BuscarGasto(e_, t->GetText("PERIODO"), t->GetText("NUMERO"));
    }
    LineaGasto l;
    l.dFecha = date();
    l.cCR = pick(4) == 0 ? "R" : "C";
    l.cCamion = l.cCR == "R" ? "001" + std::to_string(1 + pick(2)) : truck(false);
    l.cConcepto = "00000" + std::to_string(1 + pick(3));
    l.nImporte = money();
    l.nTipoIva = pick(3) == 0 ? Decimal(-21) : Decimal(21);
    if (pick(2)) {
      l.dDeFecha = date();
      l.dAFecha = pick(4) == 0 ? Date() : date();
    }
    GuardarLineaGasto(e_, h, l);
  }
  void changeExpense() {
    onRandom("GASTOS", "NUMERO", "", [&](engine::TDbf& t) {
      GastoCab h = *BuscarGasto(e_, t.GetText("PERIODO"), t.GetText("NUMERO"));
      h.nCambio = Decimal::fromScaled(50 + pick(100), 2);
      auto sheets = records("PARTES", "NUMERO", "");
      if (!sheets.empty() && pick(2)) {
        auto s = e_.GetPartes();
        s->Goto(sheets[static_cast<size_t>(pick(static_cast<int>(sheets.size())))]);
        h.cPParte = s->GetText("PERIODO");
        h.cNParte = s->GetText("NUMERO");
      } else {
        h.cPParte = h.cNParte = "";
      }
      GuardarGasto(e_, h);
      auto lines = LineasGasto(e_, h.cPeriodo, h.cNumero);
      if (!lines.empty()) {
        LineaGasto l = lines[static_cast<size_t>(pick(static_cast<int>(lines.size())))];
        l.nImporte = money();
        l.dFecha = date();
        GuardarLineaGasto(e_, h, l);
      }
    });
  }
  void deleteExpenseLine() {
    onRandom("LINEAS", "CAMION", "GA", [&](engine::TDbf& t) { BorrarLineaGasto(e_, t.Recno()); });
  }
  void driverLine() {
    auto existing = records("LINEAS", "CONDUCTOR", "DC");
    DatoConductor d;
    if (!existing.empty() && pick(2)) d.nRecno = existing[static_cast<size_t>(pick(static_cast<int>(existing.size())))];
    d.cConductor = "00000" + std::to_string(1 + pick(3));
    d.dFecha = date();
    d.nNomina = money();
    d.nSSocial = money();
    d.nDias = pick(20);
    d.nEurDia = Decimal::fromScaled(pick(9000), 2);
    GuardarDatoConductor(e_, d);
  }
  void deleteDriverLine() {
    onRandom("LINEAS", "CONDUCTOR", "DC", [&](engine::TDbf& t) { BorrarDatoConductor(e_, t.Recno()); });
  }

  data::TEmpresa& e_;
  std::mt19937 rng_;
};

class Invariante : public testfix::FleetTest {
 protected:
  // Group 10 also takes the drivers' payroll, so expense lines and driver data post
  // into one figure.
  Invariante() : FleetTest("10") {}
  void expectConsistent(const std::string& when) {
    const auto diffs = settlements::ComprobarLiquidacion(*e_);
    EXPECT_TRUE(diffs.empty()) << when << ": " << diffs.size() << " months differ, first " << diffs.front();
  }
};

TEST_F(Invariante, RandomSequenceKeepsPostingsEqualToRecomputation) {
  RandomSteps steps(*e_, 20250301u);
  for (int i = 1; i <= 300; ++i) {
    steps.Step();
    if (i % 60 == 0) {
      expectConsistent("step " + std::to_string(i));
      if (HasFailure()) return;
    }
  }
  int sheets = 0;
  auto p = e_->GetPartes();
  for (p->GoTop(); !p->Eof(); p->Skip()) ++sheets;
  EXPECT_GT(sheets, 5);  // the sequence did build documents
  // The profitability rows over the whole quarter split back into the kept months.
  testfix::expectRowsMatchSettlement(*e_, "202501", "202503");
}

// Answers every retry question with yes: two workstations that wait for each other.
class PatientUi : public StderrUi {
 public:
  void alert(const std::string&, const std::string&) override {}
  void stop(const std::string&, const std::string&) override {}
  bool yesNo(const std::string&, const std::string&) override { return true; }
  bool retry(const std::string&, const std::string&) override { return true; }
};

TEST_F(Invariante, TwoWorkstationsAtOnceKeepPostingsEqualToRecomputation) {
  data::openCompanies().clear();  // each process opens the company on its own files
  std::vector<pid_t> children;
  for (unsigned seed : {11u, 22u}) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      PatientUi patient;
      setUi(&patient);
      data::TEmpresa e;
      e.cCodigo = "01";
      if (!e.Open()) _exit(2);
      RandomSteps steps(e, seed);
      for (int i = 0; i < 120; ++i) steps.Step();
      e.Close();
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  auto e = std::make_unique<data::TEmpresa>();
  e->cCodigo = "01";
  ASSERT_TRUE(e->Open());
  data::openCompanies().insert(data::openCompanies().begin(), std::move(e));
  e_ = data::OEMPRE();
  expectConsistent("after both workstations");
  testfix::expectRowsMatchSettlement(*e_, "202501", "202503");
}

}  // namespace
}  // namespace korvex::operations
