/*
 * Builds and reads the backup ZIP archives of one or more companies and their print formats.
 * HacerCopia checks the destination, adds up what exists, then for each company waits until a
 * CompanyHold locks the settlement bytes and every data table, copies the files beside the archive
 * under that hold, releases it and streams the copies into a Writer. Formats and a description
 * entry follow; the archive is read back by verify and only then renamed over the destination. On
 * the reading side, Reader opens an archive, currentInfo recovers 64-bit sizes, and readCurrent
 * inflates an entry while checking its size and CRC.
 */
#include "data/copias.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unzip.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

#include "core/codepage.h"
#include "core/ini.h"
#include "core/version.h"
#include "data/catalogue.h"
#include "data/empresa.h"
#include "data/instalacion.h"
#include "data/numbering.h"
#include "data/sql_lock.h"
#include "data/zip_io.h"
#include "engine/file.h"
#include "engine/table_error.h"
#include "engine/tdbf.h"

namespace korvex::data {

namespace {

engine::FileSystem& files() { return engine::FileSystem::get(); }

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

bool endsWithNoCase(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && upper(s.substr(s.size() - end.size())) == upper(end);
}

// Keeps the trailing slash: "copias/lunes.zip" gives "copias/", and a bare name gives "", so a
// prefix built from it stays relative to the current folder.
std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// DOS date and time (local time) in the form ZIP headers carry them.
uint32_t dosDateOf(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  // Before 1980 the date becomes 1 January 1980 at midnight: year 0, month 1, day 1, time 0.
  if (tm.tm_year < 80) return (1 << 21) | (1 << 16);  // 1/1/1980, the first a DOS date can say
  return (static_cast<uint32_t>(tm.tm_year - 80) << 25) | (static_cast<uint32_t>(tm.tm_mon + 1) << 21) |
         (static_cast<uint32_t>(tm.tm_mday) << 16) | (static_cast<uint32_t>(tm.tm_hour) << 11) |
         (static_cast<uint32_t>(tm.tm_min) << 5) | static_cast<uint32_t>(tm.tm_sec / 2);
}

// The date and attributes the archive gives a file: its modification time, and archive
// (32) plus read-only (1) when nobody may write it.
struct Stamp {
  uint32_t dosDate = 0;
  uint32_t attributes = 32;
};
Stamp stampOf(const std::string& path) {
  Stamp s;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    s.dosDate = dosDateOf(st.st_mtime);
    // Read-only only when no write bit is set for owner, group or others.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) s.attributes |= 1;
  } else {
    // When stat fails the entry gets the current time and only the archive attribute.
    s.dosDate = dosDateOf(std::time(nullptr));
  }
  return s;
}

std::string fechaHora() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char b[32];
  std::strftime(b, sizeof b, "%d/%m/%Y %H:%M:%S", &tm);
  return b;
}

// ---- the company held whole ------------------------------------------------------

// The settlement and pending-marks bytes and the file lock of the eighteen tables, all
// held or none.
class CompanyHold {
 public:
  // Empty on success; otherwise the table that refused, as "PARTES99", and the reason
  // when it is not simply busy.
  std::string tryTake(const std::string& code, std::string* reason) {
    // Drops anything still held first, so each retry starts from nothing; every failure below
    // releases everything again, so either all locks are held or none.
    release();
    const std::string liquid = companyFilePath(files(), "", tableFileName("LIQUID", code));
    auto f = files().open(liquid, engine::OpenMode::ReadWrite);
    if (!f) {
      *reason = f.message();
      return "LIQUID" + code;
    }
    bytes_ = std::move(*f);
    // Two one-byte exclusive locks on the settlement file. A failed call fills reason, which the
    // caller treats as an error; a lock simply refused leaves reason empty and is treated as busy,
    // to be waited for.
    for (unsigned long long off : {kSettlementOffset, kPendingMarksOffset}) {
      auto r = bytes_->tryLock(off, 1, engine::LockKind::Exclusive);
      if (!r) *reason = r.message();
      if (!r || !*r) {
        release();
        return "LIQUID" + code;
      }
      held_.push_back(off);
    }
    // Every data-file table is opened and file-locked in the order dataFileTables gives; the first
    // one refused releases all that were taken and names that table.
    for (const auto& table : dataFileTables()) {
      auto t = std::make_unique<engine::TDbf>();
      t->New(companyFilePath(files(), "", tableFileName(table, code)), "COPIA" + table + code, false, "");
      bool ok = false;
      try {
        ok = t->Open(false, false) && t->TryFileLock();
      } catch (const engine::EngineError& e) {
        *reason = e.what();
      }
      // A table another workstation has open exclusively (a reindex, a restore) is busy
      // like one with a record in edition: it is waited for.
      if (!ok) {
        release();
        return table + code;
      }
      tables_.push_back(std::move(t));
    }
    return {};
  }
  // Engine errors are swallowed because this runs from the destructor and from failure paths; with
  // nothing held it only clears empty lists.
  void release() {
    for (auto& t : tables_) {
      try {
        t->FileUnlock();
        t->Close();
      } catch (const engine::EngineError&) {
      }
    }
    tables_.clear();
    // held_ is non-empty only after bytes_ was set, so the byte unlocks always have a file.
    for (unsigned long long off : held_) (void)bytes_->unlock(off, 1);
    held_.clear();
    bytes_.reset();
  }
  ~CompanyHold() { release(); }

 private:
  std::unique_ptr<engine::File> bytes_;
  std::vector<unsigned long long> held_;
  std::vector<std::unique_ptr<engine::TDbf>> tables_;
};

std::string busyMessage(const std::string& table) {
  return "La tabla " + table + " tiene un registro en edición o una grabación en curso. ¿Desea seguir esperando?";
}

// ---- the archive being written ---------------------------------------------------

struct Written {
  // The size and CRC-32 are computed from the bytes read from the source, so verify compares the
  // archive's directory with what was actually read.
  std::string name;
  uint64_t size;
  uint32_t crc;
};

class Writer {
 public:
  Writer(const std::string& temp, ProgressSink& sink, uint64_t total)
      : temp_(temp), sink_(sink), total_(total), buffer_(kBloqueCopia) {
    // Goes through ZipIo's functions so that I/O errors are kept for messages. A failed open only
    // records the error; every later add then returns at once.
    zip_ = zipOpen2_64(temp.c_str(), APPEND_STATUS_CREATE, nullptr, io_.functions());
    if (!zip_) fail("Error al abrir o crear el fichero comprimido " + temp + ".");
  }
  ~Writer() {
    if (zip_) zipClose(zip_, nullptr);
  }

  bool failed() const { return !error_.empty(); }
  bool cancelled() const { return cancelled_; }
  const std::string& error() const { return error_; }
  const std::vector<Written>& written() const { return written_; }
  uint64_t done() const { return done_; }

  // Streams `path` into the entry `name`.
  bool addFile(const std::string& name, const std::string& path, const Stamp& stamp) {
    // Once failed or cancelled, nothing more is added: the first error stays the one reported.
    if (failed() || cancelled_) return false;
    auto f = files().open(path, engine::OpenMode::ReadOnly);
    if (!f) return fail("Error al abrir el fichero " + name + ".\r\n" + f.message());
    auto size = (*f)->size();
    if (!size) return fail("Error leyendo del fichero " + name + ".\r\n" + size.message());
    if (!open(name, stamp, *size)) return false;
    uint32_t crc = crc32(0L, Z_NULL, 0);
    uint64_t off = 0;
    for (;;) {
      size_t got = 0;
      if (Status s = (*f)->read(off, buffer_.data(), buffer_.size(), &got); !s)
        return fail("Error leyendo del fichero " + name + ".\r\n" + s.message());
      if (got == 0) break;
      crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer_.data()), static_cast<uInt>(got));
      if (zipWriteInFileInZip(zip_, buffer_.data(), static_cast<unsigned>(got)) != ZIP_OK) return zipFailed(name);
      off += got;
      done_ += got;
      // Percent of all bytes to read, capped at 100 because a file may have grown since the total
      // was summed; 30 MB done of 120 MB shows 25. A zero total shows 100.
      sink_.progress(static_cast<int>(total_ ? std::min<uint64_t>(done_ * 100 / total_, 100) : 100), 100);
      if (sink_.cancelled()) {
        // Stops in the middle of an entry; HacerCopia then discards the temporary archive.
        cancelled_ = true;
        return false;
      }
    }
    return close(name, off, crc);
  }

  // For text built in memory, such as the description: stamped with the current time and the
  // default archive attribute, with its CRC taken from the same bytes written.
  bool addText(const std::string& name, const std::string& text) {
    if (failed() || cancelled_) return false;
    Stamp stamp;
    stamp.dosDate = dosDateOf(std::time(nullptr));
    if (!open(name, stamp, text.size())) return false;
    if (!text.empty() && zipWriteInFileInZip(zip_, text.data(), static_cast<unsigned>(text.size())) != ZIP_OK)
      return zipFailed(name);
    return close(name, text.size(), crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(text.data()),
                                          static_cast<uInt>(text.size())));
  }

  // Writes the central directory and closes (and syncs) the temporary file.
  bool finish() {
    if (failed()) return false;
    const int rc = zipClose(zip_, nullptr);
    // Cleared so the destructor does not close the archive a second time.
    zip_ = nullptr;
    // io_.error() is a Status that converts to true when no I/O error was seen, so an I/O error
    // caught by ZipIo fails the close even when minizip reports success.
    if (rc != ZIP_OK || !io_.error()) return zipFailed("");
    return true;
  }

 private:
  bool open(const std::string& name, const Stamp& stamp, uint64_t size) {
    zip_fileinfo zi{};
    zi.dosDate = stamp.dosDate;
    zi.external_fa = stamp.attributes;
    // Zip64 only where a size needs it: older readers take the rest.
    const int zip64 = size >= 0xFFFFFFFFull ? 1 : 0;
    // Negative window bits produce raw deflate data without a zlib header, the form ZIP entries
    // store.
    if (zipOpenNewFileInZip3_64(zip_, name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                kNivelCompresion, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                zip64) != ZIP_OK)
      return zipFailed(name);
    return true;
  }
  bool close(const std::string& name, uint64_t size, uint32_t crc) {
    if (zipCloseFileInZip(zip_) != ZIP_OK) return zipFailed(name);
    written_.push_back({name, size, crc});
    return true;
  }
  bool zipFailed(const std::string& name) {
    // The I/O detail is appended only when ZipIo recorded an error.
    std::string why = io_.error() ? std::string() : "\r\n" + io_.error().message();
    return fail("Error al escribir " + (name.empty() ? std::string("el directorio") : name) +
                " en el fichero comprimido." + why);
  }
  bool fail(std::string why) {
    // Keeps the first error: later failures are usually consequences of it.
    if (error_.empty()) error_ = std::move(why);
    return false;
  }

  std::string temp_;
  ProgressSink& sink_;
  uint64_t total_;
  uint64_t done_ = 0;
  std::vector<char> buffer_;
  ZipIo io_;
  zipFile zip_ = nullptr;
  std::vector<Written> written_;
  std::string error_;
  bool cancelled_ = false;
};

// Reads the archive back: the same entries, in order, with the sizes and CRC-32 of the
// bytes that were read from the sources.
Status verify(const std::string& temp, const std::vector<Written>& written) {
  // Compares the directory read back with what was written, position by position, so a missing,
  // extra or reordered entry fails; only the stored sizes and CRCs are compared, the data is not
  // inflated again.
  auto entries = listarZip(temp);
  if (!entries) return entries.status();
  if (entries->size() != written.size())
    return Status::error("El fichero comprimido no tiene las entradas que se escribieron.");
  for (size_t i = 0; i < written.size(); ++i) {
    const EntradaZip& e = (*entries)[i];
    if (e.name != written[i].name || e.size != written[i].size || e.crc != written[i].crc)
      return Status::error("La entrada " + written[i].name + " del fichero comprimido no coincide con el original.");
  }
  return Status::ok();
}

// A consistent copy of a company's SQL data base at `to`, through SQLite's online backup.
Status backupSql(const std::string& from, const std::string& to) {
  // A rebuild replaces the file: none may start while it is read.
  auto guard = SqlFileGuard::forUse(files(), from);
  if (!guard) return guard.status();
  sqlite3* src = nullptr;
  sqlite3* dst = nullptr;
  auto closeBoth = [&] {
    if (src) sqlite3_close(src);
    if (dst) sqlite3_close(dst);
  };
  if (sqlite3_open_v2(from.c_str(), &src, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
      sqlite3_open_v2(to.c_str(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    // Takes the message from the handle whose open failed: the source when it has an error code,
    // otherwise the destination.
    std::string why = sqlite3_errmsg(src && sqlite3_errcode(src) != SQLITE_OK ? src : dst);
    closeBoth();
    return Status::error("No se puede copiar la base de datos " + baseName(from) + ": " + why);
  }
  // The source may be busy with writers from other workstations; each attempt waits up to five
  // seconds for their locks.
  sqlite3_busy_timeout(src, 5000);
  sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
  int rc = SQLITE_ERROR;
  if (b) {
    // In one step: a writer between steps would make SQLite start again.
    do {
      // A page count of -1 copies everything in one call; busy or locked retries after 50 ms, and
      // the loop ends at SQLITE_DONE or any other result code.
      rc = sqlite3_backup_step(b, -1);
      if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(50);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(b);
  }
  // Read before closing, since the message belongs to the destination handle.
  std::string why = sqlite3_errmsg(dst);
  closeBoth();
  if (rc != SQLITE_DONE) return Status::error("No se puede copiar la base de datos " + baseName(from) + ": " + why);
  return Status::ok();
}

void removeQuietly(const std::string& path) {
  // Failures are ignored: used for leftovers and cleanup, where a file that stays behind changes
  // no result.
  if (files().exists(path)) (void)files().remove(path);
}

struct Snapshot {
  std::string name;  // in the archive
  std::string path;  // the copy made under the hold
  Stamp stamp;       // of the original
};

// A plain copy through the file seam; stops (successfully) when the user cancels.
Status copyFile(const std::string& from, const std::string& to, ProgressSink& sink) {
  auto in = files().open(from, engine::OpenMode::ReadOnly);
  if (!in) return Status::error("Error al abrir el fichero " + baseName(from) + ".\r\n" + in.message());
  auto out = files().open(to, engine::OpenMode::ReadWrite, true);
  if (!out) return Status::error("No se puede crear " + to + ".\r\n" + out.message());
  // Truncating first means a longer leftover at the target keeps none of its tail.
  if (Status s = (*out)->truncate(0); !s) return s;
  std::vector<char> buf(4 * kBloqueCopia);
  uint64_t off = 0;
  for (;;) {
    size_t got = 0;
    if (Status s = (*in)->read(off, buf.data(), buf.size(), &got); !s)
      return Status::error("Error leyendo del fichero " + baseName(from) + ".\r\n" + s.message());
    if (got == 0) return Status::ok();
    if (Status s = (*out)->write(off, buf.data(), got); !s) return s;
    off += got;
    // A cancel returns success with a partial copy; the caller checks the sink and never archives
    // it.
    if (sink.cancelled()) return Status::ok();
  }
}

// The description of the archive.
std::string describe(const std::vector<std::string>& codes, const std::vector<std::vector<std::string>>& names,
                     const std::vector<std::string>& formats) {
  // An ini text with the program version, structure release, time, the company codes and format
  // names as comma lists, and one section per company with its name and file list.
  IniFile ini;
  ini.set("Copia", "Version", std::string(kProgramVersion));
  ini.set("Copia", "Estructura", std::to_string(kStructureRelease));
  ini.set("Copia", "Fecha", fechaHora());
  std::string list;
  for (const auto& c : codes) list += (list.empty() ? "" : ",") + c;
  ini.set("Copia", "Empresas", list);
  std::string fl;
  for (const auto& f : formats) fl += (fl.empty() ? "" : ",") + f;
  ini.set("Copia", "Formatos", fl);
  for (size_t i = 0; i < codes.size(); ++i) {
    std::string nl;
    for (const auto& n : names[i]) nl += (nl.empty() ? "" : ",") + n;
    const std::string section = "Empresa" + codes[i];
    // Takes the name from the entry beginning with the code and " - "; substr(5) drops the first
    // five characters, which for a two-character code are the code and the separator.
    for (const auto& entry : GETALLEMPRESAS(true))
      if (entry.rfind(codes[i] + " - ", 0) == 0) ini.set(section, "Nombre", entry.substr(5));
    ini.set(section, "Archivos", nl);
  }
  // The key the passwords were stored with (never the administrator's initial password
  // nor the mail key): a restore into another installation needs it to let users in.
  if (auto k = claveInstalacion()) {
    ini.set("Usuarios", "Clave", k->clave);
    ini.set("Usuarios", "Iteraciones", std::to_string(k->iteraciones));
  }
  for (const auto& c : codes)
    if (auto k = claveEmpresa(c)) {
      ini.set("Usuarios", "Clave" + c, k->clave);
      ini.set("Usuarios", "Iteraciones" + c, std::to_string(k->iteraciones));
    }
  return ini.text();
}

}  // namespace

// The table files of the company plus its pending-marks file.
std::vector<std::string> archivosEmpresa(std::string_view code) {
  auto names = GETALLFILES(code, false);
  names.push_back(pendingMarksFileName(code));
  return names;
}

// Essential means the table file or the memo file of a catalogue table; any other file of the
// company, such as an index or the pending marks, may be missing.
bool archivoImprescindible(std::string_view name, std::string_view code) {
  for (const TableDef& def : catalogue()) {
    if (upper(name) == upper(tableFileName(def.name, code))) return true;
    if (def.hasMemo && upper(name) == upper(memoFileName(def.name, code))) return true;
  }
  return false;
}

// "FACT01.FTO" qualifies; "FACT_1.FTO", a bare ".fto" or a name with a folder does not.
bool esFormato(std::string_view name) {
  return (endsWithNoCase(name, ".frn") || endsWithNoCase(name, ".fto")) && name.size() > 4 &&
         name.find('_') == std::string_view::npos && name.find('/') == std::string_view::npos;
}

// The .frn files first, then the .fto files, each sorted byte by byte; a folder that cannot be
// listed gives an empty list.
std::vector<std::string> archivosFormatos(const std::string& dir) {
  std::vector<std::string> frn, fto;
  auto entries = files().list(dir.empty() ? "." : dir);
  if (!entries) return {};
  for (const auto& n : *entries) {
    if (!esFormato(n)) continue;
    (endsWithNoCase(n, ".frn") ? frn : fto).push_back(n);
  }
  std::sort(frn.begin(), frn.end());
  std::sort(fto.begin(), fto.end());
  frn.insert(frn.end(), fto.begin(), fto.end());
  return frn;
}

std::string nombreCopia(const std::vector<std::string>& codes) {
  return codes.size() == 1 ? "Korvex" + codes.front() : std::string("Korvex");
}

// Trims trailing blanks and appends ".zip" when missing: "copias/lunes" becomes
// "copias/lunes.zip"; an empty path or one ending in a slash is refused.
Result<std::string> destinoCopia(const std::string& path) {
  std::string p = path;
  while (!p.empty() && p.back() == ' ') p.pop_back();
  if (p.empty() || p.back() == '/') return Status::error("Debe indicar el destino de la Copia de Seguridad.");
  if (!endsWithNoCase(p, ".zip")) p += ".zip";
  const std::string name = upper(baseName(p));
  // An archive named like the files it holds would be taken for one of them (and a
  // company or format file written over).
  auto refuse = [&] {
    return Status::error("El destino \"" + baseName(p) +
                         "\" es un archivo de empresa, de formatos o de configuración. Elija otro nombre.");
  };
  // The name without ".ZIP" is tested as a format, so the target "FACT01.FTO.ZIP" is refused.
  if (esFormato(name.substr(0, name.size() - 4)) || name == "KORVEX.INI.ZIP" || name == "IMPRESOS.CNF.ZIP")
    return refuse();
  for (const std::string ext : {".DBF.ZIP", ".CDX.ZIP", ".FPT.ZIP", ".DB.ZIP", ".PEN.ZIP", ".INI.ZIP", ".CNF.ZIP"})
    if (endsWithNoCase(name, ext)) return refuse();
  struct stat st {};
  // An existing folder is refused; a path that does not exist yet passes.
  if (::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return Status::error("El destino \"" + p + "\" es una carpeta.");
  return p;
}

ResultadoCopia HacerCopia(const OpcionesCopia& o, ProgressSink& sink) {
  ResultadoCopia r;
  auto failWith = [&](std::string why) {
    r.mensaje = "Se ha producido un error al hacer la Copia de Seguridad.\r\n\r\n" + why;
    return r;
  };
  auto dest = destinoCopia(o.destino);
  if (!dest) return failWith(dest.message());
  r.destino = *dest;
  // Every company is checked before anything is read or written.
  for (const auto& code : o.empresas)
    if (!companyExists(files(), "", code)) return failWith("La empresa " + code + " no existe.");

  // What will be read, for the progress bar and to refuse an empty archive.
  std::vector<std::vector<std::string>> present(o.empresas.size());
  uint64_t total = 0;
  // present[i] keeps the existing files in archivosEmpresa's order; a missing essential file stops
  // the copy, another missing file is skipped, and a size that cannot be read adds nothing to the
  // total.
  for (size_t i = 0; i < o.empresas.size(); ++i)
    for (const auto& name : archivosEmpresa(o.empresas[i])) {
      const std::string path = companyFilePath(files(), "", name);
      if (!files().exists(path)) {
        if (archivoImprescindible(name, o.empresas[i])) return failWith("Falta el fichero " + name + ".");
        continue;
      }
      present[i].push_back(name);
      if (auto f = files().open(path, engine::OpenMode::ReadOnly))
        if (auto s = (*f)->size()) total += *s;
    }
  std::vector<std::string> formats = o.formatos ? archivosFormatos() : std::vector<std::string>{};
  for (const auto& name : formats)
    if (auto f = files().open(name, engine::OpenMode::ReadOnly))
      if (auto s = (*f)->size()) total += *s;
  if (total == 0) return failWith("No ha seleccionado ningún archivo para la Copia de Seguridad.");

  // Written beside the destination so the last step is a rename inside the same folder:
  // "copias/lunes.zip" uses "copias/~lunes.zip.tmp".
  const std::string temp = folderOf(*dest) + "~" + baseName(*dest) + ".tmp";
  // What a copy killed half-way may have left.
  removeQuietly(temp);
  for (const auto& names : present)
    for (const auto& name : names) removeQuietly(temp + "." + name);
  sink.progress(0, 100);

  std::string error;
  {
    // The Writer's scope ends before the rename, so the archive is closed by then on every path.
    Writer w(temp, sink, total);
    for (size_t i = 0; i < o.empresas.size() && !w.failed() && !w.cancelled(); ++i) {
      const std::string& code = o.empresas[i];
      sink.label("Empresa " + code);
      CompanyHold hold;
      std::string reason, busy;
      // Wait for the company's writers, holding nothing meanwhile.
      for (;;) {
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
          reason.clear();
          busy = hold.tryTake(code, &reason);
          if (busy.empty() || !reason.empty() || sink.cancelled()) break;
          if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(o.espera)) break;
          // Refreshes the bar during the wait; total is non-zero here, as a zero total returned
          // earlier.
          sink.progress(static_cast<int>(std::min<uint64_t>(w.done() * 100 / total, 100)), 100);
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (busy.empty() || !reason.empty() || sink.cancelled()) break;
        if (!o.seguirEsperando || !o.seguirEsperando(busyMessage(busy))) break;
      }
      if (sink.cancelled()) break;
      if (!busy.empty()) {
        // An empty reason means the table was simply busy and the user stopped waiting; otherwise
        // the table could not be opened or locked.
        error = reason.empty() ? "La tabla " + busy +
                                     " tiene un registro en edición o una grabación en curso.\r\n\r\nTermine o "
                                     "cancele esa edición, en este o en otro puesto, y vuelva a hacer la Copia de "
                                     "Seguridad."
                               : "No se puede leer la tabla " + busy + ": " + reason;
        break;
      }
      // Under the hold the files are only copied beside the archive (a disk-speed copy);
      // compressing them, which takes far longer, waits until writers may go on.
      const auto held = std::chrono::steady_clock::now();
      std::vector<Snapshot> snaps;
      for (const auto& name : present[i]) {
        const std::string path = companyFilePath(files(), "", name);
        if (!files().exists(path)) {
          // Gone since the list was made (the pending marks once their months were recomputed).
          if (archivoImprescindible(name, code)) error = "Falta el fichero " + name + ".";
          continue;
        }
        Snapshot snap{name, temp + "." + name, stampOf(path)};
        // Recorded before the copy, so a half-written snapshot is removed below as well.
        snaps.push_back(snap);
        // The SQL database goes through SQLite's online backup; every other file is copied byte
        // for byte.
        Status s = upper(name) == upper(sqlFileName(code)) ? backupSql(path, snap.path) : copyFile(path, snap.path, sink);
        if (!s) {
          error = s.message();
          break;
        }
        if (sink.cancelled()) break;
      }
      // Released before compressing, which is the slow part.
      hold.release();
      // The longest time any one company was held.
      r.segundosBloqueo = std::max(
          r.segundosBloqueo, std::chrono::duration<double>(std::chrono::steady_clock::now() - held).count());
      for (const auto& snap : snaps) {
        // Each snapshot is added only while there is no error or cancel, and is removed either
        // way.
        if (error.empty() && !sink.cancelled()) w.addFile(snap.name, snap.path, snap.stamp);
        removeQuietly(snap.path);
      }
      if (sink.cancelled()) break;
      if (!error.empty()) break;
    }
    // Formats are added straight from their files, without any hold.
    for (const auto& name : formats) {
      if (!error.empty() || w.failed() || w.cancelled()) break;
      w.addFile(name, name, stampOf(name));
    }
    if (error.empty() && !w.failed() && !w.cancelled()) {
      std::vector<std::string> formatNames;
      // Only the formats that were actually written are named in the description.
      for (const auto& w2 : w.written())
        if (esFormato(w2.name)) formatNames.push_back(w2.name);
      // The description is the last entry, after every file it lists.
      w.addText(std::string(kCopiaIni), describe(o.empresas, present, formatNames));
      w.finish();
    }
    // The writer's error counts only when nothing failed earlier.
    if (error.empty()) error = w.error();
    r.cancelada = w.cancelled() || sink.cancelled();
    if (error.empty() && !r.cancelada) {
      // Runs only after finish closed the archive; a failed or cancelled copy never reaches it.
      if (Status s = verify(temp, w.written()); !s) error = s.message();
    }
    if (error.empty() && !r.cancelada) {
      for (const auto& e : w.written()) r.archivos.push_back(e.name);
      r.bytes = w.done();
    }
  }
  if (error.empty() && !r.cancelada) {
    // The destination is replaced only after verification.
    if (Status s = files().rename(temp, *dest); !s) error = "No se puede sustituir " + *dest + ".\r\n" + s.message();
  }
  if (!error.empty() || r.cancelada) {
    // Any failure or cancel removes the temporary archive and reports no files or bytes.
    removeQuietly(temp);
    r.archivos.clear();
    r.bytes = 0;
    if (r.cancelada) {
      r.mensaje = "La Copia de Seguridad ha sido cancelada.";
      return r;
    }
    return failWith(error);
  }
  sink.progress(100, 100);
  r.ok = true;
  r.mensaje = "La Copia de Seguridad ha sido realizada con éxito.";
  return r;
}

// ---- reading -------------------------------------------------------------------------

namespace {

class Reader {
 public:
  // unz_ stays null when the file cannot be opened as an archive; callers test get() before using
  // it.
  explicit Reader(const std::string& zip) { unz_ = unzOpen2_64(zip.c_str(), io_.functions()); }
  ~Reader() {
    if (unz_) unzClose(unz_);
  }
  unzFile get() const { return unz_; }
  Status failure(const std::string& what) const {
    // The I/O detail is appended only when ZipIo recorded an error.
    return Status::error(what + (io_.error() ? std::string() : "\r\n" + io_.error().message()));
  }

 private:
  ZipIo io_;
  unzFile unz_ = nullptr;
};

// The sizes of the current entry. minizip's reader takes a 64-bit size from the Zip64
// extra field only on 32-bit builds (it compares with an unsigned long of -1), so where
// the directory says 0xFFFFFFFF the field is read here.
Status currentInfo(Reader& r, const std::string& name, unz_file_info64* info) {
  // 65536 bytes holds the longest extra field a 16-bit length allows.
  std::vector<unsigned char> extra(65536);
  if (unzGetCurrentFileInfo64(r.get(), info, nullptr, 0, extra.data(), static_cast<uLong>(extra.size()), nullptr, 0) !=
      UNZ_OK)
    return r.failure("La copia está dañada: no se puede leer " + name + ".");
  const size_t n = std::min<size_t>(info->size_file_extra, extra.size());
  // Little-endian readers, the byte order of ZIP fields.
  auto u16 = [&](size_t at) { return static_cast<unsigned>(extra[at] | (extra[at + 1] << 8)); };
  auto u64 = [&](size_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | extra[at + static_cast<size_t>(i)];
    return v;
  };
  // Walks the extra field as id/length records. Id 1 is the Zip64 record; it holds an 8-byte value
  // only for each size the directory set to 0xFFFFFFFF, the uncompressed size first and then the
  // compressed one.
  for (size_t at = 0; at + 4 <= n;) {
    const unsigned id = u16(at), len = u16(at + 2);
    size_t field = at + 4;
    const size_t end = std::min(n, field + len);
    if (id == 1) {
      if (info->uncompressed_size == 0xFFFFFFFFull && field + 8 <= end) {
        info->uncompressed_size = u64(field);
        field += 8;
      }
      if (info->compressed_size == 0xFFFFFFFFull && field + 8 <= end) info->compressed_size = u64(field);
    }
    // A record whose length runs past the data moves at past n - 4, which ends the walk.
    at = field > end ? end : at + 4 + len;
  }
  return Status::ok();
}

// Streams the current entry to `sink`, checking its size and CRC-32. The compressed
// bytes are inflated here rather than by minizip, whose reader stops at 4 GiB.
template <typename Sink>
Status readCurrent(Reader& r, const std::string& name, uint64_t limit, Sink&& sink) {
  unz_file_info64 info{};
  if (Status s = currentInfo(r, name, &info); !s) return s;
  // Refused before any byte is read, using the size recovered by currentInfo.
  if (info.uncompressed_size > limit) return Status::error("La entrada " + name + " es demasiado grande.");
  if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
    return Status::error("La copia está dañada: " + name + " tiene un método de compresión desconocido.");
  int method = 0, level = 0;
  // The last argument asks for the raw stored bytes, so inflating is done here.
  if (unzOpenCurrentFile2(r.get(), &method, &level, 1) != UNZ_OK)
    return r.failure("La copia está dañada: no se puede leer " + name + ".");
  const bool deflated = info.compression_method == Z_DEFLATED;
  z_stream z{};
  if (deflated && inflateInit2(&z, -MAX_WBITS) != Z_OK) {
    unzCloseCurrentFile(r.get());
    return Status::error("No hay memoria para descomprimir " + name + ".");
  }
  std::vector<char> in(kBloqueCopia), out(kBloqueCopia);
  uint64_t total = 0;
  uint32_t crc = crc32(0L, Z_NULL, 0);
  // A stored entry has no stream end to wait for, so it counts as ended from the start.
  bool ended = !deflated;
  Status result;
  auto take = [&](const char* p, size_t n) {
    total += n;
    // Never more than the entry says it holds: a hostile archive could fill the disk.
    if (total > info.uncompressed_size) {
      result = Status::error("La copia está dañada: " + name + " es mayor de lo que indica.");
      return false;
    }
    crc = crc32(crc, reinterpret_cast<const Bytef*>(p), static_cast<uInt>(n));
    if (Status s = sink(p, n); !s) {
      result = s;
      return false;
    }
    return true;
  };
  for (bool more = true; more && result;) {
    const int n = unzReadCurrentFile(r.get(), in.data(), static_cast<unsigned>(in.size()));
    if (n < 0) {
      result = r.failure("La copia está dañada: " + name + " no se puede leer.");
      break;
    }
    if (n == 0) break;
    if (!deflated) {
      more = take(in.data(), static_cast<size_t>(n));
      continue;
    }
    z.next_in = reinterpret_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(n);
    while (z.avail_in > 0 && !ended && result) {
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      const int rc = inflate(&z, Z_NO_FLUSH);
      // Z_BUF_ERROR is not fatal: it only means no progress was possible with the buffers given.
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
        result = Status::error("La copia está dañada: " + name + " no se puede descomprimir.");
        break;
      }
      const size_t got = out.size() - z.avail_out;
      if (got > 0 && !take(out.data(), got)) break;
      if (rc == Z_STREAM_END) ended = true;
      // No output together with a buffer error means this input is used up; the next read supplies
      // more.
      if (rc == Z_BUF_ERROR && got == 0) break;
    }
  }
  // Drain what inflate still holds once the input is over.
  while (deflated && !ended && result) {
    z.next_in = nullptr;
    z.avail_in = 0;
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    const size_t got = out.size() - z.avail_out;
    if (got > 0 && !take(out.data(), got)) break;
    if (rc == Z_STREAM_END) ended = true;
    else if (got == 0) break;
  }
  if (deflated) inflateEnd(&z);
  unzCloseCurrentFile(r.get());
  if (!result) return result;
  // The stream must have ended, the byte count must equal the directory's size and the CRCs must
  // match; an entry cut short fails on the first test.
  if (!ended || total != info.uncompressed_size || crc != info.crc)
    return Status::error("La copia está dañada: " + name + " no coincide con su suma de control.");
  return Status::ok();
}

Status locate(Reader& r, const std::string& zip, const std::string& name) {
  if (!r.get()) return r.failure("No se puede abrir la copia " + zip + ": no es un fichero comprimido válido.");
  // The name is matched case-sensitively; the first match is used.
  if (unzLocateFile(r.get(), name.c_str(), 1) != UNZ_OK)
    return Status::error("La copia " + zip + " no contiene " + name + ".");
  return Status::ok();
}

}  // namespace

// Lists the entries in directory order, with sizes corrected by currentInfo.
Result<std::vector<EntradaZip>> listarZip(const std::string& zip) {
  Reader r(zip);
  if (!r.get()) return r.failure("No se puede abrir la copia " + zip + ": no es un fichero comprimido válido.");
  std::vector<EntradaZip> out;
  int rc = unzGoToFirstFile(r.get());
  while (rc == UNZ_OK) {
    unz_file_info64 info{};
    char name[1024];
    if (unzGetCurrentFileInfo64(r.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
      return r.failure("La copia " + zip + " está dañada.");
    if (Status s = currentInfo(r, name, &info); !s) return s;
    EntradaZip e;
    // Names longer than the buffer are cut to 1023 bytes.
    e.name.assign(name, std::min<size_t>(info.size_filename, sizeof name - 1));
    e.size = info.uncompressed_size;
    e.crc = static_cast<uint32_t>(info.crc);
    e.dosDate = static_cast<uint32_t>(info.dosDate);
    e.attributes = static_cast<uint32_t>(info.external_fa);
    e.method = static_cast<int>(info.compression_method);
    out.push_back(std::move(e));
    rc = unzGoToNextFile(r.get());
  }
  // Stepping ends normally only at the end of the list; any other code means a damaged directory.
  if (rc != UNZ_END_OF_LIST_OF_FILE) return r.failure("La copia " + zip + " está dañada.");
  return out;
}

// The whole entry is held in memory, so limit bounds the size that is accepted.
Result<std::string> leerEntradaZip(const std::string& zip, const std::string& name, uint64_t limit) {
  Reader r(zip);
  if (Status s = locate(r, zip, name); !s) return s;
  std::string out;
  Status s = readCurrent(r, name, limit, [&](const char* p, size_t n) {
    out.append(p, n);
    return Status::ok();
  });
  if (!s) return s;
  return out;
}

Status extraerEntradaZip(const std::string& zip, const std::string& name, const std::string& to) {
  Reader r(zip);
  if (Status s = locate(r, zip, name); !s) return s;
  auto f = files().open(to, engine::OpenMode::ReadWrite, true);
  if (!f) return f.status();
  if (Status s = (*f)->truncate(0); !s) return s;
  uint64_t off = 0;
  // No size limit: the data goes straight to the file, block by block.
  Status s = readCurrent(r, name, ~0ull, [&](const char* p, size_t n) {
    Status w = (*f)->write(off, p, n);
    off += n;
    return w;
  });
  if (!s) return s;
  // Synced so the extracted file is on disk before success is reported.
  return (*f)->sync();
}

}  // namespace korvex::data
