// A document another workstation is still numbering sits under the code "??????"
// until its number is written, holding its record lock. A save or delete that found it
// under that code and waited for the lock must not act on it once it carries its real
// number: that put freight notes on a sheet "??????" whose income stayed in the
// settlement of the numbered sheet's truck, and deleted documents nobody asked for.
#include <gtest/gtest.h>

#include <functional>

#include "data/numbering.h"
#include "operations/fleet_fixture.h"
#include "operations/gastos_rules.h"
#include "operations/partes_rules.h"
#include "operations/portes_rules.h"
#include "settlements/comprobar.h"

namespace korvex::operations {
namespace {

using testfix::D;
using testfix::Ymd;

class BeingNumbered : public testfix::FleetTest {
 protected:
  BeingNumbered() : FleetTest("05") {}
  void TearDown() override {
    engine::TDbf::SetSleepHook(nullptr);
    FleetTest::TearDown();
  }

  // The other workstation appends a document under "??????" in `table` and keeps it
  // locked; the first pause of a lock request here (the wait for that lock) lets it
  // draw the number, write the rest and let go.
  std::string numberedWhileWaiting(const char* table, const char* tag, const char* group,
                                   const std::function<void(engine::TDbf&)>& fill) {
    other_ = e_->GetClone(table, tag);
    EXPECT_TRUE(other_->Append(true));
    fill(*other_);
    other_->PutText(tag, data::NewMarker(6));
    other_->Commit();
    engine::TDbf::SetSleepHook([this, tag, group](int) {
      if (!number_.empty()) return;
      number_ = data::DrawNumber(*other_, {group, tag, 6}, [] { return false; }).code;
      other_->PutDate(std::string(tag) == "NUMERO" ? "FECHA" : "FALBARAN", Ymd(2025, 3, 10));
      other_->Commit();
      other_->RegUnlock();
    });
    return data::NewMarker(6);
  }

  ParteDatos sheet() {
    ParteDatos p;
    p.cPeriodo = "25";
    p.dFecha = Ymd(2025, 3, 10);
    p.cRemolque = "0011";
    p.cCamion = "0001";
    p.nPorRem = 20;
    p.nPorCam = 80;
    return p;
  }
  PorteDatos note(const std::string& numero, const char* unds) {
    PorteDatos n;
    n.cPeriodo = "25";
    n.cNumero = numero;
    n.cPAlbaran = "25";
    n.dFAlbaran = Ymd(2025, 3, 10);
    n.nUnds = D(unds);
    n.nPrecio = D("100");
    return n;
  }
  LineaGasto gasoil() {
    LineaGasto l;
    l.dFecha = Ymd(2025, 3, 10);
    l.cCamion = "0001";
    l.cConcepto = "000001";
    l.nImporte = D("50");
    return l;
  }
  int notesOf(const std::string& numero) {
    auto t = e_->GetPortes();
    t->SetScope("25" + numero);
    int n = 0;
    for (t->GoTop(); !t->Eof(); t->Skip()) ++n;
    return n;
  }

  std::unique_ptr<engine::TDbf> other_;
  std::string number_;  // what the other workstation drew
};

TEST_F(BeingNumbered, SheetBeingNumberedIsNeitherGivenNotesNorDeleted) {
  // A note saved on the sheet by its "??????" code.
  {
    const std::string marker = numberedWhileWaiting("PARTES", "NUMERO", "25", [](engine::TDbf& t) {
      t.PutText("PERIODO", "25");
      t.PutText("CAMION", "0001");
      t.PutNumber("PORCAM", 100);
    });
    PorteDatos n = note(marker, "1");
    EXPECT_FALSE(GuardarPorte(*e_, n));
    ASSERT_EQ(number_, "000001");
    EXPECT_EQ(notesOf(marker), 0);
    EXPECT_EQ(notesOf(number_), 0);
  }
  // The sheet deleted by its "??????" code.
  {
    number_.clear();
    const std::string marker = numberedWhileWaiting("PARTES", "NUMERO", "25", [](engine::TDbf& t) {
      t.PutText("PERIODO", "25");
      t.PutText("CAMION", "0002");
    });
    EXPECT_FALSE(BorrarParte(*e_, "25", marker, false));
    ASSERT_EQ(number_, "000002");
    ASSERT_TRUE(BuscarParte(*e_, "25", number_).has_value());
    EXPECT_EQ(BuscarParte(*e_, "25", number_)->cCamion, "0002");
  }
  const auto diffs = settlements::ComprobarLiquidacion(*e_);
  EXPECT_TRUE(diffs.empty()) << (diffs.empty() ? "" : diffs.front());
}

TEST_F(BeingNumbered, NoteBeingNumberedIsNeitherChargedNorDeleted) {
  ParteDatos s = sheet();
  ASSERT_TRUE(GuardarParte(*e_, s));
  const auto noteOnSheet = [&](engine::TDbf& t) {
    t.PutText("PERIODO", "25");
    t.PutText("NUMERO", s.cNumero);
    t.PutText("PALBARAN", "25");
    t.PutText("CAMION", "0001");
  };
  // Another charge added to the note by its "??????" code.
  {
    const std::string marker = numberedWhileWaiting("PORTES", "NALBARAN", "25", noteOnSheet);
    OtroConcepto oc{0, "PEAJE", D("1"), D("30"), D("30")};
    EXPECT_FALSE(GuardarOtroConcepto(*e_, "25", marker, oc));
    ASSERT_EQ(number_, "000001");
    EXPECT_TRUE(OtrosConceptos(*e_, "25", marker).empty());
    EXPECT_TRUE(OtrosConceptos(*e_, "25", number_).empty());
    EXPECT_TRUE(BuscarPorte(*e_, "25", number_)->nBase.isZero());
  }
  // The note deleted by its "??????" code.
  {
    number_.clear();
    const std::string marker = numberedWhileWaiting("PORTES", "NALBARAN", "25", noteOnSheet);
    EXPECT_FALSE(BorrarPorte(*e_, "25", marker, false));
    ASSERT_EQ(number_, "000002");
    EXPECT_TRUE(BuscarPorte(*e_, "25", number_).has_value());
  }
  EXPECT_EQ(notesOf(s.cNumero), 2);
  const auto diffs = settlements::ComprobarLiquidacion(*e_);
  EXPECT_TRUE(diffs.empty()) << (diffs.empty() ? "" : diffs.front());
}

TEST_F(BeingNumbered, ExpenseBeingNumberedIsNeitherGivenLinesNorDeleted) {
  const auto header = [](engine::TDbf& t) { t.PutText("PERIODO", "25"); };
  // A line saved on the expense by its "??????" code.
  {
    const std::string marker = numberedWhileWaiting("GASTOS", "NUMERO", "25", header);
    GastoCab h;
    h.cPeriodo = "25";
    h.cNumero = marker;
    LineaGasto l = gasoil();
    EXPECT_FALSE(GuardarLineaGasto(*e_, h, l));
    ASSERT_EQ(number_, "000001");
    EXPECT_TRUE(LineasGasto(*e_, "25", marker).empty());
    EXPECT_TRUE(LineasGasto(*e_, "25", number_).empty());
  }
  // The expense deleted by its "??????" code.
  {
    number_.clear();
    const std::string marker = numberedWhileWaiting("GASTOS", "NUMERO", "25", header);
    EXPECT_FALSE(BorrarGasto(*e_, "25", marker, false));
    ASSERT_EQ(number_, "000002");
    EXPECT_TRUE(BuscarGasto(*e_, "25", number_).has_value());
  }
  const auto diffs = settlements::ComprobarLiquidacion(*e_);
  EXPECT_TRUE(diffs.empty()) << (diffs.empty() ? "" : diffs.front());
}

// An expense linked to a sheet by the sheet's "??????" code would stay linked to a
// sheet that no longer exists once the other workstation has numbered it.
TEST_F(BeingNumbered, ExpenseIsNotLinkedToASheetBeingNumbered) {
  const std::string marker = numberedWhileWaiting("PARTES", "NUMERO", "25", [](engine::TDbf& t) {
    t.PutText("PERIODO", "25");
    t.PutText("CAMION", "0001");
  });
  GastoCab h;
  h.cPeriodo = "25";
  h.cPParte = "25";
  h.cNParte = marker;
  ui_.expectAlert("se está numerando");
  EXPECT_FALSE(GuardarGasto(*e_, h));
  auto gastos = e_->GetGastos();
  gastos->GoTop();
  EXPECT_TRUE(gastos->Eof());  // nothing written, no number drawn

  // Once numbered, the sheet is linked by its number.
  number_ = data::DrawNumber(*other_, {"25", "NUMERO", 6}, [] { return false; }).code;
  other_->Commit();
  other_->RegUnlock();
  h.cNParte = number_;
  ASSERT_TRUE(GuardarGasto(*e_, h));
  EXPECT_EQ(BuscarGasto(*e_, "25", h.cNumero)->cNParte, "000001");
}

}  // namespace
}  // namespace korvex::operations
