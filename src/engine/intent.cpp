#include "engine/intent.h"

#include <cstring>

#include "engine/cdx_format.h"

namespace korvex::engine {

namespace {

constexpr uint8_t kMark0 = 'K', kMark1 = 'I';
constexpr uint8_t kFlagAppends = 0x01, kFlagFlushing = 0x02;

uint32_t checkWord(const uint8_t* b) {
  // Enough to tell our bytes from anything another program may leave there.
  uint32_t h = 0x9E3779B9u;
  for (size_t i = 0; i < 12; ++i) h = (h ^ b[i]) * 0x01000193u;
  return h;
}

}  // namespace

std::optional<Intent> decodeIntent(const uint8_t* b) {
  if (b[0] != kMark0 || b[1] != kMark1 || cdx::getLe32(b + 12) != checkWord(b)) return std::nullopt;
  Intent in;
  in.appends = (b[2] & kFlagAppends) != 0;
  in.flushing = (b[2] & kFlagFlushing) != 0;
  in.first = cdx::getLe32(b + 4);
  in.last = cdx::getLe32(b + 8);
  if (in.first == 0 || in.last < in.first) return std::nullopt;
  return in;
}

void encodeIntent(const Intent& in, uint8_t* b) {
  std::memset(b, 0, kIntentSize);
  b[0] = kMark0;
  b[1] = kMark1;
  b[2] = static_cast<uint8_t>((in.appends ? kFlagAppends : 0) | (in.flushing ? kFlagFlushing : 0));
  cdx::putLe32(b + 4, in.first);
  cdx::putLe32(b + 8, in.last);
  cdx::putLe32(b + 12, checkWord(b));
}

Result<std::optional<Intent>> readIntent(File& cdx) {
  uint8_t b[kIntentSize];
  size_t got = 0;
  if (Status s = cdx.read(kIntentOffset, b, sizeof b, &got); !s) return s;
  if (got < sizeof b) return std::optional<Intent>();
  return decodeIntent(b);
}

Status writeIntent(File& cdx, const Intent& in) {
  uint8_t b[kIntentSize];
  encodeIntent(in, b);
  return cdx.write(kIntentOffset, b, sizeof b);
}

Status clearIntent(File& cdx) {
  const uint8_t zero[kIntentSize] = {};
  return cdx.write(kIntentOffset, zero, sizeof zero);
}

}  // namespace korvex::engine
