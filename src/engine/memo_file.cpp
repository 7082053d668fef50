#include "engine/memo_file.h"

#include <algorithm>
#include <cstring>

#include "engine/dbf_locks.h"
#include "engine/lock_scheme.h"

namespace korvex::engine {

namespace {

constexpr uint32_t kDbtBlockSize = 512;
constexpr uint32_t kBlockHeader = 8;  // type + length
constexpr uint32_t kTextType = 1;

uint32_t getBe32(const unsigned char* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
void putBe32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

Status damaged(const std::string& path, const std::string& why) {
  return Status::error("El fichero de memos \"" + path + "\" está dañado: " + why + ".");
}

uint64_t roundUp(uint64_t n, uint64_t unit) { return (n + unit - 1) / unit * unit; }

}  // namespace

MemoFile::MemoFile(std::unique_ptr<File> file, Kind kind, uint32_t blockSize, bool readOnly)
    : file_(std::move(file)), kind_(kind), blockSize_(blockSize), readOnly_(readOnly) {}

MemoFile::~MemoFile() = default;

Status MemoFile::create(FileSystem& fs, const std::string& path, uint16_t blockSize) {
  if (blockSize == 0) return Status::error("El tamaño de bloque de memos no puede ser cero.");
  auto file = fs.open(path, OpenMode::ReadWrite, true);
  if (!file) return file.status();
  if (Status s = takeOpenLock(**file, true); !s) return s;
  unsigned char header[kHeaderSize] = {};
  putBe32(header, static_cast<uint32_t>(roundUp(kHeaderSize, blockSize) / blockSize));
  header[6] = static_cast<unsigned char>(blockSize >> 8);
  header[7] = static_cast<unsigned char>(blockSize);
  if (Status s = (*file)->truncate(0); !s) return s;
  if (Status s = (*file)->write(0, header, sizeof header); !s) return s;
  return (*file)->sync();
}

Result<std::unique_ptr<MemoFile>> MemoFile::open(FileSystem& fs, const std::string& path, bool exclusive,
                                                 bool readOnly, Kind kind) {
  if (readOnly) exclusive = false;
  auto file = fs.open(path, readOnly ? OpenMode::ReadOnly : OpenMode::ReadWrite);
  if (!file) return file.status();
  if (Status s = takeOpenLock(**file, exclusive); !s) return s;
  uint32_t blockSize = kDbtBlockSize;
  if (kind == Kind::Fpt) {
    unsigned char head[8];
    size_t got = 0;
    if (Status s = (*file)->read(0, head, sizeof head, &got); !s) return s;
    if (got < sizeof head) return damaged(path, "la cabecera está incompleta");
    blockSize = static_cast<uint32_t>(head[6] << 8 | head[7]);
    if (blockSize == 0) return damaged(path, "tamaño de bloque cero");
  }
  return std::unique_ptr<MemoFile>(new MemoFile(std::move(*file), kind, blockSize, readOnly));
}

Result<std::string> MemoFile::read(uint32_t block) {
  if (block == 0) return std::string();
  auto size = file_->size();
  if (!size) return size.status();
  const uint64_t pos = static_cast<uint64_t>(block) * blockSize_;
  if (pos < kHeaderSize || pos >= *size)
    return damaged(path(), "el bloque " + std::to_string(block) + " está fuera del fichero");

  if (kind_ == Kind::Dbt) {
    // The text runs to the first end mark; a missing mark ends it at the file end.
    std::string out;
    char chunk[kDbtBlockSize];
    for (uint64_t at = pos; at < *size; at += sizeof chunk) {
      size_t got = 0;
      if (Status s = file_->read(at, chunk, sizeof chunk, &got); !s) return s;
      const void* mark = std::memchr(chunk, 0x1A, got);
      if (mark) {
        out.append(chunk, static_cast<const char*>(mark) - chunk);
        return out;
      }
      out.append(chunk, got);
      if (got < sizeof chunk) break;
    }
    return out;
  }

  unsigned char head[kBlockHeader];
  if (Status s = file_->readExact(pos, head, sizeof head); !s)
    return damaged(path(), "el bloque " + std::to_string(block) + " está cortado");
  const uint32_t length = getBe32(head + 4);
  if (length > *size - pos - kBlockHeader)
    return damaged(path(), "el memo del bloque " + std::to_string(block) + " pasa del final del fichero");
  std::string out(length, '\0');
  if (Status s = file_->readExact(pos + kBlockHeader, out.data(), length); !s) return s;
  return out;
}

Result<uint32_t> MemoFile::write(uint32_t oldBlock, std::string_view text) {
  if (readOnly_) return Status::error("El fichero de memos \"" + path() + "\" está abierto solo para lectura.");
  if (kind_ != Kind::Fpt)
    return Status::error("No se pueden modificar los memos de \"" + path() + "\": formato solo de lectura.");
  if (text.empty()) return 0u;
  if (text.size() > 0xFFFFFFFFull - kBlockHeader) return Status::error("El texto del memo es demasiado largo.");

  std::string bytes(kBlockHeader, '\0');
  auto* h = reinterpret_cast<unsigned char*>(bytes.data());
  putBe32(h, kTextType);
  putBe32(h + 4, static_cast<uint32_t>(text.size()));
  bytes.append(text);

  if (oldBlock != 0) {
    // In place when the new text fits in the blocks the old one took. An unreadable
    // old reference is simply not reused.
    auto size = file_->size();
    if (!size) return size.status();
    const uint64_t pos = static_cast<uint64_t>(oldBlock) * blockSize_;
    unsigned char old[kBlockHeader];
    size_t got = 0;
    if (pos >= kHeaderSize && pos < *size && file_->read(pos, old, sizeof old, &got) && got == sizeof old) {
      const uint64_t oldLength = getBe32(old + 4);
      if (oldLength <= *size - pos - kBlockHeader &&
          text.size() <= roundUp(kBlockHeader + oldLength, blockSize_) - kBlockHeader) {
        if (Status s = file_->write(pos, bytes.data(), bytes.size()); !s) return s;
        return oldBlock;
      }
    }
  }
  return appendBlocks(bytes);
}

Result<uint32_t> MemoFile::appendBlocks(const std::string& bytes) {
  if (Status s = takeHeaderLock(*file_); !s) return s;
  auto release = [this](Status s) {
    Status r = releaseHeaderLock(*file_);
    return s ? r : s;
  };
  auto size = file_->size();
  if (!size) return release(size.status());
  // New memos go at the end of the file, rounded up to a block: where the next-free
  // pointer points in every file written correctly (some writers do not pad the last
  // memo). Going by the end, a damaged pointer can neither make two memos share
  // blocks nor throw a write far past the end of the file.
  const uint64_t block = std::max(roundUp(kHeaderSize, blockSize_), roundUp(*size, blockSize_)) / blockSize_;
  const uint64_t blocks = roundUp(bytes.size(), blockSize_) / blockSize_;
  if (block + blocks > 0xFFFFFFFFull || (block + blocks) * blockSize_ > 0x7FFFFFFEull)
    return release(Status::error("El fichero de memos \"" + path() + "\" está lleno."));
  std::string padded = bytes;
  padded.resize(blocks * blockSize_, '\0');
  if (Status s = file_->write(block * blockSize_, padded.data(), padded.size()); !s) return release(s);
  unsigned char next[4];
  putBe32(next, static_cast<uint32_t>(block + blocks));
  if (Status s = file_->write(0, next, sizeof next); !s) return release(s);
  if (Status s = release(Status::ok()); !s) return s;
  return static_cast<uint32_t>(block);
}

Status MemoFile::flush() { return file_->sync(); }

Result<uint32_t> parseMemoRef(std::string_view field) {
  if (field.size() == 4) {
    const auto* p = reinterpret_cast<const unsigned char*>(field.data());
    if (field == "    ") return 0u;
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
  }
  uint64_t n = 0;
  bool digits = false, ended = false;
  for (char c : field) {
    if (c == ' ' || c == '\0') {
      if (digits) ended = true;
      continue;
    }
    if (c < '0' || c > '9' || ended) return Status::error("La referencia de memo \"" + std::string(field) + "\" no es válida.");
    digits = true;
    n = n * 10 + static_cast<uint64_t>(c - '0');
    if (n > 0xFFFFFFFFull) return Status::error("La referencia de memo \"" + std::string(field) + "\" no es válida.");
  }
  return static_cast<uint32_t>(n);
}

Status formatMemoRef(uint32_t block, char* field, size_t width) {
  if (width == 4) {
    for (int i = 0; i < 4; ++i) field[i] = static_cast<char>(block >> (8 * i));
    return Status::ok();
  }
  std::memset(field, ' ', width);
  if (block == 0) return Status::ok();
  std::string digits = std::to_string(block);
  if (digits.size() > width) return Status::error("La referencia de memo no cabe en el campo.");
  std::memcpy(field + width - digits.size(), digits.data(), digits.size());
  return Status::ok();
}

}  // namespace korvex::engine
