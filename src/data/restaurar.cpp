#include "data/restaurar.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "core/codepage.h"
#include "core/ui.h"
#include "data/catalogue.h"
#include "data/empresa.h"
#include "data/instalacion.h"
#include "data/sql_lock.h"
#include "engine/file.h"
#include "engine/table_error.h"
#include "engine/tdbf.h"

namespace korvex::data {

namespace {

namespace stdfs = std::filesystem;

engine::FileSystem& files() { return engine::FileSystem::get(); }

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

bool validCode(std::string_view code) {
  return code.size() == 2 && std::isdigit(static_cast<unsigned char>(code[0])) &&
         std::isdigit(static_cast<unsigned char>(code[1]));
}

std::vector<std::string> split(const std::string& list) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos <= list.size() && !list.empty()) {
    size_t comma = list.find(',', pos);
    if (comma == std::string::npos) comma = list.size();
    std::string item = list.substr(pos, comma - pos);
    if (!item.empty()) out.push_back(item);
    pos = comma + 1;
  }
  return out;
}

// A name as a ZIP entry of a backup may be: plain, printable, short.
bool plainName(const std::string& n) {
  if (n.empty() || n.size() > 64 || n == "." || n.find("..") != std::string::npos) return false;
  for (unsigned char c : n)
    if (c < 32 || c == '/' || c == '\\' || c == ':' || c == 127) return false;
  return true;
}

// The name a company file of the archive takes under another code ("CLIENT01.DBF" of
// "01" as "98": "CLIENT98.DBF"), or "" when it is none of that company's files.
std::string renamedFor(const std::string& name, std::string_view from, std::string_view to) {
  auto fromNames = archivosEmpresa(from);
  auto toNames = archivosEmpresa(to);
  for (size_t i = 0; i < fromNames.size(); ++i)
    if (upper(fromNames[i]) == upper(name)) return toNames[i];
  return {};
}

// Runs the tool and keeps what it wrote; its exit code, or -1 when it could not run.
int runTool(const std::vector<std::string>& args, std::string* output) {
  int pipefd[2];
  if (pipe(pipefd) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) {
    close(pipefd[0]);
    close(pipefd[1]);
    return -1;
  }
  if (pid == 0) {
    dup2(pipefd[1], STDOUT_FILENO);
    dup2(pipefd[1], STDERR_FILENO);
    close(pipefd[0]);
    close(pipefd[1]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipefd[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) output->append(buf, static_cast<size_t>(n));
  close(pipefd[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The SENDMAIL memo of a CONFIG table file, blank when it cannot be read.
std::string sendmailOf(const std::string& configPath) {
  engine::TDbf c;
  c.New(configPath, "RESTAURARCONFIG", false, "");
  std::string memo;
  try {
    if (!c.Open(false, false)) return {};
    c.GoTop();
    if (!c.Eof()) memo = c.GetText("SENDMAIL");
    c.Close();
  } catch (const engine::EngineError&) {
  }
  memo.erase(std::remove_if(memo.begin(), memo.end(), [](char ch) { return ch == ' ' || ch == '\0' || ch == '\x1a'; }),
             memo.end());
  return memo;
}

// Puts the company's key in place: adopted, the company's own, or none needed.
Status applyKey(const ContenidoCopia& c, const std::string& from, const std::string& code, std::string* note) {
  const IniFile& d = c.descripcion;
  std::optional<ClaveUsuarios> archived;
  for (const std::string& suffix : {from, std::string()}) {
    std::string hex = d.get("Usuarios", "Clave" + suffix);
    if (hex.size() >= 32) {
      int it = std::atoi(d.get("Usuarios", "Iteraciones" + suffix).c_str());
      archived = ClaveUsuarios{hex, it >= 1000 ? it : 100000};
      break;
    }
  }
  if (!archived) return quitarClaveEmpresa(code);
  auto adopted = adoptarClaveInstalacion(*archived);
  if (!adopted) return adopted.status();
  if (*adopted) return quitarClaveEmpresa(code);
  if (claveInstalacion() == archived) return quitarClaveEmpresa(code);
  *note = "Las claves de los usuarios de la empresa se hicieron con la clave de otra instalación: se ha guardado "
          "como clave propia de la empresa " + code + ".";
  return guardarClaveEmpresa(code, *archived);
}

// The private folder of one restore, held with flock(2) on the folder itself so that a
// second restore (here or on another workstation) is refused instead of emptying it
// under the first. Files set aside from a restore that could not put them back are the
// only copy of a company: they are never emptied, and block the next restore until
// someone has looked at them.
class Folder {
 public:
  explicit Folder(std::string path) : path_(std::move(path)) {
    std::error_code ec;
    stdfs::create_directories(path_, ec);
    fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
      why_ = "No se puede crear la carpeta " + path_ + ".";
      return;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      why_ = "Otro puesto está restaurando una Copia de Seguridad. Espere a que termine.";
      return;
    }
    held_ = true;
    const stdfs::path aside = stdfs::path(path_) / "$Anterior";
    if (stdfs::exists(aside, ec) && !stdfs::is_empty(aside, ec)) {
      keep_ = true;
      why_ = "La carpeta " + aside.string() +
             " guarda los archivos de una empresa de una restauración que no pudo terminar. Revísela y vacíela "
             "antes de restaurar otra copia.";
      return;
    }
    for (const auto& e : stdfs::directory_iterator(path_, ec)) stdfs::remove_all(e.path(), ec);
    if (!stdfs::create_directories(aside, ec)) why_ = "No se puede crear la carpeta " + aside.string() + ".";
  }
  ~Folder() {
    std::error_code ec;
    // The old files are kept when they could not be put back: they are the only copy.
    if (held_ && !keep_) stdfs::remove_all(path_, ec);
    if (fd_ >= 0) ::close(fd_);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  // Empty when the folder is ours and ready; otherwise why not.
  const std::string& why() const { return why_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  void keep() { keep_ = true; }

 private:
  std::string path_;
  std::string why_;
  int fd_ = -1;
  bool held_ = false;
  bool keep_ = false;
};

}  // namespace

std::string adminJuntoAlPrograma() {
  std::error_code ec;
  stdfs::path self = stdfs::read_symlink("/proc/self/exe", ec);
  if (ec) return "korvex-admin";
  return (self.parent_path() / "korvex-admin").string();
}

Result<ContenidoCopia> leerCopia(const std::string& zip) {
  ContenidoCopia c;
  auto entries = listarZip(zip);
  if (!entries) return entries.status();
  c.entradas = *entries;
  auto refuse = [&](const std::string& why) {
    return Status::error("La copia " + zip + " no se puede restaurar: " + why);
  };
  std::vector<std::string> seen;
  for (const auto& e : c.entradas) {
    if (!plainName(e.name)) return refuse("contiene el nombre no permitido \"" + e.name + "\".");
    if (std::find(seen.begin(), seen.end(), upper(e.name)) != seen.end())
      return refuse("contiene dos veces " + e.name + ".");
    seen.push_back(upper(e.name));
  }
  if (std::find(seen.begin(), seen.end(), std::string(kCopiaIni)) == seen.end())
    return refuse("no es una Copia de Seguridad del programa (falta " + std::string(kCopiaIni) + ").");
  auto text = leerEntradaZip(zip, std::string(kCopiaIni), 1 << 20);
  if (!text) return text.status();
  c.descripcion.parse(*text);
  const IniFile& d = c.descripcion;
  c.version = d.get("Copia", "Version");
  c.fecha = d.get("Copia", "Fecha");
  c.estructura = std::atoi(d.get("Copia", "Estructura").c_str());
  for (const auto& code : split(d.get("Copia", "Empresas"))) {
    if (!validCode(code)) return refuse("el código de empresa \"" + code + "\" no es válido.");
    c.empresas.push_back({code, d.get("Empresa" + code, "Nombre"), {}});
  }
  for (const auto& e : c.entradas) {
    if (upper(e.name) == kCopiaIni) continue;
    if (esFormato(e.name)) {
      c.formatos.push_back(e.name);
      continue;
    }
    bool known = false;
    for (auto& emp : c.empresas)
      if (!renamedFor(e.name, emp.code, emp.code).empty()) {
        emp.archivos.push_back(e.name);
        known = true;
        break;
      }
    if (!known) return refuse("contiene el archivo inesperado " + e.name + ".");
  }
  return c;
}

ResultadoRestaurar Restaurar(const OpcionesRestaurar& o, ProgressSink& sink) {
  ResultadoRestaurar r;
  auto failWith = [&](const std::string& why) {
    r.mensaje = "No se ha restaurado la copia.\r\n\r\n" + why;
    return r;
  };
  if (!o.desde.empty() && !validCode(o.codigo)) return failWith("El código de empresa debe tener dos cifras.");
  auto read = leerCopia(o.archivo);
  if (!read) return failWith(read.message());
  const ContenidoCopia& c = *read;
  auto emp = std::find_if(c.empresas.begin(), c.empresas.end(), [&](auto& e) { return e.code == o.desde; });
  if (!o.desde.empty() && emp == c.empresas.end())
    return failWith("La copia no contiene la empresa " + o.desde + ".");
  if (c.estructura > kStructureRelease)
    return failWith("La copia se hizo con una versión más reciente del programa (" + c.version +
                    "). Actualice el programa antes de restaurarla.");
  if (emp != c.empresas.end())
    for (const auto& name : archivosEmpresa(o.desde))
      if (archivoImprescindible(name, o.desde) &&
          std::none_of(emp->archivos.begin(), emp->archivos.end(), [&](auto& a) { return upper(a) == upper(name); }))
        return failWith("La copia no contiene " + name + ".");
  const bool company = emp != c.empresas.end();
  if (company)
    for (auto& open : openCompanies())
      if (open->lOpened && open->cCodigo == o.codigo)
        return failWith("La empresa " + o.codigo + " está abierta. Ciérrela antes de restaurar la copia.");
  const bool exists = company && companyExists(files(), "", o.codigo);
  std::string existing = o.codigo;
  for (const auto& entry : GETALLEMPRESAS(true))
    if (entry.rfind(o.codigo + " - ", 0) == 0) existing = cp1252::toUtf8(entry);
  if (exists && (!ui().noYes("La empresa " + existing +
                             " ya existe. Todos sus datos se sustituirán por los de la copia.\r\n\r\n¿Desea continuar?") ||
                 !ui().noYes("¿ Está completamente seguro ?"))) {
    r.mensaje = "No se ha restaurado la copia.";
    r.cancelado = true;
    return r;
  }

  Folder work{std::string(kCarpetaRestaurar)};
  if (!work.why().empty()) return failWith(work.why());
  std::string mailNote, keyNote;
  if (emp != c.empresas.end()) {
    // Extract under the new code.
    sink.label("Extrayendo los archivos de la copia");
    int done = 0;
    for (const auto& name : emp->archivos) {
      sink.progress(done++, static_cast<int>(emp->archivos.size()));
      if (Status s = extraerEntradaZip(o.archivo, name, work / renamedFor(name, o.desde, o.codigo)); !s)
        return failWith(s.message());
    }
    // The restored company must open and pass the check where it lies now.
    const std::string admin = o.admin.empty() ? adminJuntoAlPrograma() : o.admin;
    if (::access(admin.c_str(), X_OK) != 0)
      return failWith("No se encuentra el programa " + admin +
                      ", que revisa la empresa restaurada antes de sustituir nada. Instálelo junto al programa.");
    for (const char* cmd : {"open", "check"}) {
      sink.label(std::string(cmd == std::string("open") ? "Abriendo" : "Revisando") + " la empresa restaurada");
      std::string out;
      const int rc = runTool({admin, "--dir", std::string(kCarpetaRestaurar), cmd, o.codigo}, &out);
      if (rc != 0)
        return failWith("La empresa de la copia no ha superado la revisión (" + std::string(cmd) +
                        (rc < 0 ? ": no se puede ejecutar " + admin : "") + "); no se ha cambiado nada.\r\n\r\n" +
                        cp1252::toUtf8(out));
    }
    if (!sendmailOf(work / tableFileName("CONFIG", o.codigo)).empty()) {
      auto here = claveInstalacion();
      if (!here || here->clave != c.descripcion.get("Usuarios", "Clave"))
        mailNote = "La copia se hizo en otra instalación: deberá escribir de nuevo la contraseña de la cuenta de "
                   "correo en la configuración de la empresa " + o.codigo + ".";
    }

    // Move in, the old company set aside and put back on any failure.
    std::unique_ptr<engine::TDbf> held;
    if (exists) {
      held = holdCompany(o.codigo, false);
      if (!held) return failWith("La empresa " + o.codigo + " está en uso en otro puesto.");
    }
    auto all = archivosEmpresa(o.codigo);
    for (const auto& idx : indexFileTables()) all.push_back(indexFileName(idx, o.codigo));
    // CONFIG last both ways: while it exists, the company is there.
    const std::string config = tableFileName("CONFIG", o.codigo);
    std::stable_partition(all.begin(), all.end(), [&](const std::string& n) { return n != config; });
    std::vector<std::pair<std::string, std::string>> asideMoves, inMoves;  // from, to
    Status moved;
    for (const auto& name : all) {
      const std::string path = companyFilePath(files(), "", name);
      if (!files().exists(path)) continue;
      moved = files().rename(path, work / "$Anterior/" + name);
      if (!moved) break;
      asideMoves.emplace_back(path, work / "$Anterior/" + name);
    }
    if (moved)
      for (const auto& name : all) {
        const std::string from = work / name;
        if (!files().exists(from)) continue;
        moved = files().rename(from, name);
        if (!moved) break;
        inMoves.emplace_back(from, name);
      }
    if (!moved) {
      std::string stuck;
      for (auto it = inMoves.rbegin(); it != inMoves.rend(); ++it)
        if (Status s = files().remove(it->second); !s) stuck += "\r\n" + s.message();
      for (auto it = asideMoves.rbegin(); it != asideMoves.rend(); ++it)
        if (Status s = files().rename(it->second, it->first); !s) stuck += "\r\n" + s.message();
      if (!stuck.empty()) work.keep();
      return failWith(moved.message() +
                      (stuck.empty() ? std::string()
                                     : "\r\n\r\nNo se han podido devolver a su sitio (quedan en " +
                                           std::string(kCarpetaRestaurar) + "/$Anterior):" + stuck));
    }
    held.reset();
    if (Status s = applyKey(c, o.desde, o.codigo, &keyNote); !s)
      r.avisos.push_back("No se ha podido guardar la clave de los usuarios: " + s.message());
  }

  if (o.formatos)
    for (const auto& name : c.formatos) {
      const std::string here = companyFilePath(files(), "", name);
      if (files().exists(here)) {
        const std::string q = "El formato " + name + " ya existe.\r\n\r\n¿Desea sustituirlo por el de la copia?";
        if (o.reemplazarFormato ? !o.reemplazarFormato(name) : !ui().noYes(q)) continue;
      }
      if (Status s = extraerEntradaZip(o.archivo, name, work / name); !s) {
        r.avisos.push_back("No se ha restaurado el formato " + name + ": " + s.message());
        continue;
      }
      if (Status s = files().rename(work / name, here); !s)
        r.avisos.push_back("No se ha restaurado el formato " + name + ": " + s.message());
    }
  if (!keyNote.empty()) r.avisos.push_back(keyNote);
  if (!mailNote.empty()) r.avisos.push_back(mailNote);
  SETEMPRESA();
  r.ok = true;
  r.mensaje = emp != c.empresas.end() ? "La empresa " + o.codigo + " - " + cp1252::toUtf8(emp->nombre) +
                                            " se ha restaurado correctamente."
                                      : "Los formatos se han restaurado correctamente.";
  return r;
}

}  // namespace korvex::data
