#include "engine/cdx_node.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace korvex::engine::cdx {

void Node::insertEntry(size_t i, std::string_view k, uint32_t recno, uint32_t child) {
  if (!leaf()) {
    keys.insert(i * keyLength, k.data(), keyLength);
    recnos.insert(recnos.begin() + static_cast<long>(i), recno);
    children.insert(children.begin() + static_cast<long>(i), child);
    return;
  }
  if (packing.size() != count()) recount();
  // The entry that was at i is now stored after the new one instead of after i - 1.
  const size_t before = i < count() ? bytesOf(packing[i]) : 0;
  keys.insert(i * keyLength, k.data(), keyLength);
  recnos.insert(recnos.begin() + static_cast<long>(i), recno);
  packing.insert(packing.begin() + static_cast<long>(i), packingOf(i));
  if (i + 1 < count()) packing[i + 1] = packingOf(i + 1);
  const size_t after = bytesOf(packing[i]) + (i + 1 < count() ? bytesOf(packing[i + 1]) : 0);
  packedKeyBytes = packedKeyBytes + after - before;
  if (recno > maxRecno) maxRecno = recno;
}

void Node::eraseEntry(size_t i) {
  if (!leaf()) {
    keys.erase(i * keyLength, keyLength);
    recnos.erase(recnos.begin() + static_cast<long>(i));
    children.erase(children.begin() + static_cast<long>(i));
    return;
  }
  if (packing.size() != count()) recount();
  const size_t before = bytesOf(packing[i]) + (i + 1 < count() ? bytesOf(packing[i + 1]) : 0);
  const uint32_t gone = recnos[i];
  keys.erase(i * keyLength, keyLength);
  recnos.erase(recnos.begin() + static_cast<long>(i));
  packing.erase(packing.begin() + static_cast<long>(i));
  if (i < count()) packing[i] = packingOf(i);
  const size_t after = i < count() ? bytesOf(packing[i]) : 0;
  packedKeyBytes = packedKeyBytes + after - before;
  if (gone == maxRecno) {
    maxRecno = 0;
    for (uint32_t r : recnos) maxRecno = std::max(maxRecno, r);
  }
}

void Node::moveTail(size_t from, Node* to) {
  to->keys.append(keys, from * keyLength, std::string::npos);
  keys.resize(from * keyLength);
  to->recnos.insert(to->recnos.end(), recnos.begin() + static_cast<long>(from), recnos.end());
  recnos.resize(from);
  if (!leaf()) {
    to->children.insert(to->children.end(), children.begin() + static_cast<long>(from),
                        children.end());
    children.resize(from);
  }
  recount();
  to->recount();
}

void Node::appendAll(Node* from) {
  keys += from->keys;
  recnos.insert(recnos.end(), from->recnos.begin(), from->recnos.end());
  if (!leaf()) children.insert(children.end(), from->children.begin(), from->children.end());
  from->keys.clear();
  from->recnos.clear();
  from->children.clear();
  recount();
  from->recount();
}

void Node::recount() {
  packedKeyBytes = 0;
  maxRecno = 0;
  packing.clear();
  if (!leaf()) return;
  packing.resize(count());
  for (size_t i = 0; i < count(); ++i) {
    packing[i] = packingOf(i);
    packedKeyBytes += bytesOf(packing[i]);
    maxRecno = std::max(maxRecno, recnos[i]);
  }
}

size_t leafBytes(const Node& n, size_t begin, size_t end, uint8_t minRecnoBits) {
  const unsigned kl = n.keyLength;
  uint32_t maxRecno = minRecnoBits >= 32 ? 0xFFFFFFFFu
                                         : (minRecnoBits ? (1u << minRecnoBits) - 1 : 0);
  size_t keyBytes = 0;
  for (size_t i = begin; i < end; ++i) {
    maxRecno = std::max(maxRecno, n.recnos[i]);
    const char* k = n.keys.data() + i * kl;
    const unsigned trail = trailingBlanks(k, kl);
    const unsigned dup = i == begin ? 0 : duplicateBytes(k - kl, k, kl, trail);
    keyBytes += kl - dup - trail;
  }
  const LeafLayout l = leafLayoutFor(n.keyLength, maxRecno);
  return keyBytes + (end - begin) * l.bytes;
}

Status decodeNode(const uint8_t* p, uint32_t pageNo, uint16_t kl, Node* n,
                  const std::string& path) {
  const auto bad = [&](const char* why) {
    return Status::error("El índice \"" + path + "\" está dañado: " + why + " (página " +
                         std::to_string(pageNo) + ").");
  };
  n->page = pageNo;
  n->keyLength = kl;
  n->dirty = false;
  n->attr = getLe16(p);
  const unsigned count = getLe16(p + 2);
  n->left = getLe32(p + 4);
  n->right = getLe32(p + 8);
  n->keys.clear();
  n->recnos.clear();
  n->children.clear();
  n->packedKeyBytes = 0;
  n->maxRecno = 0;
  if (n->attr > 3) return bad("atributos de nodo no válidos");
  if (!n->leaf()) {
    if (count > interiorCapacity(kl)) return bad("demasiadas claves en un nodo interior");
    n->keys.resize(static_cast<size_t>(count) * kl);
    n->recnos.resize(count);
    n->children.resize(count);
    const uint8_t* e = p + 12;
    for (unsigned i = 0; i < count; ++i, e += kl + 8) {
      std::memcpy(&n->keys[static_cast<size_t>(i) * kl], e, kl);
      n->recnos[i] = getBe32(e + kl);
      n->children[i] = getBe32(e + kl + 4);
    }
    n->recnoBits = 0;
    return Status::ok();
  }
  const unsigned rbits = p[20], dbits = p[21], tbits = p[22], bytes = p[23];
  if (bytes < 1 || bytes > 8 || rbits + dbits + tbits > bytes * 8u || rbits > 32 || dbits > 16 ||
      tbits > 16)
    return bad("máscaras de hoja no válidas");
  if (static_cast<size_t>(count) * bytes > kLeafSpace) return bad("demasiadas claves en una hoja");
  n->recnoBits = static_cast<uint8_t>(rbits);
  n->keys.resize(static_cast<size_t>(count) * kl);
  n->recnos.resize(count);
  const uint64_t rmask = rbits >= 64 ? ~0ull : ((1ull << rbits) - 1);
  const uint64_t dmask = (1ull << dbits) - 1, tmask = (1ull << tbits) - 1;
  size_t keyEnd = kPageSize;                   // key bytes run backwards from the page end
  const size_t keyFloor = 24 + static_cast<size_t>(count) * bytes;
  char* out = n->keys.data();
  for (unsigned i = 0; i < count; ++i) {
    uint64_t v = 0;
    const uint8_t* e = p + 24 + static_cast<size_t>(i) * bytes;
    for (unsigned b = 0; b < bytes; ++b) v |= static_cast<uint64_t>(e[b]) << (8 * b);
    const uint32_t recno = static_cast<uint32_t>(v & rmask);
    const unsigned dup = static_cast<unsigned>((v >> rbits) & dmask);
    const unsigned trail = static_cast<unsigned>((v >> (rbits + dbits)) & tmask);
    if (dup + trail > kl || (i == 0 && dup != 0)) return bad("clave comprimida no válida");
    const unsigned len = kl - dup - trail;
    if (keyEnd < keyFloor + len) return bad("claves fuera de la hoja");
    keyEnd -= len;
    char* k = out + static_cast<size_t>(i) * kl;
    if (dup) std::memcpy(k, k - kl, dup);
    std::memcpy(k + dup, p + keyEnd, len);
    std::memset(k + dup + len, ' ', trail);
    n->recnos[i] = recno;
  }
  n->recount();
  return Status::ok();
}

namespace {

// Exactly n bytes, without a call for the few bytes a compressed key usually keeps.
inline void copyKeyBytes(uint8_t* d, const char* s, unsigned n) {
  if (n >= 8) {
    if (n > 16) {
      std::memcpy(d, s, n);
      return;
    }
    std::memcpy(d, s, 8);
    std::memcpy(d + n - 8, s + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(d, s, 4);
    std::memcpy(d + n - 4, s + n - 4, 4);
  } else if (n >= 2) {
    std::memcpy(d, s, 2);
    std::memcpy(d + n - 2, s + n - 2, 2);
  } else if (n == 1) {
    d[0] = static_cast<uint8_t>(s[0]);
  }
}

inline void putLe64(uint8_t* p, uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, 8);
  } else {
    for (unsigned b = 0; b < 8; ++b) p[b] = static_cast<uint8_t>(v >> (8 * b));
  }
}

}  // namespace

void encodeNode(const Node& n, uint8_t* p) {
  std::memset(p, 0, kPageSize);
  putLe16(p, n.attr);
  putLe16(p + 2, static_cast<uint16_t>(n.count()));
  putLe32(p + 4, n.left);
  putLe32(p + 8, n.right);
  const unsigned kl = n.keyLength;
  if (!n.leaf()) {
    uint8_t* e = p + 12;
    for (size_t i = 0; i < n.count(); ++i, e += kl + 8) {
      std::memcpy(e, n.keys.data() + i * kl, kl);
      putBe32(e + kl, n.recnos[i]);
      putBe32(e + kl + 4, n.children[i]);
    }
    return;
  }
  // A leaf that keeps its counts keeps its greatest record number with them.
  const bool kept = n.packing.size() == n.count();
  uint32_t maxRecno = n.recnoBits ? (n.recnoBits >= 32 ? 0xFFFFFFFFu : (1u << n.recnoBits) - 1) : 0;
  if (kept)
    maxRecno = std::max(maxRecno, n.maxRecno);
  else
    for (uint32_t r : n.recnos) maxRecno = std::max(maxRecno, r);
  const LeafLayout l = leafLayoutFor(n.keyLength, maxRecno);
  const uint32_t rmask = l.maxRecno();
  const uint8_t cmask = static_cast<uint8_t>((1u << l.countBits) - 1);
  putLe32(p + 14, rmask);
  p[18] = cmask;
  p[19] = cmask;
  p[20] = l.recnoBits;
  p[21] = l.countBits;
  p[22] = l.countBits;
  p[23] = l.bytes;
  // Entries run forward from byte 24, their key bytes backwards from the page end; the
  // key bytes never reach below the last entry, so an entry stored as eight bytes (its
  // own and zeros over the next ones, written after it) is safe wherever eight bytes fit
  // before the end of the entries.
  size_t keyEnd = kPageSize;
  const size_t count = n.count();
  uint8_t* e = p + 24;
  const uint8_t* const entriesEnd = e + count * l.bytes;
  const char* k = n.keys.data();
  for (size_t i = 0; i < count; ++i, k += kl, e += l.bytes) {
    const uint16_t packed = kept ? n.packing[i] : n.packingOf(i);
    const unsigned trail = packed & 0xFF;
    const unsigned dup = packed >> 8;
    const unsigned len = kl - dup - trail;
    keyEnd -= len;
    copyKeyBytes(p + keyEnd, k + dup, len);
    const uint64_t v = static_cast<uint64_t>(n.recnos[i]) |
                       (static_cast<uint64_t>(dup) << l.recnoBits) |
                       (static_cast<uint64_t>(trail) << (l.recnoBits + l.countBits));
    if (e + 8 <= entriesEnd) {
      putLe64(e, v);
    } else {
      for (unsigned b = 0; b < l.bytes; ++b) e[b] = static_cast<uint8_t>(v >> (8 * b));
    }
  }
  putLe16(p + 12, static_cast<uint16_t>(keyEnd - (24 + n.count() * l.bytes)));
}

}  // namespace korvex::engine::cdx
