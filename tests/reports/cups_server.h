// A CUPS scheduler of the test's own: its configuration, socket, spool and logs in a
// temporary folder, one queue "korvex-test" whose device is a file and whose driver
// passes PDF through (pdftopdf, which also makes the copies), so a test can read what
// a printer would have received. The process's CUPS clients (Qt's and the command-line
// tools) talk to it while it lives.
#pragma once

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <cstdlib>
#include <string>

#include "reports_fixture.h"

namespace korvex::reports::testing {

// Starts a private CUPS scheduler in its constructor. ok() tells whether it is usable and whyNot()
// why it is not. The destructor stops the scheduler and restores CUPS_SERVER.
class CupsServer {
 public:
  static constexpr const char* kQueue = "korvex-test";

  CupsServer() {
    // Each check that fails records its reason and returns with ok_ false. pid_ stays -1, so the
    // destructor kills nothing.
    if (access("/usr/sbin/cupsd", X_OK) != 0) {
      why_ = "cupsd is not installed";
      return;
    }
    if (geteuid() != 0) {
      why_ = "cupsd needs root to run its filters as another user";
      return;
    }
    if (!dir_.isValid()) {
      why_ = "no temporary folder";
      return;
    }
    const std::string d = dir_.path().toStdString();
    // The folder must be reachable by filters running as another user. Hence tmp is sticky and
    // writable by all, out is writable by all for the file device, and spool is restricted to
    // group lp. If the spool's group cannot be changed, it becomes 0711 instead.
    chmod(d.c_str(), 0755);
    for (const char* sub : {"spool", "tmp", "cache", "state", "log", "out"}) QDir(dir_.path()).mkdir(sub);
    chmod((d + "/tmp").c_str(), 01777);
    chmod((d + "/out").c_str(), 0777);
    chmod((d + "/spool").c_str(), 0710);
    if (chown((d + "/spool").c_str(), 0, 7) != 0) chmod((d + "/spool").c_str(), 0711);  // group lp
    socket_ = d + "/cups.sock";
    output_ = d + "/out/job.prn";
    // The scheduler listens only on the socket file in the temporary folder. Access and
    // administration are allowed to everyone.
    write(d + "/cupsd.conf", "Listen " + socket_ +
                                 "\nLogLevel debug\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                                 "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                 "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                                 "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    write(d + "/cups-files.conf", "ServerRoot " + d + "\nRequestRoot " + d + "/spool\nTempDir " + d +
                                      "/tmp\nCacheDir " + d + "/cache\nStateDir " + d + "/state\nErrorLog " + d +
                                      "/log/error_log\nAccessLog " + d + "/log/access_log\nPageLog " + d +
                                      "/log/page_log\nFileDevice Yes\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n");
    write(d + "/korvex.ppd", kPpd);
    // The child runs cupsd in the foreground (-f), so pid_ is the scheduler itself. If execl
    // fails, the child leaves with 127.
    pid_ = fork();
    if (pid_ == 0) {
      execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (d + "/cupsd.conf").c_str(), "-s", (d + "/cups-files.conf").c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // Waits up to 10 seconds for the socket to appear. On failure, the reason carries the
    // scheduler's error log.
    if (!waitFor([&] { return QFileInfo::exists(QString::fromStdString(socket_)); }, 10)) {
      why_ = "cupsd did not open its socket: " + log();
      return;
    }
    // Qt loads libcups with its printing plugin; point that library (and the tools
    // started from here) at this scheduler.
    QPrinterInfo::availablePrinterNames();
    // The previous value is kept so the destructor can put it back.
    oldServer_ = std::getenv("CUPS_SERVER") ? std::getenv("CUPS_SERVER") : "";
    setenv("CUPS_SERVER", socket_.c_str(), 1);
    setServer(socket_.c_str());
    // The queue is created enabled (-E), with the file device and the PPD written above. Success
    // is judged by Qt seeing the queue, not by the command's output.
    const std::string add = "lpadmin -p " + std::string(kQueue) + " -E -v file://" + output_ + " -P " + d +
                            "/korvex.ppd 2>&1";
    run(add);
    if (!QPrinterInfo::availablePrinterNames().contains(QString::fromLatin1(kQueue))) {
      why_ = "the test queue is not visible to Qt: " + run("lpstat -v 2>&1");
      return;
    }
    ok_ = true;
  }

  // SIGTERM followed by waitpid, so the scheduler is reaped before the temporary folder goes away.
  ~CupsServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status;
      waitpid(pid_, &status, 0);
    }
    if (!socket_.empty()) {
      if (oldServer_.empty())
        unsetenv("CUPS_SERVER");
      else
        setenv("CUPS_SERVER", oldServer_.c_str(), 1);
      setServer(nullptr);
    }
  }

  bool ok() const { return ok_; }
  const std::string& whyNot() const { return why_; }
  const std::string& output() const { return output_; }
  // Returns an empty string when the error log cannot be opened.
  std::string log() const {
    QFile f(dir_.filePath(QStringLiteral("log/error_log")));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
  }

  // Waits until the scheduler has no job left; false after the time limit.
  bool waitIdle(int seconds = 30) {
    // Idle means that lpstat -o lists no job and that the output file is non-empty. Each wait has
    // its own limit, so the total wait can reach twice seconds.
    return waitFor([] { return run("lpstat -o 2>/dev/null").empty(); }, seconds) &&
           waitFor([&] { return QFileInfo(QString::fromStdString(output_)).size() > 0; }, seconds);
  }
  void clearOutput() { QFile::remove(QString::fromStdString(output_)); }

 private:
  // libcups keeps the server it first found; Qt's plugin loaded it privately.
  static void setServer(const char* server) {
    // Does nothing when libcups is not loaded. A null server resets libcups to its default.
    void* lib = dlopen("libcups.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (!lib) return;
    if (auto set = reinterpret_cast<void (*)(const char*)>(dlsym(lib, "cupsSetServer"))) set(server);
    dlclose(lib);
  }
  // Polls every 100 ms and checks once more after the deadline.
  template <typename F>
  static bool waitFor(F done, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      QThread::msleep(100);
    }
    return done();
  }
  static void write(const std::string& file, const std::string& text) {
    QFile f(QString::fromStdString(file));
    // A file that cannot be opened is skipped without an error.
    if (f.open(QIODevice::WriteOnly)) f.write(text.data(), static_cast<qint64>(text.size()));
  }

  // A PDF-only printer. The pdftopdf filter passes jobs through and makes the copies
  // (cupsManualCopies), and A4 and Letter use the whole sheet as imageable area.
  static constexpr const char* kPpd =
      "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
      "*LanguageEncoding: ISOLatin1\n*PCFileName: \"KORVEX.PPD\"\n*Manufacturer: \"Korvex\"\n*Product: \"(Korvex)\"\n"
      "*ModelName: \"Korvex PDF\"\n*ShortNickName: \"Korvex PDF\"\n*NickName: \"Korvex PDF\"\n"
      "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: False\n*DefaultColorSpace: Gray\n"
      "*FileSystem: False\n*Throughput: \"1\"\n*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n"
      "*cupsFilter2: \"application/pdf application/vnd.cups-pdf 0 pdftopdf\"\n*cupsManualCopies: True\n"
      "*OpenUI *PageSize/Page Size: PickOne\n*DefaultPageSize: A4\n"
      "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
      "*PageSize Letter/Letter: \"<</PageSize[612 792]>>setpagedevice\"\n*CloseUI: *PageSize\n"
      "*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"0 0 595 842\"\n*ImageableArea Letter/Letter: \"0 0 612 792\"\n"
      "*DefaultPaperDimension: A4\n*PaperDimension A4/A4: \"595 842\"\n*PaperDimension Letter/Letter: \"612 792\"\n";

  // QTemporaryDir removes the folder with the object.
  QTemporaryDir dir_;
  std::string socket_, output_, why_, oldServer_;
  pid_t pid_ = -1;
  bool ok_ = false;
};

}  // namespace korvex::reports::testing
