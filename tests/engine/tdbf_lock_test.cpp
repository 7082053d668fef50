// Counted record locks, the file lock, appends and the retry prompts of TDbf.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "engine/aliases.h"
#include "engine/dbf_file.h"
#include "engine/tdbf.h"
#include "tdbf_fixture.h"

namespace {

using korvex::engine::DbfFile;
using korvex::engine::EngineError;
using korvex::engine::FileSystem;
using korvex::engine::TDbf;
using namespace tdbftest;

class TDbfLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.file("CLIENT01.DBF");
    std::vector<std::vector<std::pair<std::string, std::string>>> rows;
    for (int i = 1; i <= 8; ++i) rows.push_back({{"CODIGO", "00000" + std::to_string(i)}, {"NOMBRE", "N" + std::to_string(i)}});
    buildTable(path, {C("CODIGO", 6), C("NOMBRE", 20)}, {{"CODIGO", "CODIGO"}}, rows);
    t.New(path);
    ASSERT_TRUE(t.Open(false, false)) << t.LastError();
    auto p = DbfFile::open(FileSystem::get(), path, false);
    ASSERT_TRUE(p) << p.message();
    probe = std::move(*p);
  }

  // Whether another owner could lock record r now (then it gives the lock back).
  bool freeForOthers(uint32_t r) {
    auto got = probe->lockRecord(r);
    EXPECT_TRUE(got);
    if (got && *got) (void)probe->unlockRecord(r);
    return got && *got;
  }
  bool fileFreeForOthers() {
    auto got = probe->lockFile();
    EXPECT_TRUE(got);
    if (got && *got) (void)probe->unlockFile();
    return got && *got;
  }

  TempDir dir;
  std::string path;
  TDbf t;
  std::unique_ptr<DbfFile> probe;
};

TEST_F(TDbfLockTest, RegLockAtEndOfFileLocksNothingAndAssignmentsChangeNothing) {
  t.GoBottom();
  t.Skip(1);
  ASSERT_TRUE(t.Eof());
  EXPECT_TRUE(t.RegLock());
  EXPECT_TRUE(t.aLocks.empty());
  t.PutText("NOMBRE", "CAMBIADO");
  t.GoTop();
  for (; !t.Eof(); t.Skip()) EXPECT_NE(t.GetText("NOMBRE").substr(0, 8), "CAMBIADO");

  // An empty table is at end of file from the start.
  const std::string empty = dir.file("EMPTY.DBF");
  ASSERT_TRUE(TDbf::Create(empty, {C("A", 3)}).isOk());
  TDbf e;
  e.New(empty);
  ASSERT_TRUE(e.Open(false, false));
  EXPECT_TRUE(e.Eof());
  EXPECT_TRUE(e.Bof());
  EXPECT_TRUE(e.RegLock());
  EXPECT_TRUE(e.aLocks.empty());
  EXPECT_EQ(e.RecCount(), 0u);
}

TEST_F(TDbfLockTest, NestedMultiLocksAreCounted) {
  t.Goto(3);
  EXPECT_TRUE(t.RegLock(true));
  EXPECT_TRUE(t.RegLock(true));
  EXPECT_EQ(t.aLocks, std::vector<uint32_t>{3});
  EXPECT_EQ(t.aLockCount, std::vector<int>{2});
  EXPECT_TRUE(t.RegUnlock(true));
  EXPECT_TRUE(t.IsLocked());
  EXPECT_FALSE(freeForOthers(3));
  EXPECT_TRUE(t.RegUnlock(true));
  EXPECT_FALSE(t.IsLocked());
  EXPECT_TRUE(t.aLocks.empty());
  EXPECT_TRUE(freeForOthers(3));
  // A multi unlock of a record that is not held leaves the others alone.
  t.Goto(4);
  ASSERT_TRUE(t.RegLock(true));
  t.Goto(5);
  EXPECT_TRUE(t.RegUnlock(true));
  EXPECT_EQ(t.aLocks, std::vector<uint32_t>{4});
  EXPECT_FALSE(freeForOthers(4));
}

TEST_F(TDbfLockTest, PlainLockOrUnlockDropsEveryMultiLock) {
  struct Case {
    const char* what;
    bool unlockInstead;
  };
  for (const Case& c : {Case{"RegLock() on record 2", false}, Case{"RegUnlock()", true}}) {
    SCOPED_TRACE(c.what);
    t.Goto(5);
    ASSERT_TRUE(t.RegLock(true));
    t.Goto(7);
    ASSERT_TRUE(t.RegLock(true));
    ASSERT_TRUE(t.RegLock(true));
    t.Goto(2);
    if (c.unlockInstead) {
      EXPECT_TRUE(t.RegUnlock());
      EXPECT_TRUE(t.aLocks.empty());
      EXPECT_TRUE(freeForOthers(2));
    } else {
      EXPECT_TRUE(t.RegLock());
      EXPECT_EQ(t.aLocks, std::vector<uint32_t>{2});
      EXPECT_EQ(t.aLockCount, std::vector<int>{1});
      EXPECT_FALSE(freeForOthers(2));
    }
    EXPECT_TRUE(freeForOthers(5));
    EXPECT_TRUE(freeForOthers(7));
    t.RegUnlock();
  }
}

TEST_F(TDbfLockTest, FileLockNestsAndAppendUnderItLeavesRecordLocksAlone) {
  EXPECT_TRUE(t.FileLock());
  EXPECT_TRUE(t.FileLock());
  EXPECT_TRUE(t.lLocked);
  EXPECT_EQ(t.nFileLocks, 2);
  ASSERT_TRUE(t.Append());
  EXPECT_TRUE(t.aLocks.empty());
  t.PutText("CODIGO", "000009");  // writable under the file lock
  // Record locks under the file lock succeed without being recorded.
  EXPECT_TRUE(t.RegLock());
  EXPECT_TRUE(t.aLocks.empty());
  EXPECT_TRUE(t.FileUnlock());
  EXPECT_TRUE(t.lLocked);
  EXPECT_FALSE(fileFreeForOthers());
  EXPECT_FALSE(freeForOthers(1));
  EXPECT_TRUE(t.FileUnlock());
  EXPECT_FALSE(t.lLocked);
  EXPECT_EQ(t.nFileLocks, 0);
  EXPECT_TRUE(fileFreeForOthers());
  // The appended record was written with its key.
  t.OrdSetFocus("CODIGO");
  EXPECT_TRUE(t.Seek("000009"));
  EXPECT_EQ(t.Recno(), 9u);
  EXPECT_TRUE(t.FileUnlock());  // not held: nothing happens
}

TEST_F(TDbfLockTest, AppendKeepsHeldLocksOnlyWhenAsked) {
  t.Goto(2);
  ASSERT_TRUE(t.RegLock(true));
  ASSERT_TRUE(t.Append(true));
  EXPECT_EQ(t.Recno(), 9u);
  EXPECT_EQ(t.aLocks, (std::vector<uint32_t>{2, 9}));
  EXPECT_EQ(t.aLockCount, (std::vector<int>{1, 1}));
  EXPECT_FALSE(freeForOthers(2));
  EXPECT_FALSE(freeForOthers(9));
  ASSERT_TRUE(t.Append());
  EXPECT_EQ(t.aLocks, std::vector<uint32_t>{10});
  EXPECT_TRUE(freeForOthers(2));
  EXPECT_TRUE(freeForOthers(9));
  EXPECT_FALSE(freeForOthers(10));
  EXPECT_EQ(t.RecCount(), 10u);
}

TEST_F(TDbfLockTest, WritingAnUnlockedRecordOfASharedTableIsRefused) {
  t.Goto(1);
  try {
    t.PutText("NOMBRE", "X");
    FAIL() << "no error";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.subCode, 1022);
  }
  ASSERT_TRUE(t.RegLock());
  t.PutText("NOMBRE", "X");
  t.RegUnlock();
  t.Goto(1);
  EXPECT_EQ(t.GetText("NOMBRE"), "X" + std::string(19, ' '));
}

TEST_F(TDbfLockTest, BusyRecordIsRetriedOnceThenAsked) {
  TDbf other;
  other.New(path, "OTHER");
  ASSERT_TRUE(other.Open(false, false));
  other.Goto(4);
  ASSERT_TRUE(other.RegLock());

  {
    PauseCounter pauses;
    ScopedUi ui;
    ui.ui.expectYesNo("El registro está bloqueado por otro usuario.\r\n¿Desea intentarlo de nuevo?", false);
    t.Goto(4);
    EXPECT_FALSE(t.RegLock());
    EXPECT_EQ(pauses.pauses, 1);  // one automatic retry before the question
    EXPECT_TRUE(t.aLocks.empty());
  }
  {
    // Yes: another pause, and the holder lets go meanwhile.
    PauseCounter pauses;
    pauses.onPause = [&](int n) {
      if (n == 2) other.RegUnlock();
    };
    ScopedUi ui;
    ui.ui.expectYesNo("El registro está bloqueado", true);
    EXPECT_TRUE(t.RegLock());
    EXPECT_EQ(pauses.pauses, 2);
    EXPECT_EQ(t.aLocks, std::vector<uint32_t>{4});
  }
  {
    // The file lock of another cursor blocks record locks, file locks and appends.
    t.RegUnlock();
    ASSERT_TRUE(other.FileLock());
    PauseCounter pauses;
    ScopedUi ui;
    ui.ui.expectYesNo("El fichero está bloqueado por otro usuario.\r\n¿Desea intentarlo de nuevo?", false);
    ui.ui.expectYesNo("El fichero está bloqueado por otro usuario.\r\nNo se puede añadir el registro.\r\n¿Desea intentarlo de nuevo?", false);
    EXPECT_FALSE(t.FileLock());
    EXPECT_FALSE(t.lLocked);
    EXPECT_FALSE(t.Append());
    EXPECT_EQ(pauses.pauses, 2);
    other.FileUnlock();
  }
}

TEST_F(TDbfLockTest, BusyFileOpenAsksWithTheModeInTheText) {
  t.Close();
  probe.reset();
  TDbf holder;
  holder.New(path, "HOLDER");
  ASSERT_TRUE(holder.Open(false, false));
  {
    ScopedUi ui;
    ui.ui.expectYesNo("El fichero \"" + path + "\" está en uso por otro usuario.\r\n¿Desea intentarlo de nuevo?", true);
    ui.ui.expectYesNo("está en uso por otro usuario.", false);
    EXPECT_FALSE(t.Open(true));
    EXPECT_FALSE(t.lOpened);
  }
  EXPECT_FALSE(t.Open(true, false));  // without asking: silently false
  holder.Close();
  ASSERT_TRUE(holder.Open(true, false));
  {
    ScopedUi ui;
    ui.ui.expectYesNo("\" está en uso EXCLUSIVO por otro usuario.\r\n¿Desea intentarlo de nuevo?", false);
    EXPECT_FALSE(t.Open(false));
  }
  holder.Close();
  EXPECT_TRUE(t.Open(false));
}

TEST_F(TDbfLockTest, CloseDropsEveryLockAndTheObjectReopens) {
  t.Goto(1);
  ASSERT_TRUE(t.RegLock(true));
  t.Goto(2);
  ASSERT_TRUE(t.RegLock(true));
  t.Close();
  EXPECT_FALSE(t.lOpened);
  EXPECT_TRUE(t.aLocks.empty());
  EXPECT_TRUE(t.aLockCount.empty());
  EXPECT_TRUE(freeForOthers(1));
  EXPECT_TRUE(freeForOthers(2));
  ASSERT_TRUE(t.Open());
  EXPECT_EQ(t.RecCount(), 8u);
}

TEST(TDbfNames, AliasIsDerivedFromTheFileNameUnlessGiven) {
  struct Case {
    const char* file;
    const char* alias;
    const char* expected;
  };
  for (const Case& c : {Case{"CLIENT01", "", "CLIENT01"}, Case{"MY FILE-1", "", "MYFILE_1"},
                        Case{"/datos/empresa/PORTES01.DBF", "", "PORTES01"},
                        Case{"C:\\KORVEX\\LINEAS-01.dbf", "", "LINEAS_01"},
                        Case{"CLIENT01", "CLIENTES", "CLIENTES"}}) {
    TDbf t;
    t.New(c.file, c.alias);
    EXPECT_EQ(t.Alias(), c.expected) << c.file;
    EXPECT_EQ(t.cFileName, c.file);
  }
}

TEST(TDbfNames, UnknownFieldNamesRaiseBaseErrors) {
  TempDir dir;
  const std::string path = dir.file("CLIENT01.DBF");
  buildTable(path, {C("CODIGO", 6)}, {}, {{{"CODIGO", "000001"}}});
  TDbf t;
  t.New(path);
  ASSERT_TRUE(t.Open(true, false));
  struct Case {
    bool write;
    int subCode;
  };
  for (const Case& c : {Case{false, 1004}, Case{true, 1005}}) {
    try {
      if (c.write)
        t.PutText("nombre", "X");
      else
        (void)t.GetText("nombre");
      FAIL() << "no error";
    } catch (const EngineError& e) {
      EXPECT_EQ(e.subsystem, "BASE");
      EXPECT_EQ(e.subCode, c.subCode);
      EXPECT_EQ(e.description, "Field not found");
      EXPECT_EQ(e.operation, "TDBF:NOMBRE");
      EXPECT_EQ(e.severity, korvex::engine::Severity::Error);
    }
  }
  EXPECT_EQ(t.FieldPos("codigo"), 1);
  EXPECT_EQ(t.FieldPos("NOMBRE"), 0);
}

TEST(TDbfFreeFunctions, ActOnTheSelectedTableOrRaise) {
  using namespace korvex::engine;
  SelectAlias("NADA");
  try {
    REGLOCK();
    FAIL() << "no error";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.description, "No existe el objeto tabla");
    EXPECT_EQ(e.genCode, 14);
    EXPECT_EQ(e.subsystem, "TDBF");
    EXPECT_EQ(e.subCode, 1101);
    EXPECT_EQ(e.operation, "NADA");
  }
  EXPECT_THROW(APPEND(), EngineError);
  EXPECT_THROW(FILELOCK(), EngineError);

  TempDir dir;
  const std::string path = dir.file("PORTES01.DBF");
  buildTable(path, {C("NALBARAN", 6)}, {}, {{{"NALBARAN", "000001"}}});
  TDbf t;
  t.New(path);
  ASSERT_TRUE(t.Open(false, false));
  t.Select();
  EXPECT_EQ(CurrentAlias(), "PORTES01");
  EXPECT_TRUE(REGLOCK(true));
  EXPECT_EQ(t.aLocks, std::vector<uint32_t>{1});
  EXPECT_TRUE(REGUNLOCK(true));
  EXPECT_TRUE(FILELOCK());
  EXPECT_TRUE(t.lLocked);
  EXPECT_TRUE(FILEUNLOCK());
  EXPECT_TRUE(APPEND());
  EXPECT_EQ(t.RecCount(), 2u);
  // A logical alias bound by the company layer reaches the same object.
  BindAlias("PORTES", &t);
  SelectAlias("portes");
  EXPECT_TRUE(REGLOCK());
  BindAlias("PORTES", nullptr);
  t.Close();
  SelectAlias("PORTES01");
  EXPECT_THROW(REGUNLOCK(), EngineError);  // closed: no longer bound
}

// Header says 100, the file holds 101 whole records and part of another.
TEST(TDbfRepair, RecordCountFollowsTheWholeRecordsInTheFile) {
  TempDir dir;
  const std::string path = dir.file("AGENDA01.DBF");
  std::vector<std::vector<std::pair<std::string, std::string>>> rows;
  for (int i = 0; i < 101; ++i) rows.push_back({{"HORA", std::to_string(i)}});
  buildTable(path, {C("HORA", 5), C("CONCEPTO", 20)}, {}, rows);
  {
    int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    uint8_t count[4] = {100, 0, 0, 0};
    ASSERT_EQ(::pwrite(fd, count, 4, 4), 4);
    uint8_t hdr[12];
    ASSERT_EQ(::pread(fd, hdr, 12, 0), 12);
    const uint16_t headerLen = static_cast<uint16_t>(hdr[8] | hdr[9] << 8);
    const uint16_t recLen = static_cast<uint16_t>(hdr[10] | hdr[11] << 8);
    // Drop the end-of-file mark and leave half a record after record 101.
    const off_t end = headerLen + 101 * recLen;
    ASSERT_EQ(::ftruncate(fd, end), 0);
    std::string partial(recLen / 2, 'Z');
    ASSERT_EQ(::pwrite(fd, partial.data(), partial.size(), end), static_cast<ssize_t>(partial.size()));
    ::close(fd);
  }
  TDbf t;
  t.New(path);
  ASSERT_TRUE(t.Open(false, false)) << t.LastError();
  EXPECT_EQ(t.RecCount(), 101u);
  t.GoBottom();
  EXPECT_EQ(t.Recno(), 101u);
  EXPECT_EQ(t.GetText("HORA"), "100  ");
}

}  // namespace
