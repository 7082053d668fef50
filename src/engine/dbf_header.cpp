#include "engine/dbf_header.h"

#include <ctime>
#include <cstring>

namespace korvex::engine {

namespace {

Status damaged(const std::string& fileName, const std::string& why) {
  return Status::error("La tabla \"" + fileName + "\" está dañada o no es una tabla: " + why + ".");
}

bool knownVersion(uint8_t v) { return v == 0x03 || v == 0x83 || v == 0xF5 || isVfpVersion(v); }

bool knownType(char t) {
  static const char kTypes[] = "CNFDLMGPIBYTVQW0";
  return t != '\0' && std::strchr(kTypes, t) != nullptr;
}

}  // namespace

Result<DbfHeader> parseDbfHeader(std::string_view bytes, const std::string& fileName) {
  if (bytes.size() < kDbfFixedHeader) return damaged(fileName, "la cabecera está incompleta");
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  DbfHeader h;
  h.version = p[0];
  if (!knownVersion(h.version)) return damaged(fileName, "versión de formato desconocida");
  h.recordCount = getLe32(p + 4);
  h.headerLength = getLe16(p + 8);
  h.recordLength = getLe16(p + 10);
  h.tableFlags = p[28];
  h.codePage = p[29];
  const bool vfp = isVfpVersion(h.version);
  const size_t minHeader = kDbfFixedHeader + kDbfFieldDescSize + 1;
  if (h.headerLength < minHeader) return damaged(fileName, "longitud de cabecera imposible");
  if (bytes.size() < h.headerLength) return damaged(fileName, "la cabecera está incompleta");
  if (h.recordLength < 2) return damaged(fileName, "longitud de registro imposible");

  // Descriptors run up to the terminator; a writer that leaves it out still ends the
  // list where the header ends (before the backlink on Visual FoxPro).
  size_t end = h.headerLength;
  if (vfp && end >= kVfpBacklinkSize + minHeader) end -= kVfpBacklinkSize;
  uint32_t running = 1;
  for (size_t pos = kDbfFixedHeader; pos + kDbfFieldDescSize <= end && p[pos] != kDbfFieldTerminator;
       pos += kDbfFieldDescSize) {
    const unsigned char* d = p + pos;
    FieldDesc f;
    size_t nameLen = 0;
    while (nameLen < 11 && d[nameLen] != 0) ++nameLen;
    f.name.assign(reinterpret_cast<const char*>(d), nameLen);
    while (!f.name.empty() && f.name.back() == ' ') f.name.pop_back();
    if (f.name.empty()) return damaged(fileName, "un campo no tiene nombre");
    f.type = static_cast<char>(d[11]);
    if (f.type >= 'a' && f.type <= 'z') f.type = static_cast<char>(f.type - 'a' + 'A');
    if (!knownType(f.type)) return damaged(fileName, "el campo " + f.name + " es de un tipo desconocido");
    f.width = d[16];
    f.decimals = d[17];
    // Character fields wider than 255 keep the high byte of the width in the decimals.
    if (f.type == 'C' && !vfp && f.decimals != 0) {
      f.width = static_cast<uint16_t>(f.width + f.decimals * 256);
      f.decimals = 0;
    }
    f.offset = vfp ? getLe32(d + 12) : running;
    if (f.width == 0) return damaged(fileName, "el campo " + f.name + " tiene anchura cero");
    if (f.offset < 1 || static_cast<uint64_t>(f.offset) + f.width > h.recordLength)
      return damaged(fileName, "el campo " + f.name + " sale del registro");
    if (isMemoType(f.type) && f.width != 10 && f.width != 4)
      return damaged(fileName, "el campo memo " + f.name + " tiene una anchura imposible");
    running += f.width;
    const bool system = vfp && (d[18] & 0x01) != 0;
    (system ? h.systemFields : h.fields).push_back(std::move(f));
  }
  if (h.fields.empty()) return damaged(fileName, "no tiene campos");
  if (!vfp && running > h.recordLength) return damaged(fileName, "los campos no caben en el registro");
  return h;
}

std::string buildDbfHeader(const DbfHeader& header, const unsigned char yymmdd[3]) {
  std::string out(header.headerLength, '\0');
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  p[0] = header.version;
  std::memcpy(p + 1, yymmdd, 3);
  putLe32(p + 4, header.recordCount);
  putLe16(p + 8, header.headerLength);
  putLe16(p + 10, static_cast<uint16_t>(header.recordLength));
  p[28] = header.tableFlags;
  p[29] = header.codePage;
  size_t pos = kDbfFixedHeader;
  for (const FieldDesc& f : header.fields) {
    unsigned char* d = p + pos;
    std::memcpy(d, f.name.data(), f.name.size() < 10 ? f.name.size() : 10);
    d[11] = static_cast<unsigned char>(f.type);
    putLe32(d + 12, f.offset);
    d[16] = static_cast<unsigned char>(f.width);
    d[17] = f.decimals;
    pos += kDbfFieldDescSize;
  }
  p[pos] = static_cast<unsigned char>(kDbfFieldTerminator);
  return out;
}

void todayYymmdd(unsigned char out[3]) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  out[0] = static_cast<unsigned char>(tm.tm_year);  // years since 1900, as FoxPro writes it
  out[1] = static_cast<unsigned char>(tm.tm_mon + 1);
  out[2] = static_cast<unsigned char>(tm.tm_mday);
}

}  // namespace korvex::engine
