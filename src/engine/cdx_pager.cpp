#include "engine/cdx_pager.h"

#include <algorithm>
#include <cstring>

#include "engine/cdx_collate.h"

namespace korvex::engine::cdx {

namespace {
constexpr size_t kCacheLimit = 1u << 17;  // nodes kept between locks (about 100 MB at most)
}

Status Pager::load() {
  cache_.clear();
  dirty_.clear();
  later_.clear();
  roots_.clear();
  free_.clear();
  freeDirty_ = headerDirty_ = false;
  uint8_t h[16];
  if (Status s = file_->readExact(0, h, sizeof h); !s) return s;
  auto size = file_->size();
  if (!size) return size.status();
  diskSize_ = *size;
  end_ = static_cast<uint32_t>(std::min<uint64_t>(diskSize_, 0x7FFFFE00u) / kPageSize * kPageSize);
  dirRoot_ = getLe32(h);
  version_ = getLe32(h + 8);
  const auto bad = [&](const char* why) {
    return Status::error("El índice \"" + path() + "\" está dañado: " + why + ".");
  };
  if (getLe16(h + 12) != kTagNameLength) return bad("no es un índice compuesto");
  if (dirRoot_ < kHeaderSize || dirRoot_ % kPageSize != 0 || dirRoot_ >= end_)
    return bad("directorio de etiquetas fuera del fichero");
  // The free list: each free page starts with the offset of the next (0 or -1 ends it).
  std::vector<uint32_t> chain;
  uint32_t p = getLe32(h + 4);
  while (p != 0 && p != kNoPage) {
    if (p < kHeaderSize || p % kPageSize != 0 || p >= end_ || chain.size() > pageCount())
      return bad("lista de páginas libres no válida");
    chain.push_back(p);
    uint8_t next[4];
    if (Status s = file_->readExact(p, next, 4); !s) return s;
    p = getLe32(next);
  }
  free_.assign(chain.rbegin(), chain.rend());
  return Status::ok();
}

Result<bool> Pager::changedOnDisk() {
  uint8_t h[12];
  if (Status s = file_->readExact(0, h, sizeof h); !s) return s;
  auto size = file_->size();
  if (!size) return size.status();
  return getLe32(h + 8) != version_ || *size != diskSize_;
}

void Pager::trim() {
  if (cache_.size() > kCacheLimit && dirty_.empty()) cache_.clear();
}

Result<Node*> Pager::node(uint32_t page, uint16_t keyLength) {
  auto it = cache_.find(page);
  if (it != cache_.end()) {
    if (it->second->keyLength != keyLength)
      return Status::error("El índice \"" + path() + "\" está dañado: página compartida por dos árboles.");
    return it->second.get();
  }
  if (page < kHeaderSize || page % kPageSize != 0 || page >= end_)
    return Status::error("El índice \"" + path() + "\" está dañado: puntero de página " +
                         std::to_string(page) + " fuera del fichero.");
  uint8_t buf[kPageSize];
  if (Status s = file_->readExact(page, buf, kPageSize); !s) return s;
  auto n = std::make_unique<Node>();
  if (Status s = decodeNode(buf, page, keyLength, n.get(), path()); !s) return s;
  // Walks rely on entries rising strictly inside a leaf (see Tree::next).
  for (size_t i = 1; n->leaf() && i < n->count(); ++i)
    if (compareEntries(n->key(i - 1), n->recnos[i - 1], n->key(i), n->recnos[i]) >= 0)
      return Status::error("El índice \"" + path() + "\" está dañado: claves fuera de orden (página " +
                           std::to_string(page) + ").");
  Node* raw = n.get();
  cache_.emplace(page, std::move(n));
  return raw;
}

Node* Pager::newNode(uint16_t keyLength, uint16_t attr) {
  uint32_t page;
  if (!free_.empty()) {
    page = free_.back();
    free_.pop_back();
    freeDirty_ = true;
  } else {
    page = end_;
    end_ += kPageSize;
  }
  auto n = std::make_unique<Node>();
  n->page = page;
  n->attr = attr;
  n->keyLength = keyLength;
  Node* raw = n.get();
  cache_[page] = std::move(n);
  markDirty(raw);
  return raw;
}

void Pager::freePage(uint32_t page) {
  later_.erase(page);
  roots_.erase(page);
  cache_.erase(page);  // a dirty entry for it in dirty_ is skipped at flush
  free_.push_back(page);
  freeDirty_ = true;
}

uint32_t Pager::allocateAtEnd(uint32_t pages) {
  const uint32_t at = end_;
  end_ += pages * kPageSize;
  return at;
}

void Pager::writeLater(uint32_t offset, std::vector<uint8_t> bytes) {
  roots_.erase(offset);  // the header written later carries its own root
  later_[offset] = std::move(bytes);
}

void Pager::setRoot(uint32_t headerPage, uint32_t root) {
  if (headerPage == 0) {
    dirRoot_ = root;
    headerDirty_ = true;
  } else if (auto it = later_.find(headerPage); it != later_.end()) {
    putLe32(it->second.data(), root);
  } else {
    roots_[headerPage] = root;
  }
}

Status Pager::flush() {
  if (!hasChanges() && !freeDirty_) return Status::ok();
  // Nodes, in page order so the writes run forwards through the file.
  std::sort(dirty_.begin(), dirty_.end());
  dirty_.erase(std::unique(dirty_.begin(), dirty_.end()), dirty_.end());
  uint8_t buf[kPageSize];
  for (uint32_t page : dirty_) {
    auto it = cache_.find(page);
    if (it == cache_.end() || !it->second->dirty) continue;  // freed since
    encodeNode(*it->second, buf);
    if (Status s = file_->write(page, buf, kPageSize); !s) return s;
    it->second->dirty = false;
  }
  dirty_.clear();
  for (auto& [off, bytes] : later_) {
    if (Status s = file_->write(off, bytes.data(), bytes.size()); !s) return s;
  }
  later_.clear();
  for (auto& [hp, root] : roots_) {
    uint8_t b[4];
    putLe32(b, root);
    if (Status s = file_->write(hp, b, 4); !s) return s;
  }
  roots_.clear();
  if (freeDirty_) {
    // Rewrite the chain: head is the last element of free_.
    std::memset(buf, 0, kPageSize);
    for (size_t i = 0; i < free_.size(); ++i) {
      const uint32_t next = i == 0 ? 0 : free_[i - 1];
      putLe32(buf, next);
      if (Status s = file_->write(free_[i], buf, kPageSize); !s) return s;
    }
  }
  // Pages allocated at the end and never written (a freed fresh page) still count:
  // the file must reach end_. Only a grown file needs asking.
  if (end_ > diskSize_) {
    auto size = file_->size();
    if (!size) return size.status();
    if (*size < end_) {
      std::memset(buf, 0, kPageSize);
      if (Status s = file_->write(end_ - kPageSize, buf, kPageSize); !s) return s;
    }
  }
  uint8_t h[12];
  putLe32(h, dirRoot_);
  putLe32(h + 4, free_.empty() ? 0 : free_.back());
  putLe32(h + 8, ++version_);
  if (Status s = file_->write(0, h, sizeof h); !s) return s;
  freeDirty_ = headerDirty_ = false;
  if (end_ > diskSize_) diskSize_ = end_;
  return Status::ok();
}

}  // namespace korvex::engine::cdx
