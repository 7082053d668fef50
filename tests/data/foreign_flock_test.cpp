// Another FoxPro-compatible engine built for Linux keeps its share modes with flock(2)
// on the whole table, memo and index files, not with the open-mode byte. While it has a
// table open, the company's reindexing and compacting must leave that table alone and
// our opens must be refused as they are when one of ours holds it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/scripted_ui_gtest.h"
#include "data/data_test_util.h"
#include "data/empresa.h"
#include "engine/tdbf.h"

namespace korvex::data {
namespace {

namespace fs = std::filesystem;
using engine::TDbf;

// A process of the other engine holding a whole-file flock until destroyed.
class FlockHolder {
 public:
  FlockHolder(const std::string& path, int mode) {
    int ready[2];
    if (pipe(ready) != 0) abort();
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = ::open(path.c_str(), O_RDWR);
      const char c = fd >= 0 && ::flock(fd, mode | LOCK_NB) == 0 ? 'y' : 'n';
      (void)!::write(ready[1], &c, 1);
      pause();
      _exit(0);
    }
    char c = 0;
    held_ = ::read(ready[0], &c, 1) == 1 && c == 'y';
    close(ready[0]);
    close(ready[1]);
  }
  ~FlockHolder() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

class ForeignFlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(dir_.path());
    setUi(&ui_);
    TDbf::SetSleepHook([](int) {});
  }
  void TearDown() override {
    openCompanies().clear();
    TDbf::SetSleepHook(nullptr);
    ui_.verify();
    setUi(nullptr);
    fs::current_path(previous_);
  }

  // Whether the tags of PORTES31 disagree with its records.
  bool portesIndexDamaged() {
    TDbf t;
    t.New("PORTES31.DBF", "CHECK", false);
    EXPECT_TRUE(t.Open(false, false)) << t.LastError();
    bool damaged = false;
    EXPECT_TRUE(t.CheckIndexes(false, &damaged).isOk());
    return damaged;
  }
  uint32_t portesRecords() {
    TDbf t;
    t.New("PORTES31.DBF", "COUNT", false);
    EXPECT_TRUE(t.Open(false, false)) << t.LastError();
    return t.RecCount();
  }

  testutil::TempDir dir_;
  fs::path previous_;
  ScriptedUi ui_;
};

TEST_F(ForeignFlockTest, ReindexCompactAndOpensRespectItsShareModes) {
  {
    TEmpresa e;
    ASSERT_TRUE(e.ChkEmpresa("31", false));
    ASSERT_TRUE(e.Crear("31", "OTRO MOTOR"));
    TDbf& p = *e.oPortes;
    for (const char* numero : {"000001", "000002"}) {
      ASSERT_TRUE(p.Append());
      p.PutText("PERIODO", "24");
      p.PutText("NUMERO", numero);
      p.RegUnlock();
    }
    ASSERT_TRUE(p.RegLock());
    p.Delete();  // what compacting would remove
    p.RegUnlock();
    ASSERT_TRUE(e.Close());
  }
  // A key changed behind the index's back: what reindexing would mend.
  {
    std::fstream f("PORTES31.DBF", std::ios::in | std::ios::out | std::ios::binary);
    unsigned char head[12];
    f.read(reinterpret_cast<char*>(head), sizeof head);
    f.seekp((head[8] | (head[9] << 8)) + 1);  // record 1, NUMERO
    f.write("000009", 6);
  }
  ASSERT_TRUE(portesIndexDamaged());
  ASSERT_EQ(portesRecords(), 2u);

  for (const char* file : {"PORTES31.DBF", "PORTES31.FPT", "PORTES31.CDX"}) {
    SCOPED_TRACE(file);
    {
      FlockHolder shared(file, LOCK_SH);
      ASSERT_TRUE(shared.held());
      TEmpresa e;
      e.cCodigo = "31";
      e.UpdateName();
      ui_.expectYesNo("\"PORTES31.DBF\" está en uso por otro usuario.", false);
      EXPECT_TRUE(e.Indexar());
      ui_.verify();
      EXPECT_TRUE(portesIndexDamaged());
      ui_.expectYesNo("\"PORTES31.DBF\" está en uso por otro usuario.", false)   // pack
          .expectYesNo("\"PORTES31.DBF\" está en uso por otro usuario.", false);  // reindex
      EXPECT_TRUE(e.Compactar());
      ui_.verify();
      EXPECT_TRUE(e.Close());
      EXPECT_EQ(portesRecords(), 2u);
      EXPECT_TRUE(portesIndexDamaged());

      TDbf t;
      t.New("PORTES31.DBF", "EXCL", true);
      EXPECT_FALSE(t.Open(true, false));
      EXPECT_NE(t.LastError().find("en uso por otro usuario"), std::string::npos) << t.LastError();
      EXPECT_TRUE(t.Open(false, false)) << t.LastError();
    }
    {
      FlockHolder exclusive(file, LOCK_EX);
      ASSERT_TRUE(exclusive.held());
      TDbf t;
      t.New("PORTES31.DBF", "SHARED", false);
      EXPECT_FALSE(t.Open(false, false));
      EXPECT_NE(t.LastError().find("EXCLUSIVO"), std::string::npos) << t.LastError();
    }
  }

  // Once the other program has closed the table, both run through.
  TEmpresa e;
  e.cCodigo = "31";
  e.UpdateName();
  EXPECT_TRUE(e.Compactar());
  EXPECT_TRUE(e.Close());
  EXPECT_EQ(portesRecords(), 1u);
  EXPECT_FALSE(portesIndexDamaged());
}

}  // namespace
}  // namespace korvex::data
