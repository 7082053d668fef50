#include "engine/dbf_locks.h"

#include <chrono>
#include <thread>

#include "engine/lock_scheme.h"

namespace korvex::engine {

namespace {
// Long enough to ride out a burst of appends from several workstations; short
// enough that a dead holder (a hung process keeps its lock) is reported, not waited on.
constexpr auto kHeaderWait = std::chrono::seconds(5);
}  // namespace

Status busyError(const std::string& path, bool wantedExclusive) {
  return Status::error("El fichero \"" + path + "\" está en uso " + (wantedExclusive ? "" : "EXCLUSIVO ") +
                           "por otro usuario.",
                       lockscheme::kBusy);
}

Result<bool> tryOpenLocks(File& file, bool exclusive) {
  const LockKind kind = exclusive ? LockKind::Exclusive : LockKind::Shared;
  auto got = file.tryLock(lockscheme::kOpenModeOffset, 1, kind);
  if (!got || !*got) return got;
  // Both or neither: a refused share lock leaves the byte to be dropped with the file.
  return file.tryShareLock(kind);
}

Status takeOpenLock(File& file, bool exclusive) {
  auto got = tryOpenLocks(file, exclusive);
  if (!got) return got.status();
  if (!*got) return busyError(file.path(), exclusive);
  return Status::ok();
}

Status takeHeaderLock(File& file) {
  auto got = file.tryLock(lockscheme::kHeaderOffset, 1, LockKind::Exclusive);
  if (!got) return got.status();
  if (*got) return Status::ok();
  // Contended: wait with growing pauses (the clock is only read on this path).
  const auto deadline = std::chrono::steady_clock::now() + kHeaderWait;
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    if (std::chrono::steady_clock::now() >= deadline)
      return Status::error("El fichero \"" + file.path() + "\" está bloqueado por otro usuario.", lockscheme::kBusy);
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(10)) pause *= 2;
    got = file.tryLock(lockscheme::kHeaderOffset, 1, LockKind::Exclusive);
    if (!got) return got.status();
    if (*got) return Status::ok();
  }
}

Status releaseHeaderLock(File& file) { return file.unlock(lockscheme::kHeaderOffset, 1); }

}  // namespace korvex::engine
