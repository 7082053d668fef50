#include <algorithm>
#include <chrono>
#include <thread>

#include "core/codepage.h"
#include "engine/cdx.h"
#include "engine/cdx_build.h"
#include "engine/cdx_format.h"
#include "engine/cdx_pager.h"
#include "engine/cdx_tag_state.h"
#include "engine/cdx_tree.h"
#include "engine/dbf_locks.h"
#include "engine/lock_scheme.h"

namespace korvex::engine {

using namespace cdx;

namespace {

// How long begin* waits for another process's tree lock before giving up.
constexpr auto kLockPatience = std::chrono::seconds(5);

std::string upperName(std::string_view name) {
  std::string s = cp1252::upper(name);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string paddedName(const std::string& upper) {
  std::string k = upper;
  k.resize(kTagNameLength, ' ');
  return k;
}

TreeRef directoryRef(Pager& p) { return TreeRef{0, p.directoryRoot(), kTagNameLength}; }

}  // namespace

CdxFile::CdxFile(std::unique_ptr<File> file, bool exclusive)
    : pager_(std::make_unique<Pager>(std::move(file))), exclusive_(exclusive) {
  pager_->setMissHook([this] { return onMiss(); });
}

CdxFile::~CdxFile() {
  if (writeDepth_ > 0) {
    writeDepth_ = 1;
    (void)endWrite();
  }
  if (readDepth_ > 0) {
    readDepth_ = 1;
    endRead();
  }
}

const std::string& CdxFile::path() const { return pager_->path(); }

Result<std::unique_ptr<CdxFile>> CdxFile::open(FileSystem& fs, const std::string& path,
                                               bool exclusive) {
  auto f = fs.open(path, OpenMode::ReadWrite, false);
  if (!f) return f.status();
  auto granted = tryOpenLocks(**f, exclusive);
  if (!granted) return granted.status();
  if (!*granted)
    return Status::error("El índice \"" + path + "\" está en uso " +
                             (exclusive ? "por otro usuario." : "EXCLUSIVO por otro usuario."),
                         lockscheme::kBusy);
  std::unique_ptr<CdxFile> cdx(new CdxFile(std::move(*f), exclusive));
  if (Status s = cdx->beginRead(); !s) return s;
  cdx->endRead();
  return cdx;
}

Result<std::unique_ptr<CdxFile>> CdxFile::create(FileSystem& fs, const std::string& path) {
  auto f = fs.open(path, OpenMode::ReadWrite, true);
  if (!f) return f.status();
  auto granted = tryOpenLocks(**f, true);
  if (!granted) return granted.status();
  if (!*granted)
    return Status::error("El índice \"" + path + "\" está en uso por otro usuario.", lockscheme::kBusy);
  if (Status s = (*f)->truncate(0); !s) return s;
  // Compound header, then the directory's root: an empty root leaf.
  std::vector<uint8_t> bytes(kHeaderSize + kPageSize, 0);
  TreeHeader h;
  h.root = kHeaderSize;
  h.keyLength = kTagNameLength;
  h.options = kCompoundHeaderOptions;
  serializeTreeHeader(h, bytes.data());
  Node empty;
  empty.attr = kAttrRoot | kAttrLeaf;
  empty.keyLength = kTagNameLength;
  encodeNode(empty, bytes.data() + kHeaderSize);
  if (Status s = (*f)->write(0, bytes.data(), bytes.size()); !s) return s;
  std::unique_ptr<CdxFile> cdx(new CdxFile(std::move(*f), true));
  if (Status s = cdx->beginRead(); !s) return s;
  cdx->endRead();
  return cdx;
}

// ---- locks ----------------------------------------------------------------------------

Status CdxFile::lockOrWait(LockKind kind) {
  if (exclusive_) return Status::ok();
  auto r = pager_->file().tryLock(kTreeLockOffset, 1, kind);
  if (!r) return r.status();
  if (*r) return Status::ok();
  // Contended: wait with growing pauses (the clock is only read on this path).
  const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
  auto pause = std::chrono::microseconds(100);
  for (;;) {
    if (std::chrono::steady_clock::now() > deadline)
      return Status::error("El índice \"" + path() + "\" está bloqueado por otro usuario.",
                           lockscheme::kBusy);
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(20000));
    r = pager_->file().tryLock(kTreeLockOffset, 1, kind);
    if (!r) return r.status();
    if (*r) return Status::ok();
  }
}

void CdxFile::unlockTree() {
  if (!exclusive_) (void)pager_->file().unlock(kTreeLockOffset, 1);
  lockHeld_ = false;
  headVersion_.reset();
}

// The version counter read with the intent under this lock, else read now.
Result<bool> CdxFile::changedOnDisk() {
  if (headVersion_) {
    const uint32_t v = *headVersion_;
    headVersion_.reset();
    return pager_->changedOnDisk(v);
  }
  return pager_->changedOnDisk();
}

Status CdxFile::reload() {
  ++stamp_;
  loaded_ = false;
  if (Status s = pager_->load(!freeListSuspect_); !s) return s;
  if (Status s = loadDirectory(); !s) return s;
  loaded_ = true;
  needReload_ = false;
  window_.validated();
  return Status::ok();
}

// Precondition: the tree lock is held.
Status CdxFile::refreshIfChanged() {
  if (loaded_ && !needReload_) {
    if (exclusive_) return Status::ok();
    auto changed = changedOnDisk();
    if (!changed) return changed.status();
    if (!*changed) {
      pager_->trim();
      window_.validated();
      return Status::ok();
    }
  }
  return reload();
}

// Inside a read that began in the refresh window: takes the lock and checks the
// version. A changed file is reloaded only at a safe point (no node pointer held by a
// caller); elsewhere the read fails with kStale and is run again.
Status CdxFile::lockAndValidate(bool safePoint) {
  if (!lockHeld_) {
    if (Status s = lockOrWait(LockKind::Shared); !s) return s;
    lockHeld_ = true;
    if (Status s = checkIntent(); !s) return s;
    if (!exclusive_ && loaded_) {
      auto changed = changedOnDisk();
      if (!changed) return changed.status();
      if (*changed) needReload_ = true;
      else window_.validated();
    }
  }
  if (needReload_ || !loaded_) {
    window_.close();
    if (!safePoint) return Status::error("El índice \"" + path() + "\" ha cambiado durante la lectura.", kStale);
    return reload();
  }
  return Status::ok();
}

Status CdxFile::onMiss() {
  if (lockHeld_ || exclusive_ || (readDepth_ == 0 && writeDepth_ == 0)) return Status::ok();
  return lockAndValidate(false);
}

Status CdxFile::beginRead(bool fresh) {
  if (readDepth_ > 0 || writeDepth_ > 0) {
    // The start of a nested read is a safe point: catch up with what a miss found.
    if (!lockHeld_ && (fresh || needReload_))
      if (Status s = lockAndValidate(true); !s) return s;
    ++readDepth_;
    return Status::ok();
  }
  if (!fresh && staleOk_ && !exclusive_ && loaded_ && !needReload_ && window_.open()) {
    readDepth_ = 1;  // inside the window: the cached pages, no lock
    return Status::ok();
  }
  if (Status s = lockOrWait(LockKind::Shared); !s) return s;
  lockHeld_ = true;
  Status s = checkIntent();
  if (s) s = refreshIfChanged();
  if (!s) {
    unlockTree();
    return s;
  }
  readDepth_ = 1;
  return Status::ok();
}

void CdxFile::endRead() {
  if (readDepth_ == 0) return;
  if (--readDepth_ == 0 && writeDepth_ == 0 && lockHeld_) unlockTree();
}

Status CdxFile::beginWrite() {
  if (writeDepth_ > 0) {
    ++writeDepth_;
    return Status::ok();
  }
  // Under a lock held since its validation nobody could have written: the cache is
  // current. A read inside the window holds none, so it validates here.
  const bool current = lockHeld_ && !needReload_;
  if (Status s = lockOrWait(LockKind::Exclusive); !s) return s;
  lockHeld_ = true;
  Status s = checkIntent();
  if (s && (!current || !loaded_)) s = refreshIfChanged();
  headVersion_.reset();  // our own flush moves the counter from here on
  if (!s) {
    unlockTree();
    return s;
  }
  writeDepth_ = 1;
  poisoned_ = false;
  keepIntent_ = false;
  // Mended first, and on the file before the caller's change, so that the caller's own
  // intent never stands in for the dead writer's. Inside a read (a caller may hold node
  // pointers) it waits: the caller's intent then takes the dead one's records in.
  if (dead_ && mender_ && readDepth_ == 0) {
    if (Status m = mendLocked(); !m) {
      writeDepth_ = 0;
      loaded_ = false;  // the mend's pages never reach the file
      unlockTree();
      return m;
    }
  }
  return Status::ok();
}

// Precondition: the tree lock was just taken (or, for exclusive use, the file opened).
Status CdxFile::checkIntent() {
  if (exclusive_ && intentChecked_) return Status::ok();
  // One read for the intent and the version counter before it, which the check for
  // another process's change that follows under this lock uses.
  uint8_t head[kIntentOffset + kIntentSize];
  if (Status s = pager_->readRaw(0, head, sizeof head); !s) return s;
  headVersion_ = getLe32(head + 8);
  intentChecked_ = true;
  dead_ = decodeIntent(head + kIntentOffset);
  if (dead_ && dead_->flushing && !freeListSuspect_) {
    // Some of its pages may be on the file and others not: nothing cached can be
    // trusted, nor the free list (a page taken from it may already hold a node).
    freeListSuspect_ = true;
    loaded_ = false;
  }
  return Status::ok();
}

// Precondition: the write lock is held, writeDepth_ == 1, no read under way.
Status CdxFile::mendLocked() {
  Intent in = *dead_;
  Status s = mender_(in, in.flushing);
  // A mender killed while writing leaves a flushing intent: the next one rebuilds.
  in.flushing = true;
  const uint8_t none[kIntentSize] = {};
  if (s && pager_->pending()) {
    s = writeIntent(pager_->file(), in);
    if (s) s = pager_->flush(none);
  } else if (s) {
    s = clearIntent(pager_->file());
  }
  if (!s) return s;
  dead_.reset();
  freeListSuspect_ = false;
  ++stamp_;
  NoteLocalWrite();
  return Status::ok();
}

Status CdxFile::mendNow() {
  if (!dead_ || !mender_ || readDepth_ > 0 || writeDepth_ > 0) return Status::ok();
  WriteGuard guard(*this);
  if (!guard.status()) return guard.status();
  return guard.commit();
}

Status CdxFile::coverRecords(uint32_t first, uint32_t last, bool appends) {
  if (writeDepth_ == 0) return Status::error("Cambio en el índice \"" + path() + "\" sin su bloqueo.");
  if (mine_ && mine_->covers(first, last) && (mine_->appends || !appends)) return Status::ok();
  Intent in = mine_ ? *mine_ : Intent{first, last, appends, false};
  if (dead_) {
    // Not mended yet (see beginWrite): its records stay named until someone mends them.
    in.first = std::min(in.first, dead_->first);
    in.last = std::max(in.last, dead_->last);
    in.appends = in.appends || dead_->appends;
    in.flushing = in.flushing || dead_->flushing;
  }
  in.first = std::min(in.first, first);
  in.last = std::max(in.last, last);
  in.appends = in.appends || appends;
  if (Status s = writeIntent(pager_->file(), in); !s) return s;
  mine_ = in;
  return Status::ok();
}

Status CdxFile::endWrite() {
  if (writeDepth_ == 0) return Status::ok();
  if (--writeDepth_ > 0) return Status::ok();
  Status result;
  const bool changing = pager_->pending();
  if (poisoned_) {
    result = Status::error("El índice \"" + path() + "\" no se ha actualizado por un error anterior.");
    loaded_ = false;
  } else {
    if (mine_ && changing) {
      Intent flushing = *mine_;
      flushing.flushing = true;
      result = writeIntent(pager_->file(), flushing);
    }
    // The intent goes only when everything it names is on the file: with the header
    // that ends the change, in the same write. Otherwise it stays for whoever takes
    // the lock next, this process included.
    const uint8_t none[kIntentSize] = {};
    const bool clear = mine_ && !keepIntent_ && !dead_;
    if (result) result = pager_->flush(clear ? none : nullptr);
    if (result && clear && !changing) result = clearIntent(pager_->file());
    if (!result) loaded_ = false;  // what is on disk is unknown: read it again next time
  }
  mine_.reset();
  keepIntent_ = false;
  poisoned_ = false;
  if (changing) NoteLocalWrite();
  if (loaded_) window_.validated();  // what we just wrote is what the file holds
  else window_.close();
  if (!loaded_ && readDepth_ > 0) {
    // Still reading: reload now, under the lock.
    (void)reload();
  }
  if (readDepth_ > 0) {
    if (!exclusive_) (void)pager_->file().tryLock(kTreeLockOffset, 1, LockKind::Shared);
  } else {
    unlockTree();
  }
  return result;
}

// ---- directory ------------------------------------------------------------------------

Status CdxFile::loadDirectory() {
  tags_.clear();
  TreeRef ref = directoryRef(*pager_);
  Tree dir(*pager_, ref);
  auto pos = dir.first();
  if (!pos) return pos.status();
  std::string name;
  uint32_t headerPage = 0;
  for (uint32_t guard = 0; pos->valid(); ++guard) {
    if (guard > pager_->pageCount())
      return Status::error("El índice \"" + path() + "\" está dañado: directorio con ciclos.");
    if (Status s = dir.entryAt(*pos, &name, &headerPage); !s) return s;
    if (headerPage < kHeaderSize || headerPage % kPageSize != 0 ||
        static_cast<uint64_t>(headerPage) + kHeaderSize > pager_->endOffset())
      return Status::error("El índice \"" + path() + "\" está dañado: cabecera de etiqueta fuera del fichero.");
    uint8_t bytes[kHeaderSize];
    if (Status s = pager_->readRaw(headerPage, bytes, kHeaderSize); !s) return s;
    TreeHeader h;
    if (Status s = parseTreeHeader(bytes, &h, path()); !s) return s;
    auto t = std::make_unique<CdxTagState>();
    t->info.name = upperName(name);
    t->info.keyExpr = h.keyExpr;
    t->info.forExpr = h.forExpr;
    t->info.keyLength = h.keyLength;
    t->info.descending = h.descending;
    t->headerPage = headerPage;
    t->options = h.options;
    t->tree = TreeRef{headerPage, h.root, h.keyLength};
    tags_.push_back(std::move(t));
    pos = dir.next(*pos);
    if (!pos) return pos.status();
  }
  // Tags were added in the order of their header pages: new headers go at the file end.
  std::sort(tags_.begin(), tags_.end(),
            [](const auto& a, const auto& b) { return a->headerPage < b->headerPage; });
  return Status::ok();
}

std::vector<CdxTagInfo> CdxFile::tags() const {
  std::vector<CdxTagInfo> out;
  out.reserve(tags_.size());
  for (const auto& t : tags_) out.push_back(t->info);
  return out;
}

int CdxFile::tagCount() const { return static_cast<int>(tags_.size()); }

const CdxTagInfo& CdxFile::tagInfo(int tag) const { return tags_.at(static_cast<size_t>(tag))->info; }

CdxTagState& CdxFile::tagState(int tag) { return *tags_.at(static_cast<size_t>(tag)); }

int CdxFile::tagIndex(std::string_view name) const {
  const std::string want = upperName(name);
  for (size_t i = 0; i < tags_.size(); ++i)
    if (tags_[i]->info.name == want) return static_cast<int>(i);
  return -1;
}

Status CdxFile::checkTag(int tag) const {
  if (tag < 0 || tag >= tagCount())
    return Status::error("La etiqueta número " + std::to_string(tag) + " no existe en el índice \"" +
                         path() + "\".");
  return Status::ok();
}

Status CdxFile::normaliseKey(int tag, std::string_view key, std::string* out) const {
  const uint16_t kl = tags_[static_cast<size_t>(tag)]->info.keyLength;
  if (key.size() > kl)
    return Status::error("La clave es más larga (" + std::to_string(key.size()) +
                         ") que la de la etiqueta " + tags_[static_cast<size_t>(tag)]->info.name +
                         " (" + std::to_string(kl) + ").");
  out->assign(key);
  out->resize(kl, ' ');
  return Status::ok();
}

Status CdxFile::checkTagInfo(const CdxTagInfo& info, const std::string& name) {
  if (name.empty() || name.size() > kTagNameLength)
    return Status::error("El nombre de etiqueta \"" + info.name + "\" no es válido.");
  if (info.keyLength == 0 || info.keyLength > kMaxKeyLength)
    return Status::error("La longitud de clave de la etiqueta " + name + " no es válida.");
  if (info.keyExpr.empty() || info.keyExpr.size() + info.forExpr.size() + 2 > 512)
    return Status::error("La expresión de la etiqueta " + name + " no es válida.");
  if (info.descending)
    return Status::error("Las etiquetas descendentes no están admitidas.");
  return Status::ok();
}

Status CdxFile::createTag(const CdxTagInfo& info, std::vector<std::pair<std::string, uint32_t>> keys) {
  const std::string name = upperName(info.name);
  if (Status s = checkTagInfo(info, name); !s) return s;
  for (auto& [k, r] : keys) {
    if (k.size() > info.keyLength)
      return Status::error("Una clave de la etiqueta " + name + " es más larga que la etiqueta.");
    if (r == 0) return Status::error("Número de registro 0 en la etiqueta " + name + ".");
    k.resize(info.keyLength, ' ');
  }
  std::string flat;
  std::vector<uint32_t> recnos;
  sortEntries(keys, info.keyLength, &flat, &recnos);
  keys.clear();
  keys.shrink_to_fit();
  return installTag(info, name, flat, recnos);
}

Status CdxFile::createTag(const CdxTagInfo& info, std::string keys, std::vector<uint32_t> recnos) {
  const std::string name = upperName(info.name);
  if (Status s = checkTagInfo(info, name); !s) return s;
  if (keys.size() != recnos.size() * info.keyLength)
    return Status::error("Las claves de la etiqueta " + name + " no tienen su longitud.");
  for (uint32_t r : recnos)
    if (r == 0) return Status::error("Número de registro 0 en la etiqueta " + name + ".");
  sortFlat(keys, recnos, info.keyLength);
  return installTag(info, name, keys, recnos);
}

Status CdxFile::installTag(const CdxTagInfo& info, const std::string& name, const std::string& flat,
                           const std::vector<uint32_t>& recnos, bool freeOld) {
  WriteGuard guard(*this);
  if (!guard.status()) return guard.status();
  const int existing = tagIndex(name);
  uint32_t headerPage;
  Status s;
  if (existing >= 0) {
    CdxTagState& t = *tags_[static_cast<size_t>(existing)];
    headerPage = t.headerPage;
    if (freeOld) s = Tree(*pager_, t.tree).freeAll();
  } else {
    headerPage = pager_->allocateAtEnd(kHeaderSize / kPageSize);
    TreeRef dref = directoryRef(*pager_);
    s = Tree(*pager_, dref).insert(paddedName(name), headerPage);
  }
  Result<uint32_t> root = 0u;
  if (s) {
    root = buildTree(*pager_, info.keyLength, flat, recnos);
    if (!root) s = root.status();
  }
  if (!s) {
    poisoned_ = true;
    return s;
  }
  TreeHeader h;
  h.root = *root;
  h.keyLength = info.keyLength;
  h.options = static_cast<uint8_t>(kOptCompact | kOptCompound | (info.forExpr.empty() ? 0 : kOptFor));
  h.keyExpr = info.keyExpr;
  h.forExpr = info.forExpr;
  std::vector<uint8_t> bytes(kHeaderSize);
  serializeTreeHeader(h, bytes.data());
  pager_->writeLater(headerPage, std::move(bytes));

  auto t = std::make_unique<CdxTagState>();
  t->info = info;
  t->info.name = name;
  t->headerPage = headerPage;
  t->options = h.options;
  t->tree = TreeRef{headerPage, h.root, info.keyLength};
  if (existing >= 0) {
    tags_[static_cast<size_t>(existing)] = std::move(t);
  } else {
    tags_.push_back(std::move(t));  // the newest header page: last in order
  }
  ++stamp_;
  return guard.commit();
}

Status CdxFile::rebuildTags(std::vector<std::string> keys, std::vector<std::vector<uint32_t>> recnos) {
  WriteGuard guard(*this);
  if (!guard.status()) return guard.status();
  if (keys.size() != tags_.size() || recnos.size() != tags_.size())
    return Status::error("Las claves no corresponden a las etiquetas del índice \"" + path() + "\".");
  for (size_t t = 0; t < tags_.size(); ++t) {
    const CdxTagInfo info = tags_[t]->info;
    if (keys[t].size() != recnos[t].size() * info.keyLength)
      return Status::error("Las claves de la etiqueta " + info.name + " no tienen su longitud.");
    sortFlat(keys[t], recnos[t], info.keyLength);
    if (Status s = installTag(info, info.name, keys[t], recnos[t], /*freeOld=*/false); !s) return s;
    keys[t] = std::string();
    recnos[t] = std::vector<uint32_t>();
  }
  return guard.commit();
}

Status CdxFile::deleteTag(std::string_view name) {
  WriteGuard guard(*this);
  if (!guard.status()) return guard.status();
  const int idx = tagIndex(name);
  if (idx < 0) return Status::error("La etiqueta " + upperName(name) + " no existe en el índice \"" + path() + "\".");
  CdxTagState& t = *tags_[static_cast<size_t>(idx)];
  Status s = Tree(*pager_, t.tree).freeAll();
  if (s) {
    TreeRef dref = directoryRef(*pager_);
    s = Tree(*pager_, dref).erase(paddedName(t.info.name), t.headerPage);
  }
  if (!s) {
    poisoned_ = true;
    return s;
  }
  pager_->freePage(t.headerPage);
  pager_->freePage(t.headerPage + kPageSize);
  tags_.erase(tags_.begin() + idx);
  ++stamp_;
  return guard.commit();
}

Status CdxFile::insertKey(int tag, std::string_view key, uint32_t recno) {
  if (recno == 0) return Status::error("Número de registro 0 en el índice.");
  WriteGuard guard(*this);
  if (!guard.status()) return guard.status();
  if (Status s = checkTag(tag); !s) return s;
  if (Status s = normaliseKey(tag, key, &keyScratch_); !s) return s;
  Status s = Tree(*pager_, tags_[static_cast<size_t>(tag)]->tree).insert(keyScratch_, recno);
  ++stamp_;
  if (!s && s.code() != kDuplicate) poisoned_ = true;
  if (!s) return s;
  return guard.commit();
}

Status CdxFile::deleteKey(int tag, std::string_view key, uint32_t recno) {
  WriteGuard guard(*this);
  if (!guard.status()) return guard.status();
  if (Status s = checkTag(tag); !s) return s;
  if (Status s = normaliseKey(tag, key, &keyScratch_); !s) return s;
  Status s = Tree(*pager_, tags_[static_cast<size_t>(tag)]->tree).erase(keyScratch_, recno);
  ++stamp_;
  if (!s && s.code() != kNotFound) poisoned_ = true;
  if (!s) return s;
  return guard.commit();
}

Status CdxFile::verifyTag(int tag) {
  ReadGuard guard(*this);
  if (!guard.status()) return guard.status();
  if (Status s = checkTag(tag); !s) return s;
  return Tree(*pager_, tags_[static_cast<size_t>(tag)]->tree).verify();
}

}  // namespace korvex::engine
