#include "engine/refresh.h"

#include <chrono>

namespace korvex::engine {

namespace {
int g_intervalMs = 100;
uint64_t g_epoch = 1;
std::function<int64_t()>& clockHook() {
  static std::function<int64_t()> hook;
  return hook;
}
}  // namespace

void SetRefreshInterval(int ms) { g_intervalMs = ms < 0 ? 0 : ms; }
int RefreshInterval() { return g_intervalMs; }

void SetRefreshClock(std::function<int64_t()> clock) { clockHook() = std::move(clock); }

int64_t RefreshNow() {
  if (clockHook()) return clockHook()();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

uint64_t LocalWriteEpoch() { return g_epoch; }
void NoteLocalWrite() { ++g_epoch; }

}  // namespace korvex::engine
