// Numbering of new documents, Qt-free, for every layer that saves documents (record
// forms, the document rules of trip sheets, freight notes and expenses, the demo
// company, the admin tool).
//
// Rule. A group is a key prefix of the table's active tag (a document's period, so
// numbering restarts every period). The next number is the group's highest code plus
// one, right-aligned and zero-filled to the code's width; the first is "000001". When
// it does not fit, the user may have the highest free code searched for instead;
// otherwise the record is discarded.
//
// Concurrency. Looking up the highest code and writing the new one happen under the
// table's numbering lock: an exclusive byte-range lock on one byte of the table file
// outside every record, header and file lock range, so that a record being edited
// elsewhere never stops numbering, and releasing it does not drop this cursor's own
// record locks. The byte (kNumberingOffset) is the same one the record forms lock, so
// every program of the installation excludes every other while numbering.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/tdbf.h"

namespace korvex::data {

inline constexpr unsigned long long kNumberingOffset = 0x80000000ull;
// The byte whose lock serialises every change of the monthly settlement (taken on the
// settlement table's file by the document rules).
inline constexpr unsigned long long kSettlementOffset = 0x80000001ull;
// The byte of the settlement table's file whose lock serialises every change of the
// list of months waiting for recomputation (settlements/liquidac.h).
inline constexpr unsigned long long kPendingMarksOffset = 0x80000002ull;

// Non-empty (trailing blanks aside) and made only of '?'.
bool IsNewMarker(std::string_view code);
std::string NewMarker(int width);
// The leading digits after blanks as a number: "000012" is 12, "??????" is 0.
long long CodeValue(std::string_view code);
// n right-aligned and zero-filled to width; "" when it does not fit or n <= 0.
std::string ZeroFilled(long long n, int width);

// An exclusive lock on one byte of a table's file, held while alive. Waits half a
// second for another workstation, then asks the user (Reintentar/Cancelar) through
// korvex::ui() with `busyMessage`.
class TableByteLock {
 public:
  TableByteLock(const engine::TDbf& table, unsigned long long offset, std::string busyMessage);
  ~TableByteLock();
  TableByteLock(const TableByteLock&) = delete;
  TableByteLock& operator=(const TableByteLock&) = delete;
  bool held() const { return held_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  unsigned long long offset_;
  bool held_ = false;
};

struct NumberGroup {
  std::string group;     // key prefix of the group in the active tag
  std::string keyField;  // the code field ("NUMERO", "NALBARAN")
  int width = 6;
};

enum class Numbering {
  kNumbered,     // the code was written into the record and committed
  kDiscarded,    // no number: the record was deleted
  kLockRefused,  // the user gave up waiting for the numbering lock: nothing changed
};

struct NumberingResult {
  Numbering outcome = Numbering::kLockRefused;
  std::string code;
};

// The question put when the next number does not fit; true searches for a gap.
using GapQuestion = std::function<bool()>;
GapQuestion AskGapSearch();

// Numbers the current record of `table`.
// Preconditions: the active tag orders the table by group + code; the current record
// is the one being saved, locked by this cursor, its key field holding the marker.
// On return the cursor is on that record again (deleted when discarded); its locks
// are unchanged.
NumberingResult DrawNumber(engine::TDbf& table, const NumberGroup& g,
                           const GapQuestion& askGap = AskGapSearch());

}  // namespace korvex::data
