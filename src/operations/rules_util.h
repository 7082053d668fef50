// Small helpers shared by the document rules: fixed-width codes, the records under a
// key, and the record locks a save takes before it changes anything.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/tdbf.h"

namespace korvex::operations {

inline std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}
inline bool Blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\0'; });
}
inline std::string Pad(std::string_view s, size_t width) {
  std::string out(s.substr(0, std::min(s.size(), width)));
  out.resize(width, ' ');
  return out;
}

// The record numbers under `key` on the cursor's order, in key order; the cursor is
// left unscoped.
inline std::vector<uint32_t> RecnosInScope(engine::TDbf& t, const std::string& key) {
  std::vector<uint32_t> out;
  t.SetScope(key);
  for (t.GoTop(); !t.Eof(); t.Skip()) out.push_back(t.Recno());
  t.ClearScope();
  return out;
}

// Record locks taken by one operation on one cursor, released together (only the
// ones it took: a caller's own locks on the same cursor stay).
class HeldLocks {
 public:
  explicit HeldLocks(engine::TDbf& t) : t_(t) {}
  ~HeldLocks() { Release(); }
  HeldLocks(const HeldLocks&) = delete;
  HeldLocks& operator=(const HeldLocks&) = delete;
  // Locks record r (the cursor moves there). False when the user gave up, or when
  // another workstation deleted the record before it could be taken.
  // `key`: the record was found under this key (or key prefix) of the cursor's active
  // tag; false too when it no longer sits there once locked. A document still being
  // numbered elsewhere is found under its "??????" code, and by the time its lock is
  // had it carries its real number: acting on it then would write or delete by the old
  // code, leaving notes on a sheet that does not exist or removing a document that was
  // never asked for.
  bool Lock(uint32_t r, std::string_view key = {}) {
    t_.Goto(r);
    if (t_.Eof() || !t_.RegLock(true)) return false;
    t_.Goto(r);  // read it again now that nobody else can change it
    if (t_.Deleted() || (!key.empty() && t_.OrdKeyVal().compare(0, key.size(), key) != 0)) {
      t_.RegUnlock(true);
      return false;
    }
    recs_.push_back(r);
    return true;
  }
  // The current record, appended by this operation and locked by the append.
  void Adopt() { recs_.push_back(t_.Recno()); }
  void Release() {
    for (uint32_t r : recs_) {
      t_.Goto(r);
      if (!t_.Eof()) t_.RegUnlock(true);
    }
    recs_.clear();
  }
  const std::vector<uint32_t>& records() const { return recs_; }

 private:
  engine::TDbf& t_;
  std::vector<uint32_t> recs_;
};

}  // namespace korvex::operations
