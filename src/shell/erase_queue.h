// The deferred-erase queue: temporary files (mail attachments, previews) that another
// program may still be reading are erased about a minute after they are queued.
//
// Times are seconds since midnight, as the main window's clock gives them. An entry is
// due when now is past its time, or when its time lies more than an hour ahead: the
// clock passed midnight since it was queued (a time queued at 23:59:30 is past 86400).
// A due file that cannot be erased stays queued and is retried at the next tick.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace korvex::shell {

class EraseQueue {
 public:
  struct Entry {
    long due;  // seconds since midnight (may pass 86400)
    std::string file;
  };

  void add(const std::string& file, long now) { entries_.push_back({now + 60, file}); }
  // Erases the due entries, last queued first.
  void tick(long now);
  // Erases everything regardless of its time (program exit).
  void flush();
  const std::vector<Entry>& entries() const { return entries_; }

  // Seconds since midnight of the local clock.
  static long secondsNow();
  // For tests: how a file is erased and whether it still exists.
  std::function<void(const std::string&)> erase;
  std::function<bool(const std::string&)> exists;

 private:
  void eraseAt(size_t i);
  std::vector<Entry> entries_;
};

}  // namespace korvex::shell
