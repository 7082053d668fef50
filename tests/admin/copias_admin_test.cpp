// Backups and restores as the administrator runs them and as the program calls them: on
// the demo company in a temporary folder, with korvex-admin checking what a restore
// brings in, other processes writing or holding records meanwhile, and archives that
// are damaged or made to harm.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/ini.h"
#include "core/version.h"
#include "data/catalogue.h"
#include "data/copias.h"
#include "data/data_test_util.h"
#include "data/empresa.h"
#include "data/empresa_fixture.h"
#include "data/faulty_fs.h"
#include "data/instalacion.h"
#include "data/restaurar.h"
#include "engine/tdbf.h"
#include "operations/portes_rules.h"

namespace korvex::data::testutil {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int code;
  std::string out;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void spit(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Every file of the folder and a digest of its bytes: what "nothing changed" means.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    out[e.path().filename().string()] =
        e.is_directory() ? "(carpeta)" : std::to_string(std::hash<std::string>{}(slurp(e.path().string())));
  return out;
}

// An archive with exactly these entries, as a hand-made or hostile one would be.
void makeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  zipFile z = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(z, nullptr);
  for (const auto& [name, bytes] : entries) {
    zip_fileinfo zi{};
    ASSERT_EQ(zipOpenNewFileInZip64(z, name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0), ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(z, bytes.data(), static_cast<unsigned>(bytes.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(z), ZIP_OK);
  }
  ASSERT_EQ(zipClose(z, nullptr), ZIP_OK);
}

// The entries of a good archive, to be tampered with.
std::vector<std::pair<std::string, std::string>> entriesOf(const std::string& zip) {
  std::vector<std::pair<std::string, std::string>> out;
  auto entries = listarZip(zip);
  EXPECT_TRUE(entries) << entries.message();
  if (!entries) return out;
  for (const auto& e : *entries) out.emplace_back(e.name, leerEntradaZip(zip, e.name, 1ull << 30).value());
  return out;
}

const std::string& demoFolder() {
  static TempDir dir;
  static bool made = false;
  if (!made) {
    made = true;
    std::string cmd = "cd '" + dir.path() + "' && '" + KORVEX_BIN_DIR + "/korvex-admin' demo 99 >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
  return dir.path();
}

class CopiasAdminTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& e : fs::directory_iterator(demoFolder()))
      if (e.is_regular_file()) fs::copy_file(e.path(), fs::path(dir_.path()) / e.path().filename());
    previous_ = fs::current_path();
    fs::current_path(dir_.path());
    spit("Korvex.ini", "[Usuarios]\r\nClave=00112233445566778899AABBCCDDEEFF\r\nIteraciones=1000\r\n");
    setInstallationSettingsFile("Korvex.ini");
    setUi(&ui_);
  }
  void TearDown() override {
    openCompanies().clear();
    ui_.verify();
    setUi(nullptr);
    fs::current_path(previous_);
  }

  Outcome admin(const std::string& args) {
    std::string cmd = "cd '" + dir_.path() + "' && '" + KORVEX_BIN_DIR + "/korvex-admin' " + args + " </dev/null 2>&1";
    Outcome r{0, {}};
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
  }

  ResultadoRestaurar restore(const std::string& zip, const std::string& from, const std::string& code) {
    OpcionesRestaurar o;
    o.archivo = zip;
    o.desde = from;
    o.codigo = code;
    o.admin = std::string(KORVEX_BIN_DIR) + "/korvex-admin";
    NullProgress sink;
    return Restaurar(o, sink);
  }

  TempDir dir_;
  fs::path previous_;
  ScriptedUi ui_;
};

TEST_F(CopiasAdminTest, BackupAndRestoreFromTheCommandLine) {
  Outcome b = admin("backup 99 --out copias/lunes");
  EXPECT_EQ(b.code, 1) << b.out;  // no such folder: nothing written
  fs::create_directory("copias");
  b = admin("backup 99 --out copias/lunes");
  ASSERT_EQ(b.code, 0) << b.out;
  ASSERT_TRUE(fs::exists("copias/lunes.zip"));
  EXPECT_EQ(std::system("unzip -tq copias/lunes.zip >/dev/null"), 0);

  Outcome r = admin("restore copias/lunes.zip 98");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(admin("check 98").code, 0);
  for (const char* t : {"PORTES", "LINEAS", "LIQUID", "CLIENT"})
    EXPECT_EQ(slurp(tableFileName(t, "98")), slurp(tableFileName(t, "99"))) << t;
  EXPECT_FALSE(fs::exists("$Restaurar"));

  // Over an existing company only with --yes.
  Outcome refused = admin("restore copias/lunes.zip 99");
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.out.find("--yes"), std::string::npos) << refused.out;
  EXPECT_EQ(admin("--yes restore copias/lunes.zip 99").code, 0);
  EXPECT_EQ(admin("check 99").code, 0);

  // Two companies in one archive: the one to restore must be named.
  ASSERT_EQ(admin("backup 98 99 --no-formats --out copias/todas.zip").code, 0);
  EXPECT_EQ(admin("restore copias/todas.zip 97").code, 1);
  EXPECT_EQ(admin("restore copias/todas.zip 97 --from 98").code, 0);

  for (const char* bad : {"backup 99", "backup --out x.zip", "backup 99 --out x.zip --wait", "restore x.zip",
                          "backup 99 --out x.zip --wait nunca"})
    EXPECT_EQ(admin(bad).code, 2) << bad;
  EXPECT_EQ(admin("backup 77 --out x.zip").code, 1);
  EXPECT_EQ(admin("backup 99 --out CONFIG99.DBF").code, 1);
}

// Another workstation editing a trip sheet: the scripted backup waits as long as it was
// told, then gives up naming the table, and the old archive stays.
TEST_F(CopiasAdminTest, AHeldTripSheetStopsAScriptedBackupNamingTheTable) {
  ASSERT_EQ(admin("backup 99 --out lunes.zip").code, 0);
  const std::string old = slurp("lunes.zip");
  OtherWorkstation editing([] {
    static TEmpresa e;
    e.cCodigo = "99";
    if (!e.Open()) return false;
    e.oPartes->GoTop();
    return e.oPartes->RegLock();
  });
  ASSERT_TRUE(editing.holding());
  Outcome b = admin("backup 99 --out lunes.zip --wait 1");
  EXPECT_EQ(b.code, 1);
  EXPECT_NE(b.out.find("La tabla PARTES99 tiene un registro en edición o una grabación en curso."),
            std::string::npos)
      << b.out;
  EXPECT_EQ(slurp("lunes.zip"), old);
  editing.leave();
  EXPECT_EQ(admin("backup 99 --out lunes.zip --wait 1").code, 0);
}

// A workstation saving freight notes all the time: every archive taken meanwhile holds a
// company whose notes, lines and settlement agree (the restore's check says so).
TEST_F(CopiasAdminTest, ArchivesTakenWhileNotesAreSavedRestoreSound) {
  engine::TDbf::SetCommitSync(false);
  pid_t child = fork();
  if (child == 0) {
    // A clerk whose save meets the backup's hold says "retry", as the prompt invites.
    struct Patient : StderrUi {
      bool yesNo(const std::string&, const std::string&) override { return true; }
      bool retry(const std::string&, const std::string&) override { return true; }
    };
    static Patient patient;
    setUi(&patient);
    TEmpresa e;
    e.cCodigo = "99";
    if (!e.Open()) _exit(3);
    auto partes = e.GetPartes();
    partes->GoBottom();
    for (int i = 0; i < 100000; ++i) {
      operations::PorteDatos n;
      n.cPeriodo = partes->GetText("PERIODO");
      n.cNumero = partes->GetText("NUMERO");
      n.cPAlbaran = n.cPeriodo;
      n.dFAlbaran = partes->GetDate("FECHA");
      n.cCodCli = "000001";
      n.nKms = Decimal(100 + i % 50);
      n.nPrecio = Decimal(250 + i % 7);
      n.nTipoIva = Decimal(21);
      if (!operations::GuardarPorte(e, n)) _exit(4);
      // A clerk, however quick, is not a loop: between two saves the company is free
      // for a moment, which is when the backup takes its hold. Without any gap the
      // backup could only wait out its time (a batch job gives the same message).
      usleep(1000);
    }
    _exit(0);
  }
  ASSERT_GT(child, 0);
  std::vector<std::string> archives;
  // Each copy starts only once the clerk has saved more notes since the last one, so
  // every archive is taken in the middle of the writing however loaded the machine is.
  std::uintmax_t seen = fs::file_size(tableFileName("PORTES", "99"));
  for (int i = 0; i < 6; ++i) {
    for (int wait = 0; wait < 600 && fs::file_size(tableFileName("PORTES", "99")) == seen; ++wait) usleep(50000);
    seen = fs::file_size(tableFileName("PORTES", "99"));
    OpcionesCopia o;
    o.empresas = {"99"};
    o.formatos = false;
    o.destino = "durante" + std::to_string(i) + ".zip";
    o.espera = 30;
    NullProgress sink;
    ResultadoCopia r = HacerCopia(o, sink);
    EXPECT_TRUE(r.ok) << r.mensaje;
    if (r.ok) archives.push_back(r.destino);
  }
  int status = 0;
  const bool running = waitpid(child, &status, WNOHANG) == 0;
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  EXPECT_TRUE(running) << "the saving process stopped early, status " << status;
  engine::TDbf::SetCommitSync(true);
  std::set<std::string> sizes;
  for (size_t i = 0; i < archives.size(); ++i) {
    const std::string code = "9" + std::to_string(i);
    ResultadoRestaurar r = restore(archives[i], "99", code);
    EXPECT_TRUE(r.ok) << archives[i] << ": " << r.mensaje;
    Outcome check = admin("check " + code);
    EXPECT_EQ(check.code, 0) << check.out;
    sizes.insert(std::to_string(fs::file_size(tableFileName("PORTES", code))));
  }
  // The notes were really being written between the copies.
  EXPECT_GT(sizes.size(), 1u);
}

// Whatever is wrong with an archive, the data folder is left exactly as it was.
TEST_F(CopiasAdminTest, DamagedOrHostileArchivesChangeNothing) {
  ASSERT_EQ(admin("backup 99 --out buena.zip").code, 0);
  auto good = entriesOf("buena.zip");
  auto with = [&](std::function<void(std::vector<std::pair<std::string, std::string>>&)> change) {
    auto e = good;
    change(e);
    return e;
  };
  auto entry = [](std::vector<std::pair<std::string, std::string>>& e, const std::string& name) -> std::string& {
    for (auto& [n, b] : e)
      if (n == name) return b;
    static std::string none;
    return none;
  };
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> entries;
    const char* message;
    bool asks = false;  // sound enough that replacing 98 is asked before the check refuses it
  };
  std::vector<Case> cases = {
      {"salida de la carpeta", with([](auto& e) { e.front().first = "../CONFIG99.DBF"; }), "no permitido"},
      {"ruta", with([](auto& e) { e.front().first = "sub/CONFIG99.DBF"; }), "no permitido"},
      {"ruta de Windows", with([](auto& e) { e.front().first = "C:\\CONFIG99.DBF"; }), "no permitido"},
      {"nombre repetido", with([](auto& e) { e.insert(e.begin(), {"config99.dbf", "x"}); }), "dos veces"},
      {"nombre desconocido", with([](auto& e) { e.insert(e.begin(), {"Korvex.ini", "[Usuarios]\r\nClave=1"}); }),
       "inesperado"},
      {"sin descripción", with([](auto& e) { e.pop_back(); }), "KORVEX-COPIA.INI"},
      {"estructura más reciente",
       with([&](auto& e) {
         IniFile d;
         d.parse(e.back().second);
         d.set("Copia", "Estructura", std::to_string(kStructureRelease + 1));
         e.back().second = d.text();
       }),
       "versión más reciente"},
      {"tabla que falta", with([](auto& e) { e.erase(e.begin() + 1); }), "no contiene CLIENT99.DBF"},
      {"tabla dañada", with([&](auto& e) { entry(e, "PORTES99.DBF").resize(100); }), "revisión", true},
  };
  // The archive cut short, and one with a byte changed inside an entry.
  const std::string bytes = slurp("buena.zip");
  ASSERT_EQ(admin("restore buena.zip 98").code, 0);  // the good one restores (then 98 exists too)
  const auto before = snapshot(".");
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string zip = "mala" + std::to_string(i++) + ".zip";
    makeZip(zip, c.entries);
    for (const char* code : {"97", "98"}) {
      if (c.asks && std::string(code) == "98") ui_.expectNoYes("ya existe", true).expectNoYes("completamente seguro", true);
      ResultadoRestaurar r = restore(zip, "99", code);
      ui_.verify();
      EXPECT_FALSE(r.ok);
      EXPECT_NE(r.mensaje.find(c.message), std::string::npos) << r.mensaje;
    }
    fs::remove(zip);
    EXPECT_EQ(snapshot("."), before);
  }
  spit("corta.zip", bytes.substr(0, bytes.size() / 2));
  std::string flipped = bytes;
  flipped[bytes.size() / 3] ^= 0x55;
  spit("alterada.zip", flipped);
  const auto withBroken = snapshot(".");
  for (const char* zip : {"corta.zip", "alterada.zip"}) {
    SCOPED_TRACE(zip);
    ResultadoRestaurar r = restore(zip, "99", "97");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(snapshot("."), withBroken);
  }
}

// The users' passwords of a restored company keep working whether the installation had
// the same key, none, or another one; the installation's own key is never replaced.
TEST_F(CopiasAdminTest, OldPasswordsLogInWhateverTheInstallationKey) {
  const std::string stored = ENCRIPTA("vieja").value();
  {
    TEmpresa e;
    e.cCodigo = "99";
    ASSERT_TRUE(e.Open());
    e.oConfig->GoTop();
    ASSERT_TRUE(e.oConfig->RegLock());
    std::string user = "U" + std::string("Administrador") + std::string(17, ' ') + "(Con acceso a todo)" +
                       std::string(11, ' ') + stored;
    e.oConfig->PutText("USUARIOS", user);
    e.oConfig->PutText("SENDMAIL", "A1B2C3D4");  // mail settings enciphered on this installation
    e.oConfig->Commit();
    e.oConfig->RegUnlock();
    e.Close();
  }
  ASSERT_EQ(admin("backup 99 --out u.zip").code, 0);
  auto storedIn = [](const std::string& code) {
    engine::TDbf c;
    c.New(tableFileName("CONFIG", code), "CFG" + code, false, "");
    EXPECT_TRUE(c.Open(false, false));
    c.GoTop();
    std::string memo = c.GetText("USUARIOS");
    return memo.size() >= 125 ? memo.substr(61, 64) : memo;
  };
  const IniFile original = [] {
    IniFile i;
    (void)i.load("Korvex.ini");
    return i;
  }();
  struct Case {
    const char* what;
    const char* ini;  // the installation's settings before the restore
    bool ownKey;      // the company gets its own
  } cases[] = {
      {"misma clave", "[Usuarios]\r\nClave=00112233445566778899AABBCCDDEEFF\r\nIteraciones=1000\r\n", false},
      {"sin clave", "", false},
      {"otra clave", "[Usuarios]\r\nClave=FFEEDDCCBBAA99887766554433221100\r\nIteraciones=2000\r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (companyExists(engine::FileSystem::get(), "", "98"))
      ui_.expectNoYes("ya existe", true).expectNoYes("completamente seguro", true);
    spit("Korvex.ini", c.ini);
    const std::string before = slurp("Korvex.ini");
    ResultadoRestaurar r = restore("u.zip", "99", "98");
    ASSERT_TRUE(r.ok) << r.mensaje;
    EXPECT_EQ(ENCRIPTA("vieja", "98").value(), storedIn("98"));
    EXPECT_NE(ENCRIPTA("otra", "98").value(), storedIn("98"));
    EXPECT_EQ(claveEmpresa("98").has_value(), c.ownKey);
    // The mail password was enciphered elsewhere: the user is told to type it again.
    bool mailNote = false;
    for (const auto& a : r.avisos) mailNote = mailNote || a.find("contraseña de la cuenta de correo") != std::string::npos;
    EXPECT_EQ(mailNote, c.ownKey || !*c.ini);
    if (*c.ini) {
      IniFile now;
      ASSERT_TRUE(now.load("Korvex.ini"));
      IniFile was;
      was.parse(before);
      EXPECT_EQ(now.get("Usuarios", "Clave"), was.get("Usuarios", "Clave"));
    } else {
      EXPECT_EQ(claveInstalacion()->clave, "00112233445566778899AABBCCDDEEFF");
    }
  }
  ui_.verify();

  // The company's own key follows it to a new code and goes with it when deleted.
  {
    TEmpresa e;
    e.cCodigo = "98";
    ASSERT_TRUE(e.Open());
    ASSERT_TRUE(e.Cambiar("96"));
    e.Close();
  }
  EXPECT_FALSE(claveEmpresa("98"));
  ASSERT_TRUE(claveEmpresa("96"));
  EXPECT_EQ(ENCRIPTA("vieja", "96").value(), storedIn("96"));
  ASSERT_TRUE(BorrarEmpresa("96", false));
  EXPECT_FALSE(claveEmpresa("96"));
  (void)original;
}

// A company file that cannot be moved in half-way: the files already moved go, the old
// company comes back whole.
TEST_F(CopiasAdminTest, ARestoreThatCannotMoveInPutsTheOldCompanyBack) {
  ASSERT_EQ(admin("backup 99 --out c.zip").code, 0);
  const auto before = snapshot(".");
  ResultadoRestaurar r;
  {
    FaultyFileSystem faulty;
    faulty.arm({FaultyFileSystem::Op::Rename, "$Restaurar/PORTES99.DBF"});
    ui_.expectNoYes("ya existe", true).expectNoYes("completamente seguro", true);
    r = restore("c.zip", "99", "99");
    EXPECT_GT(faulty.refused(), 0);
  }
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.mensaje.find("PORTES99.DBF"), std::string::npos) << r.mensaje;
  EXPECT_EQ(snapshot("."), before);
  EXPECT_EQ(admin("check 99").code, 0);
}

// Formats come back only when asked for, and one that exists here is replaced only when
// the user says so.
TEST_F(CopiasAdminTest, FormatsAreRestoredOnRequestAskingBeforeReplacingOne) {
  spit("CLIENT.FRN", "listado de la copia");
  spit("Factura.fto", "formato de la copia");
  ASSERT_EQ(admin("backup 99 --out f.zip").code, 0);
  spit("CLIENT.FRN", "listado de este puesto");
  fs::remove("Factura.fto");

  OpcionesRestaurar o;
  o.archivo = "f.zip";
  o.codigo = "98";
  o.desde = "99";
  o.admin = std::string(KORVEX_BIN_DIR) + "/korvex-admin";
  NullProgress sink;
  ResultadoRestaurar r = Restaurar(o, sink);
  ASSERT_TRUE(r.ok) << r.mensaje;
  EXPECT_FALSE(fs::exists("Factura.fto"));  // not asked for

  o.formatos = true;
  o.desde.clear();  // formats only
  ui_.expectNoYes("El formato CLIENT.FRN ya existe.", false);
  r = Restaurar(o, sink);
  ASSERT_TRUE(r.ok) << r.mensaje;
  ui_.verify();
  EXPECT_EQ(slurp("CLIENT.FRN"), "listado de este puesto");
  EXPECT_EQ(slurp("Factura.fto"), "formato de la copia");

  ui_.expectNoYes("El formato CLIENT.FRN ya existe.", true).expectNoYes("El formato Factura.fto ya existe.", true);
  r = Restaurar(o, sink);
  ASSERT_TRUE(r.ok) << r.mensaje;
  EXPECT_EQ(slurp("CLIENT.FRN"), "listado de la copia");
  EXPECT_FALSE(fs::exists("$Restaurar"));
}

// Two restores never share the private folder, and files an unfinished restore set
// aside (the only copy of a company) are never emptied by the next one.
TEST_F(CopiasAdminTest, ASecondRestoreIsRefusedAndFilesLeftAsideAreKept) {
  ASSERT_EQ(admin("backup 99 --out c.zip").code, 0);
  {
    OtherWorkstation restoring([] {
      fs::create_directory("$Restaurar");
      int fd = ::open("$Restaurar", O_RDONLY | O_DIRECTORY);
      return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    });
    ASSERT_TRUE(restoring.holding());
    spit("$Restaurar/suyo.tmp", "del otro puesto");
    ResultadoRestaurar r = restore("c.zip", "99", "98");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.mensaje.find("Otro puesto está restaurando"), std::string::npos) << r.mensaje;
    EXPECT_EQ(slurp("$Restaurar/suyo.tmp"), "del otro puesto");
    EXPECT_FALSE(companyExists(engine::FileSystem::get(), "", "98"));
  }
  fs::remove_all("$Restaurar");
  fs::create_directories("$Restaurar/$Anterior");
  spit("$Restaurar/$Anterior/PORTES98.DBF", "la única copia");
  ResultadoRestaurar r = restore("c.zip", "99", "98");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.mensaje.find("no pudo terminar"), std::string::npos) << r.mensaje;
  EXPECT_EQ(slurp("$Restaurar/$Anterior/PORTES98.DBF"), "la única copia");
  fs::remove_all("$Restaurar");
  // Without the tool that checks it, no company is brought in.
  OpcionesRestaurar lost;
  lost.archivo = "c.zip";
  lost.desde = "99";
  lost.codigo = "98";
  lost.admin = "/no/existe/korvex-admin";
  NullProgress sink;
  r = Restaurar(lost, sink);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.mensaje.find("No se encuentra el programa /no/existe/korvex-admin"), std::string::npos) << r.mensaje;
  EXPECT_FALSE(companyExists(engine::FileSystem::get(), "", "98"));
  r = restore("c.zip", "99", "98");
  EXPECT_TRUE(r.ok) << r.mensaje;
  EXPECT_FALSE(fs::exists("$Restaurar"));
}

}  // namespace
}  // namespace korvex::data::testutil
