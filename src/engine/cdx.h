// The compound index of a table: one .CDX file holding several named tags, each a
// B-tree of fixed-length character keys with their record numbers, in the compact
// layout FoxPro-compatible engines read and write.
//
// Order: keys compare byte by byte by the Spanish collation of Windows-1252
// (cdx_collate.h); equal keys order by record number ascending. Keys are stored as
// their raw Windows-1252 bytes.
//
// Multi-process use. Several programs may have one CDX open at once:
//   - an open holds a lock on byte 0x7FFFFFFF for its whole life: shared for a shared
//     open, exclusive for an exclusive one (the open fails when it conflicts), and the
//     whole-file share lock in the same mode (dbf_locks.h);
//   - reading a tag happens under a shared lock on byte 0x7FFFFFFE, changing it under an
//     exclusive lock on that byte. Every change bumps the version counter of the file
//     header; taking a lock compares it and drops the page cache when another process
//     changed the file. A half-changed tree is only ever on disk while the writer holds
//     the exclusive lock, so a reader never sees one;
//   - a writer that changes records with their keys names them first in an intent
//     (intent.h), which the next holder of the lock mends when the writer died.
// beginRead/beginWrite nest (also inside one another: a write lock serves reads).
// Methods that need a lock and find none take it for their own duration, so a single
// insert or seek needs no guard; a writer that appends a record takes one WriteGuard
// and inserts into all tags under it (one flush, one version bump).
//
// Not thread-safe: one CdxFile and its cursors belong to one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/status.h"
#include "engine/file.h"
#include "engine/intent.h"
#include "engine/refresh.h"

namespace korvex::engine {

struct CdxTagInfo {
  std::string name;      // at most 10 characters; stored upper case
  std::string keyExpr;   // as written, e.g. "TIPO+PERIODO+NUMERO"
  std::string forExpr;   // e.g. "!DELETED()"; empty when none
  uint16_t keyLength = 0;  // 1..240 bytes
  bool descending = false; // read from files; our own tags are ascending (see createTag)
};

namespace cdx {
class Pager;
// A place in the leaves of a tree. leaf == 0: nowhere (past the end, before the start).
struct Pos {
  uint32_t leaf = 0;
  int index = -1;
  bool valid() const { return leaf != 0; }
};
}
struct CdxTagState;

class CdxFile {
 public:
  static Result<std::unique_ptr<CdxFile>> open(FileSystem& fs, const std::string& path,
                                               bool exclusive);
  // A new, empty compound file (replacing any file of that name), opened exclusively.
  static Result<std::unique_ptr<CdxFile>> create(FileSystem& fs, const std::string& path);
  ~CdxFile();
  CdxFile(const CdxFile&) = delete;
  CdxFile& operator=(const CdxFile&) = delete;

  const std::string& path() const;
  bool exclusive() const { return exclusive_; }

  // Tags in the order they were added (that is, by the position of their header page).
  // As of the last lock taken: another process may add or delete tags in between.
  std::vector<CdxTagInfo> tags() const;
  int tagCount() const;
  const CdxTagInfo& tagInfo(int tag) const;
  int tagIndex(std::string_view name) const;  // case-insensitive, -1 when absent

  // Bulk build: sorts the keys (by collation, then record number) and writes the tag's
  // tree in one pass. A tag of the same name is replaced in place (keeps its position).
  // Keys shorter than keyLength are padded with blanks; longer ones are an error.
  // Descending tags are refused.
  Status createTag(const CdxTagInfo& info, std::vector<std::pair<std::string, uint32_t>> keys);
  // The same with the keys flat: keys.size() == recnos.size() * info.keyLength, any order.
  Status createTag(const CdxTagInfo& info, std::string keys, std::vector<uint32_t> recnos);
  Status deleteTag(std::string_view name);

  // Key maintenance; `tag` is an index into tags(). Keys are padded as in createTag.
  Status insertKey(int tag, std::string_view key, uint32_t recno);
  Status deleteKey(int tag, std::string_view key, uint32_t recno);  // error when absent

  // Locks (see above). begin* wait a few seconds for a conflicting lock of another
  // process and then fail with a Spanish reason. endWrite writes the changed pages and
  // the new version when the outermost write lock ends.
  // fresh: validate under the lock even inside the refresh window.
  Status beginRead(bool fresh = false);
  void endRead();
  Status beginWrite();
  Status endWrite();
  bool reading() const { return readDepth_ > 0 || writeDepth_ > 0; }
  bool writing() const { return writeDepth_ > 0; }
  // A read is held and the cached pages may be used as they are (no change found that
  // waits for a reload).
  bool readingTrusted() const { return reading() && loaded_ && !needReload_; }

  // Refresh window (refresh.h). Off by default: every outermost read lock validates.
  // When on (TDbf turns it on for shared tables), an outermost read inside the window
  // takes no lock and reads the cached pages; a page that is not cached takes the lock
  // and checks the version then (a changed file fails the read with cdx::kStale, and
  // CdxCursor runs the operation again on fresh pages).
  void allowStaleReads(bool on) { staleOk_ = on; }
  void expireWindow() { window_.close(); }

  // Intents (intent.h). Inside a write, before the records first..last change (appends:
  // records are appended from `first` on): the intent reaches the file unless the one
  // this write already wrote covers them. It is cleared when the write ends with its
  // pages on the file, and left there for mending when the write was poisoned or the
  // caller called keepIntent() (a change that failed half-way).
  Status coverRecords(uint32_t first, uint32_t last, bool appends);
  void keepIntent() { keepIntent_ = true; }
  // Puts back in step what a writer that died left half-done: called under the write
  // lock taken outside any read, before the caller's own change. rebuild: the writer
  // died writing index pages, so every tree is built again (rebuildTags).
  using Mender = std::function<Status(const Intent& intent, bool rebuild)>;
  void setMender(Mender m) { mender_ = std::move(m); }
  // A dead writer's intent was found under a lock and is not mended yet.
  bool mendPending() const { return dead_.has_value(); }
  // At a safe point (no read or write under way): takes the write lock, which mends.
  Status mendNow();
  // Every tag again from these keys (keys[t] flat, recnos[t].size() keys of the tag's
  // length, any order), on fresh pages. The old trees' pages are left where they are,
  // as is everything on the free list: after a write cut short neither can be trusted.
  Status rebuildTags(std::vector<std::string> keys, std::vector<std::vector<uint32_t>> recnos);

  class ReadGuard {
   public:
    explicit ReadGuard(CdxFile& f, bool fresh = false) : f_(f), st_(f.beginRead(fresh)) {}
    ~ReadGuard() { if (st_.isOk()) f_.endRead(); }
    const Status& status() const { return st_; }
   private:
    CdxFile& f_;
    Status st_;
  };
  class WriteGuard {
   public:
    explicit WriteGuard(CdxFile& f) : f_(f), st_(f.beginWrite()) {}
    ~WriteGuard() { if (st_.isOk() && !done_) (void)f_.endWrite(); }
    const Status& status() const { return st_; }
    // Ends the lock now and reports whether the pages were written.
    Status commit() { done_ = true; return st_.isOk() ? f_.endWrite() : st_; }
   private:
    CdxFile& f_;
    Status st_;
    bool done_ = false;
  };

  // Structural check of one tag: order, sibling links, leaf masks and free space,
  // separator keys. For tests and the repair tool.
  Status verifyTag(int tag);

  // Changes whenever the trees may have changed (a local change, or another process's
  // change seen when taking a lock). Cursors compare it to know they must reposition.
  uint64_t changeStamp() const { return stamp_; }

  // Internal to the engine (cursor, tests).
  cdx::Pager& pager() { return *pager_; }
  CdxTagState& tagState(int tag);

 private:
  CdxFile(std::unique_ptr<File> file, bool exclusive);
  Status loadDirectory();
  Status refreshIfChanged();
  Status reload();
  Status lockAndValidate(bool safePoint);
  Status onMiss();
  Status normaliseKey(int tag, std::string_view key, std::string* out) const;
  static Status checkTagInfo(const CdxTagInfo& info, const std::string& upperName);
  Status installTag(const CdxTagInfo& info, const std::string& name, const std::string& flat,
                    const std::vector<uint32_t>& recnos, bool freeOld = true);
  Status lockOrWait(LockKind kind);
  Status checkIntent();
  Result<bool> changedOnDisk();
  Status mendLocked();
  void unlockTree();
  Status checkTag(int tag) const;

  std::unique_ptr<cdx::Pager> pager_;
  std::vector<std::unique_ptr<CdxTagState>> tags_;
  bool exclusive_ = false;
  int readDepth_ = 0;
  int writeDepth_ = 0;
  bool loaded_ = false;      // the directory and header counters are in memory
  bool poisoned_ = false;    // a change failed half-way: forget it instead of writing it
  bool lockHeld_ = false;    // the tree lock is really held (not a read inside the window)
  bool needReload_ = false;  // the file changed: reload at the next safe point
  bool staleOk_ = false;
  RefreshWindow window_;
  uint64_t stamp_ = 1;
  std::string keyScratch_;   // the padded key of insertKey/deleteKey
  Mender mender_;
  std::optional<Intent> dead_;    // left by a writer that died, not mended yet
  std::optional<Intent> mine_;    // written by the write under way
  bool keepIntent_ = false;
  bool freeListSuspect_ = false;  // a write was cut short: the free list may be broken
  bool intentChecked_ = false;    // exclusive use: the intent is read once
  std::optional<uint32_t> headVersion_;  // read with the intent under the lock held now
  friend class CdxCursor;
};

// A position in one tag. Survives changes to the tree: when the file changed since the
// cursor was placed it finds its (key, record number) again before moving on.
// Cursors are invalidated by deleteTag of their own tag (and move index when an earlier
// tag is deleted: keep tag indexes only as long as the tag list does not change).
class CdxCursor {
 public:
  CdxCursor(CdxFile& file, int tag);

  int tag() const { return tag_; }

  bool first();
  bool last();
  bool next();  // past the last key: eof, returns false
  bool prev();  // before the first key: stays on it, bof() true, returns false
                // (from eof: the last key)
  // First key (in order, within scope) that begins with prefix; a prefix longer than
  // the key compares only the key's length. When none: soft -> the first greater key,
  // else eof. Returns whether a key beginning with prefix was found.
  bool seek(std::string_view prefix, bool soft = false);
  // Exactly the entry (key, recno); the key padded with blanks to the key length.
  // When absent: positioned on the next greater entry (or eof), returns false.
  bool gotoKey(std::string_view key, uint32_t recno);

  // 1-based position within the scope; 0 at eof. keyCount within the scope.
  uint32_t keyNo();
  uint32_t keyCount();
  bool gotoKeyNo(uint32_t n);  // false (eof) when n is 0 or past the last key

  // A key is in scope when it is >= top (compared over top's length) and its first
  // len(bottom) bytes are <= bottom. std::nullopt clears that bound. Keeps the position.
  void setScope(std::optional<std::string> top, std::optional<std::string> bottom);
  void clearScope() { setScope(std::nullopt, std::nullopt); }

  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  uint32_t recno() const { return eof_ ? 0 : recno_; }
  std::string_view key() const { return eof_ ? std::string_view() : std::string_view(key_); }
  // Reason of the last failure (I/O, damaged file); failures leave the cursor at eof.
  const Status& status() const { return status_; }

 private:
  using Pos = cdx::Pos;
  bool fail(const Status& s);
  template <typename F>
  auto withRetry(F body) -> decltype(body());
  bool setAt(const Pos& p);
  bool revalidate();
  bool inScopeTop(std::string_view key) const;
  bool inScopeBottom(std::string_view key) const;
  bool stepInLeaf();
  bool stepForward();
  bool stepBackward();
  bool doFirst();
  bool doLast();
  bool doSeek(std::string_view prefix, bool soft);
  uint32_t ordinal();  // 1-based position in the whole tag of the current entry

  CdxFile* file_;
  int tag_;
  Pos pos_;
  uint64_t stamp_ = 0;
  std::string key_;
  uint32_t recno_ = 0;
  bool eof_ = true;
  bool bof_ = false;
  std::optional<std::string> top_, bottom_;
  Status status_;
  std::string savedKey_;  // withRetry's copy of key_ (kept to reuse its buffer)
};

}  // namespace korvex::engine
