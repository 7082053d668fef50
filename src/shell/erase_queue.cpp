#include "shell/erase_queue.h"

#include <ctime>
#include <filesystem>

namespace korvex::shell {

long EraseQueue::secondsNow() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec;
}

void EraseQueue::eraseAt(size_t i) {
  const std::string& f = entries_[i].file;
  std::error_code ec;
  if (erase)
    erase(f);
  else
    std::filesystem::remove(f, ec);
  const bool still = exists ? exists(f) : std::filesystem::exists(f, ec);
  if (!still) entries_.erase(entries_.begin() + static_cast<long>(i));
}

void EraseQueue::tick(long now) {
  for (size_t i = entries_.size(); i-- > 0;) {
    const long due = entries_[i].due;
    // A time more than an hour ahead was queued before midnight.
    if (now > due || due - now > 3600) eraseAt(i);
  }
}

void EraseQueue::flush() {
  for (size_t i = entries_.size(); i-- > 0;) eraseAt(i);
  entries_.clear();
}

}  // namespace korvex::shell
