// TDbf: the program's handle on one open table. One cursor over a DBF file and its
// compound index (.CDX of the same name), with its own current record, active tag,
// scopes, filter and relations, and the record and file locks it holds.
//
// Multi-user rules kept here:
//   - tables open shared unless asked otherwise; a busy file is retried on the user's
//     word (Yes/No prompt through korvex::ui());
//   - record locks are counted per record (aLocks/aLockCount), so nested
//     RegLock(true)/RegUnlock(true) pairs in different layers do not release each
//     other's locks; a non-multi RegLock/RegUnlock drops all of them;
//   - lock requests get one automatic retry after 250 ms, then a prompt before each
//     further attempt (each preceded by 250 ms);
//   - the header's record count is repaired before every open when it disagrees with
//     the file size (a crash during an append leaves it short).
//
// Writes. Field assignments change the current record buffer; the record is written,
// together with the keys of every tag, when the cursor moves, commits, unlocks or
// closes (and at once by Delete/Recall/Append). That write is one step under the CDX
// write lock: the record as it is on disk gives the old keys, the buffer the new ones,
// and only changed keys are deleted and inserted. A tag's FOR condition (the catalogue
// uses "!DELETED()") decides whether a record has a key at all. Writing needs the
// record lock (or the file lock, or an exclusive open): an assignment to an unlocked
// record of a shared table throws EngineError TDBF/1022.
//
// A writer that dies (or fails) between a record and its keys is mended by the next
// cursor, of any process, that takes the index lock: each record change, appends
// included, names its records in an intent on the index first (intent.h); Open,
// every positioning call and every write mend a dead writer's intent before going on.
// So an appended record has its (blank) keys as soon as Append returns, as in other
// engines, except inside a batch, whose intent covers its appends until EndBatch, and
// in a table opened exclusively (nobody else can look), whose new record gets its keys
// once, when it is written, its intent standing until then.
//
// Reads and the refresh interval (engine/refresh.h). A shared table's cursor may answer
// navigation, seeks and field reads from the index pages and the block of records it
// validated less than RefreshInterval() ago (100 ms unless set; 0 disables), without
// asking the files, as FoxPro-compatible programs do between refreshes. So a change
// another workstation commits is seen at the latest one interval later. Never stale:
//   - a change made by this process (any cursor): every write closes every window;
//   - after a lock: RegLock, FileLock and Append close the windows, and RegLock and
//     FileLock read the current record again from the file, so the fields a writer
//     changes are always the ones on disk;
//   - the old record whose keys a write replaces is always read from the file;
//   - Refresh() and Skip(0) read the current record from the file.
// Pages the cursor has not cached are read under the index lock, checking the version
// counter; a changed file restarts the operation on fresh pages. No lock is held
// between calls.
//
// Everything runs on one thread (the user-interface thread).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "core/decimal.h"
#include "core/status.h"
#include "engine/cdx.h"
#include "engine/expr.h"
#include "engine/record.h"
#include "engine/table_error.h"
#include "engine/value.h"

namespace korvex::engine {

class DbfFile;
class TDbf;

// The program-wide setting: deleted records are hidden from navigation (default true).
void SetDeleted(bool hide);
bool DeletedHidden();

using RecordPredicate = std::function<bool(TDbf&)>;
using KeyFunction = std::function<std::string(TDbf&)>;

class TDbf final : public RecordSource {
 public:
  // Members. Callers set cFileName (through SetFileName), cAlias, cTag and lExclusive
  // before Open; the rest is kept by the object and only read from outside.
  std::string cFileName;
  std::string cAlias;
  std::string cTag;
  bool lExclusive = false;
  bool lOpened = false;
  bool lLocked = false;               // this object holds the file lock
  int nFileLocks = 0;                 // nesting of FileLock
  std::vector<uint32_t> aLocks;       // records locked through this object...
  std::vector<int> aLockCount;        // ...and how many times each (parallel to aLocks)

  TDbf();
  ~TDbf() override;  // closes
  TDbf(const TDbf&) = delete;
  TDbf& operator=(const TDbf&) = delete;

  // The pause between lock attempts (250 ms). Tests install a hook that records the
  // request instead of sleeping; nullptr restores the real sleep.
  static void SetSleepHook(std::function<void(int ms)> hook);

  // Commit writes the record and asks the system to put the table on disk, so that a
  // saved document survives a power cut. A bulk writer that can start again from
  // nothing (making the demo company) may turn the second half off for its run; every
  // write still reaches the file at once, and other programs see it as before.
  static void SetCommitSync(bool on);
  static bool CommitSync();
  // For its lifetime commits reach the system but not the disk; the setting before is
  // put back at the end. The holder commits once more afterwards to sync its table.
  class DeferredSync {
   public:
    DeferredSync() : before_(CommitSync()) { SetCommitSync(false); }
    ~DeferredSync() { SetCommitSync(before_); }
    DeferredSync(const DeferredSync&) = delete;
    DeferredSync& operator=(const DeferredSync&) = delete;

   private:
    bool before_;
  };

  // Stores the name and, when cAlias is still empty, derives the alias: the name
  // without folder and extension, blanks removed, "-" replaced by "_".
  void SetFileName(std::string_view file);
  static std::string DeriveAlias(std::string_view file);

  // Stores the given arguments (alias before file name, so a given alias stays).
  TDbf& New(std::string_view cFile = {}, std::string_view cAlias = {},
            std::optional<bool> lExclusive = std::nullopt, std::string_view cTag = {});

  // Opens in the mode of lExclusive / the one given. lAsk: show the retry prompts.
  bool Open();
  bool Open(bool exclusive, bool lAsk = true);
  // The reason of the last failed Open (empty when the user declined a retry).
  const std::string& LastError() const { return lastError_; }
  void Close();
  void End() { Close(); }
  const std::string& Alias() const { return cAlias; }
  void Select();

  // Creates an empty table (and its memo file when a field is a memo); no index.
  static Status Create(const std::string& file, const std::vector<FieldDesc>& fields);

  // Writing and locking.
  bool Append(bool lKeepLocks = false);
  bool RegLock(bool lMulti = false);
  bool RegUnlock(bool lMulti = false);
  bool FileLock();
  bool FileUnlock();
  // FileLock with one request and no retry or prompt (bulk work that has a slower way
  // when the file is busy). Nests with FileLock.
  bool TryFileLock();
  bool IsLocked() const;
  // Forgets what the refresh window allows to reuse and reads the current record again.
  void Refresh();
  void Delete();
  void Recall();
  void Commit();
  // Bulk appends (imports). While this object holds the file lock, BeginBatch keeps the
  // index write lock until EndBatch, so the keys of many records reach the file in one
  // write of the changed pages instead of one per record. Other workstations wait for
  // the index meanwhile: keep batches to a few thousand records. FileUnlock and Close
  // end a batch left open. BeginBatch answers false (and nothing changes) without the
  // file lock or an index.
  bool BeginBatch();
  Status EndBatch();
  // Bulk load (a large import into a table nobody else has open). BeginLoad needs the
  // table open exclusively: it sets the index file aside (erased, its tags remembered),
  // so appends and writes from then on touch the records only; EndLoad builds every
  // remembered tag in one pass over the whole table, the records there before included.
  // Close ends a load left open. A process killed during a load leaves the table with
  // no index file, which the company's opening rebuilds; never one with keys missing.
  Status BeginLoad();
  Status EndLoad();
  bool Loading() const { return loading_; }
  // Exclusive use: drops deleted records and rebuilds every tag.
  Status Pack();

  // Positioning and reading.
  void GoTop();
  void GoBottom();
  void Goto(uint32_t nRecno);
  void Skip(long n = 1);
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool Found() const { return found_; }
  bool Deleted() const { return !eof_ && rec_[0] == '*'; }
  uint32_t Recno() const { return recno_; }
  uint32_t RecCount();
  bool Seek(std::string_view key, bool lSoft = false);
  std::string OrdSetFocus(std::string_view cTag);  // "" = physical order; returns previous
  std::string OrdSetFocus() const;                 // the active tag ("" when none)
  std::string OrdName(int n) const;                // 1-based; "" beyond the last
  std::string IndexKey(int n = 0) const;           // 0: the active tag
  Status DeleteTag(std::string_view cTag);
  std::string OrdKeyVal();
  uint32_t OrdKeyNo();
  uint32_t OrdKeyCount();
  bool OrdKeyGoto(uint32_t n);
  bool Locate(RecordPredicate cond);
  Status Locate(std::string_view condExpr, bool* found = nullptr);
  bool Continue();

  // Fields by position (1-based) and name.
  Value FieldGet(int n);
  void FieldPut(int n, const Value& value);
  int FieldPos(std::string_view name) const;  // 0 when absent
  int FCount() const;
  std::string FieldName(int n) const;

  // Fields by name; an unknown name throws EngineError BASE/1004 (read) or 1005 (write).
  Value Get(std::string_view name);
  void Put(std::string_view name, const Value& value);
  std::string GetText(std::string_view name);  // Windows-1252, padded to the width
  Decimal GetNumber(std::string_view name);
  Date GetDate(std::string_view name);
  bool GetBool(std::string_view name);
  void PutText(std::string_view name, std::string_view text);
  void PutNumber(std::string_view name, const Decimal& number);
  void PutDate(std::string_view name, const Date& date);
  void PutBool(std::string_view name, bool b);

  // Scopes of the active tag (each tag keeps its own).
  void SetScope(std::string_view from);
  void SetScope(std::string_view from, std::string_view to);
  void OrdScope(int n, std::optional<std::string> bound = std::nullopt);
  void ClearScope();
  // A bound of the active tag's scope (0 top, 1 bottom); none when unset.
  std::optional<std::string> ScopeBound(int n) const;

  // Filters: a predicate, or an expression text (an error when it does not compile).
  void SetFilter(RecordPredicate cond);
  Status SetFilter(std::string_view condExpr);
  void ClearFilter();
  // Gives `other`, open on the same file, this cursor's scopes (tag by tag) and filter,
  // so that it lets through the same records: a dialog browsing on a cursor of its own
  // what it was handed, without moving the cursor it was handed.
  void CopyViewTo(TDbf& other) const;

  // Relations: when this cursor moves, child seeks the key in its active order.
  Status SetRelation(TDbf& child, std::string_view keyExpr);
  void SetRelation(TDbf& child, KeyFunction key);
  void ClearRelation();

  // Index creation and upkeep (company layer). CreateTag needs exclusive use (or
  // creates the CDX when the table has none); the key is evaluated for every record.
  Status CreateTag(std::string_view name, std::string_view keyExpr,
                   std::string_view forExpr = "!DELETED()");
  Status Reindex();
  // Replaces the index file with a new one holding these tags, built in one pass over
  // the records (exclusive use). What the company's reindexing runs per table.
  struct TagSpec {
    std::string name, keyExpr, forExpr;
  };
  Status CreateIndex(const std::vector<TagSpec>& tags);
  // The repair path after a crash (Open does not run it: it reads the whole table).
  // Checks each tree and compares every entry of every tag with the keys built from
  // the records; when they disagree (*damaged) and `repair` is given, rebuilds every
  // tag (exclusive use).
  Status CheckIndexes(bool repair, bool* damaged = nullptr);
  int TagCount() const;

  // RecordSource: the current record (blank at end of file).
  const std::vector<FieldDesc>& fieldDescs() const override;
  const char* recordData() const override { return rec_.data(); }
  uint32_t recordLength() const override { return static_cast<uint32_t>(rec_.size()); }
  std::string memoText(int field) const override;

 private:
  struct TagRuntime;
  struct Relation;

  // Locking internals.
  bool requestWithRetry(const std::function<Result<bool>()>& request, const char* prompt);
  bool lockRecord(bool lMulti);
  void expireWindows();
  void refreshCurrent();
  void releaseRecordLocks();
  bool canWrite() const;

  // Writing: the pending assignments of the current record, with the keys of every tag.
  Status flush();
  void flushOrThrow();
  Status writeRecordAndKeys(uint32_t recno, const std::string& image, bool isNew, bool appendedBlank = false);
  void loadTagRuntime();
  void computeKey(int tag, const char* image, std::string& out, bool* present) const;
  Status buildTags(const std::vector<CdxTagInfo>& infos, bool fresh);
  // The mender the index calls for a writer that died half-way (intent.h): the records
  // the intent names get exactly the keys of what they hold now.
  Status mendIntent(const Intent& intent, bool rebuild);
  void mendIfPending();

  // Positioning internals.
  bool readCurrent(uint32_t recno);
  void goEof();
  bool visible();
  void settleForward(uint32_t from);
  bool settleBackward(uint32_t from);
  void topInternal();
  bool bottomInternal();
  void placeCursor();
  void afterMove();
  void applyScope();
  // One shared index read for a whole positioning call (none without an active tag):
  // the cursor's own steps nest inside it instead of each taking the lock and checking
  // the file version anew. On the stack: a walk calls it once per record.
  class IndexRead {
   public:
    explicit IndexRead(CdxFile* f);
    ~IndexRead() {
      if (f_) f_->endRead();
    }
    IndexRead(const IndexRead&) = delete;
    IndexRead& operator=(const IndexRead&) = delete;

   private:
    CdxFile* f_;  // null: no read begun (the cursor's own steps report a failure)
  };
  IndexRead readGuard() { return IndexRead(cursor_ ? cdx_.get() : nullptr); }

  int fieldIndexOrThrow(std::string_view name, bool write) const;
  Value decodeField(int field) const;
  void encodeField(int field, const Value& value);

  std::unique_ptr<DbfFile> dbf_;
  std::unique_ptr<CdxFile> cdx_;
  std::vector<TagRuntime> tags_;
  std::vector<std::optional<std::string>> scopeTop_, scopeBottom_;  // per tag
  int order_ = -1;                      // active tag, -1 = physical order
  std::unique_ptr<CdxCursor> cursor_;   // on order_
  std::string rec_;                     // current record (blank at eof)
  uint32_t recno_ = 0;                  // RecCount()+1 at eof
  bool eof_ = true;
  bool bof_ = false;
  bool found_ = false;
  bool dirty_ = false;                  // rec_ has assignments not yet written
  bool appended_ = false;               // ...and it is a new record without keys yet
  bool batch_ = false;                  // BeginBatch holds the index write lock
  bool appendWrite_ = false;            // an exclusive Append's index write, ended by flush()
  bool appendedBlank_ = false;          // ...a new record whose blank keys are appendKeys_
  std::vector<std::optional<std::string>> appendKeys_;  // per tag; none: not in the tag
  bool loading_ = false;                // BeginLoad set the index aside...
  std::vector<CdxTagInfo> loadTags_;    // ...and EndLoad builds these tags
  std::string loadActive_;              // the active tag before the load
  // The current record has no entry in the active tag (deleted, left out by the FOR
  // condition): the cursor already stands on its successor.
  bool cursorAhead_ = false;
  RecordPredicate filter_;
  std::unique_ptr<Expression> filterExpr_;
  RecordPredicate locate_;
  std::unique_ptr<Expression> locateExpr_;
  std::vector<Relation> relations_;
  std::string lastError_;
  std::string keyScratch_, keyScratch2_;
};

}  // namespace korvex::engine
