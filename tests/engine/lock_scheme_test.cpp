// The multi-process lock scheme: record and file locks between cursors of one process
// and between processes, share modes, classic POSIX locks of other programs, a writer
// killed in the middle of appending, and several processes appending at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

#include "engine/temp_dir.h"
#include "engine/dbf_file.h"
#include "engine/lock_scheme.h"

namespace korvex::engine {
namespace {

namespace fs = std::filesystem;

using TempDir = enginetest::TempDir;

FileSystem& realFs() { return FileSystem::get(); }

std::unique_ptr<DbfFile> openTable(const std::string& path, bool exclusive = false) {
  auto t = DbfFile::open(realFs(), path, exclusive);
  EXPECT_TRUE(t) << t.message();
  return t ? std::move(*t) : nullptr;
}

// A child process driven step by step through two pipes. The child's body returns its
// exit code; 0 means every expectation it checked held.
class Child {
 public:
  template <typename Body>
  explicit Child(Body body) {
    int up[2], down[2];
    if (pipe(up) != 0 || pipe(down) != 0) abort();
    pid_ = fork();
    if (pid_ == 0) {
      close(up[0]);
      close(down[1]);
      toParent_ = up[1];
      fromParent_ = down[0];
      _exit(body(*this));
    }
    close(up[1]);
    close(down[0]);
    fromChild_ = up[0];
    toChild_ = down[1];
  }
  ~Child() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {fromChild_, toChild_, toParent_, fromParent_})
      if (fd >= 0) close(fd);
  }
  // Child side.
  void signalParent() { (void)!write(toParent_, "x", 1); }
  void waitParent() {
    char c;
    (void)!read(fromParent_, &c, 1);
  }
  // Parent side.
  bool waitChild() {
    char c;
    return read(fromChild_, &c, 1) == 1;
  }
  void signalChild() { (void)!write(toChild_, "x", 1); }
  int exitCode() {
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  }
  pid_t pid() const { return pid_; }
  void killHard() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    reaped_ = true;
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int fromChild_ = -1, toChild_ = -1, toParent_ = -1, fromParent_ = -1;
};

std::string makeTable(const TempDir& dir, bool memo = false) {
  const std::string path = dir.file("PORTES01.DBF");
  std::vector<FieldDesc> fields = {{"WHO", 'C', 4, 0, 0}, {"SEQ", 'C', 6, 0, 0}, {"BODY", 'C', 40, 0, 0}};
  if (memo) fields.push_back({"NOTAS", 'M', 0, 0, 0});
  EXPECT_TRUE(DbfFile::create(realFs(), path, fields));
  return path;
}

void appendBlanks(DbfFile& t, int n) {
  std::string rec = t.blankRecord();
  for (int i = 0; i < n; ++i) ASSERT_TRUE(t.append(rec.data()));
  ASSERT_TRUE(t.unlockAll());
}

TEST(LockScheme, OffsetsAreTheCompoundIndexScheme) {
  EXPECT_EQ(lockscheme::recordOffset(1), 0x7FFFFFFDu);
  EXPECT_EQ(lockscheme::kFileLockOffset, 0x77FFFFFFu);
  EXPECT_EQ(lockscheme::kFileLockOffset + lockscheme::kFileLockLength, lockscheme::kHeaderOffset);
  EXPECT_EQ(lockscheme::recordOffset(lockscheme::kMaxLockableRecord), lockscheme::kFileLockOffset);
}

TEST(LockScheme, TwoTablesOfOneProcessAreTwoOwners) {
  TempDir dir;
  const std::string path = makeTable(dir);
  auto a = openTable(path);
  auto b = openTable(path);
  appendBlanks(*a, 10);

  // Record against record.
  EXPECT_TRUE(*a->lockRecord(5));
  EXPECT_FALSE(*b->lockRecord(5));
  EXPECT_TRUE(*b->lockRecord(6));
  EXPECT_TRUE(*a->lockRecord(5));  // again: already held
  ASSERT_TRUE(a->unlockRecord(5));
  EXPECT_TRUE(*b->lockRecord(5));

  // File against record: b's record locks stop a's file lock.
  EXPECT_FALSE(*a->lockFile());
  ASSERT_TRUE(b->unlockAll());
  EXPECT_TRUE(*a->lockRecord(2));
  EXPECT_TRUE(*a->lockFile());  // its own record lock does not stand in its way
  EXPECT_FALSE(*b->lockRecord(9));
  EXPECT_FALSE(*b->lockFile());
  // Appending needs the new record's lock, which the file lock covers.
  std::string rec = b->blankRecord();
  auto refused = b->append(rec.data());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.status().code(), lockscheme::kBusy);
  // The holder of the file lock appends without a record lock of its own.
  auto added = a->append(rec.data());
  ASSERT_TRUE(added);
  EXPECT_EQ(*added, 11u);
  EXPECT_TRUE(a->lockedRecords().empty());
  // Unlocking one record under the file lock must not open a hole in it.
  EXPECT_TRUE(*a->lockRecord(3));
  ASSERT_TRUE(a->unlockRecord(3));
  EXPECT_FALSE(*b->lockRecord(3));
  // Releasing the file lock releases everything, the record locked before it too.
  ASSERT_TRUE(a->unlockFile());
  EXPECT_FALSE(a->fileLocked());
  EXPECT_TRUE(*b->lockRecord(2));
  EXPECT_TRUE(*b->lockFile());
  ASSERT_TRUE(b->unlockFile());
  EXPECT_EQ(*b->recordCount(), 11u);
}

TEST(LockScheme, SharedAndExclusiveOpensConflictWithinAProcess) {
  TempDir dir;
  const std::string path = makeTable(dir, true);
  struct Case {
    bool firstExclusive, secondExclusive, secondOpens;
  } cases[] = {{false, false, true}, {false, true, false}, {true, false, false}, {true, true, false}};
  for (const Case& c : cases) {
    auto first = openTable(path, c.firstExclusive);
    ASSERT_TRUE(first);
    auto second = DbfFile::open(realFs(), path, c.secondExclusive);
    EXPECT_EQ(static_cast<bool>(second), c.secondOpens) << c.firstExclusive << c.secondExclusive;
    if (!second) {
      EXPECT_EQ(second.status().code(), lockscheme::kBusy);
      EXPECT_NE(second.message().find("en uso"), std::string::npos);
    }
  }
  // The memo file carries the open mode too: a foreign holder of the FPT alone blocks
  // an exclusive open.
  int fd = ::open(dir.file("PORTES01.FPT").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock fl {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = lockscheme::kOpenModeOffset;
  fl.l_len = 1;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
  EXPECT_FALSE(DbfFile::open(realFs(), path, true));
  EXPECT_TRUE(DbfFile::open(realFs(), path, false));
  close(fd);
  EXPECT_TRUE(DbfFile::open(realFs(), path, true));
}

TEST(LockScheme, AnotherProcessSeesOurLocksAndWeSeeItsLocks) {
  TempDir dir;
  const std::string path = makeTable(dir);
  auto mine = openTable(path);
  appendBlanks(*mine, 10);
  ASSERT_TRUE(*mine->lockRecord(4));

  Child child([&](Child& self) {
    auto t = DbfFile::open(realFs(), path, false);
    if (!t) return 1;
    if (*(*t)->lockRecord(4)) return 2;   // ours
    if (*(*t)->lockFile()) return 3;      // ours covers record 4
    if (!*(*t)->lockRecord(9)) return 4;
    self.signalParent();
    self.waitParent();
    return 0;
  });
  ASSERT_TRUE(child.waitChild());
  EXPECT_FALSE(*mine->lockRecord(9));
  EXPECT_FALSE(*mine->lockFile());
  child.signalChild();
  EXPECT_EQ(child.exitCode(), 0);
  // Gone with the process.
  EXPECT_TRUE(*mine->lockRecord(9));
  EXPECT_TRUE(*mine->lockFile());
}

TEST(LockScheme, ShareModesHoldAcrossProcesses) {
  TempDir dir;
  const std::string path = makeTable(dir, true);
  for (bool childExclusive : {true, false}) {
    Child child([&](Child& self) {
      auto t = DbfFile::open(realFs(), path, childExclusive);
      if (!t) return 1;
      self.signalParent();
      self.waitParent();
      return 0;
    });
    ASSERT_TRUE(child.waitChild());
    auto exclusive = DbfFile::open(realFs(), path, true);
    ASSERT_FALSE(exclusive);
    EXPECT_EQ(exclusive.status().code(), lockscheme::kBusy);
    auto shared = DbfFile::open(realFs(), path, false);
    EXPECT_EQ(static_cast<bool>(shared), !childExclusive);
    if (!shared) {
      EXPECT_EQ(shared.status().code(), lockscheme::kBusy);
    }
    shared = Status::error("cerrada");
    child.signalChild();
    EXPECT_EQ(child.exitCode(), 0);
  }
  EXPECT_TRUE(DbfFile::open(realFs(), path, true));
}

// Other programs may use classic process-owned POSIX locks on the same bytes.
TEST(LockScheme, ClassicPosixLocksOfAnotherProgramAreRespected) {
  TempDir dir;
  const std::string path = makeTable(dir);
  auto mine = openTable(path);
  appendBlanks(*mine, 10);
  ASSERT_TRUE(*mine->lockRecord(2));

  Child child([&](Child& self) {
    int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0) return 1;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 1;
    fl.l_start = static_cast<off_t>(lockscheme::recordOffset(2));
    if (fcntl(fd, F_SETLK, &fl) == 0) return 2;  // ours must stop it
    fl.l_start = static_cast<off_t>(lockscheme::recordOffset(7));
    if (fcntl(fd, F_SETLK, &fl) != 0) return 3;
    self.signalParent();
    self.waitParent();
    return 0;
  });
  ASSERT_TRUE(child.waitChild());
  EXPECT_FALSE(*mine->lockRecord(7));
  EXPECT_FALSE(*mine->lockFile());
  EXPECT_TRUE(*mine->lockRecord(8));
  child.signalChild();
  EXPECT_EQ(child.exitCode(), 0);
  EXPECT_TRUE(*mine->lockRecord(7));
}

std::string bodyFor(int who, int seq) {
  std::string body = "W" + std::to_string(who) + "S" + std::to_string(seq) + "-";
  while (body.size() < 40) body += static_cast<char>('a' + (who * 7 + seq + body.size()) % 26);
  return body;
}

std::string recordFor(int who, int seq) {
  char head[16];
  snprintf(head, sizeof head, " %4d%6d", who, seq);
  return std::string(head, 11) + bodyFor(who, seq);
}

TEST(LockScheme, AWriterKilledWhileAppendingLeavesWholeRecords) {
  TempDir dir;
  const std::string path = makeTable(dir);
  Child writer([&](Child& self) {
    auto t = DbfFile::open(realFs(), path, false);
    if (!t) return 1;
    self.signalParent();
    for (int seq = 1;; ++seq) {
      std::string rec = recordFor(1, seq);
      auto recno = (*t)->append(rec.data());
      if (!recno || *recno != static_cast<uint32_t>(seq)) return 2;
      (void)(*t)->unlockRecord(*recno);
    }
  });
  ASSERT_TRUE(writer.waitChild());
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  writer.killHard();

  auto repaired = DbfFile::repairRecordCount(realFs(), path);
  ASSERT_TRUE(repaired);
  auto t = openTable(path);
  ASSERT_TRUE(t);
  const uint32_t count = *t->recordCount();
  EXPECT_GT(count, 10u);
  EXPECT_EQ(count, (fs::file_size(path) - t->headerLength()) / t->recordLength());
  std::string rec(t->recordLength(), '\0');
  for (uint32_t r = 1; r <= count; ++r) {
    ASSERT_TRUE(t->readRecord(r, rec.data()));
    ASSERT_EQ(rec, recordFor(1, static_cast<int>(r))) << r;
  }
  // The table goes on from there.
  std::string next = recordFor(1, static_cast<int>(count) + 1);
  EXPECT_EQ(*t->append(next.data()), count + 1);
}

TEST(LockScheme, ProcessesAppendingAtOnceLoseAndDuplicateNothing) {
  TempDir dir;
  const std::string path = makeTable(dir);
  constexpr int kWriters = 4;
  constexpr int kEach = 500;
  std::vector<std::unique_ptr<Child>> writers;
  for (int who = 1; who <= kWriters; ++who) {
    writers.push_back(std::make_unique<Child>([&, who](Child& self) {
      auto t = DbfFile::open(realFs(), path, false);
      if (!t) return 1;
      self.signalParent();
      self.waitParent();  // start together
      for (int seq = 1; seq <= kEach; ++seq) {
        std::string rec = recordFor(who, seq);
        auto recno = (*t)->append(rec.data());
        if (!recno) return 2;
        if (!(*t)->unlockRecord(*recno)) return 3;
      }
      return 0;
    }));
  }
  for (auto& w : writers) ASSERT_TRUE(w->waitChild());
  for (auto& w : writers) w->signalChild();
  for (auto& w : writers) EXPECT_EQ(w->exitCode(), 0);

  auto t = openTable(path);
  ASSERT_TRUE(t);
  ASSERT_EQ(*t->recordCount(), static_cast<uint32_t>(kWriters * kEach));
  EXPECT_EQ(fs::file_size(path), t->headerLength() + kWriters * kEach * t->recordLength() + 1u);
  std::set<std::pair<int, int>> seen;
  std::vector<int> lastSeq(kWriters + 1, 0);
  std::string rec(t->recordLength(), '\0');
  for (uint32_t r = 1; r <= kWriters * kEach; ++r) {
    ASSERT_TRUE(t->readRecord(r, rec.data()));
    const int who = std::stoi(rec.substr(1, 4));
    const int seq = std::stoi(rec.substr(5, 6));
    ASSERT_EQ(rec, recordFor(who, seq)) << r;
    EXPECT_TRUE(seen.insert({who, seq}).second) << "duplicate " << who << "/" << seq;
    EXPECT_EQ(seq, lastSeq[who] + 1);  // each writer's records in its own order
    lastSeq[who] = seq;
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kWriters * kEach));
}

}  // namespace
}  // namespace korvex::engine
