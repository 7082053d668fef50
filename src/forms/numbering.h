// Numbering of new records and documents: the one place that turns the new-record
// marker ("??????") of a record being saved into the next number of its group.
//
// Rules. A group is a key prefix of the table's active tag (empty: the whole table; a
// record form's prefix; a document's prefix + period, so numbering restarts every
// period). The number is the highest code of the group plus one, right-aligned and
// zero-filled to the code's width; the first of a group is "000001". When the next
// number does not fit, the user may have the highest free code below the top
// searched for instead; otherwise the record is discarded.
//
// Concurrency. Two workstations saving a new record of the same group at once must
// never get the same number. Looking up the highest code and writing the new one
// happen under the table's numbering lock, an exclusive byte-range lock on a byte of
// the table file that lies outside every range of the record, header and file locks.
// It is not the table's file lock on purpose: that one conflicts with any record lock
// held elsewhere (someone editing any record of the table would stop all numbering),
// and releasing it drops this cursor's own record locks. Every program of the
// installation draws its numbers here, so all of them respect the lock.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/tdbf.h"

namespace korvex::forms {

// Non-empty and made only of '?'.
bool IsNewMarker(std::string_view code);
std::string NewMarker(int width);

// The leading digits of a code after blanks, as a number (Val() of the old programs):
// "000012" is 12, "??????" and "" are 0.
long long CodeValue(std::string_view code);
// n right-aligned and zero-filled to width; "" when it does not fit or n <= 0.
std::string ZeroFilled(long long n, int width);

// The numbering lock of one table, held while alive. Waits briefly for another
// workstation, then asks the user (Reintentar/Cancelar) through korvex::ui().
class NumberingLock {
 public:
  explicit NumberingLock(const engine::TDbf& table);
  ~NumberingLock();
  NumberingLock(const NumberingLock&) = delete;
  NumberingLock& operator=(const NumberingLock&) = delete;
  bool held() const { return held_; }
  // The byte locked in the table file.
  static constexpr unsigned long long kOffset = 0x80000000ull;

 private:
  struct Impl;
  Impl* impl_ = nullptr;
  bool held_ = false;
};

struct NumberGroup {
  std::string group;     // key prefix of the group in the active tag
  std::string keyField;  // the code field ("CODIGO", "NUMERO")
  int width = 6;         // characters of the code
};

enum class Numbering {
  kNumbered,     // the code was written into the record and committed
  kDiscarded,    // no number: the record was deleted
  kLockRefused,  // the user gave up waiting for the numbering lock: nothing changed
};

struct NumberingResult {
  Numbering outcome = Numbering::kLockRefused;
  std::string code;  // the number written (kNumbered)
};

// The question put when the next number does not fit; true searches for a gap.
using GapQuestion = std::function<bool()>;
GapQuestion AskGapSearch();  // the Yes/No question of the record forms

// Numbers the current record of `table`.
// Preconditions: the active tag orders the table by group + code (the code right after
// the group in the key); the current record is the record being saved, locked by this
// cursor, its key field holding the marker. On return the cursor is on that record
// again (or, when discarded, on it deleted); its locks are unchanged.
NumberingResult DrawNumber(engine::TDbf& table, const NumberGroup& g,
                           const GapQuestion& askGap = AskGapSearch());

}  // namespace korvex::forms
