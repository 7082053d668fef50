#include "data/table_rebuild.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "core/picture.h"
#include "engine/file.h"
#include "engine/table_error.h"
#include "engine/tdbf.h"

namespace korvex::data {

using engine::TDbf;
using engine::Value;

namespace {

engine::FileSystem& files() { return engine::FileSystem::get(); }

std::string inDir(const std::string& dir, std::string_view name) { return companyFilePath(files(), dir, name); }

std::string trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  size_t i = s.find_first_not_of(' ');
  return i == std::string::npos ? std::string() : s.substr(i);
}

// Copies a value between fields of possibly different types: same type as it is,
// otherwise through the text it shows (an old numeric code becoming text, say).
Value convertValue(const Value& v, char toType) {
  switch (toType) {
    case 'C':
    case 'M':
      if (v.isText()) return v;
      if (v.isNumber()) return Value::text(v.asNumber().toString(v.asNumber().scale()));
      if (v.isDate()) return Value::text(v.asDate().dtos());
      return Value::text(v.asLogical() ? "T" : "F");
    case 'N':
    case 'F':
      if (v.isNumber()) return v;
      if (v.isText()) {
        auto d = Decimal::parse(trim(v.asText()));
        return Value::number(d ? *d : Decimal());
      }
      return Value::number(Decimal());
    case 'D':
      if (v.isDate()) return v;
      if (v.isText()) {
        auto d = Date::fromDtos(trim(v.asText()));
        return Value::date(d ? *d : Date());
      }
      return Value::date(Date());
    case 'L':
      if (v.isLogical()) return v;
      if (v.isText()) return Value::logical(!v.asText().empty() && (v.asText()[0] == 'T' || v.asText()[0] == 'S'));
      return Value::logical(false);
  }
  return v;
}

// The memo file the engine looks for beside `dbf`: same stem, the extension in the case
// of the table's own ("lineas77.dbf" has "lineas77.fpt").
std::string memoBeside(const std::string& dbf) {
  const size_t slash = dbf.find_last_of('/');
  const size_t dot = dbf.find_last_of('.');
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  bool lower = false;
  if (hasExt)
    for (size_t i = dot + 1; i < dbf.size(); ++i) lower = lower || std::islower(static_cast<unsigned char>(dbf[i]));
  return (hasExt ? dbf.substr(0, dot) : dbf) + (lower ? ".fpt" : ".FPT");
}

Status eraseIfExists(const std::string& path) {
  if (!files().exists(path)) return Status::ok();
  return files().remove(path);
}

// A byte-for-byte copy through the file seam, put on disk before it is trusted.
Status copyFile(const std::string& from, const std::string& to) {
  auto in = files().open(from, engine::OpenMode::ReadOnly);
  if (!in) return in.status();
  auto size = (*in)->size();
  if (!size) return size.status();
  auto out = files().open(to, engine::OpenMode::ReadWrite, true);
  if (!out) return out.status();
  if (Status s = (*out)->truncate(0); !s) return s;
  std::vector<char> buf(1 << 16);
  for (uint64_t off = 0; off < *size;) {
    size_t got = 0;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), *size - off));
    if (Status s = (*in)->read(off, buf.data(), want, &got); !s) return s;
    if (got == 0) return Status::error("El fichero \"" + from + "\" ha cambiado durante la copia.");
    if (Status s = (*out)->write(off, buf.data(), got); !s) return s;
    off += got;
  }
  if (Status s = (*out)->sync(); !s) return s;
  auto copied = (*out)->size();
  if (!copied) return copied.status();
  if (*copied != *size) return Status::error("La copia de \"" + from + "\" ha quedado incompleta.");
  return Status::ok();
}

// Appends every visible record of `source` to the empty table `target`, fields matched by
// name: dropped fields are lost on purpose, new ones start empty. *written: how many.
Status refill(const std::string& target, const std::string& source, ProgressSink& log, uint32_t* written) {
  TDbf fresh, old;
  fresh.New(target, "NUEVA", true);
  old.New(source, "ANTIGUA", true);
  if (!fresh.Open(true, false)) return Status::error("no se puede abrir para añadir los registros: " + fresh.LastError());
  if (!old.Open(true, false)) return Status::error("no se puede abrir la copia: " + old.LastError());
  log.log(", Añadiendo registros...");
  *written = 0;
  try {
    std::vector<std::pair<int, int>> map;  // new position, old position (1-based)
    for (int i = 1; i <= fresh.FCount(); ++i)
      if (int o = old.FieldPos(fresh.FieldName(i)); o > 0) map.emplace_back(i, o);
    const auto& newFields = fresh.fieldDescs();
    old.OrdSetFocus("");
    for (old.GoTop(); !old.Eof(); old.Skip(1)) {
      if (old.Deleted()) continue;
      if (!fresh.Append(true)) return Status::error("no se puede añadir un registro: " + fresh.LastError());
      for (auto [n, o] : map) fresh.FieldPut(n, convertValue(old.FieldGet(o), newFields[n - 1].type));
      ++*written;
    }
    fresh.Commit();
    fresh.Close();
  } catch (const engine::EngineError& e) {
    return Status::error("no se puede añadir un registro: " + e.description);
  }
  log.log(transform(Decimal(static_cast<int64_t>(*written)), "@E 9,999,999,999"));
  return Status::ok();
}

// The records a table file holds, read by opening it as a table.
Result<uint32_t> recordsOf(const std::string& path) {
  TDbf t;
  t.New(path, "RECUENTO", true);
  if (!t.Open(true, false)) return Status::error(t.LastError());
  return t.RecCount();
}

}  // namespace

Status rebuildTable(const TableDef& def, const std::string& code, ProgressSink& log) {
  const std::string dbfName = tableFileName(def.name, code);
  const std::string fptName = memoFileName(def.name, code);
  const std::string bakDir = kRebuildDir, newDir = kRebuildNewDir;
  log.log(dbfName + ": ");
  bool midLine = false;  // after "Creando", a reason follows a colon
  auto fail = [&](const std::string& why) {
    log.log((midLine ? ": " : "") + why + "\r\n");
    return Status::error(dbfName + ": " + why);
  };

  const std::string livePath = inDir("", dbfName);
  const bool hasLive = files().exists(livePath);
  const std::string bakDbf = inDir(bakDir, dbfName), bakFpt = inDir(bakDir, fptName);
  // A copy left by an earlier run is the table's data: that run verified it before it
  // touched the table, and erases it only once the new table is in place.
  const bool resuming = files().exists(bakDbf);

  // Nobody else may have the table while it is rebuilt: holding it exclusively until it
  // is replaced proves that, and a table in use stops the whole operation.
  TDbf live;
  if (hasLive) {
    live.New(livePath, "REBUILD", true);
    if (!live.Open(true, true)) {
      if (live.LastError().empty()) return fail("no se puede reconstruir: el fichero está en uso por otro usuario.");
      // A table half replaced by a run cut short may not open; its copy is what counts.
      if (!resuming) return fail("no se puede reconstruir: " + live.LastError());
    }
  }

  if (resuming) {
    log.log("se reanuda desde la copia de " + bakDir + ", ");
    auto n = recordsOf(bakDbf);
    if (!n) return fail("la copia de " + bakDir + " no se puede abrir: " + n.message());
  } else if (hasLive) {
    // The memo copy first: a table copy is trusted only with its memo beside it.
    const std::string liveFpt = inDir("", fptName);
    Status s = files().exists(liveFpt) ? copyFile(liveFpt, bakFpt) : eraseIfExists(bakFpt);
    const std::string pending = bakDir + "/" + def.name + code + ".TMP";
    auto abandon = [&](const std::string& why) {
      (void)eraseIfExists(pending);
      return fail(why);
    };
    if (s) s = copyFile(livePath, pending);
    if (!s) return abandon("no se puede copiar a " + bakDir + ": " + s.message());
    auto copied = recordsOf(pending);
    if (!copied) return abandon("la copia de " + bakDir + " no se puede abrir: " + copied.message());
    if (*copied != live.RecCount())
      return abandon("la copia de " + bakDir + " tiene " + std::to_string(*copied) + " registros de " +
                     std::to_string(live.RecCount()) + ".");
    if (Status r = files().rename(pending, bakDbf); !r) return abandon("no se puede copiar a " + bakDir + ": " + r.message());
  }

  // The new table is built apart, so that the old one stays whole until it is replaced.
  const std::string newDbf = newDir + "/" + dbfName, newFpt = newDir + "/" + fptName;
  log.log("Creando");
  midLine = true;
  if (Status s = eraseIfExists(newDbf); !s) return fail(s.message());
  if (Status s = eraseIfExists(newFpt); !s) return fail(s.message());
  if (Status s = TDbf::Create(newDbf, def.fields); !s) return fail(s.message());
  uint32_t written = 0;
  if (hasLive || resuming) {
    if (Status s = refill(newDbf, bakDbf, log, &written); !s) return fail(s.message());
  }
  auto stored = recordsOf(newDbf);
  if (!stored) return fail("la tabla nueva no se puede abrir: " + stored.message());
  if (*stored != written)
    return fail("la tabla nueva tiene " + std::to_string(*stored) + " registros de " + std::to_string(written) + ".");

  // Replacing: the index first, since an old index beside the new table would be read as
  // its own; then the memo and the table, each renamed over the old file in one step.
  live.Close();
  const std::string target = hasLive ? livePath : dbfName;
  const std::string liveFpt = inDir("", fptName);
  const bool newHasMemo = files().exists(newFpt);
  if (Status s = eraseIfExists(inDir("", indexFileName(def.name, code))); !s) return fail(s.message());
  if (newHasMemo) {
    const std::string memoTarget = files().exists(liveFpt) ? liveFpt : memoBeside(target);
    if (Status s = files().rename(newFpt, memoTarget); !s) return fail(s.message());
  }
  if (Status s = files().rename(newDbf, target); !s) return fail(s.message());
  if (!newHasMemo) {
    if (Status s = eraseIfExists(liveFpt); !s) return fail(s.message());
  }
  // Only now is the copy no longer the table's data.
  if (Status s = eraseIfExists(bakDbf); !s) return fail(s.message());
  if (Status s = eraseIfExists(bakFpt); !s) return fail(s.message());
  log.log("\r\n");
  return Status::ok();
}

}  // namespace korvex::data
