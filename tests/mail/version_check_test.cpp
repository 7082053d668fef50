// The update check: the version text read from a local HTTPS server and compared
// number by number, the answers that are no version, and when the automatic check is due.
#include <gtest/gtest.h>

#include "core/ini.h"
#include "mail/mail_test_util.h"
#include "mail/smtp.h"
#include "mail/version_check.h"

namespace korvex::mail {
namespace {

using testutil::Helper;
using testutil::MailTest;

// Each row is a text and the version expected from it, or none. Leading blanks and the lines after
// the first are ignored. Empty text, a double dot, a trailing dot, a letter prefix or HTML give no
// version.
TEST(VersionCheck, LecturaYComparacion) {
  struct Lectura {
    const char* texto;
    const char* version;  // nullptr: none
  };
  for (const Lectura& c : {Lectura{"1.00.38.0\n", "1.00.38.0"}, Lectura{"  2.1\r\nnotas de la version", "2.1"},
                           Lectura{"<html>404</html>", nullptr}, Lectura{"", nullptr}, Lectura{"1..2", nullptr},
                           Lectura{"1.2.", nullptr}, Lectura{"v1.2", nullptr}}) {
    SCOPED_TRACE(c.texto);
    const auto v = leerVersion(c.texto);
    if (c.version) EXPECT_EQ(v.value_or("?"), c.version);
    else EXPECT_FALSE(v.has_value());
  }
  struct Comparacion {
    const char *a, *b;
    int signo;
  };
  // Parts are compared as numbers, so 1.10 is above 1.9, and missing trailing parts count as zero,
  // so 1.0 equals 1.0.0.0.
  for (const Comparacion& c : {Comparacion{"1.00.38.0", "1.00.37.1", 1}, Comparacion{"1.10", "1.9", 1},
                               Comparacion{"1.0", "1.0.0.0", 0}, Comparacion{"1.00.37.1", "1.00.37.1", 0},
                               Comparacion{"0.99", "1.0", -1}}) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    const int r = compararVersiones(c.a, c.b);
    // Only the sign of the result is checked, reduced to -1, 0 or 1.
    EXPECT_EQ((r > 0) - (r < 0), c.signo);
  }
}

class VersionServerTest : public MailTest {
 protected:
  // globalInit runs before any HTTPS use. The helper serves files from the srv folder, using the
  // certificate and key that makeCa wrote.
  void SetUp() override {
    MailTest::SetUp();
    globalInit();
    ASSERT_TRUE(testutil::makeCa(dir_.path()));
    std::filesystem::create_directories(path("srv"));
    srv_ = std::make_unique<Helper>("https_server.py", std::vector<std::string>{path("srv"), path("server.pem"),
                                                                                path("server.key")});
    ajuste("Correo", "CA", path("ca.pem"));
  }
  // Loads, changes and saves Korvex.ini at once, because the code under test reads its settings
  // from that file.
  void ajuste(const char* s, const char* k, const std::string& v) {
    IniFile ini;
    (void)ini.load("Korvex.ini");
    ini.set(s, k, v);
    ASSERT_TRUE(ini.save("Korvex.ini"));
  }
  std::unique_ptr<Helper> srv_;
};

TEST_F(VersionServerTest, SoloComparaYAvisa) {
  // Without an ACTUALIZAR address, no check is made and none is ever due.
  EXPECT_FALSE(comprobarVersion("1.00.37.1").ok) << "no address, no check";
  EXPECT_FALSE(comprobacionPendiente(Date::fromYmd(2026, 12, 14).value()));
  ajuste("ACTUALIZAR", "Direccion", "https://127.0.0.1:" + std::to_string(srv_->port()) + "/version.txt");
  // version.txt is not written yet, so the server answers 404, which is not a version.
  EXPECT_FALSE(comprobarVersion("1.00.37.1").ok) << "404: no version";
  struct Caso {
    const char* publicada;
    bool ok, nueva;
  };
  // Each row is the published text, then ok and nueva: a newer version is new, equal or older is
  // not, and HTML fails the check.
  for (const Caso& c : {Caso{"1.00.38.0\n", true, true}, Caso{"1.00.37.1", true, false},
                        Caso{"0.9", true, false}, Caso{"<html>mantenimiento</html>", false, false}}) {
    SCOPED_TRACE(c.publicada);
    testutil::spit(path("srv/version.txt"), c.publicada);
    const ComprobacionVersion r = comprobarVersion("1.00.37.1");
    EXPECT_EQ(r.ok, c.ok) << r.error;
    EXPECT_EQ(r.nueva, c.nueva);
  }
}

TEST_F(VersionServerTest, LaComprobacionAutomaticaSigueElPeriodo) {
  // Port 1 is never contacted here; comprobacionPendiente only needs an address to be set.
  ajuste("ACTUALIZAR", "Direccion", "https://127.0.0.1:1/version.txt");
  const Date hoy = Date::fromYmd(2026, 12, 14).value();
  EXPECT_TRUE(comprobacionPendiente(hoy)) << "never checked";
  marcarComprobacion(hoy);
  struct Caso {
    const char* periodo;
    int dias;
    bool pendiente;
  };
  // From the day marked, Periodo 1 is due after 1 day, 2 after 7 days and 3 after 30 days.
  for (const Caso& c : {Caso{"1", 0, false}, Caso{"1", 1, true}, Caso{"2", 6, false}, Caso{"2", 7, true},
                        Caso{"3", 29, false}, Caso{"3", 30, true}}) {
    SCOPED_TRACE(std::string(c.periodo) + " +" + std::to_string(c.dias));
    ajuste("ACTUALIZAR", "Periodo", c.periodo);
    EXPECT_EQ(comprobacionPendiente(hoy.addDays(c.dias)), c.pendiente);
  }
  // Automatico set to N turns the check off, even 400 days later.
  ajuste("ACTUALIZAR", "Automatico", "N");
  EXPECT_FALSE(comprobacionPendiente(hoy.addDays(400)));
}

}  // namespace
}  // namespace korvex::mail
