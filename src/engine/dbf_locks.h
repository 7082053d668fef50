// The lock requests the table, memo and index files share: the open-mode locks that
// stand in for share modes, and the short wait for the header lock.
#pragma once

#include "core/status.h"
#include "engine/file.h"

namespace korvex::engine {

// The open mode of a table, memo or index file is two locks held for the life of
// `file`, the same mode in both: the byte at lockscheme::kOpenModeOffset, as other
// FoxPro-compatible engines take it, and the whole-file share lock (File::tryShareLock)
// that other engines on Linux take instead. Answers false when either is refused.
Result<bool> tryOpenLocks(File& file, bool exclusive);

// tryOpenLocks, a refusal failing with code lockscheme::kBusy and a message saying who
// holds the file.
Status takeOpenLock(File& file, bool exclusive);

// Waits a little (others hold it for a few writes only) for the header lock; fails
// with lockscheme::kBusy when it stays taken.
Status takeHeaderLock(File& file);
Status releaseHeaderLock(File& file);

// The messages of a busy file, for callers that build their own.
Status busyError(const std::string& path, bool wantedExclusive);

}  // namespace korvex::engine
