// minizip's file functions over engine/file.h, so that archives are written and read
// through the one seam tests use to fail a write, a sync or a rename. The first error
// of any call is kept with its reason: minizip itself only says that something failed.
#pragma once

#include <ioapi.h>

#include "core/status.h"

namespace korvex::data {

class ZipIo {
 public:
  ZipIo();
  ZipIo(const ZipIo&) = delete;
  ZipIo& operator=(const ZipIo&) = delete;
  // For zipOpen2_64 / unzOpen2_64. Opening for writing creates the file (emptied);
  // closing a file opened for writing syncs it, and a failed sync fails the close.
  zlib_filefunc64_def* functions() { return &def_; }
  // The first failure since construction, or ok.
  const Status& error() const { return error_; }
  void fail(Status s) {
    if (error_) error_ = std::move(s);
  }

 private:
  zlib_filefunc64_def def_{};
  Status error_;
};

}  // namespace korvex::data
