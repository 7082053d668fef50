// One open DBF table file (and its memo file): records as raw bytes, the record count,
// and the multi-process lock scheme of lock_scheme.h. The cursor (TDbf) builds its
// current record, retries and prompts on top of this.
//
// Records are 1-based; a record buffer is recordLength() bytes, byte 0 being the
// deletion flag ('*' deleted, ' ' not) and each field at its FieldDesc::offset.
// Text is Windows-1252 bytes whatever the header's code page mark says.
//
// Locks are non-blocking: a lock method answers false when another owner holds a
// conflicting lock and never waits. Each DbfFile is its own lock owner, also towards
// another DbfFile on the same file in the same process. Only the header lock taken by
// append() is waited for, briefly, since others hold it only for a few writes.
//
// Not thread-safe: a DbfFile is used from one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"
#include "engine/file.h"
#include "engine/record.h"
#include "engine/refresh.h"

namespace korvex::engine {

class MemoFile;

// The first header byte.
enum class DbfVersion : uint8_t {
  FoxBase = 0x02,
  DBase3 = 0x03,              // also FoxPro 2.x without memo fields
  VisualFoxPro = 0x30,
  VisualFoxProAutoinc = 0x31,
  DBase3Memo = 0x83,          // memo in a .DBT file (read only)
  FoxPro2Memo = 0xF5,         // what we create
};

struct DbfCreateOptions {
  // FoxPro2Memo is written as DBase3 (0x03) when the table has no memo field, as
  // FoxPro 2.x does. DBase3Memo and FoxBase are not created.
  DbfVersion version = DbfVersion::FoxPro2Memo;
  // Header flag telling other engines that a compound index of the table's name opens
  // with it.
  bool structuralIndex = false;
  uint16_t memoBlockSize = 64;
};

class DbfFile {
 public:
  // A new empty table (replaces an existing file of that name), and its .FPT when a
  // field is of type M. Field offsets are computed; the ones given are ignored.
  // Types C N F D L M; names of 1..10 letters, digits and '_' (stored upper case);
  // the widths of D, L and M are set by the type (8, 1, 10; M is 4 on Visual FoxPro).
  static Status create(FileSystem& fs, const std::string& path, const std::vector<FieldDesc>& fields,
                       const DbfCreateOptions& options = {});

  // Opens the table shared or exclusive (finding the name in any case, and its memo
  // file likewise). A conflict with another open fails with code lockscheme::kBusy.
  // A read-only open is always shared; it refuses writes and locks.
  // Does not repair the record count: callers call repairRecordCount first.
  static Result<std::unique_ptr<DbfFile>> open(FileSystem& fs, const std::string& path, bool exclusive,
                                               bool readOnly = false);

  // Before an open: when nobody has the file open, sets the header's record count to
  // the number of whole records the file holds. Answers whether it changed the count;
  // false, doing nothing, when another owner has the file open.
  static Result<bool> repairRecordCount(FileSystem& fs, const std::string& path);

  ~DbfFile();  // releases every lock of this object

  DbfFile(const DbfFile&) = delete;
  DbfFile& operator=(const DbfFile&) = delete;

  const std::string& path() const;
  uint8_t versionByte() const { return version_; }
  bool isVisualFoxPro() const { return version_ == 0x30 || version_ == 0x31 || version_ == 0x32; }
  const std::vector<FieldDesc>& fields() const { return fields_; }
  uint32_t recordLength() const { return recordLength_; }
  uint16_t headerLength() const { return headerLength_; }
  uint8_t codePageMark() const { return codePage_; }
  bool exclusive() const { return exclusive_; }
  bool readOnly() const { return readOnly_; }
  bool hasStructuralIndex() const { return (tableFlags_ & 0x01) != 0; }
  Status setStructuralIndex(bool on);

  // Read from the header each time: other processes append.
  Result<uint32_t> recordCount();

  // buf holds recordLength() bytes. Precondition for both: 1 <= recno <= recordCount().
  Status readRecord(uint32_t recno, char* buf);
  // A read for navigation and display: answered from the block of records read ahead
  // while its refresh window (refresh.h) is open; a read of the record after the
  // previous one reads a block ahead. Never use it for the record about to be written.
  Status readRecordAhead(uint32_t recno, char* buf);
  void dropReadAhead() {
    aheadCount_ = 0;
    aheadWindow_.close();
  }
  Status writeRecord(uint32_t recno, const char* buf);

  // A blank record: deletion flag and every field blank (spaces).
  void blankRecord(char* buf) const;
  std::string blankRecord() const;

  // Appends buf as a new record under the header lock: re-reads the count, writes the
  // record, the end-of-file mark 0x1A and the new count. Unless this object holds the
  // file lock, the new record is locked for this object as part of the append (and
  // the append fails with kBusy when that lock is refused, as under another owner's
  // file lock). Returns the new record number.
  Result<uint32_t> append(const char* buf);

  // Record lock (exclusive). While this object holds the file lock, record locks
  // succeed without a request of their own and unlockRecord leaves the file lock whole.
  Result<bool> lockRecord(uint32_t recno);
  Status unlockRecord(uint32_t recno);
  // The file lock. Record locks held before it merge into it (lockedRecords() empties)
  // and are released with it.
  Result<bool> lockFile();
  Status unlockFile();
  Status unlockAll();
  bool fileLocked() const { return fileLocked_; }
  bool recordLocked(uint32_t recno) const { return fileLocked_ || lockedRecords_.count(recno) != 0; }
  const std::set<uint32_t>& lockedRecords() const { return lockedRecords_; }

  // Null when the table has no memo file.
  MemoFile* memo() { return memo_.get(); }
  // The memo text a memo field of `record` refers to (empty when none).
  Result<std::string> memoText(const char* record, int field);
  // Stores the text in the memo file and updates the field's reference in `record`;
  // the caller then writes the record.
  Status setMemoText(char* record, int field, std::string_view text);

  // After a writer died appending: counts the whole records the file holds past the
  // header's count, up to record upTo, under the header lock (a record written before
  // its count is whole: it goes to the file in one write). Returns the count.
  Result<uint32_t> adoptWholeRecords(uint32_t upTo);

  // Exclusive use only: keeps the first `count` records and drops the rest (pack, zap).
  Status truncate(uint32_t count);

  // Writes the last-update date when something changed and syncs both files.
  Status flush();

 private:
  DbfFile() = default;
  Status checkWritable() const;
  Result<uint32_t> readCount();
  Status checkRecno(uint32_t recno);
  Status writeCountAndDate(uint32_t count);
  uint64_t recordPos(uint32_t recno) const {
    return headerLength_ + static_cast<uint64_t>(recno - 1) * recordLength_;
  }

  std::unique_ptr<File> file_;
  std::unique_ptr<MemoFile> memo_;
  std::vector<FieldDesc> fields_;
  std::vector<FieldDesc> systemFields_;  // hidden Visual FoxPro fields, kept for blank records
  uint8_t version_ = 0;
  uint8_t codePage_ = 0;
  uint8_t tableFlags_ = 0;
  uint16_t headerLength_ = 0;
  uint32_t recordLength_ = 0;
  uint32_t knownCount_ = 0;
  std::string appendBuf_;       // the record and end mark append() writes
  std::string ahead_;           // records [aheadFirst_, aheadFirst_ + aheadCount_)
  uint32_t aheadFirst_ = 0;
  uint32_t aheadCount_ = 0;
  uint32_t lastRead_ = 0;
  uint32_t aheadRun_ = 0;       // records of the last block of a walk in physical order
  RefreshWindow aheadWindow_;
  uint64_t sizeFloor_ = 0;  // the file is at least this long (it never shrinks while open shared)
  bool exclusive_ = false;
  bool readOnly_ = false;
  bool modified_ = false;
  bool fileLocked_ = false;
  std::set<uint32_t> lockedRecords_;
};

}  // namespace korvex::engine
