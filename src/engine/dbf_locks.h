// The lock requests the table and memo files share: the open-mode lock that stands
// in for share modes, and the short wait for the header lock.
#pragma once

#include "core/status.h"
#include "engine/file.h"

namespace korvex::engine {

// Takes the open-mode lock (shared or exclusive) for the life of `file`. A conflict
// fails with code lockscheme::kBusy and a message saying who holds the file.
Status takeOpenLock(File& file, bool exclusive);

// Waits a little (others hold it for a few writes only) for the header lock; fails
// with lockscheme::kBusy when it stays taken.
Status takeHeaderLock(File& file);
Status releaseHeaderLock(File& file);

// The messages of a busy file, for callers that build their own.
Status busyError(const std::string& path, bool wantedExclusive);

}  // namespace korvex::engine
