// The intent of a change to a table's records and their keys, kept in reserved bytes of
// the header of the table's compound index while the change is under way.
//
// A writer changes a record and the keys of every tag under the index's exclusive lock:
// it writes the intent (which records, whether it appends) before the first byte of
// either changes, marks it `flushing` just before the index pages go to the file, and
// clears it once they are all there. The index lock is the intent's guard: whoever takes
// that lock and finds an intent knows its writer died (or failed) half-way, since a live
// writer holds the lock until it has cleared its intent. The finder mends the table before
// anything else (TDbf): the records named get exactly the keys of what they now hold;
// when the writer died while writing index pages, every tree is built again, since a
// tree half-written cannot be trusted page by page.
//
// Other FoxPro-compatible engines leave these bytes as they find them or clear them; the
// mark and check word keep anything else that is found there from passing for an intent.
#pragma once

#include <cstdint>
#include <optional>

#include "core/status.h"
#include "engine/file.h"

namespace korvex::engine {

struct Intent {
  static constexpr uint32_t kToEnd = 0xFFFFFFFFu;
  uint32_t first = 0;     // records first..last change (last kToEnd: to the table's end)
  uint32_t last = 0;
  bool appends = false;   // records are being appended from `first` on
  bool flushing = false;  // the index pages are being written

  bool covers(uint32_t from, uint32_t to) const { return from >= first && to <= last; }
  bool operator==(const Intent&) const = default;
};

// Where the intent lies in the compound header: after the counters and before the
// expression area (see cdx_format.h), in bytes every engine reserves.
inline constexpr uint64_t kIntentOffset = 16;
inline constexpr size_t kIntentSize = 16;

// The kIntentSize bytes at kIntentOffset: nullopt when they hold no intent of ours.
std::optional<Intent> decodeIntent(const uint8_t* bytes);
// An intent as those bytes; clearing writes them as zeros.
void encodeIntent(const Intent& intent, uint8_t* bytes);

Result<std::optional<Intent>> readIntent(File& cdx);
Status writeIntent(File& cdx, const Intent& intent);
Status clearIntent(File& cdx);

}  // namespace korvex::engine
