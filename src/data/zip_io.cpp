#include "data/zip_io.h"

#include <cstring>
#include <memory>

#include "engine/file.h"

namespace korvex::data {

namespace {

struct Stream {
  std::unique_ptr<engine::File> file;
  uint64_t pos = 0;
  bool writing = false;
  bool failed = false;
};

ZipIo* io(voidpf opaque) { return static_cast<ZipIo*>(opaque); }

voidpf openFile(voidpf opaque, const void* filename, int mode) {
  auto& fs = engine::FileSystem::get();
  const std::string path = static_cast<const char*>(filename);
  const bool writing = (mode & ZLIB_FILEFUNC_MODE_CREATE) != 0;
  auto f = fs.open(path, writing ? engine::OpenMode::ReadWrite : engine::OpenMode::ReadOnly, writing);
  if (!f) {
    io(opaque)->fail(f.status());
    return nullptr;
  }
  if (writing)
    if (Status s = (*f)->truncate(0); !s) {
      io(opaque)->fail(s);
      return nullptr;
    }
  auto* s = new Stream;
  s->file = std::move(*f);
  s->writing = writing;
  return s;
}

uLong readFile(voidpf opaque, voidpf stream, void* buf, uLong size) {
  auto* s = static_cast<Stream*>(stream);
  size_t got = 0;
  if (Status st = s->file->read(s->pos, buf, size, &got); !st) {
    s->failed = true;
    io(opaque)->fail(st);
    return 0;
  }
  s->pos += got;
  return static_cast<uLong>(got);
}

uLong writeFile(voidpf opaque, voidpf stream, const void* buf, uLong size) {
  auto* s = static_cast<Stream*>(stream);
  if (Status st = s->file->write(s->pos, buf, size); !st) {
    s->failed = true;
    io(opaque)->fail(st);
    return 0;
  }
  s->pos += size;
  return size;
}

ZPOS64_T tellFile(voidpf, voidpf stream) { return static_cast<Stream*>(stream)->pos; }

long seekFile(voidpf opaque, voidpf stream, ZPOS64_T offset, int origin) {
  auto* s = static_cast<Stream*>(stream);
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
      s->pos = offset;
      return 0;
    case ZLIB_FILEFUNC_SEEK_CUR:
      s->pos += offset;
      return 0;
    case ZLIB_FILEFUNC_SEEK_END: {
      auto size = s->file->size();
      if (!size) {
        s->failed = true;
        io(opaque)->fail(size.status());
        return -1;
      }
      s->pos = *size + offset;
      return 0;
    }
  }
  return -1;
}

int closeFile(voidpf opaque, voidpf stream) {
  std::unique_ptr<Stream> s(static_cast<Stream*>(stream));
  if (s->writing && !s->failed) {
    if (Status st = s->file->sync(); !st) {
      io(opaque)->fail(st);
      return -1;
    }
  }
  return s->failed ? -1 : 0;
}

int errorFile(voidpf, voidpf stream) { return static_cast<Stream*>(stream)->failed ? 1 : 0; }

}  // namespace

ZipIo::ZipIo() {
  def_.zopen64_file = openFile;
  def_.zread_file = readFile;
  def_.zwrite_file = writeFile;
  def_.ztell64_file = tellFile;
  def_.zseek64_file = seekFile;
  def_.zclose_file = closeFile;
  def_.zerror_file = errorFile;
  def_.opaque = this;
}

}  // namespace korvex::data
