// Byte offsets of the advisory locks on table (DBF) and memo (FPT) files.
//
// These are the offsets FoxPro-compatible engines use for tables with a compound
// index, so that another program working on the same files and ours respect each
// other's locks. All of them lie far beyond any real file end; nothing is ever read
// or written there.
//
//   0x7FFFFFFF                 open mode: shared lock for a shared open, exclusive
//                              lock for an exclusive open, held while the file is open
//                              (POSIX has no share modes; this stands in for them).
//                              Some engines built for Linux take flock(2) on the whole
//                              file instead; every open takes that too, in the same
//                              mode (File::tryShareLock), and the index file (.CDX)
//                              is opened the same way
//   0x7FFFFFFE                 header lock: held briefly while appending or changing
//                              the header (record count, next free memo block)
//   0x7FFFFFFE - n             record n (1-based)
//   [0x7FFFFFFE - 0x07FFFFFF,  file lock: covers every record byte, so a record lock
//    0x7FFFFFFE)               and the file lock of another owner conflict
#pragma once

#include <cerrno>
#include <cstdint>

namespace korvex::engine::lockscheme {

inline constexpr uint64_t kOpenModeOffset = 0x7FFFFFFFull;
inline constexpr uint64_t kHeaderOffset = 0x7FFFFFFEull;
inline constexpr uint64_t kFileLockLength = 0x07FFFFFFull;
inline constexpr uint64_t kFileLockOffset = kHeaderOffset - kFileLockLength;

// The highest record number whose lock byte lies inside the file lock range.
inline constexpr uint32_t kMaxLockableRecord = static_cast<uint32_t>(kFileLockLength);

// Precondition: 1 <= recno <= kMaxLockableRecord.
inline constexpr uint64_t recordOffset(uint32_t recno) { return kHeaderOffset - recno; }

// Status code of a failure because another owner holds the file (an exclusive open
// refused, a shared open refused by an exclusive one, the header lock not granted in
// time). Callers tell it apart from real errors to offer a retry.
inline constexpr int kBusy = EBUSY;

}  // namespace korvex::engine::lockscheme
