#include "engine/dbf_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/dbf_header.h"
#include "engine/dbf_locks.h"
#include "engine/lock_scheme.h"
#include "engine/memo_file.h"

namespace korvex::engine {

namespace {

constexpr uint8_t kWindows1252Mark = 0x03;
constexpr uint8_t kFlagStructuralIndex = 0x01;
constexpr uint8_t kFlagVfpMemo = 0x02;
constexpr uint32_t kMaxRecordLength = 65500;

// The memo file beside a table: same name, extension of the same case.
std::string siblingPath(const std::string& path, const char* upperExt) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  std::string base = path;
  bool lower = false;
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    for (size_t i = dot + 1; i < path.size(); ++i)
      if (std::islower(static_cast<unsigned char>(path[i]))) lower = true;
    base = path.substr(0, dot);
  }
  std::string ext = upperExt;
  if (lower)
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return base + "." + ext;
}

bool validFieldName(const std::string& name) {
  if (name.empty() || name.size() > 10) return false;
  if (!std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

bool binaryBlank(const FieldDesc& f) {
  return f.type == 'I' || f.type == 'B' || f.type == 'Y' || f.type == 'T' || f.type == '0' ||
         (isMemoType(f.type) && f.width == 4);
}

}  // namespace

// ---- creation -------------------------------------------------------------------

Status DbfFile::create(FileSystem& fs, const std::string& path, const std::vector<FieldDesc>& fields,
                       const DbfCreateOptions& options) {
  const uint8_t asked = static_cast<uint8_t>(options.version);
  const bool vfp = isVfpVersion(asked);
  if (asked != 0x03 && asked != 0xF5 && !vfp)
    return Status::error("No se pueden crear tablas de ese formato.");
  if (fields.empty() || fields.size() > 255) return Status::error("Una tabla ha de tener entre 1 y 255 campos.");

  DbfHeader h;
  h.codePage = kWindows1252Mark;
  uint32_t offset = 1;
  bool hasMemo = false;
  for (const FieldDesc& given : fields) {
    FieldDesc f = given;
    for (char& c : f.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!validFieldName(f.name)) return Status::error("Nombre de campo no válido: \"" + given.name + "\".");
    if (findField(h.fields, f.name) >= 0) return Status::error("Campo repetido: " + f.name + ".");
    switch (f.type) {
      case 'C':
        if (f.width < 1 || f.width > 254) return Status::error("Anchura no válida en el campo " + f.name + ".");
        f.decimals = 0;
        break;
      case 'N':
      case 'F':
        if (f.width < 1 || f.width > 20 || (f.decimals > 0 && f.decimals + 2 > f.width))
          return Status::error("Anchura o decimales no válidos en el campo " + f.name + ".");
        break;
      case 'D': f.width = 8; f.decimals = 0; break;
      case 'L': f.width = 1; f.decimals = 0; break;
      case 'M':
        f.width = vfp ? 4 : 10;
        f.decimals = 0;
        hasMemo = true;
        break;
      default:
        return Status::error("Tipo de campo no admitido en el campo " + f.name + ".");
    }
    f.offset = offset;
    offset += f.width;
    h.fields.push_back(std::move(f));
  }
  if (offset > kMaxRecordLength) return Status::error("Los campos no caben en un registro.");
  if (hasMemo && asked == 0x03) return Status::error("Ese formato de tabla no admite campos memo.");

  h.version = asked == 0xF5 && !hasMemo ? 0x03 : asked;
  h.recordLength = offset;
  h.headerLength = static_cast<uint16_t>(kDbfFixedHeader + kDbfFieldDescSize * h.fields.size() + 1 +
                                         (vfp ? kVfpBacklinkSize : 0));
  h.tableFlags = static_cast<uint8_t>((options.structuralIndex ? kFlagStructuralIndex : 0) |
                                      (vfp && hasMemo ? kFlagVfpMemo : 0));
  unsigned char date[3];
  todayYymmdd(date);
  std::string bytes = buildDbfHeader(h, date);
  bytes.push_back(kDbfEofMark);

  auto file = fs.open(path, OpenMode::ReadWrite, true);
  if (!file) return file.status();
  // Never pull a table from under someone who has it open.
  if (Status s = takeOpenLock(**file, true); !s) return s;
  if (Status s = (*file)->truncate(0); !s) return s;
  if (Status s = (*file)->write(0, bytes.data(), bytes.size()); !s) return s;
  if (Status s = (*file)->sync(); !s) return s;
  if (hasMemo) return MemoFile::create(fs, siblingPath(path, "FPT"), options.memoBlockSize);
  return Status::ok();
}

// ---- opening --------------------------------------------------------------------

Result<std::unique_ptr<DbfFile>> DbfFile::open(FileSystem& fs, const std::string& path, bool exclusive,
                                               bool readOnly) {
  if (readOnly) exclusive = false;
  const std::string real = findFileAnyCase(fs, path);
  auto file = fs.open(real, readOnly ? OpenMode::ReadOnly : OpenMode::ReadWrite);
  if (!file) return file.status();
  if (Status s = takeOpenLock(**file, exclusive); !s) return s;

  unsigned char fixed[kDbfFixedHeader];
  size_t got = 0;
  if (Status s = (*file)->read(0, fixed, sizeof fixed, &got); !s) return s;
  if (got < sizeof fixed) return parseDbfHeader(std::string_view(), real).status();
  std::string bytes(getLe16(fixed + 8), '\0');
  if (bytes.size() < sizeof fixed) bytes.resize(sizeof fixed);
  if (Status s = (*file)->read(0, bytes.data(), bytes.size(), &got); !s) return s;
  bytes.resize(got);
  auto header = parseDbfHeader(bytes, real);
  if (!header) return header.status();

  std::unique_ptr<DbfFile> t(new DbfFile());
  t->version_ = header->version;
  t->codePage_ = header->codePage;
  t->tableFlags_ = header->tableFlags;
  t->headerLength_ = header->headerLength;
  t->recordLength_ = header->recordLength;
  t->knownCount_ = header->recordCount;
  t->fields_ = std::move(header->fields);
  t->systemFields_ = std::move(header->systemFields);
  t->exclusive_ = exclusive;
  t->readOnly_ = readOnly;
  t->file_ = std::move(*file);

  bool hasMemo = false;
  for (const FieldDesc& f : t->fields_) hasMemo = hasMemo || isMemoType(f.type);
  if (hasMemo) {
    const bool dbt = t->version_ == 0x83;
    const std::string memoPath = findFileAnyCase(fs, siblingPath(real, dbt ? "DBT" : "FPT"));
    if (!fs.exists(memoPath))
      return Status::error("Falta el fichero de memos \"" + memoPath + "\" de la tabla \"" + real + "\".");
    auto memo = MemoFile::open(fs, memoPath, exclusive, readOnly, dbt ? MemoFile::Kind::Dbt : MemoFile::Kind::Fpt);
    if (!memo) return memo.status();
    t->memo_ = std::move(*memo);
  }
  return t;
}

Result<bool> DbfFile::repairRecordCount(FileSystem& fs, const std::string& path) {
  const std::string real = findFileAnyCase(fs, path);
  auto file = fs.open(real, OpenMode::ReadWrite);
  if (!file) return false;  // the open that follows reports why
  auto alone = tryOpenLocks(**file, true);
  if (!alone || !*alone) return false;
  unsigned char head[12];
  size_t got = 0;
  if (!(*file)->read(0, head, sizeof head, &got) || got < sizeof head) return false;
  auto size = (*file)->size();
  if (!size) return false;
  const uint32_t stored = getLe32(head + 4);
  const uint16_t headerLength = getLe16(head + 8);
  const uint16_t recordLength = getLe16(head + 10);
  if (recordLength == 0 || *size < headerLength) return false;  // not a table: the open says so
  // A trailing end mark or partial record does not make a whole record.
  const uint64_t whole = (*size - headerLength) / recordLength;
  const uint32_t computed = whole > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(whole);
  if (computed == stored) return false;
  putLe32(head + 4, computed);
  if (Status s = (*file)->write(4, head + 4, 4); !s) return s;
  if (Status s = (*file)->sync(); !s) return s;
  return true;
}

DbfFile::~DbfFile() {
  if (modified_ && file_) {
    unsigned char date[3];
    todayYymmdd(date);
    (void)file_->write(1, date, 3);
  }
  // Closing the file drops every lock this object holds.
}

const std::string& DbfFile::path() const { return file_->path(); }

// ---- records --------------------------------------------------------------------

Status DbfFile::checkWritable() const {
  if (readOnly_) return Status::error("La tabla \"" + path() + "\" está abierta solo para lectura.");
  if (version_ == 0x83 && memo_)
    return Status::error("La tabla \"" + path() + "\" tiene un formato que solo se puede leer.");
  for (const FieldDesc& f : fields_)
    if (std::strchr("CNFDLM", f.type) == nullptr)
      return Status::error("La tabla \"" + path() + "\" tiene campos de tipo " + std::string(1, f.type) +
                           ", que solo se pueden leer.");
  return Status::ok();
}

Result<uint32_t> DbfFile::readCount() {
  unsigned char b[4];
  if (Status s = file_->readExact(4, b, sizeof b); !s) return s;
  knownCount_ = getLe32(b);
  return knownCount_;
}

Result<uint32_t> DbfFile::recordCount() { return readCount(); }

Status DbfFile::checkRecno(uint32_t recno) {
  if (recno >= 1 && recno <= knownCount_) return Status::ok();
  auto count = readCount();
  if (!count) return count.status();
  if (recno >= 1 && recno <= *count) return Status::ok();
  return Status::error("El registro " + std::to_string(recno) + " no existe en la tabla \"" + path() + "\".");
}

Status DbfFile::readRecord(uint32_t recno, char* buf) {
  if (Status s = checkRecno(recno); !s) return s;
  return file_->readExact(recordPos(recno), buf, recordLength_);
}

Status DbfFile::readRecordAhead(uint32_t recno, char* buf) {
  if (aheadCount_ && recno >= aheadFirst_ && recno - aheadFirst_ < aheadCount_ && aheadWindow_.open()) {
    std::memcpy(buf, ahead_.data() + static_cast<size_t>(recno - aheadFirst_) * recordLength_, recordLength_);
    lastRead_ = recno;
    return Status::ok();
  }
  if (Status s = checkRecno(recno); !s) return s;
  // A walk in physical order reads a block at a time; a jump reads the one record. The
  // blocks of a walk grow (8 records, then four times more, up to 32 KB), so that a short
  // run (the few notes of one trip sheet, read through an index) does not read and copy
  // a whole block it leaves at once, while a long walk soon reads whole blocks. What is
  // left of the table when it fits in one block is read at once.
  constexpr size_t kAheadBytes = 32 * 1024;
  uint32_t n = 1;
  if (recno == lastRead_ + 1) {
    const uint32_t fit = static_cast<uint32_t>(std::max<size_t>(1, kAheadBytes / recordLength_));
    const uint32_t rest = knownCount_ - recno + 1;
    aheadRun_ = rest <= fit ? fit : std::min(fit, aheadRun_ ? aheadRun_ * 4 : 8u);
    n = std::min(aheadRun_, rest);
  } else {
    aheadRun_ = 0;
  }
  ahead_.resize(static_cast<size_t>(n) * recordLength_);
  size_t got = 0;
  if (Status s = file_->read(recordPos(recno), ahead_.data(), ahead_.size(), &got); !s) return s;
  aheadCount_ = static_cast<uint32_t>(got / recordLength_);
  if (aheadCount_ == 0) return Status::error("El fichero \"" + path() + "\" está truncado o dañado.");
  aheadFirst_ = recno;
  aheadWindow_.validated();
  std::memcpy(buf, ahead_.data(), recordLength_);
  lastRead_ = recno;
  return Status::ok();
}

Status DbfFile::writeRecord(uint32_t recno, const char* buf) {
  if (Status s = checkWritable(); !s) return s;
  if (Status s = checkRecno(recno); !s) return s;
  modified_ = true;
  dropReadAhead();
  NoteLocalWrite();
  return file_->write(recordPos(recno), buf, recordLength_);
}

void DbfFile::blankRecord(char* buf) const {
  std::memset(buf, ' ', recordLength_);
  for (const auto* list : {&fields_, &systemFields_})
    for (const FieldDesc& f : *list)
      if (binaryBlank(f)) std::memset(buf + f.offset, 0, f.width);
}

std::string DbfFile::blankRecord() const {
  std::string r(recordLength_, ' ');
  blankRecord(r.data());
  return r;
}

Status DbfFile::writeCountAndDate(uint32_t count) {
  unsigned char b[7];
  todayYymmdd(b);
  putLe32(b + 3, count);
  return file_->write(1, b, sizeof b);
}

Result<uint32_t> DbfFile::append(const char* buf) {
  if (Status s = checkWritable(); !s) return s;
  if (Status s = takeHeaderLock(*file_); !s) return s;
  bool lockedHere = false;
  auto fail = [&](Status s) {
    if (lockedHere) (void)file_->unlock(lockscheme::recordOffset(knownCount_ + 1), 1);
    (void)releaseHeaderLock(*file_);
    return s;
  };
  auto count = readCount();
  if (!count) return fail(count.status());
  if (*count >= lockscheme::kMaxLockableRecord)
    return fail(Status::error("La tabla \"" + path() + "\" no admite más registros."));
  const uint32_t recno = *count + 1;
  // A count ahead of the file (a damaged header) would put the record far past the end.
  // While the table is open nobody shrinks it (that needs exclusive use), so a size
  // seen once stays a floor and the file is only asked when the count passes it.
  if (recordPos(recno) > sizeFloor_) {
    auto size = file_->size();
    if (!size) return fail(size.status());
    sizeFloor_ = *size;
    if (recordPos(recno) > *size)
      return fail(Status::error("La tabla \"" + path() + "\" está dañada: su número de registros no corresponde al fichero."));
  }
  if (!fileLocked_) {
    auto got = file_->tryLock(lockscheme::recordOffset(recno), 1, LockKind::Exclusive);
    if (!got) return fail(got.status());
    if (!*got)
      return fail(Status::error("El fichero \"" + path() + "\" está bloqueado por otro usuario.", lockscheme::kBusy));
    lockedHere = true;
  }
  // Record and end mark before the count: a reader that sees the new count finds the
  // record whole, and a crash before the count leaves what the repair counts.
  dropReadAhead();
  NoteLocalWrite();
  appendBuf_.assign(buf, recordLength_);
  appendBuf_.push_back(static_cast<char>(kDbfEofMark));
  const std::string& bytes = appendBuf_;
  if (Status s = file_->write(recordPos(recno), bytes.data(), bytes.size()); !s) return fail(s);
  sizeFloor_ = std::max(sizeFloor_, recordPos(recno) + recordLength_ + 1);
  if (Status s = writeCountAndDate(recno); !s) return fail(s);
  knownCount_ = recno;
  if (Status s = releaseHeaderLock(*file_); !s) return s;
  if (lockedHere) lockedRecords_.insert(recno);
  return recno;
}

Result<uint32_t> DbfFile::adoptWholeRecords(uint32_t upTo) {
  if (Status s = checkWritable(); !s) return s;
  if (Status s = takeHeaderLock(*file_); !s) return s;
  Status s;
  auto count = readCount();
  if (!count) s = count.status();
  Result<uint64_t> size = s ? file_->size() : Result<uint64_t>(s);
  if (s && !size) s = size.status();
  if (s && *size > headerLength_) {
    const uint64_t whole = (*size - headerLength_) / recordLength_;
    const uint32_t target = static_cast<uint32_t>(
        std::min<uint64_t>({whole, upTo, static_cast<uint64_t>(lockscheme::kMaxLockableRecord)}));
    if (target > knownCount_) {
      dropReadAhead();
      NoteLocalWrite();
      s = writeCountAndDate(target);
      if (s) knownCount_ = target;
    }
  }
  Status r = releaseHeaderLock(*file_);
  if (!s) return s;
  if (!r) return r;
  return knownCount_;
}

Status DbfFile::truncate(uint32_t count) {
  if (Status s = checkWritable(); !s) return s;
  if (!exclusive_) return Status::error("La tabla \"" + path() + "\" ha de estar abierta en exclusiva.");
  auto current = readCount();
  if (!current) return current.status();
  if (count > *current) return Status::error("No se puede ampliar la tabla \"" + path() + "\" así.");
  const char eof = kDbfEofMark;
  dropReadAhead();
  NoteLocalWrite();
  if (Status s = file_->truncate(recordPos(count + 1)); !s) return s;
  sizeFloor_ = recordPos(count + 1);
  if (Status s = file_->write(recordPos(count + 1), &eof, 1); !s) return s;
  if (Status s = writeCountAndDate(count); !s) return s;
  knownCount_ = count;
  return Status::ok();
}

Status DbfFile::setStructuralIndex(bool on) {
  if (Status s = checkWritable(); !s) return s;
  if (Status s = takeHeaderLock(*file_); !s) return s;
  unsigned char flags;
  Status s = file_->readExact(28, &flags, 1);
  if (s) {
    flags = static_cast<unsigned char>(on ? (flags | kFlagStructuralIndex) : (flags & ~kFlagStructuralIndex));
    s = file_->write(28, &flags, 1);
    if (s) tableFlags_ = flags;
  }
  Status r = releaseHeaderLock(*file_);
  return s ? r : s;
}

Status DbfFile::flush() {
  if (modified_ && !readOnly_) {
    unsigned char date[3];
    todayYymmdd(date);
    if (Status s = file_->write(1, date, 3); !s) return s;
    modified_ = false;
  }
  if (!readOnly_) {
    if (Status s = file_->sync(); !s) return s;
    if (memo_)
      if (Status s = memo_->flush(); !s) return s;
  }
  return Status::ok();
}

// ---- locks ----------------------------------------------------------------------

Result<bool> DbfFile::lockRecord(uint32_t recno) {
  if (readOnly_) return Status::error("La tabla \"" + path() + "\" está abierta solo para lectura.");
  if (recno < 1 || recno > lockscheme::kMaxLockableRecord)
    return Status::error("No se puede bloquear el registro " + std::to_string(recno) + ".");
  if (fileLocked_ || lockedRecords_.count(recno)) return true;
  auto got = file_->tryLock(lockscheme::recordOffset(recno), 1, LockKind::Exclusive);
  if (got && *got) lockedRecords_.insert(recno);
  return got;
}

Status DbfFile::unlockRecord(uint32_t recno) {
  // Under the file lock a record byte is part of it: unlocking it would open a hole.
  if (fileLocked_ || !lockedRecords_.count(recno)) return Status::ok();
  if (Status s = file_->unlock(lockscheme::recordOffset(recno), 1); !s) return s;
  lockedRecords_.erase(recno);
  return Status::ok();
}

Result<bool> DbfFile::lockFile() {
  if (readOnly_) return Status::error("La tabla \"" + path() + "\" está abierta solo para lectura.");
  if (fileLocked_) return true;
  auto got = file_->tryLock(lockscheme::kFileLockOffset, lockscheme::kFileLockLength, LockKind::Exclusive);
  if (got && *got) {
    fileLocked_ = true;
    lockedRecords_.clear();  // merged into the file lock and released with it
  }
  return got;
}

Status DbfFile::unlockFile() {
  if (!fileLocked_) return Status::ok();
  return unlockAll();
}

Status DbfFile::unlockAll() {
  if (!fileLocked_ && lockedRecords_.empty()) return Status::ok();
  if (Status s = file_->unlock(lockscheme::kFileLockOffset, lockscheme::kFileLockLength); !s) return s;
  fileLocked_ = false;
  lockedRecords_.clear();
  return Status::ok();
}

// ---- memos ----------------------------------------------------------------------

Result<std::string> DbfFile::memoText(const char* record, int field) {
  if (field < 0 || static_cast<size_t>(field) >= fields_.size() || !isMemoType(fields_[field].type))
    return Status::error("El campo no es un memo.");
  if (!memo_) return Status::error("La tabla \"" + path() + "\" no tiene fichero de memos.");
  const FieldDesc& f = fields_[field];
  auto block = parseMemoRef(std::string_view(record + f.offset, f.width));
  if (!block) return block.status();
  return memo_->read(*block);
}

Status DbfFile::setMemoText(char* record, int field, std::string_view text) {
  if (Status s = checkWritable(); !s) return s;
  if (field < 0 || static_cast<size_t>(field) >= fields_.size() || fields_[field].type != 'M')
    return Status::error("El campo no es un memo de texto.");
  if (!memo_) return Status::error("La tabla \"" + path() + "\" no tiene fichero de memos.");
  const FieldDesc& f = fields_[field];
  auto old = parseMemoRef(std::string_view(record + f.offset, f.width));
  auto block = memo_->write(old ? *old : 0, text);
  if (!block) return block.status();
  return formatMemoRef(*block, record + f.offset, f.width);
}

}  // namespace korvex::engine
