// Several processes on one table with several tags: appends, key changes and deletions
// at once must lose nothing and leave every tag equal to a rebuild; two processes after
// one record lock must take turns; a process killed in the middle of its appends must
// leave a table that the next open repairs.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <thread>

#include "core/ui.h"
#include "engine/tdbf.h"
#include "tdbf_fixture.h"

namespace {

using korvex::engine::SetDeleted;
using korvex::engine::TDbf;
using namespace tdbftest;

const std::vector<FieldDesc> kFields = {C("ID", 8), C("GRUPO", 3), C("NOMBRE", 20), C("FECHA", 8)};
const std::vector<std::pair<std::string, std::string>> kTags = {
    {"ID", "ID"}, {"GRUPO", "GRUPO+NOMBRE"}, {"NOMBRE", "UPPER(NOMBRE)+ID"}, {"FECHA", "FECHA+GRUPO"}};

// Answers Yes to every retry question and counts them.
class PatientUi : public korvex::StderrUi {
 public:
  int asked = 0;
  bool yesNo(const std::string&, const std::string&) override {
    ++asked;
    return true;
  }
};

std::string id(int child, int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d%06d", child % 100, i % 1000000);
  return buf;
}

// The work of one child: append `n` records; every third one gets a new name later
// (a key change in two tags), every fifth is deleted. Exit code 0 when all went well.
int childWork(const std::string& path, int child, int n) {
  PatientUi ui;
  korvex::setUi(&ui);
  TDbf::SetSleepHook([](int) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
  TDbf t;
  t.New(path, "T" + std::to_string(child), false, "ID");
  if (!t.Open()) return 10;
  for (int i = 0; i < n; ++i) {
    if (!t.Append()) return 11;
    t.PutText("ID", id(child, i));
    t.PutText("GRUPO", std::to_string(i % 7));
    t.PutText("NOMBRE", "nombre " + std::to_string(i));
    t.PutText("FECHA", std::to_string(20240000 + (i * 37) % 1000));
    t.RegUnlock();
    if (i % 3 == 2) {
      if (!t.Seek(id(child, i - 1))) return 12;
      if (!t.RegLock()) return 13;
      t.PutText("NOMBRE", "cambiado " + std::to_string(i));
      t.RegUnlock();
    }
    if (i % 5 == 4) {
      if (!t.Seek(id(child, i - 2))) return 14;
      if (!t.RegLock()) return 15;
      t.Delete();
      t.RegUnlock();
    }
  }
  t.Close();
  return 0;
}

int waitExit(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

void createTable(const std::string& path) {
  buildTable(path, kFields, kTags, {});
}

TEST(TDbfMultiProcess, ConcurrentWritersLoseNothingAndKeepEveryTag) {
  SetDeleted(true);
  TempDir dir;
  const std::string path = dir.file("SHARED01.DBF");
  createTable(path);
  constexpr int kChildren = 4;
  constexpr int kEach = 150;
  std::vector<pid_t> pids;
  for (int c = 0; c < kChildren; ++c) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) ::_exit(childWork(path, c, kEach));
    pids.push_back(pid);
  }
  for (pid_t p : pids) EXPECT_EQ(waitExit(p), 0);

  // Every record of every child is there exactly once; deleted ones are deleted.
  TDbf t;
  t.New(path, "CHECK", false, "ID");
  ASSERT_TRUE(t.Open(false, false));
  EXPECT_EQ(t.RecCount(), static_cast<uint32_t>(kChildren * kEach));
  std::map<std::string, int> seen;
  uint32_t visible = 0;
  SetDeleted(false);
  t.OrdSetFocus("");
  for (t.GoTop(); !t.Eof(); t.Skip()) {
    const std::string k = t.GetText("ID");
    ++seen[k];
    const int i = std::stoi(k.substr(2));
    const bool shouldBeDeleted = i % 5 == 2 && i + 2 < kEach;
    EXPECT_EQ(t.Deleted(), shouldBeDeleted) << k;
    const bool renamed = i % 3 == 1 && i + 1 < kEach;
    EXPECT_EQ(t.GetText("NOMBRE").rfind(renamed ? "cambiado" : "nombre", 0), 0u) << k;
    if (!t.Deleted()) ++visible;
  }
  SetDeleted(true);
  EXPECT_EQ(seen.size(), static_cast<size_t>(kChildren * kEach));
  for (const auto& [k, n] : seen) EXPECT_EQ(n, 1) << k;
  t.Close();
  EXPECT_EQ(expectTagsAgreeWithRebuild(path), visible);
}

TEST(TDbfMultiProcess, TwoProcessesTakeTurnsOnOneRecord) {
  SetDeleted(true);
  TempDir dir;
  const std::string path = dir.file("TURNS01.DBF");
  buildTable(path, kFields, kTags, {{{"ID", "00000001"}, {"NOMBRE", "inicial"}}});
  TDbf holder;
  holder.New(path, "HOLDER");
  ASSERT_TRUE(holder.Open(false, false));
  holder.Goto(1);
  ASSERT_TRUE(holder.RegLock());

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    PatientUi ui;
    korvex::setUi(&ui);
    TDbf::SetSleepHook([&](int) {
      static bool told = false;
      if (!told) {  // the parent lets go once the child has been refused
        told = true;
        (void)!::write(ready[1], "x", 1);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    TDbf t;
    t.New(path, "WAITER");
    if (!t.Open()) ::_exit(20);
    t.Goto(1);
    if (!t.RegLock()) ::_exit(21);
    if (ui.asked < 1) ::_exit(22);  // it really had to wait
    t.PutText("NOMBRE", "hijo");
    t.RegUnlock();
    t.Close();
    ::_exit(0);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  holder.PutText("NOMBRE", "padre");
  holder.RegUnlock();  // written, then released: the child then takes the record
  EXPECT_EQ(waitExit(pid), 0);
  holder.Goto(1);
  EXPECT_EQ(holder.GetText("NOMBRE").substr(0, 4), "hijo");
  holder.Close();
  EXPECT_EQ(expectTagsAgreeWithRebuild(path), 1u);
  ::close(ready[0]);
  ::close(ready[1]);
}

// A child killed while appending leaves at worst: a header count one short of the
// records (repaired at the next open), records whose keys never reached the index, or
// an index write cut short. Opening exclusively with CheckIndexes(repair) finds the
// disagreement and rebuilds; afterwards the table and its tags agree.
TEST(TDbfMultiProcess, KilledWriterIsRepairedAtTheNextOpen) {
  SetDeleted(true);
  TempDir dir;
  const std::string path = dir.file("CRASH01.DBF");
  createTable(path);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      childWork(path, round, 1000000);  // runs until killed
      ::_exit(0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(150 + 70 * round));
    ::kill(pid, SIGKILL);
    EXPECT_EQ(waitExit(pid), 100 + SIGKILL);

    TDbf t;
    t.New(path, "REPAIR", true);
    ASSERT_TRUE(t.Open(true, false)) << t.LastError();
    bool damaged = false;
    ASSERT_TRUE(t.CheckIndexes(true, &damaged).isOk());
    // Every appended record is whole: its ID was written before anything else moved.
    uint32_t blank = 0;
    t.OrdSetFocus("");
    SetDeleted(false);
    for (t.GoTop(); !t.Eof(); t.Skip())
      if (t.GetText("ID") == std::string(8, ' ')) ++blank;
    SetDeleted(true);
    // At most the record being filled when a kill came, one per round.
    EXPECT_LE(blank, static_cast<uint32_t>(round + 1));
    bool stillDamaged = true;
    ASSERT_TRUE(t.CheckIndexes(false, &stillDamaged).isOk());
    EXPECT_FALSE(stillDamaged);
    t.Close();
    expectTagsAgreeWithRebuild(path);
  }
}

// A bulk importer's work: the file lock, and batches of appends whose keys reach the
// index once per batch.
int bulkWork(const std::string& path, int child) {
  TDbf t;
  t.New(path, "B" + std::to_string(child), false, "ID");
  if (!t.Open(false, false)) return 10;
  if (!t.TryFileLock()) return 11;
  for (int i = 0;; ++i) {
    if (i % 300 == 0) {
      if (!t.EndBatch()) return 12;
      if (!t.BeginBatch()) return 13;
    }
    if (!t.Append()) return 14;
    t.PutText("ID", id(child, i));
    t.PutText("GRUPO", std::to_string(i % 7));
    t.PutText("NOMBRE", "lote " + std::to_string(i));
    t.PutText("FECHA", std::to_string(20240000 + (i * 37) % 1000));
  }
}

// A writer killed at any point of its work (appending, changing keys, deleting, in the
// middle of a batch, writing index pages) leaves its intent on the index; the next
// cursor that opens the table shared mends it before anything else, so the tags agree
// with the records with no exclusive open and no reindexing in between.
TEST(TDbfMultiProcess, KilledWriterIsMendedByTheNextSharedOpen) {
  SetDeleted(true);
  TempDir dir;
  const std::string path = dir.file("MEND01.DBF");
  createTable(path);
  for (int round = 0; round < 16; ++round) {
    SCOPED_TRACE(round);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) ::_exit(round % 2 ? bulkWork(path, round) : childWork(path, round, 1000000));
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + 13 * round));
    ::kill(pid, SIGKILL);
    EXPECT_EQ(waitExit(pid), 100 + SIGKILL);

    TDbf t;
    t.New(path, "MEND", false, "ID");
    ASSERT_TRUE(t.Open(false, false)) << t.LastError();
    bool damaged = true;
    ASSERT_TRUE(t.CheckIndexes(false, &damaged).isOk());
    EXPECT_FALSE(damaged);
    // The last record, whatever the writer had done to it, is found by its key.
    SetDeleted(false);
    t.OrdSetFocus("");
    t.GoBottom();
    if (!t.Eof()) {
      const std::string last = t.GetText("ID");
      t.OrdSetFocus("ID");
      EXPECT_TRUE(t.Seek(last)) << "'" << last << "'";
    }
    SetDeleted(true);
    t.Close();
  }
  expectTagsAgreeWithRebuild(path);
}

// Appends into a table opened exclusively: the keys of each record go in when it is
// written. stopAfter >= 0: the process ends abruptly (no flush, no close) right after
// filling record stopAfter, before anything writes it.
int exclusiveWork(const std::string& path, int child, int stopAfter) {
  TDbf t;
  t.New(path, "X" + std::to_string(child), true, "ID");
  if (!t.Open(true, false)) return 10;
  for (int i = 0;; ++i) {
    if (!t.Append()) return 14;
    t.PutText("ID", id(child, i));
    t.PutText("GRUPO", std::to_string(i % 7));
    t.PutText("NOMBRE", "exclusivo " + std::to_string(i));
    t.PutText("FECHA", std::to_string(20240000 + (i * 37) % 1000));
    if (i == stopAfter) ::_exit(0);
  }
}

// A process appending into a table it opened exclusively dies (killed at any point, or
// gone between the append and the record's write): the next open finds its intent and
// mends the records it named, so the tags agree with the records without reindexing.
TEST(TDbfMultiProcess, KilledExclusiveWriterIsMendedByTheNextOpen) {
  SetDeleted(true);
  TempDir dir;
  const std::string path = dir.file("MEND02.DBF");
  createTable(path);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    const bool killed = round % 2 == 0;
    if (pid == 0) ::_exit(exclusiveWork(path, round, killed ? -1 : 5 + round));
    if (killed) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20 + 13 * round));
      ::kill(pid, SIGKILL);
      EXPECT_EQ(waitExit(pid), 100 + SIGKILL);
    } else {
      EXPECT_EQ(waitExit(pid), 0);
    }

    TDbf t;
    t.New(path, "MEND", false, "ID");
    ASSERT_TRUE(t.Open(round % 4 < 2, false)) << t.LastError();
    bool damaged = true;
    ASSERT_TRUE(t.CheckIndexes(false, &damaged).isOk());
    EXPECT_FALSE(damaged);
    SetDeleted(false);
    t.OrdSetFocus("");
    t.GoBottom();
    ASSERT_FALSE(t.Eof());
    // The record being filled was never written: it is there blank, with blank keys.
    if (!killed) EXPECT_EQ(t.GetText("ID"), std::string(8, ' '));
    const std::string last = t.GetText("ID");
    t.OrdSetFocus("ID");
    EXPECT_TRUE(t.Seek(last)) << "'" << last << "'";
    SetDeleted(true);
    t.Close();
  }
  expectTagsAgreeWithRebuild(path);
}

}  // namespace
