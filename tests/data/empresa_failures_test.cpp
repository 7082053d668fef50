// The company context when files fail it: a disk that refuses a write, a rename or an
// erase half-way through an operation (through the engine's file seam), a damaged or
// missing table, another workstation holding a table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/version.h"
#include "data/catalogue.h"
#include "data/empresa.h"
#include "data/empresa_fixture.h"
#include "data/faulty_fs.h"
#include "engine/tdbf.h"

namespace korvex::data {
namespace {

namespace fs = std::filesystem;
using engine::TDbf;
using testutil::EmpresaTest;
using testutil::FaultyFileSystem;
using testutil::OtherWorkstation;
using testutil::trimmed;
using Op = FaultyFileSystem::Op;

const char* const kClientNote = "Descarga solo por la mañana.\r\nLlamar antes.";

// The visible lines of LINEAS as "TIPO NUMERO", and the observations of client 000001,
// read straight from the files: what is left of the company's data.
std::vector<std::string> linesIn(const std::string& code) {
  TDbf t;
  t.New(tableFileName("LINEAS", code), "VERLINEAS", true);
  if (!t.Open(true, false)) return {"no abre: " + t.LastError()};
  std::vector<std::string> out;
  for (t.GoTop(); !t.Eof(); t.Skip(1)) out.push_back(trimmed(t.GetText("TIPO")) + " " + t.GetText("NUMERO"));
  return out;
}

std::string clientNoteIn(const std::string& code) {
  TDbf t;
  t.New(tableFileName("CLIENT", code), "VERCLIENT", true);
  if (!t.Open(true, false)) return "no abre: " + t.LastError();
  t.GoTop();
  return t.Eof() ? "sin registros" : t.GetText("OBSERVA");
}

const std::vector<std::string> kLines = {"GA 000001", "GA 000002", "OC 000003"};

class EmpresaFailureTest : public EmpresaTest {
 protected:
  // Nothing here is about power cuts: the disk need not be asked to hold each write.
  void SetUp() override {
    EmpresaTest::SetUp();
    TDbf::SetCommitSync(false);
  }
  void TearDown() override {
    TDbf::SetCommitSync(true);
    EmpresaTest::TearDown();
  }

  // A company of an older structure release: three lines and a deleted one, a client
  // with observations (a memo).
  void makeOldCompany(const std::string& code) {
    TEmpresa& e = create(code, "ANTIGUA");
    TDbf& l = *e.oLineas;
    const char* tipos[] = {"GA", "GA", "OC", "GA"};
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(l.Append());
      l.PutText("TIPO", tipos[i]);
      l.PutText("NUMERO", "00000" + std::to_string(i + 1));
    }
    ASSERT_TRUE(l.RegLock());
    l.Delete();
    l.RegUnlock();
    ASSERT_TRUE(e.oClientes->Append());
    e.oClientes->PutText("CODIGO", "000001");
    e.oClientes->PutText("OBSERVA", kClientNote);
    e.oClientes->RegUnlock();
    TDbf& c = *e.oConfig;
    c.GoTop();
    ASSERT_TRUE(c.RegLock());
    c.PutNumber("VERSIONDB", Decimal(5));
    c.RegUnlock();
    ASSERT_TRUE(EMPCERRAR());
    ASSERT_EQ(linesIn(code), kLines);
  }

  // Opening the company upgrades it completely, with every record.
  void expectUpgradedWhole(const std::string& code) {
    TEmpresa e;
    e.cCodigo = code;
    ASSERT_TRUE(e.Open());
    e.oLineas->OrdSetFocus("");
    EXPECT_EQ(e.oLineas->RecCount(), 3u);
    e.oConfig->GoTop();
    EXPECT_EQ(e.oConfig->GetNumber("VERSIONDB"), Decimal(kStructureRelease));
    e.Close();
    EXPECT_EQ(linesIn(code), kLines);
    EXPECT_EQ(clientNoteIn(code), kClientNote);
    EXPECT_FALSE(fs::exists("$Bak"));
  }
};

// Whatever step of a structure upgrade fails, the open stops saying which table and why,
// the company's data stays readable, and the next open finishes the upgrade with every
// record: a copy in $Bak is resumed from, never overwritten.
TEST_F(EmpresaFailureTest, UpgradeFailingAtAnyStepLosesNothingAndTheNextOpenFinishesIt) {
  // Past the second record of LINEAS: a disk that fills up while the table is refilled.
  const uint64_t secondRecord = [] {
    testutil::TempDir tmp;
    const std::string path = tmp.path() + "/EMPTY.DBF";
    EXPECT_TRUE(TDbf::Create(path, findTable("LINEAS")->fields));
    return fs::file_size(path) + findTable("LINEAS")->recordLength();
  }();
  struct Case {
    const char* step;
    Op op;
    std::string path;  // the file, after the company code is put in
    const char* table;
    uint64_t fromByte = 0;
  };
  const Case cases[] = {
      {"copying the memo file", Op::Create, "$Bak/CLIENT@.FPT", "CLIENT"},
      {"copying the table", Op::Write, "$Bak/LINEAS@.TMP", "LINEAS"},
      {"putting the copy in its place", Op::Rename, "$Bak/LINEAS@.DBF", "LINEAS"},
      {"creating the new table", Op::Create, "LINEAS@.DBF", "LINEAS"},
      {"refilling the new table", Op::Write, "LINEAS@.DBF", "LINEAS", secondRecord},
      {"erasing the old index", Op::Remove, "LINEAS@.CDX", "LINEAS"},
      {"renaming the new memo file into place", Op::Rename, "Nueva/CLIENT@.FPT", "CLIENT"},
      {"renaming the new table into place", Op::Rename, "Nueva/LINEAS@.DBF", "LINEAS"},
      {"erasing the copy", Op::Remove, "$Bak/LINEAS@.DBF", "LINEAS"},
  };
  int n = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    const std::string code = std::to_string(n++);
    makeOldCompany(code);
    std::string path = c.path;
    path.replace(path.find('@'), 1, code);
    {
      FaultyFileSystem disk;
      disk.arm({c.op, path, c.fromByte});
      ui_.expectStop(std::string(c.table) + code + ".DBF");
      TEmpresa e;
      e.cCodigo = code;
      EXPECT_FALSE(e.Open());
      EXPECT_GT(disk.refused(), 0);
      ui_.verify();
    }
    EXPECT_EQ(linesIn(code), kLines);
    EXPECT_EQ(clientNoteIn(code), kClientNote);
    expectUpgradedWhole(code);
  }

  // A run cut short (the power went) may leave the table in place half refilled; the
  // copy it left in $Bak holds the data, and the next run takes the records from there.
  SCOPED_TRACE("a run cut short");
  makeOldCompany("30");
  fs::create_directory("$Bak");
  fs::copy_file("LINEAS30.DBF", "$Bak/LINEAS30.DBF");
  {
    TDbf l;
    l.New("LINEAS30.DBF", "CORTADA", true);
    ASSERT_TRUE(l.Open(true, false));
    ASSERT_TRUE(l.Pack());
    l.GoTop();
    l.Delete();
    ASSERT_TRUE(l.Pack());
  }
  ASSERT_EQ(linesIn("30").size(), 2u);
  expectUpgradedWhole("30");
}

// Opening fails with the table and the reason, whether the table is missing or damaged;
// renaming and deleting fail with the file the disk refused, and lose nothing.
TEST_F(EmpresaFailureTest, OpenRenameAndDeleteThatFailSayWhichFileAndWhy) {
  struct Case {
    const char* table;
    bool remove;  // else damaged: cut short inside its header
    const char* why;
  };
  const Case cases[] = {
      {"PORTES", true, "falta el fichero"},
      {"CLIENT", false, "dañad"},
      {"CONFIG", false, "dañad"},
      {"CONFIG", true, "falta el fichero"},
  };
  int n = 40;
  for (const Case& c : cases) {
    const std::string code = std::to_string(n++);
    const std::string file = tableFileName(c.table, code);
    SCOPED_TRACE(file);
    create(code, "ROTA");
    ASSERT_TRUE(EMPCERRAR());
    if (c.remove) {
      fs::remove(file);
    } else {
      fs::resize_file(file, 20);
    }
    ui_.expectStop(file + ": ");
    TEmpresa e;
    e.cCodigo = code;
    EXPECT_FALSE(e.Open());
    EXPECT_EQ(e.cCodigo, "  ");
    ui_.verify();
    ASSERT_FALSE(ui_.transcript().empty());
    EXPECT_NE(ui_.transcript().back().find(c.why), std::string::npos) << ui_.transcript().back();
  }

  // A rename the disk refuses half-way puts back what was renamed: the company stays
  // whole under its old code, and open. A deletion the disk refuses stops with the file
  // and leaves CONFIG, so that the company is still listed and deleting can be retried.
  TEmpresa& e = create("50", "MUDANZA");
  {
    FaultyFileSystem disk;
    disk.arm({Op::Rename, "PORTES50.CDX"});
    ui_.expectStop("PORTES50.CDX");
    EXPECT_FALSE(e.Cambiar("51"));
    ui_.verify();
  }
  EXPECT_EQ(e.cCodigo, "50");
  EXPECT_TRUE(e.lOpened);
  for (const auto& name : GETALLFILES("50", true)) {
    if (name == "GASTOS50.FPT") continue;  // listed, never exists
    EXPECT_TRUE(fs::exists(name)) << name;
  }
  for (const auto& name : GETALLFILES("51", true)) EXPECT_FALSE(fs::exists(name)) << name;

  ASSERT_TRUE(EMPCERRAR());
  {
    FaultyFileSystem disk;
    disk.arm({Op::Remove, "PORTES50.DBF"});
    ui_.expectNoYes("¿ Está completamente seguro ?", true).expectStop("PORTES50.DBF");
    EXPECT_FALSE(BorrarEmpresa("50"));
    ui_.verify();
  }
  const auto listed = GETALLEMPRESAS();
  EXPECT_NE(std::find(listed.begin(), listed.end(), "50 - MUDANZA"), listed.end());
  ui_.expectNoYes("¿ Está completamente seguro ?", true);
  EXPECT_TRUE(BorrarEmpresa("50"));
  for (const auto& entry : fs::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find("50"), std::string::npos) << name;
  }
}

// Re-creating a company (Shift and both questions answered Yes) while another workstation
// has one of its tables open is refused before any file is touched.
TEST_F(EmpresaFailureTest, RecreatingIsRefusedWhileAnotherWorkstationHoldsATable) {
  create("60", "PRIMERA");
  ASSERT_TRUE(EMPCERRAR());
  TEmpresa again;
  ui_.expectAlert("ya existe").expectNoYes("COPIA DE SEGURIDAD", true);
  ASSERT_TRUE(again.ChkEmpresa("60", true));
  {
    OtherWorkstation other([] {
      static TDbf held;
      held.New("PORTES60.DBF", "OTRO", false);
      return held.Open(false, false);
    });
    ASSERT_TRUE(other.holding());
    TDbf::SetSleepHook([](int) {});
    ui_.expectYesNo("en uso", false).expectAlert("La empresa 60 está en uso en otro puesto.");
    EXPECT_FALSE(again.Crear("60", "PRIMERA"));
    ui_.verify();
    for (const auto& t : indexFileTables())
      EXPECT_TRUE(fs::exists(indexFileName(t, "60"))) << indexFileName(t, "60");
  }
  ASSERT_TRUE(again.Crear("60", "PRIMERA"));
  EXPECT_TRUE(again.lOpened);
  again.Close();
}

// Reindexing skips a table another workstation holds, after asking: its index file is
// left as that workstation uses it, and every other table is reindexed.
TEST_F(EmpresaFailureTest, ReindexLeavesATableHeldElsewhereAsItWas) {
  {
    TEmpresa& e = create("70", "INDICES");
    ASSERT_TRUE(e.oPortes->Append());
    e.oPortes->PutText("NUMERO", "000001");
    e.oPortes->RegUnlock();
    ASSERT_TRUE(EMPCERRAR());
  }
  {
    TDbf client;
    client.New("CLIENT70.DBF", "CLIENTE", true);
    ASSERT_TRUE(client.Open(true, false));
    ASSERT_TRUE(client.DeleteTag("NIF"));
  }
  auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string heldIndex = bytes("PORTES70.CDX");
  {
    OtherWorkstation other([] {
      static TDbf held;
      held.New("PORTES70.DBF", "OTRO", false, "NUMERO");
      return held.Open(false, false);
    });
    ASSERT_TRUE(other.holding());
    TDbf::SetSleepHook([](int) {});
    TEmpresa e;
    e.cCodigo = "70";
    e.UpdateName();
    ui_.expectYesNo("PORTES70.DBF", false);
    std::vector<std::string> sinIndexar;
    EXPECT_TRUE(e.Indexar(&sinIndexar));
    ui_.verify();
    EXPECT_EQ(sinIndexar, std::vector<std::string>{"PORTES70"}) << "the table left as it was is reported";
    EXPECT_EQ(bytes("PORTES70.CDX"), heldIndex);
  }
  TDbf client;
  client.New("CLIENT70.DBF", "CLIENTE", false);
  ASSERT_TRUE(client.Open(false, false));
  EXPECT_EQ(countTags(client), 3);
}

}  // namespace
}  // namespace korvex::data
