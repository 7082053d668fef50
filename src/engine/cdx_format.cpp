#include "engine/cdx_format.h"

namespace korvex::engine::cdx {

LeafLayout leafLayoutFor(uint16_t keyLength, uint32_t maxRecno) {
  LeafLayout l;
  l.countBits = static_cast<uint8_t>(bitsFor(keyLength));
  const unsigned need = bitsFor(maxRecno) + 2u * l.countBits;
  unsigned bytes = (need + 7) / 8;
  if (bytes < 3) bytes = 3;
  l.bytes = static_cast<uint8_t>(bytes);
  unsigned rb = bytes * 8 - 2u * l.countBits;
  if (rb > 32) rb = 32;
  l.recnoBits = static_cast<uint8_t>(rb);
  return l;
}

Status parseTreeHeader(const uint8_t* b, TreeHeader* h, const std::string& path) {
  h->root = getLe32(b);
  h->freeList = getLe32(b + 4);
  h->version = getLe32(b + 8);
  h->keyLength = getLe16(b + 12);
  h->options = b[14];
  h->signature = b[15];
  h->descending = getLe16(b + 502) != 0;
  const auto bad = [&](const char* why) {
    return Status::error("El índice \"" + path + "\" está dañado: " + why + ".");
  };
  if (h->keyLength == 0 || h->keyLength > kMaxKeyLength) return bad("longitud de clave no válida");
  if (h->root < kHeaderSize || h->root % kPageSize != 0) return bad("raíz fuera del fichero");
  // The expression pool: key expression, NUL, FOR expression, NUL.
  const uint16_t keyLen = getLe16(b + 510);
  const uint16_t forLen = getLe16(b + 506);
  const char* pool = reinterpret_cast<const char*>(b + 512);
  if (keyLen <= 512) {
    h->keyExpr.assign(pool, strnlen(pool, keyLen));
    if (forLen > 0 && keyLen + forLen <= 512) {
      const char* fp = pool + keyLen;
      h->forExpr.assign(fp, strnlen(fp, forLen));
    } else {
      h->forExpr.clear();
    }
  }
  return Status::ok();
}

void serializeTreeHeader(const TreeHeader& h, uint8_t* b) {
  std::memset(b, 0, kHeaderSize);
  putLe32(b, h.root);
  putLe32(b + 4, h.freeList);
  putLe32(b + 8, h.version);
  putLe16(b + 12, h.keyLength);
  b[14] = h.options;
  b[15] = h.signature;
  putLe16(b + 502, h.descending ? 1 : 0);
  // Both expressions must fit the 512-byte pool with their NULs; callers check lengths.
  const size_t keyLen = h.keyExpr.size() + 1;
  const size_t forLen = h.forExpr.size() + 1;
  putLe16(b + 504, static_cast<uint16_t>(keyLen));
  putLe16(b + 506, static_cast<uint16_t>(forLen));
  putLe16(b + 510, static_cast<uint16_t>(keyLen));
  std::memcpy(b + 512, h.keyExpr.data(), h.keyExpr.size());
  std::memcpy(b + 512 + keyLen, h.forExpr.data(), h.forExpr.size());
}

}  // namespace korvex::engine::cdx
