#include "engine/tdbf.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/codepage.h"
#include "core/ui.h"
#include "engine/aliases.h"
#include "engine/cdx.h"
#include "engine/cdx_tree.h"
#include "engine/dbf_file.h"
#include "engine/lock_scheme.h"

namespace korvex::engine {

namespace {

bool g_hideDeleted = true;

std::function<void(int)>& sleepHook() {
  static std::function<void(int)> hook;
  return hook;
}

void pause250() {
  if (sleepHook())
    sleepHook()(250);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
}

constexpr const char* kRecordBusy = "El registro está bloqueado por otro usuario.\r\n¿Desea intentarlo de nuevo?";
constexpr const char* kFileBusy = "El fichero está bloqueado por otro usuario.\r\n¿Desea intentarlo de nuevo?";
constexpr const char* kAppendBusy =
    "El fichero está bloqueado por otro usuario.\r\nNo se puede añadir el registro.\r\n"
    "¿Desea intentarlo de nuevo?";

bool hasExtension(std::string_view file) {
  auto slash = file.find_last_of("/\\");
  auto dot = file.find_last_of('.');
  return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
}

std::string withExtension(const std::string& file, const char* ext) {
  if (!hasExtension(file)) return file + ext;
  return file.substr(0, file.find_last_of('.')) + ext;
}

bool startsWith(std::string_view key, std::string_view prefix) {
  if (prefix.size() > key.size()) prefix = prefix.substr(0, key.size());
  return key.substr(0, prefix.size()) == prefix;
}

}  // namespace

void SetDeleted(bool hide) { g_hideDeleted = hide; }
bool DeletedHidden() { return g_hideDeleted; }

// ---- per-tag runtime: compiled key and FOR condition ----------------------------------

struct TDbf::TagRuntime {
  std::string name;
  std::optional<Expression> key;
  std::optional<Expression> cond;  // none: every record has a key
  bool notDeletedOnly = false;     // FOR is exactly "!DELETED()": no evaluation needed
};

struct TDbf::Relation {
  TDbf* child = nullptr;
  std::optional<Expression> expr;
  KeyFunction fn;
};

namespace {

bool isNotDeletedCondition(std::string_view text) {
  std::string t;
  for (char c : text)
    if (c != ' ') t += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return t == "!DELETED()" || t == ".NOT.DELETED()";
}

}  // namespace

// ---- construction, names --------------------------------------------------------------

TDbf::TDbf() = default;

TDbf::~TDbf() {
  try {
    Close();
  } catch (...) {
    // A destructor cannot report a failed write; Close already tried it.
  }
}

void TDbf::SetSleepHook(std::function<void(int ms)> hook) { sleepHook() = std::move(hook); }

std::string TDbf::DeriveAlias(std::string_view file) {
  auto slash = file.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? file : file.substr(slash + 1);
  auto dot = name.find_last_of('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  std::string alias;
  for (char c : name) {
    if (c == ' ') continue;
    alias += c == '-' ? '_' : c;
  }
  return alias;
}

void TDbf::SetFileName(std::string_view file) {
  cFileName = std::string(file);
  if (cAlias.empty()) cAlias = DeriveAlias(cFileName);
}

TDbf& TDbf::New(std::string_view file, std::string_view alias, std::optional<bool> exclusive,
                std::string_view tag) {
  if (!alias.empty()) cAlias = std::string(alias);
  if (!file.empty()) SetFileName(file);
  if (exclusive) lExclusive = *exclusive;
  if (!tag.empty()) cTag = std::string(tag);
  return *this;
}

Status TDbf::Create(const std::string& file, const std::vector<FieldDesc>& fields) {
  return DbfFile::create(FileSystem::get(), hasExtension(file) ? file : file + ".DBF", fields);
}

// ---- open / close ---------------------------------------------------------------------

bool TDbf::Open() { return Open(lExclusive, true); }

bool TDbf::Open(bool exclusive, bool lAsk) {
  Close();
  SetFileName(cFileName);
  lastError_.clear();
  FileSystem& fs = FileSystem::get();
  const std::string path = findFileAnyCase(fs, hasExtension(cFileName) ? cFileName : cFileName + ".DBF");
  const std::string cdxPath = findFileAnyCase(fs, withExtension(path, ".CDX"));
  std::unique_ptr<DbfFile> dbf;
  std::unique_ptr<CdxFile> cdx;
  for (;;) {
    (void)DbfFile::repairRecordCount(fs, path);  // nothing to do when others have it open
    Status failed;
    auto r = DbfFile::open(fs, path, exclusive);
    if (r && !fs.exists(cdxPath)) {
      dbf = std::move(*r);
      break;
    }
    if (r) {
      // The index answers for the table: another program may hold it alone.
      auto c = CdxFile::open(fs, cdxPath, exclusive);
      if (c) {
        dbf = std::move(*r);
        cdx = std::move(*c);
        break;
      }
      failed = c.status();
    } else {
      failed = r.status();
    }
    lastError_ = failed.message();
    if (failed.code() != lockscheme::kBusy) return false;
    if (!lAsk) return false;
    const std::string question = "El fichero \"" + cFileName + "\"" +
                                 (exclusive ? " está en uso por otro usuario."
                                            : " está en uso EXCLUSIVO por otro usuario.") +
                                 "\r\n¿Desea intentarlo de nuevo?";
    if (!ui().yesNo(question)) {
      lastError_.clear();
      return false;
    }
  }

  dbf_ = std::move(dbf);
  cdx_ = std::move(cdx);
  if (cdx_ && !exclusive) cdx_->allowStaleReads(true);
  rec_ = dbf_->blankRecord();
  try {
    loadTagRuntime();
  } catch (const EngineError& e) {
    lastError_ = e.description;
    dbf_.reset();
    cdx_.reset();
    return false;
  }
  if (cdx_) {
    cdx_->setMender([this](const Intent& in, bool rebuild) { return mendIntent(in, rebuild); });
    mendIfPending();
  }
  lOpened = true;
  BindAlias(cAlias, this);
  order_ = -1;
  if (!cTag.empty()) OrdSetFocus(cTag);
  GoTop();
  return true;
}

void TDbf::Close() {
  if (!lOpened) return;
  Status s = flush();
  if (Status e = EndBatch(); s && !e) s = e;
  if (Status e = EndLoad(); s && !e) s = e;
  relations_.clear();
  cursor_.reset();
  if (dbf_) (void)dbf_->unlockAll();
  cdx_.reset();
  dbf_.reset();
  UnbindAlias(cAlias, this);
  tags_.clear();
  scopeTop_.clear();
  scopeBottom_.clear();
  order_ = -1;
  filter_ = nullptr;
  filterExpr_.reset();
  locate_ = nullptr;
  locateExpr_.reset();
  lOpened = false;
  lLocked = false;
  nFileLocks = 0;
  aLocks.clear();
  aLockCount.clear();
  eof_ = true;
  bof_ = found_ = dirty_ = appended_ = false;
  recno_ = 0;
  if (!s) throw EngineError("TDBF", 0, 1011, s.message(), "TDBF:CLOSE");
}

void TDbf::Select() { SelectAlias(cAlias); }

// ---- tags ------------------------------------------------------------------------------

void TDbf::loadTagRuntime() {
  tags_.clear();
  if (!cdx_) {
    scopeTop_.clear();
    scopeBottom_.clear();
    return;
  }
  for (const CdxTagInfo& info : cdx_->tags()) {
    TagRuntime t;
    t.name = info.name;
    auto k = Expression::compile(info.keyExpr, *this, &Aliases());
    if (!k)
      throw EngineError("TDBF", 0, 1012, "Clave del índice " + info.name + " incorrecta: " + k.message(),
                        "TDBF:OPEN");
    t.key.emplace(std::move(*k));
    if (isNotDeletedCondition(info.forExpr)) {
      t.notDeletedOnly = true;
    } else if (!info.forExpr.empty()) {
      auto c = Expression::compile(info.forExpr, *this, &Aliases());
      if (!c)
        throw EngineError("TDBF", 0, 1012,
                          "Condición del índice " + info.name + " incorrecta: " + c.message(), "TDBF:OPEN");
      t.cond.emplace(std::move(*c));
    }
    tags_.push_back(std::move(t));
  }
  scopeTop_.resize(tags_.size());
  scopeBottom_.resize(tags_.size());
}

void TDbf::computeKey(int tag, const char* image, std::string& out, bool* present) const {
  const TagRuntime& t = tags_[static_cast<size_t>(tag)];
  if (t.notDeletedOnly)
    *present = image[0] != '*';
  else if (t.cond)
    *present = t.cond->evalBool(image);
  else
    *present = true;
  t.key->evalText(image, out);
}

int TDbf::TagCount() const { return static_cast<int>(tags_.size()); }

std::string TDbf::OrdName(int n) const {
  if (n < 1 || n > TagCount()) return {};
  return tags_[static_cast<size_t>(n - 1)].name;
}

std::string TDbf::IndexKey(int n) const {
  if (n == 0) n = order_ + 1;
  if (n < 1 || n > TagCount() || !cdx_) return {};
  return cdx_->tagInfo(n - 1).keyExpr;
}

std::string TDbf::OrdSetFocus() const { return order_ < 0 ? std::string() : tags_[order_].name; }

std::string TDbf::OrdSetFocus(std::string_view tag) {
  std::string previous = OrdSetFocus();
  if (!lOpened) return previous;
  flushOrThrow();
  order_ = cdx_ ? cdx_->tagIndex(tag) : -1;
  cursor_.reset();
  if (order_ >= 0) {
    cursor_ = std::make_unique<CdxCursor>(*cdx_, order_);
    applyScope();
    if (!eof_) placeCursor();
  }
  return previous;
}

Status TDbf::DeleteTag(std::string_view tag) {
  if (!lOpened || !cdx_) return Status::error("La tabla no tiene índice.");
  const int idx = cdx_->tagIndex(tag);
  if (idx < 0) return Status::error("No existe la etiqueta " + std::string(tag) + ".");
  if (Status s = flush(); !s) return s;
  const std::string active = OrdSetFocus();
  cursor_.reset();
  order_ = -1;
  if (Status s = cdx_->deleteTag(tag); !s) return s;
  loadTagRuntime();
  if (!active.empty()) OrdSetFocus(active);
  return Status::ok();
}

Status TDbf::buildTags(const std::vector<CdxTagInfo>& infos, bool fresh) {
  if (!dbf_->exclusive())
    return Status::error("La tabla \"" + cFileName + "\" debe estar abierta en exclusiva para indexar.");
  if (Status s = flush(); !s) return s;
  FileSystem& fs = FileSystem::get();
  // Compile against the table before touching the index file.
  std::vector<TagRuntime> rt;
  for (const CdxTagInfo& info : infos) {
    TagRuntime t;
    t.name = info.name;
    auto k = Expression::compile(info.keyExpr, *this, &Aliases());
    if (!k) return k.status();
    if (k->type() == ValueType::Logical || !k->hasFixedWidth() || k->width() == 0 || k->width() > 240)
      return Status::error("La clave \"" + info.keyExpr + "\" no sirve para un índice.");
    t.key.emplace(std::move(*k));
    if (isNotDeletedCondition(info.forExpr)) {
      t.notDeletedOnly = true;
    } else if (!info.forExpr.empty()) {
      auto c = Expression::compile(info.forExpr, *this, &Aliases());
      if (!c) return c.status();
      t.cond.emplace(std::move(*c));
    }
    rt.push_back(std::move(t));
  }
  const std::string active = OrdSetFocus();
  cursor_.reset();
  order_ = -1;
  if (fresh || !cdx_) {
    cdx_.reset();
    auto c = CdxFile::create(fs, withExtension(dbf_->path(), ".CDX"));
    if (!c) return c.status();
    cdx_ = std::move(*c);
    if (!dbf_->hasStructuralIndex()) (void)dbf_->setStructuralIndex(true);
  }

  // One pass over the records feeds every tag.
  auto count = dbf_->recordCount();
  if (!count) return count.status();
  // Keys flat per tag, each padded to its tag's width (no string per key).
  std::vector<std::string> keys(rt.size());
  std::vector<std::vector<uint32_t>> recnos(rt.size());
  std::vector<size_t> widths(rt.size());
  for (size_t t = 0; t < rt.size(); ++t) {
    widths[t] = rt[t].key->width();
    keys[t].reserve(static_cast<size_t>(*count) * widths[t]);
    recnos[t].reserve(*count);
  }
  std::string buf(dbf_->recordLength(), ' ');
  std::string key;
  for (uint32_t r = 1; r <= *count; ++r) {
    if (Status s = dbf_->readRecordAhead(r, buf.data()); !s) return s;  // exclusive: nobody writes
    for (size_t t = 0; t < rt.size(); ++t) {
      bool present = rt[t].notDeletedOnly ? buf[0] != '*' : (rt[t].cond ? rt[t].cond->evalBool(buf.data()) : true);
      if (!present) continue;
      rt[t].key->evalText(buf.data(), key);
      key.resize(widths[t], ' ');
      keys[t].append(key);
      recnos[t].push_back(r);
    }
  }
  for (size_t t = 0; t < rt.size(); ++t) {
    CdxTagInfo info = infos[t];
    info.keyLength = static_cast<uint16_t>(rt[t].key->width());
    info.descending = false;
    if (Status s = cdx_->createTag(info, std::move(keys[t]), std::move(recnos[t])); !s) return s;
  }
  loadTagRuntime();
  if (!active.empty()) OrdSetFocus(active);
  return Status::ok();
}

Status TDbf::CreateTag(std::string_view name, std::string_view keyExpr, std::string_view forExpr) {
  if (!lOpened) return Status::error("La tabla no está abierta.");
  CdxTagInfo info;
  info.name = cp1252::upper(name);
  info.keyExpr = std::string(keyExpr);
  info.forExpr = std::string(forExpr);
  return buildTags({info}, false);
}

Status TDbf::CreateIndex(const std::vector<TagSpec>& tags) {
  if (!lOpened) return Status::error("La tabla no está abierta.");
  std::vector<CdxTagInfo> infos;
  for (const TagSpec& t : tags) {
    CdxTagInfo info;
    info.name = cp1252::upper(t.name);
    info.keyExpr = t.keyExpr;
    info.forExpr = t.forExpr;
    infos.push_back(std::move(info));
  }
  return buildTags(infos, true);
}

Status TDbf::Reindex() {
  if (!lOpened) return Status::error("La tabla no está abierta.");
  if (!cdx_) return Status::ok();
  return buildTags(cdx_->tags(), true);
}

Status TDbf::CheckIndexes(bool repair, bool* damaged) {
  if (damaged) *damaged = false;
  if (!lOpened) return Status::error("La tabla no está abierta.");
  if (!cdx_ || tags_.empty()) return Status::ok();
  if (Status s = flush(); !s) return s;
  // Every entry is compared, not only the counts: a writer killed between the record
  // and its index leaves a stale key with the count intact.
  bool bad = false;
  {
    // Damage a dead writer's intent names is mended, not reported.
    mendIfPending();
    std::optional<CdxFile::ReadGuard> guard;
    guard.emplace(*cdx_, /*fresh=*/true);
    if (guard->status() && cdx_->mendPending()) {
      guard.reset();
      mendIfPending();
      guard.emplace(*cdx_, /*fresh=*/true);
    }
    if (!guard->status()) return guard->status();
    auto count = dbf_->recordCount();
    if (!count) return count.status();
    std::vector<std::vector<std::pair<std::string, uint32_t>>> fresh(tags_.size());
    std::string buf(dbf_->recordLength(), ' ');
    std::string key;
    for (uint32_t r = 1; r <= *count; ++r) {
      if (Status s = dbf_->readRecord(r, buf.data()); !s) return s;
      for (int t = 0; t < TagCount(); ++t) {
        bool present;
        computeKey(t, buf.data(), key, &present);
        if (present) fresh[static_cast<size_t>(t)].emplace_back(cp1252::sortKey(key), r);
      }
    }
    for (int t = 0; t < TagCount() && !bad; ++t) {
      auto& entries = fresh[static_cast<size_t>(t)];
      std::sort(entries.begin(), entries.end());
      if (!cdx_->verifyTag(t)) {
        bad = true;
        break;
      }
      CdxCursor c(*cdx_, t);
      size_t i = 0;
      for (bool ok = c.first(); ok && !c.eof() && !bad; ok = c.next(), ++i) {
        if (i >= entries.size() || entries[i].second != c.recno() || entries[i].first != cp1252::sortKey(c.key()))
          bad = true;
      }
      if (i != entries.size() || !c.status()) bad = true;
    }
  }
  if (damaged) *damaged = bad;
  if (bad && repair) return Reindex();
  return Status::ok();
}

// ---- locking ---------------------------------------------------------------------------

bool TDbf::requestWithRetry(const std::function<Result<bool>()>& request, const char* prompt) {
  auto attempt = [&]() -> int {  // 1 granted, 0 busy, -1 failed
    Result<bool> r = request();
    if (!r) {
      lastError_ = r.message();
      return -1;
    }
    return *r ? 1 : 0;
  };
  int a = attempt();
  if (a != 0) return a == 1;
  pause250();
  a = attempt();
  while (a == 0) {
    if (!ui().yesNo(prompt)) return false;
    pause250();
    a = attempt();
  }
  return a == 1;
}

void TDbf::releaseRecordLocks() {
  for (uint32_t r : aLocks) (void)dbf_->unlockRecord(r);
  aLocks.clear();
  aLockCount.clear();
}

bool TDbf::IsLocked() const {
  return !eof_ && std::find(aLocks.begin(), aLocks.end(), recno_) != aLocks.end();
}

bool TDbf::canWrite() const {
  return dbf_ && (dbf_->exclusive() || lLocked || dbf_->recordLocked(recno_));
}

bool TDbf::RegLock(bool lMulti) {
  if (!lOpened || eof_) return true;
  if (!lockRecord(lMulti)) return false;
  refreshCurrent();
  return true;
}

void TDbf::expireWindows() {
  if (cdx_) cdx_->expireWindow();
  if (dbf_) dbf_->dropReadAhead();
}

// After a lock: nothing read before it may be trusted, and the current record is read
// again, so that the fields about to be changed are the ones on the file.
void TDbf::refreshCurrent() {
  expireWindows();
  // Pending assignments were made under a lock already held: they are the newest.
  if (!lOpened || eof_ || recno_ == 0 || dirty_) return;
  std::string& fresh = keyScratch2_;
  fresh.resize(rec_.size());
  if (!dbf_->readRecord(recno_, fresh.data())) return;
  if (fresh == rec_) return;
  rec_.swap(fresh);
  placeCursor();
}

void TDbf::Refresh() {
  if (!lOpened) return;
  flushOrThrow();
  refreshCurrent();
}

bool TDbf::lockRecord(bool lMulti) {
  if (lLocked) return true;
  flushOrThrow();
  if (!lMulti) {
    // Everything but the current record goes; a lock already held on it stays held
    // (the request would be granted at once anyway).
    const bool held = std::find(aLocks.begin(), aLocks.end(), recno_) != aLocks.end();
    for (uint32_t r : aLocks)
      if (r != recno_) (void)dbf_->unlockRecord(r);
    aLocks.clear();
    aLockCount.clear();
    if (held) {
      aLocks.push_back(recno_);
      aLockCount.push_back(1);
      return true;
    }
  } else {
    auto it = std::find(aLocks.begin(), aLocks.end(), recno_);
    if (it != aLocks.end()) {
      ++aLockCount[static_cast<size_t>(it - aLocks.begin())];
      return true;
    }
  }
  const uint32_t recno = recno_;
  if (!requestWithRetry([&] { return dbf_->lockRecord(recno); }, kRecordBusy)) return false;
  aLocks.push_back(recno);
  aLockCount.push_back(1);
  return true;
}

bool TDbf::RegUnlock(bool lMulti) {
  if (!lOpened || eof_ || lLocked) return true;
  flushOrThrow();  // the write reaches the file while the record is still ours
  if (lMulti) {
    auto it = std::find(aLocks.begin(), aLocks.end(), recno_);
    if (it != aLocks.end()) {
      const size_t i = static_cast<size_t>(it - aLocks.begin());
      if (--aLockCount[i] <= 0) {
        (void)dbf_->unlockRecord(recno_);
        aLocks.erase(aLocks.begin() + static_cast<long>(i));
        aLockCount.erase(aLockCount.begin() + static_cast<long>(i));
      }
    }
  } else {
    releaseRecordLocks();
  }
  return true;
}

bool TDbf::FileLock() {
  if (!lOpened) return false;
  if (!lLocked) {
    flushOrThrow();
    if (!requestWithRetry([&] { return dbf_->lockFile(); }, kFileBusy)) return false;
    lLocked = true;
    refreshCurrent();
  }
  ++nFileLocks;
  return true;
}

bool TDbf::TryFileLock() {
  if (!lOpened) return false;
  if (!lLocked) {
    flushOrThrow();
    auto r = dbf_->lockFile();
    if (!r || !*r) return false;
    lLocked = true;
    refreshCurrent();
  }
  ++nFileLocks;
  return true;
}

bool TDbf::FileUnlock() {
  if (!lOpened || !lLocked) return true;
  if (--nFileLocks <= 0) {
    flushOrThrow();
    if (Status s = EndBatch(); !s) throw EngineError("TDBF", 0, 1011, s.message(), "TDBF:FILEUNLOCK");
    // The engine drops every lock of the cursor with the file lock, record locks
    // taken before it included; the lists follow so that they never name a lock
    // that is not held.
    (void)dbf_->unlockAll();
    aLocks.clear();
    aLockCount.clear();
    lLocked = false;
    nFileLocks = 0;
  }
  return true;
}

// ---- writing ---------------------------------------------------------------------------

Status TDbf::writeRecordAndKeys(uint32_t recno, const std::string& image, bool isNew) {
  if (!cdx_ || tags_.empty()) return dbf_->writeRecord(recno, image.data());
  CdxFile::WriteGuard guard(*cdx_);
  if (!guard.status()) return guard.status();
  if (Status s = cdx_->coverRecords(recno, recno, false); !s) return s;
  // From here a failure leaves the intent, and the record is mended by the next lock.
  auto failed = [&](Status s) {
    cdx_->keepIntent();
    return s;
  };
  std::string old;
  if (!isNew) {
    old.resize(image.size());
    if (Status s = dbf_->readRecord(recno, old.data()); !s) return failed(s);
  }
  if (Status s = dbf_->writeRecord(recno, image.data()); !s) return failed(s);
  for (int t = 0; t < TagCount(); ++t) {
    bool newPresent;
    computeKey(t, image.data(), keyScratch_, &newPresent);
    bool oldPresent = false;
    if (!isNew) computeKey(t, old.data(), keyScratch2_, &oldPresent);
    if (oldPresent == newPresent && (!newPresent || keyScratch_ == keyScratch2_)) continue;
    if (oldPresent) {
      Status s = cdx_->deleteKey(t, keyScratch2_, recno);
      if (!s && s.code() != cdx::kNotFound) return failed(s);
    }
    if (newPresent) {
      Status s = cdx_->insertKey(t, keyScratch_, recno);
      if (!s && s.code() != cdx::kDuplicate) return failed(s);
    }
  }
  return guard.commit();
}

Status TDbf::flush() {
  if (!dirty_ || !dbf_) return Status::ok();
  dirty_ = false;
  const bool isNew = appended_;
  appended_ = false;
  if (eof_ || recno_ == 0) return Status::ok();
  Status s = writeRecordAndKeys(recno_, rec_, isNew);
  if (!s) return s;
  if (cursor_) placeCursor();
  return Status::ok();
}

void TDbf::flushOrThrow() {
  Status s = flush();
  if (!s) throw EngineError("TDBF", 0, 1011, s.message(), "TDBF:" + cp1252::upper(cAlias));
}

bool TDbf::BeginBatch() {
  if (!lOpened || !lLocked || !cdx_ || batch_) return false;
  flushOrThrow();
  if (!cdx_->beginWrite()) return false;
  batch_ = true;
  return true;
}

Status TDbf::EndBatch() {
  if (!batch_) return Status::ok();
  Status s = flush();
  batch_ = false;
  Status e = cdx_->endWrite();
  return s ? e : s;
}

Status TDbf::BeginLoad() {
  if (!lOpened) return Status::error("La tabla no está abierta.");
  if (!dbf_->exclusive())
    return Status::error("La tabla \"" + cFileName + "\" debe estar abierta en exclusiva para cargarla.");
  if (loading_) return Status::error("La tabla \"" + cFileName + "\" ya se está cargando.");
  if (Status s = flush(); !s) return s;
  if (Status s = EndBatch(); !s) return s;
  loadTags_ = cdx_ ? cdx_->tags() : std::vector<CdxTagInfo>{};
  loadActive_ = OrdSetFocus();
  cursor_.reset();
  order_ = -1;
  loading_ = true;
  if (cdx_) {
    const std::string path = cdx_->path();
    cdx_.reset();
    loadTagRuntime();
    // Erased rather than left behind: an index that misses the loaded records would be
    // believed; a missing one is rebuilt.
    if (Status s = FileSystem::get().remove(path); !s) return s;
  }
  return Status::ok();
}

Status TDbf::EndLoad() {
  if (!loading_) return Status::ok();
  Status s = flush();
  loading_ = false;
  std::vector<CdxTagInfo> tags = std::move(loadTags_);
  loadTags_.clear();
  if (!s || tags.empty()) return s;
  s = buildTags(tags, true);
  if (s && !loadActive_.empty()) OrdSetFocus(loadActive_);
  return s;
}

namespace {
bool g_commitSync = true;
}  // namespace

void TDbf::SetCommitSync(bool on) { g_commitSync = on; }
bool TDbf::CommitSync() { return g_commitSync; }

void TDbf::Commit() {
  if (!lOpened) return;
  flushOrThrow();
  if (g_commitSync) (void)dbf_->flush();
}

bool TDbf::Append(bool lKeepLocks) {
  if (!lOpened) return false;
  flushOrThrow();
  expireWindows();
  const std::string blank = dbf_->blankRecord();
  uint32_t recno = 0;
  const bool indexed = cdx_ && !tags_.empty();
  auto request = [&]() -> Result<bool> {
    if (!indexed) {
      auto r = dbf_->append(blank.data());
      if (!r) {
        if (r.status().code() == lockscheme::kBusy) return false;
        return r.status();
      }
      recno = *r;
      return true;
    }
    // The record and its keys in one step under the index lock, named by an intent.
    CdxFile::WriteGuard guard(*cdx_);
    if (!guard.status()) {
      if (guard.status().code() == lockscheme::kBusy) return false;
      return guard.status();
    }
    auto before = dbf_->recordCount();
    if (!before) return before.status();
    if (Status s = cdx_->coverRecords(*before + 1, Intent::kToEnd, true); !s) return s;
    auto r = dbf_->append(blank.data());
    if (!r) {
      if (r.status().code() == lockscheme::kBusy) {
        (void)guard.commit();  // nothing was written
        return false;
      }
      cdx_->keepIntent();
      return r.status();
    }
    recno = *r;
    // The blank record's keys go in now, so that no record is without its keys while
    // the lock is free; a batch holds the lock throughout and inserts the keys once,
    // when the record is written.
    if (!batch_) {
      bool present = false;
      for (int t = 0; t < TagCount(); ++t) {
        computeKey(t, blank.data(), keyScratch_, &present);
        if (!present) continue;
        Status s = cdx_->insertKey(t, keyScratch_, recno);
        if (!s && s.code() != cdx::kDuplicate) {
          cdx_->keepIntent();
          return s;
        }
      }
    }
    if (Status s = guard.commit(); !s) return s;
    return true;
  };
  if (lLocked) {
    Result<bool> r = request();
    if (!r || !*r) {
      if (!r) lastError_ = r.message();
      return false;
    }
  } else {
    if (!lKeepLocks) releaseRecordLocks();
    if (!requestWithRetry(request, kAppendBusy)) return false;
    aLocks.push_back(recno);
    aLockCount.push_back(1);
  }
  rec_ = blank;
  recno_ = recno;
  eof_ = bof_ = found_ = false;
  dirty_ = true;
  appended_ = batch_;  // without keys yet only inside a batch
  if (cursor_) cursorAhead_ = false;
  afterMove();
  return true;
}

void TDbf::Delete() {
  if (!lOpened || eof_) return;
  if (!canWrite()) throw EngineError("TDBF", 0, 1022, "Bloqueo necesario", "TDBF:DELETE");
  rec_[0] = '*';
  dirty_ = true;
  flushOrThrow();
}

void TDbf::Recall() {
  if (!lOpened || eof_) return;
  if (!canWrite()) throw EngineError("TDBF", 0, 1022, "Bloqueo necesario", "TDBF:RECALL");
  rec_[0] = ' ';
  dirty_ = true;
  flushOrThrow();
}

Status TDbf::Pack() {
  if (!lOpened) return Status::error("La tabla no está abierta.");
  if (!dbf_->exclusive())
    return Status::error("La tabla \"" + cFileName + "\" debe estar abierta en exclusiva para compactarla.");
  if (Status s = flush(); !s) return s;
  auto count = dbf_->recordCount();
  if (!count) return count.status();
  std::string buf(dbf_->recordLength(), ' ');
  uint32_t kept = 0;
  for (uint32_t r = 1; r <= *count; ++r) {
    if (Status s = dbf_->readRecord(r, buf.data()); !s) return s;
    if (buf[0] == '*') continue;
    ++kept;
    if (kept != r)
      if (Status s = dbf_->writeRecord(kept, buf.data()); !s) return s;
  }
  if (Status s = dbf_->truncate(kept); !s) return s;
  if (Status s = Reindex(); !s) return s;
  GoTop();
  return Status::ok();
}

// ---- positioning -----------------------------------------------------------------------

// One shared index read for a whole positioning call; a dead writer's intent, found
// before or on taking the lock, is mended before this call reads a tree.
TDbf::IndexRead::IndexRead(CdxFile* f) : f_(nullptr) {
  if (!f) return;
  if (f->mendPending()) (void)f->mendNow();
  if (!f->beginRead().isOk()) return;  // the cursor's own steps report the failure
  if (f->mendPending()) {
    f->endRead();
    (void)f->mendNow();
    if (!f->beginRead().isOk()) return;
  }
  f_ = f;
}

// A failure leaves the intent for the next lock; the operation itself goes on and
// reports what it meets.
void TDbf::mendIfPending() {
  if (cdx_ && cdx_->mendPending()) (void)cdx_->mendNow();
}

Status TDbf::mendIntent(const Intent& in, bool rebuild) {
  if (in.appends)
    if (auto c = dbf_->adoptWholeRecords(in.last); !c) return c.status();
  auto count = dbf_->recordCount();
  if (!count) return count.status();
  std::string buf(dbf_->recordLength(), ' ');
  std::string key;
  bool present = false;
  const size_t tags = static_cast<size_t>(TagCount());
  if (rebuild) {
    std::vector<std::string> keys(tags);
    std::vector<std::vector<uint32_t>> recnos(tags);
    for (uint32_t r = 1; r <= *count; ++r) {
      if (Status s = dbf_->readRecordAhead(r, buf.data()); !s) return s;
      for (size_t t = 0; t < tags; ++t) {
        computeKey(static_cast<int>(t), buf.data(), key, &present);
        if (!present) continue;
        key.resize(cdx_->tagInfo(static_cast<int>(t)).keyLength, ' ');
        keys[t].append(key);
        recnos[t].push_back(r);
      }
    }
    dbf_->dropReadAhead();
    return cdx_->rebuildTags(std::move(keys), std::move(recnos));
  }
  // Whatever the writer had done of its change, every key of these records goes, and
  // the keys of what they hold now come in.
  for (size_t t = 0; t < tags; ++t) {
    std::vector<std::pair<std::string, uint32_t>> stale;
    CdxCursor c(*cdx_, static_cast<int>(t));
    for (bool ok = c.first(); ok && !c.eof(); ok = c.next())
      if (c.recno() >= in.first && c.recno() <= in.last) stale.emplace_back(std::string(c.key()), c.recno());
    if (!c.status()) return c.status();
    for (const auto& [k, r] : stale) {
      Status s = cdx_->deleteKey(static_cast<int>(t), k, r);
      if (!s && s.code() != cdx::kNotFound) return s;
    }
  }
  const uint32_t last = std::min(in.last, *count);
  for (uint32_t r = in.first; r <= last; ++r) {
    if (Status s = dbf_->readRecord(r, buf.data()); !s) return s;
    for (size_t t = 0; t < tags; ++t) {
      computeKey(static_cast<int>(t), buf.data(), key, &present);
      if (!present) continue;
      Status s = cdx_->insertKey(static_cast<int>(t), key, r);
      if (!s && s.code() != cdx::kDuplicate) return s;
    }
  }
  return Status::ok();
}

uint32_t TDbf::RecCount() {
  if (!lOpened) return 0;
  auto c = dbf_->recordCount();
  return c ? *c : 0;
}

bool TDbf::readCurrent(uint32_t recno) {
  if (recno == 0 || !dbf_->readRecordAhead(recno, rec_.data())) {
    goEof();
    return false;
  }
  recno_ = recno;
  eof_ = false;
  return true;
}

void TDbf::goEof() {
  rec_ = dbf_->blankRecord();
  recno_ = RecCount() + 1;
  eof_ = true;
  cursorAhead_ = false;
}

bool TDbf::visible() {
  if (eof_) return false;
  if (DeletedHidden() && rec_[0] == '*') return false;
  if (filterExpr_ && !filterExpr_->evalBool(rec_.data())) return false;
  if (filter_ && !filter_(*this)) return false;
  return true;
}

void TDbf::placeCursor() {
  if (!cursor_ || eof_) return;
  bool present;
  computeKey(order_, rec_.data(), keyScratch_, &present);
  const bool at = cursor_->gotoKey(keyScratch_, recno_);
  cursorAhead_ = !(at && present);
  if (!at && !cursor_->eof() && cursor_->recno() == recno_) cursorAhead_ = false;
}

void TDbf::applyScope() {
  if (cursor_ && order_ >= 0)
    cursor_->setScope(scopeTop_[static_cast<size_t>(order_)], scopeBottom_[static_cast<size_t>(order_)]);
}

// Moves from the cursor's position (tag) or `from` (physical) forward to the first
// visible record, or to eof.
void TDbf::settleForward(uint32_t from) {
  if (cursor_) {
    for (;;) {
      if (cursor_->eof()) return goEof();
      if (readCurrent(cursor_->recno()) && visible()) return;
      if (eof_) return;
      if (!cursor_->next()) return goEof();
    }
  }
  const uint32_t count = RecCount();
  for (uint32_t r = from; r <= count; ++r)
    if (readCurrent(r) && visible()) return;
  goEof();
}

// Backward from the cursor's position (tag) or `from` (physical); false when no visible
// record lies there (the position is then undefined).
bool TDbf::settleBackward(uint32_t from) {
  if (cursor_) {
    for (;;) {
      if (cursor_->eof() || cursor_->recno() == 0) return false;
      if (readCurrent(cursor_->recno()) && visible()) return true;
      if (!cursor_->prev()) return false;
    }
  }
  for (uint32_t r = from; r >= 1; --r)
    if (readCurrent(r) && visible()) return true;
  return false;
}

void TDbf::topInternal() {
  cursorAhead_ = false;
  if (cursor_) {
    if (!cursor_->first()) return goEof();
    settleForward(0);
  } else {
    settleForward(1);
  }
}

bool TDbf::bottomInternal() {
  cursorAhead_ = false;
  if (cursor_) {
    if (!cursor_->last()) return false;
    return settleBackward(0);
  }
  return settleBackward(RecCount());
}

void TDbf::GoTop() {
  if (!lOpened) return;
  flushOrThrow();
  auto guard = readGuard();
  topInternal();
  bof_ = eof_;
  found_ = false;
  afterMove();
}

void TDbf::GoBottom() {
  if (!lOpened) return;
  flushOrThrow();
  auto guard = readGuard();
  if (!bottomInternal()) goEof();
  bof_ = eof_;
  found_ = false;
  afterMove();
}

void TDbf::Goto(uint32_t nRecno) {
  if (!lOpened) return;
  flushOrThrow();
  bof_ = found_ = false;
  if (nRecno < 1 || nRecno > RecCount() || !readCurrent(nRecno)) {
    goEof();
  } else {
    placeCursor();
  }
  afterMove();
}

void TDbf::Skip(long n) {
  if (!lOpened) return;
  flushOrThrow();
  auto guard = readGuard();
  found_ = false;
  if (n == 0) {
    // Asked for the record again: from the file, not from the refresh window.
    expireWindows();
    if (!eof_) readCurrent(recno_);
    afterMove();
    return;
  }
  if (n > 0) {
    bof_ = false;
    for (long i = 0; i < n && !eof_; ++i) {
      if (cursor_) {
        if (cursorAhead_)
          cursorAhead_ = false;
        else
          cursor_->next();
        settleForward(0);
      } else {
        settleForward(recno_ + 1);
      }
    }
    afterMove();
    return;
  }
  bof_ = false;
  for (long i = 0; i < -n; ++i) {
    bool ok;
    if (eof_) {
      ok = bottomInternal();
    } else if (cursor_) {
      cursorAhead_ = false;
      ok = cursor_->prev() && settleBackward(0);
    } else {
      ok = recno_ > 1 && settleBackward(recno_ - 1);
    }
    if (!ok) {
      // Before the first record: stay on it, with Bof().
      topInternal();
      bof_ = true;
      break;
    }
  }
  afterMove();
}

bool TDbf::Seek(std::string_view key, bool lSoft) {
  if (!lOpened) return false;
  flushOrThrow();
  auto guard = readGuard();
  bof_ = false;
  if (!cursor_) {
    goEof();
    found_ = false;
    afterMove();
    return false;
  }
  cursorAhead_ = false;
  cursor_->seek(key, lSoft);
  settleForward(0);
  found_ = !eof_ && startsWith(cursor_->key(), key);
  if (!found_ && !lSoft && !eof_) goEof();
  afterMove();
  return found_;
}

std::string TDbf::OrdKeyVal() {
  if (!lOpened || eof_ || order_ < 0) return {};
  flushOrThrow();
  bool present;
  std::string key;
  computeKey(order_, rec_.data(), key, &present);
  return present ? key : std::string();
}

uint32_t TDbf::OrdKeyNo() {
  if (!lOpened || eof_) return 0;
  flushOrThrow();
  if (!cursor_) return recno_;
  if (cursorAhead_) return 0;
  return cursor_->keyNo();
}

uint32_t TDbf::OrdKeyCount() {
  if (!lOpened) return 0;
  flushOrThrow();
  if (!cursor_) return RecCount();
  return cursor_->keyCount();
}

bool TDbf::OrdKeyGoto(uint32_t n) {
  if (!lOpened) return false;
  flushOrThrow();
  bof_ = found_ = false;
  if (!cursor_) {
    Goto(n);
    return !eof_;
  }
  cursorAhead_ = false;
  if (!cursor_->gotoKeyNo(n) || !readCurrent(cursor_->recno())) goEof();
  afterMove();
  return !eof_;
}

bool TDbf::Locate(RecordPredicate cond) {
  locateExpr_.reset();
  locate_ = std::move(cond);
  auto guard = readGuard();
  GoTop();
  while (!eof_ && !locate_(*this)) Skip(1);
  found_ = !eof_;
  return found_;
}

Status TDbf::Locate(std::string_view condExpr, bool* found) {
  if (!lOpened) return Status::error("La tabla no está abierta.");
  auto c = Expression::compile(condExpr, *this, &Aliases());
  if (!c) return c.status();
  auto expr = std::make_shared<Expression>(std::move(*c));
  bool f = Locate([expr](TDbf& t) { return expr->evalBool(t.recordData()); });
  if (found) *found = f;
  return Status::ok();
}

bool TDbf::Continue() {
  if (!lOpened || !locate_) return false;
  auto guard = readGuard();
  Skip(1);
  while (!eof_ && !locate_(*this)) Skip(1);
  found_ = !eof_;
  return found_;
}

// ---- scopes, filters, relations --------------------------------------------------------

void TDbf::SetScope(std::string_view from) { SetScope(from, from); }

void TDbf::SetScope(std::string_view from, std::string_view to) {
  if (order_ < 0) return;
  scopeTop_[static_cast<size_t>(order_)] = std::string(from);
  scopeBottom_[static_cast<size_t>(order_)] = std::string(to);
  applyScope();
}

void TDbf::OrdScope(int n, std::optional<std::string> bound) {
  if (order_ < 0) return;
  (n == 0 ? scopeTop_ : scopeBottom_)[static_cast<size_t>(order_)] = std::move(bound);
  applyScope();
}

void TDbf::ClearScope() {
  if (order_ < 0) return;
  scopeTop_[static_cast<size_t>(order_)].reset();
  scopeBottom_[static_cast<size_t>(order_)].reset();
  applyScope();
}

std::optional<std::string> TDbf::ScopeBound(int n) const {
  if (order_ < 0) return std::nullopt;
  return (n == 0 ? scopeTop_ : scopeBottom_)[static_cast<size_t>(order_)];
}

void TDbf::CopyViewTo(TDbf& other) const {
  if (!lOpened || !other.lOpened || &other == this) return;
  for (size_t i = 0; i < tags_.size(); ++i) {
    const int j = other.cdx_ ? other.cdx_->tagIndex(tags_[i].name) : -1;
    if (j < 0) continue;
    other.scopeTop_[static_cast<size_t>(j)] = scopeTop_[i];
    other.scopeBottom_[static_cast<size_t>(j)] = scopeBottom_[i];
  }
  other.filter_ = filter_;
  other.filterExpr_ = filterExpr_ ? std::make_unique<Expression>(*filterExpr_) : nullptr;
  other.applyScope();
}

void TDbf::SetFilter(RecordPredicate cond) {
  filterExpr_.reset();
  filter_ = std::move(cond);
}

Status TDbf::SetFilter(std::string_view condExpr) {
  if (!lOpened) return Status::error("La tabla no está abierta.");
  auto c = Expression::compile(condExpr, *this, &Aliases());
  if (!c) {
    ClearFilter();
    return c.status();
  }
  filter_ = nullptr;
  filterExpr_ = std::make_unique<Expression>(std::move(*c));
  return Status::ok();
}

void TDbf::ClearFilter() {
  filter_ = nullptr;
  filterExpr_.reset();
}

Status TDbf::SetRelation(TDbf& child, std::string_view keyExpr) {
  if (!lOpened) return Status::error("La tabla no está abierta.");
  auto c = Expression::compile(keyExpr, *this, &Aliases());
  if (!c) return c.status();
  Relation rel;
  rel.child = &child;
  rel.expr.emplace(std::move(*c));
  relations_.push_back(std::move(rel));
  afterMove();
  return Status::ok();
}

void TDbf::SetRelation(TDbf& child, KeyFunction key) {
  if (!key) return ClearRelation();
  Relation rel;
  rel.child = &child;
  rel.fn = std::move(key);
  relations_.push_back(std::move(rel));
  afterMove();
}

void TDbf::ClearRelation() { relations_.clear(); }

void TDbf::afterMove() {
  for (Relation& rel : relations_) {
    TDbf& child = *rel.child;
    if (!child.lOpened) continue;
    if (eof_) {
      child.flushOrThrow();
      child.goEof();
      child.found_ = false;
      child.afterMove();
      continue;
    }
    std::string key;
    if (rel.expr)
      rel.expr->evalText(rec_.data(), key);
    else
      key = rel.fn(*this);
    child.Seek(key, false);
  }
}

// ---- fields ----------------------------------------------------------------------------

const std::vector<FieldDesc>& TDbf::fieldDescs() const {
  static const std::vector<FieldDesc> none;
  return dbf_ ? dbf_->fields() : none;
}

std::string TDbf::memoText(int field) const {
  if (!dbf_ || eof_) return {};
  auto t = dbf_->memoText(rec_.data(), field);
  return t ? *t : std::string();
}

int TDbf::FieldPos(std::string_view name) const { return findField(fieldDescs(), name) + 1; }
int TDbf::FCount() const { return static_cast<int>(fieldDescs().size()); }
std::string TDbf::FieldName(int n) const {
  if (n < 1 || n > FCount()) return {};
  return fieldDescs()[static_cast<size_t>(n - 1)].name;
}

int TDbf::fieldIndexOrThrow(std::string_view name, bool write) const {
  const int i = findField(fieldDescs(), name);
  if (i < 0)
    throw EngineError("BASE", 0, write ? 1005 : 1004, "Field not found", "TDBF:" + cp1252::upper(name));
  return i;
}

Value TDbf::decodeField(int field) const {
  const FieldDesc& f = fieldDescs()[static_cast<size_t>(field)];
  const std::string_view raw(rec_.data() + f.offset, f.width);
  switch (f.type) {
    case 'N':
    case 'F': {
      auto d = Decimal::fromField(raw);
      return Value::number(d ? *d : Decimal());
    }
    case 'D': {
      auto d = Date::fromDtos(raw);
      return Value::date(d ? *d : Date());
    }
    case 'L':
      return Value::logical(raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y');
    case 'M':
      return Value::text(memoText(field));
    default:
      return Value::text(std::string(raw));
  }
}

void TDbf::encodeField(int field, const Value& v) {
  const FieldDesc& f = fieldDescs()[static_cast<size_t>(field)];
  const std::string op = "TDBF:" + f.name;
  char* dst = rec_.data() + f.offset;
  auto typeError = [&] { return EngineError("TDBF", 0, 1020, "Data type error", op); };
  switch (f.type) {
    case 'C': {
      if (!v.isText()) throw typeError();
      const std::string& s = v.asText();
      const size_t n = std::min<size_t>(s.size(), f.width);
      std::memcpy(dst, s.data(), n);
      std::memset(dst + n, ' ', f.width - n);
      break;
    }
    case 'N':
    case 'F': {
      if (!v.isNumber()) throw typeError();
      auto text = v.asNumber().toField(f.width, f.decimals);
      if (!text) throw EngineError("TDBF", 0, 1021, "Data width error", op);
      std::memcpy(dst, text->data(), f.width);
      break;
    }
    case 'D': {
      if (!v.isDate()) throw typeError();
      const std::string s = v.asDate().dtos();
      std::memcpy(dst, s.data(), 8);
      break;
    }
    case 'L':
      if (!v.isLogical()) throw typeError();
      dst[0] = v.asLogical() ? 'T' : 'F';
      break;
    case 'M': {
      if (!v.isText()) throw typeError();
      if (Status s = dbf_->setMemoText(rec_.data(), field, v.asText()); !s)
        throw EngineError("TDBF", 0, 1011, s.message(), op);
      break;
    }
    default:
      throw typeError();
  }
  dirty_ = true;
}

Value TDbf::FieldGet(int n) {
  if (n < 1 || n > FCount()) return Value();
  return decodeField(n - 1);
}

void TDbf::FieldPut(int n, const Value& value) {
  if (!lOpened || eof_ || n < 1 || n > FCount()) return;
  if (!canWrite()) throw EngineError("TDBF", 0, 1022, "Bloqueo necesario", "TDBF:" + FieldName(n));
  encodeField(n - 1, value);
}

Value TDbf::Get(std::string_view name) { return decodeField(fieldIndexOrThrow(name, false)); }

void TDbf::Put(std::string_view name, const Value& value) {
  const int i = fieldIndexOrThrow(name, true);
  FieldPut(i + 1, value);
}

std::string TDbf::GetText(std::string_view name) {
  Value v = Get(name);
  switch (v.type()) {
    case ValueType::Character: return v.asText();
    case ValueType::Numeric: return v.asNumber().toString();
    case ValueType::Date: return v.asDate().dtos();
    case ValueType::Logical: return v.asLogical() ? "T" : "F";
  }
  return {};
}

Decimal TDbf::GetNumber(std::string_view name) { return Get(name).asNumber(); }
Date TDbf::GetDate(std::string_view name) { return Get(name).asDate(); }
bool TDbf::GetBool(std::string_view name) { return Get(name).asLogical(); }
void TDbf::PutText(std::string_view name, std::string_view text) { Put(name, Value::text(std::string(text))); }
void TDbf::PutNumber(std::string_view name, const Decimal& number) { Put(name, Value::number(number)); }
void TDbf::PutDate(std::string_view name, const Date& date) { Put(name, Value::date(date)); }
void TDbf::PutBool(std::string_view name, bool b) { Put(name, Value::logical(b)); }

}  // namespace korvex::engine
