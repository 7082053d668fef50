// The mail tests' servers and folders: a CA made by openssl in the test, a real SMTP
// server (python3-aiosmtpd) on a free loopback port, and a folder of their own as the
// current folder (Korvex.ini with the mail key lies there).
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/scripted_ui_gtest.h"
#include "data/data_test_util.h"
#include "mail/cifrar.h"

namespace korvex::mail::testutil {

using korvex::data::testutil::TempDir;

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void spit(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// The message decoded as a mail program reads it (tests/mail/decode_mail.py), as JSON
// text: headers, text and attachments with their names and bytes in hex.
inline std::string decodeMailJson(const std::string& eml, const std::string& dir) {
  const std::string file = dir + "/decode.eml";
  spit(file, eml);
  const std::string cmd =
      "/usr/bin/python3 '" + std::string(KORVEX_SOURCE_DIR) + "/tests/mail/decode_mail.py' '" + file + "'";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

// A certificate authority and a server certificate for 127.0.0.1 and localhost, made
// by the openssl program in `dir`: ca.pem, server.pem, server.key.
inline bool makeCa(const std::string& dir) {
  const std::string q = "'" + dir + "'";
  const std::string cmd =
      "cd " + q + " && "
      "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj '/CN=Korvex Test CA' "
      "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign >/dev/null 2>&1 && "
      "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj '/CN=localhost' >/dev/null 2>&1 && "
      "printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\nbasicConstraints=CA:FALSE\\n"
      "extendedKeyUsage=serverAuth\\n' > ext.cnf && "
      "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
      "-extfile ext.cnf >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// A python3 helper (tests/mail/<script>) serving on a free port of 127.0.0.1; it
// prints the port and serves until its standard input closes.
class Helper {
 public:
  Helper(const std::string& script, const std::vector<std::string>& args) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      const std::string path = std::string(KORVEX_SOURCE_DIR) + "/tests/mail/" + script;
      std::vector<char*> argv{const_cast<char*>("/usr/bin/python3"), const_cast<char*>(path.c_str())};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    port_ = std::atoi(line.c_str());
  }
  ~Helper() { stop(); }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  int port() const { return port_; }
  // Ends the server at once, as a server that goes down would.
  void kill() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    stop();
  }
  void stop() {
    if (stdin_ >= 0) close(stdin_);
    stdin_ = -1;
    if (pid_ > 0) {
      // Closed input ends the helper; a helper stuck anyway is killed after 10 s.
      for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
          pid_ = -1;
          return;
        }
        usleep(100000);
      }
      ::kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

struct Received {
  std::string eml;               // the DATA bytes
  std::vector<std::string> env;  // "from ...", "rcpt ...", "auth ..."
};

class SmtpServer {
 public:
  // mode: "plain", "starttls" or "implicit"; the certificate is the one in `caDir`.
  SmtpServer(const std::string& mode, const std::string& caDir, const std::string& outDir)
      : out_(outDir), helper_((std::filesystem::create_directories(outDir), "smtp_server.py"),
                              {mode, outDir, caDir + "/server.pem", caDir + "/server.key"}) {}
  int port() const { return helper_.port(); }
  void kill() { helper_.kill(); }
  std::vector<Received> received() const {
    std::vector<Received> all;
    for (int i = 1;; ++i) {
      char base[16];
      std::snprintf(base, sizeof base, "%03d", i);
      const auto eml = std::filesystem::path(out_) / (std::string(base) + ".eml");
      if (!std::filesystem::exists(eml)) break;
      Received r;
      r.eml = slurp(eml);
      std::istringstream env(slurp(std::filesystem::path(out_) / (std::string(base) + ".env")));
      for (std::string l; std::getline(env, l);) r.env.push_back(l);
      all.push_back(std::move(r));
    }
    return all;
  }
  // The command verbs the client sent, in order.
  std::vector<std::string> commands() const {
    std::vector<std::string> all;
    std::istringstream in(slurp(std::filesystem::path(out_) / "commands"));
    for (std::string l; std::getline(in, l);) all.push_back(l);
    return all;
  }

 private:
  std::string out_;
  Helper helper_;
};

// A folder of its own as the current folder, mail key and all, and a scripted Ui.
class MailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    setUi(&ui_);
  }
  void TearDown() override {
    ui_.verify();
    setUi(nullptr);
    std::filesystem::current_path(previous_);
  }
  std::string path(const std::string& name) const { return dir_.path() + "/" + name; }

  TempDir dir_;
  ScriptedUi ui_;
  std::filesystem::path previous_;
};

}  // namespace korvex::mail::testutil
