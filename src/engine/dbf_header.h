// The DBF header as bytes: parsing (with every field bounds-checked, since the bytes
// may come from any file) and building. No file access here.
//
//   0      version            8-9   header length (LE)     29  code page mark
//   1-3    last update YYMMDD 10-11 record length (LE)     32  field descriptors,
//          (year - 1900)      28    table flags                32 bytes each, then 0x0D
//   4-7    record count (LE)                               (VFP: 263-byte backlink)
//
// Field descriptor: name (11 bytes, NUL-padded), type, offset in the record (4 bytes
// LE, only Visual FoxPro relies on it), width, decimals, flags (Visual FoxPro).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"
#include "engine/record.h"

namespace korvex::engine {

struct DbfHeader {
  uint8_t version = 0x03;
  uint8_t tableFlags = 0;
  uint8_t codePage = 0x03;
  uint32_t recordCount = 0;
  uint16_t headerLength = 0;
  uint32_t recordLength = 0;
  std::vector<FieldDesc> fields;        // what the table shows
  std::vector<FieldDesc> systemFields;  // Visual FoxPro hidden fields (_NullFlags)
};

inline constexpr size_t kDbfFixedHeader = 32;
inline constexpr size_t kDbfFieldDescSize = 32;
inline constexpr size_t kVfpBacklinkSize = 263;
inline constexpr char kDbfEofMark = 0x1A;
inline constexpr char kDbfFieldTerminator = 0x0D;

inline bool isVfpVersion(uint8_t v) { return v == 0x30 || v == 0x31 || v == 0x32; }
inline bool isMemoType(char type) { return type == 'M' || type == 'G' || type == 'P'; }

inline uint16_t getLe16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t getLe32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline void putLe16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void putLe32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// `bytes` are the first bytes of the file: at least the header length it states.
// Fails (in Spanish, naming `fileName`) on anything a table header cannot be.
Result<DbfHeader> parseDbfHeader(std::string_view bytes, const std::string& fileName);

// The header bytes of a table with these fields, whose offsets and recordLength must
// already be set. `yymmdd` is the last-update date as stored.
std::string buildDbfHeader(const DbfHeader& header, const unsigned char yymmdd[3]);

// Today as the header stores it.
void todayYymmdd(unsigned char out[3]);

}  // namespace korvex::engine
