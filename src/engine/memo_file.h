// Memo files: the variable-length texts of a table's memo fields.
//
// FPT layout (what we write, what FoxPro-compatible engines write):
//   header, 512 bytes: next free block (4 bytes big-endian at 0), block size (2 bytes
//   big-endian at 6); the other bytes are reserved and may carry another engine's
//   signature: they are kept as found.
//   a memo starts at a block boundary with 8 bytes: type (4 bytes BE, 1 = text,
//   0 = picture) and data length (4 bytes BE), then the data.
// The record refers to a memo by its block number; block 0 means "no memo".
//
// DBT files (dBASE III tables, version 0x83) are read only: 512-byte blocks, the text
// ends at the first 0x1A.
//
// Not thread-safe: one MemoFile belongs to one DbfFile.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/status.h"
#include "engine/file.h"

namespace korvex::engine {

class MemoFile {
 public:
  enum class Kind { Fpt, Dbt };

  static constexpr uint32_t kHeaderSize = 512;
  static constexpr uint16_t kDefaultBlockSize = 64;

  // A new empty FPT file (replaces an existing one). blockSize >= 1 (bytes).
  static Status create(FileSystem& fs, const std::string& path, uint16_t blockSize = kDefaultBlockSize);

  // Takes the open-mode lock like the table does (shared or exclusive); a conflict
  // fails with lockscheme::kBusy.
  static Result<std::unique_ptr<MemoFile>> open(FileSystem& fs, const std::string& path, bool exclusive,
                                                bool readOnly, Kind kind = Kind::Fpt);
  ~MemoFile();

  Kind kind() const { return kind_; }
  uint32_t blockSize() const { return blockSize_; }
  const std::string& path() const { return file_->path(); }

  // The data of the memo at `block` (text or picture bytes alike). Block 0: empty.
  // A reference outside the file is an error, never a read past its end.
  Result<std::string> read(uint32_t block);

  // Stores `text` as the memo that replaced the one at oldBlock (0: none) and returns
  // the block the record must now refer to: oldBlock itself when the text fits in the
  // old memo's space (rewritten in place), a newly allocated block otherwise, 0 for an
  // empty text. Space given up is not reused (packing the table reclaims it).
  Result<uint32_t> write(uint32_t oldBlock, std::string_view text);

  Status flush();

 private:
  MemoFile(std::unique_ptr<File> file, Kind kind, uint32_t blockSize, bool readOnly);
  // Writes bytes (block header and data) in new blocks at the end, under the header lock.
  Result<uint32_t> appendBlocks(const std::string& bytes);

  std::unique_ptr<File> file_;
  Kind kind_;
  uint32_t blockSize_;
  bool readOnly_;
};

// The reference a memo field holds: 10 ASCII digits right-aligned, all blanks (or NULs)
// for none; a 4-byte field (Visual FoxPro) holds the number as little-endian binary.
Result<uint32_t> parseMemoRef(std::string_view field);
// Writes the reference into the field's `width` bytes (block 0 -> blanks). Fails when
// the number does not fit.
Status formatMemoRef(uint32_t block, char* field, size_t width);

}  // namespace korvex::engine
