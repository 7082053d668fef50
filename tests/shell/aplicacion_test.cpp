/*
 * Checks that a write error inside one window's key handling costs only that window. The operation
 * is abandoned and one stop message names the closed window, while the other window, the open
 * company and the error log remain. FailingWrites wraps the platform file system and makes writes
 * fail on demand. ClientWindow locks a client record for its whole life and commits a change on
 * F5. The test installs both hooks first and removes them last. It also checks secret masking and
 * that errors handed on by the data layer reach the same log and message.
 */
#include "shell/aplicacion.h"

#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <fstream>
#include <sstream>

#include "data/sql_error.h"
#include "engine/file.h"
#include "engine/tdbf.h"
#include "shell/principal.h"
#include "shell_fixture.h"

namespace korvex::shell {
namespace {

using testing::ShellTest;

// The real file system, except that writes to files whose name holds `failing` fail
// while it is set, as a full disk or a lost network share makes them fail.
class FailingWrites : public engine::FileSystem {
 public:
  // Empty means no write fails; otherwise every write to a file whose path contains this text as a
  // substring fails, checked at each write, so it can be set after the table is already open.
  std::string failing;

  // Open errors are returned unchanged; each file that opens is wrapped and keeps a reference to
  // this object, so this object must outlive every file it opened.
  Result<std::unique_ptr<engine::File>> open(const std::string& path, engine::OpenMode mode, bool create) override {
    auto f = real().open(path, mode, create);
    if (!f) return f.status();
    return std::unique_ptr<engine::File>(std::make_unique<Wrapped>(std::move(*f), *this));
  }
  bool exists(const std::string& path) override { return real().exists(path); }
  Status remove(const std::string& path) override { return real().remove(path); }
  Status rename(const std::string& from, const std::string& to) override { return real().rename(from, to); }
  Result<std::vector<std::string>> list(const std::string& dir) override { return real().list(dir); }

 private:
  static engine::FileSystem& real() { return engine::platformFileSystem(); }
  class Wrapped : public engine::File {
   public:
    Wrapped(std::unique_ptr<engine::File> f, FailingWrites& fs) : File(f->path()), f_(std::move(f)), fs_(fs) {}
    Status read(uint64_t off, void* buf, size_t n, size_t* got) override { return f_->read(off, buf, n, got); }
    // Only writes are intercepted; reads, size and sync go straight to the real file, so a failing
    // table can still be read.
    Status write(uint64_t off, const void* buf, size_t n) override {
      if (!fs_.failing.empty() && path().find(fs_.failing) != std::string::npos)
        return Status::error("Error de escritura en " + path() + ".");
      return f_->write(off, buf, n);
    }
    Result<uint64_t> size() override { return f_->size(); }
    Status truncate(uint64_t length) override { return f_->truncate(length); }
    Status sync() override { return f_->sync(); }
    // Byte locks are forwarded, so locks taken through the wrapper still conflict with those of
    // other cursors and processes as on the real file.
    Result<bool> tryLock(uint64_t off, uint64_t len, engine::LockKind kind) override {
      return f_->tryLock(off, len, kind);
    }
    Status unlock(uint64_t off, uint64_t len) override { return f_->unlock(off, len); }

   private:
    std::unique_ptr<engine::File> f_;
    FailingWrites& fs_;
  };
};

// A record window as the program's are: its own cursor on the clients, the record it
// shows locked while it is edited, F5 saves it.
class ClientWindow : public QWidget {
 public:
  // The record lock is taken here and never released by the window itself; it goes only when
  // table_ is destroyed with the window, which the test checks by locking the same record
  // afterwards. EXPECT rather than ASSERT, since a gtest ASSERT cannot be used in a constructor.
  explicit ClientWindow(data::TEmpresa& e) : table_(e.GetClientes()) {
    setWindowTitle("Clientes");
    table_->GoTop();
    EXPECT_TRUE(table_->RegLock());
  }

 protected:
  // Only F5 is handled; with the wrapper failing, Commit raises the table error that the shell's
  // handler must catch.
  void keyPressEvent(QKeyEvent* k) override {
    if (k->key() != Qt::Key_F5) return QWidget::keyPressEvent(k);
    table_->PutText("NOMBRE", "CAMBIADO");
    table_->Commit();
  }

 private:
  std::unique_ptr<engine::TDbf> table_;
};

// Whole file as bytes; a missing file gives an empty string.
std::string slurp(const char* file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(ShellTest, ATableErrorCostsTheOperationAndItsWindowOnly) {
  FailingWrites fs;
  // Installed before any company is opened, so every table the test opens writes through the
  // wrapper.
  engine::FileSystem::setDefault(&fs);
  // A no-op sleep hook, so waits between lock retries cost no time.
  engine::TDbf::SetSleepHook([](int) {});
  {
    TPrincipal w(false);
    data::TEmpresa* a = company("01", "PRIMERA");
    a->cUsuario = "Ana";
    {
      // Creates one client and releases it; the cursor dies at the end of the block, so
      // ClientWindow's GoTop finds this record and can lock it.
      auto t = a->GetClientes();
      ASSERT_TRUE(t->Append());
      t->PutText("CODIGO", "000001");
      t->PutText("NOMBRE", "UNO");
      t->Commit();
      t->RegUnlock();
    }
    // Ownership passes to the sub-window through AddChild; the QPointers below turn null when Qt
    // deletes a window.
    auto* failing = new ClientWindow(*a);
    QPointer<QMdiSubWindow> failingSub = w.AddChild(failing, a);
    QPointer<QMdiSubWindow> other = w.AddChild(new QWidget, a);

    // Set only now, so the record created above was written normally.
    fs.failing = "CLIENT01";
    ui_.expectStop("se ha abandonado la operación en curso");
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QApplication::sendEvent(failing, &f5);  // without the handler, the error escapes here
    // Cleared at once, so the later writes in this test succeed.
    fs.failing.clear();
    ui_.verify();
    ASSERT_EQ(ui_.transcript().size(), 1u);
    EXPECT_NE(ui_.transcript()[0].find("Se ha cerrado la ventana \"Clientes\""), std::string::npos)
        << ui_.transcript()[0];
    // The failed window is deleted later through deleteLater, so posted deletions are flushed
    // before failingSub is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_TRUE(failingSub.isNull());
    ASSERT_FALSE(other.isNull());
    EXPECT_FALSE(other->isHidden());
    EXPECT_EQ(w.mdiArea()->subWindowList(), QList<QMdiSubWindow*>{other.data()});
    ASSERT_EQ(data::OEMPRE(), a);
    EXPECT_TRUE(a->lOpened);
    // The record the window held is free: another cursor locks and writes it.
    auto again = a->GetClientes();
    again->GoTop();
    ASSERT_TRUE(again->RegLock());
    again->PutText("NOMBRE", "OTRO");
    again->Commit();
    again->RegUnlock();

    // The log must carry the context lines, the table error code, the file and the window title.
    const std::string log = slurp(kErrorLog);
    for (const char* part : {"Versión: ", "Puesto: ", "Empresa: 01 - PRIMERA", "Usuario: Ana",
                             "Error: TDBF/1011", "CLIENT01", "ventana \"Clientes\""})
      EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
    // The installation key of the settings file never reaches the log.
    EXPECT_EQ(maskSecrets("Korvex.ini: Clave=00112233445566778899AABBCCDDEEFF"), "Korvex.ini: Clave=***");

    // Errors the data layer hands on arrive at the same log and message.
    installErrorHandler();
    // An error not coming from SQL, with a routine name that the log shows as "Origen: SGD".
    data::SqlError other_error;
    other_error.fromSql = false;
    other_error.description = "No se puede abrir el fichero adjunto";
    other_error.routine = "SGD";
    data::setSqlError(other_error);
    ui_.expectStop("No se puede abrir el fichero adjunto");
    data::SQLERROR();
    ui_.verify();
    EXPECT_NE(slurp(kErrorLog).find("Origen: SGD"), std::string::npos);
    // Removes the handler that installErrorHandler set, so it does not reach later tests.
    data::setOtherErrorHandler({});
    // Closes every company while the main window still exists, clearing the window-closing hook
    // before each close.
    while (data::HAYEMPRESAS()) {
      data::companyHooks().closeWindows = nullptr;
      data::EMPCERRAR();
    }
  }
  // Restored only after TPrincipal's scope has ended, so its destruction still goes through the
  // wrapper.
  engine::TDbf::SetSleepHook(nullptr);
  engine::FileSystem::setDefault(nullptr);
}

}  // namespace
}  // namespace korvex::shell
