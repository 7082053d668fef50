// The refresh interval: how long a cursor may trust what it read without asking the
// files again, the way FoxPro-compatible programs refresh their view of shared data.
//
// Rule. An UNLOCKED read (navigation, seeks, field reads of a record this cursor has not
// locked) may be answered from the index pages and the read-ahead block of records that
// the cursor validated less than RefreshInterval() ago. The window closes early:
//   - when this process writes any table or index (a same-process change is never
//     missed: every write bumps a process-wide counter that each window remembers);
//   - when the cursor takes a lock (RegLock, FileLock, Append), writes, or is asked for
//     fresh data (TDbf::Refresh, Skip(0));
//   - when a page it needs is not cached: reading it takes the index lock and checks
//     the version counter, and a changed file restarts the operation on fresh pages.
// So another workstation's committed change is seen at the latest one interval later,
// at once after a lock. 0 disables the window: every read validates under the lock.
//
// One thread (the user-interface thread) uses the engine; the clock and the counter
// are plain globals.
#pragma once

#include <cstdint>
#include <functional>

namespace korvex::engine {

// Program-wide, in milliseconds (default 100). Applies to windows opened after the call.
void SetRefreshInterval(int ms);
int RefreshInterval();

// Tests: the clock the windows read (monotonic, nanoseconds); nullptr restores the
// steady clock.
void SetRefreshClock(std::function<int64_t()> clock);
int64_t RefreshNow();

// Counts the writes of this process to tables and indexes.
uint64_t LocalWriteEpoch();
void NoteLocalWrite();

class RefreshWindow {
 public:
  // Whether what was validated may still be used without asking the file.
  bool open() const {
    return until_ != 0 && epoch_ == LocalWriteEpoch() && RefreshNow() < until_;
  }
  // The data was just validated (or written) under a lock.
  void validated() {
    const int ms = RefreshInterval();
    until_ = ms > 0 ? RefreshNow() + int64_t{ms} * 1000000 : 0;
    epoch_ = LocalWriteEpoch();
  }
  void close() { until_ = 0; }

 private:
  int64_t until_ = 0;
  uint64_t epoch_ = 0;
};

}  // namespace korvex::engine
