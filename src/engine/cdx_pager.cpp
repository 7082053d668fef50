#include "engine/cdx_pager.h"

#include <algorithm>
#include <cstring>

#include "engine/cdx_collate.h"
#include "engine/intent.h"

namespace korvex::engine::cdx {

static_assert(kIntentOffset == 16, "the intent follows the header's counters and signature");

namespace {
constexpr size_t kCacheLimit = 1u << 17;  // nodes kept between locks (about 100 MB at most)
}

void Pager::dropCache() {
  cache_.clear();
  cached_ = 0;
}

Status Pager::load(bool trustFreeList) {
  dropCache();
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
  std::memcpy(headRest_, h + 12, sizeof headRest_);
  const auto bad = [&](const char* why) {
    return Status::error("El índice \"" + path() + "\" está dañado: " + why + ".");
  };
  if (getLe16(h + 12) != kTagNameLength) return bad("no es un índice compuesto");
  if (dirRoot_ < kHeaderSize || dirRoot_ % kPageSize != 0 || dirRoot_ >= end_)
    return bad("directorio de etiquetas fuera del fichero");
  if (!trustFreeList) {
    freeDirty_ = true;
    freeSynced_ = 0;
    return Status::ok();
  }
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
  freeSynced_ = free_.size();
  return Status::ok();
}

void Pager::trim() {
  if (cached_ > kCacheLimit && dirty_.empty()) dropCache();
}

Result<Node*> Pager::node(uint32_t page, uint16_t keyLength) {
  if (Node* hit = cachedNode(page)) {
    if (hit->keyLength != keyLength)
      return Status::error("El índice \"" + path() + "\" está dañado: página compartida por dos árboles.");
    return hit;
  }
  if (page < kHeaderSize || page % kPageSize != 0 || page >= end_)
    return Status::error("El índice \"" + path() + "\" está dañado: puntero de página " +
                         std::to_string(page) + " fuera del fichero.");
  if (missHook_)
    if (Status s = missHook_(); !s) return s;
  uint8_t buf[kPageSize];
  if (Status s = file_->readExact(page, buf, kPageSize); !s) return s;
  auto n = std::make_unique<Node>();
  if (Status s = decodeNode(buf, page, keyLength, n.get(), path()); !s) return s;
  // Walks rely on entries rising strictly inside a leaf (see Tree::next).
  for (size_t i = 1; n->leaf() && i < n->count(); ++i)
    if (compareEntries(n->key(i - 1), n->recnos[i - 1], n->key(i), n->recnos[i]) >= 0)
      return Status::error("El índice \"" + path() + "\" está dañado: claves fuera de orden (página " +
                           std::to_string(page) + ").");
  return put(page, std::move(n));
}

Node* Pager::put(uint32_t page, std::unique_ptr<Node> n) {
  const size_t i = page / kPageSize;
  if (i >= cache_.size()) cache_.resize(std::max<size_t>(i + 1, cache_.size() + cache_.size() / 2));
  if (!cache_[i]) ++cached_;
  cache_[i] = std::move(n);
  return cache_[i].get();
}

Node* Pager::newNode(uint16_t keyLength, uint16_t attr) {
  uint32_t page;
  if (!free_.empty()) {
    page = free_.back();
    free_.pop_back();
    freeSynced_ = std::min(freeSynced_, free_.size());
    freeDirty_ = true;
  } else {
    page = end_;
    end_ += kPageSize;
  }
  auto n = std::make_unique<Node>();
  n->page = page;
  n->attr = attr;
  n->keyLength = keyLength;
  Node* raw = put(page, std::move(n));
  markDirty(raw);
  return raw;
}

void Pager::freePage(uint32_t page) {
  later_.erase(page);
  roots_.erase(page);
  // A dirty entry for it in dirty_ is skipped at flush.
  if (Node* n = cachedNode(page)) {
    cache_[page / kPageSize].reset();
    --cached_;
    (void)n;
  }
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

Result<bool> Pager::changedOnDisk() {
  uint8_t h[12];
  if (Status s = file_->readExact(0, h, sizeof h); !s) return s;
  // Every writer bumps the version counter under the exclusive lock (as the other
  // engines on these files do), so the counter alone tells; the file size is read again
  // by load() when it moved.
  return getLe32(h + 8) != version_;
}

Status Pager::flush(const uint8_t* intentBytes) {
  if (!hasChanges() && !freeDirty_) return Status::ok();
  // Everything that changed is laid out in one buffer as (offset, bytes) pieces, sorted
  // by offset, and pieces that touch are written with one call: pages split off in one
  // change sit side by side at the end of the file.
  std::vector<Piece>& pieces = pieces_;
  pieces.clear();
  out_.clear();
  const auto add = [&](uint32_t offset, const void* data, size_t n) {
    pieces.push_back({offset, static_cast<uint32_t>(n), out_.size()});
    const uint8_t* b = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), b, b + n);
  };
  std::sort(dirty_.begin(), dirty_.end());
  dirty_.erase(std::unique(dirty_.begin(), dirty_.end()), dirty_.end());
  for (uint32_t page : dirty_) {
    Node* n = cachedNode(page);
    if (!n || !n->dirty) continue;  // freed since
    const size_t at = out_.size();
    out_.resize(at + kPageSize);
    encodeNode(*n, out_.data() + at);
    pieces.push_back({page, kPageSize, at});
  }
  for (auto& [off, bytes] : later_) add(off, bytes.data(), bytes.size());
  for (auto& [hp, root] : roots_) {
    uint8_t b[4];
    putLe32(b, root);
    add(hp, b, 4);
  }
  if (freeDirty_) {
    // The free list is a chain through its pages (head last in free_): only pages pushed
    // since the last flush carry a link that is not on disk yet.
    uint8_t page[kPageSize] = {};
    for (size_t i = freeSynced_; i < free_.size(); ++i) {
      putLe32(page, i == 0 ? 0 : free_[i - 1]);
      add(free_[i], page, kPageSize);
    }
  }
  // Pages allocated at the end and never written (a freed fresh page) still count: the
  // file must reach end_.
  uint64_t reach = diskSize_;
  for (const Piece& p : pieces) reach = std::max<uint64_t>(reach, uint64_t{p.offset} + p.size);
  if (end_ > reach) {
    uint8_t zero[kPageSize] = {};
    add(end_ - kPageSize, zero, kPageSize);
  }
  std::stable_sort(pieces.begin(), pieces.end(),
                   [](const Piece& a, const Piece& b) { return a.offset < b.offset; });
  // Runs of touching pieces become one write; their bytes are gathered in run order.
  run_.clear();
  for (size_t i = 0; i < pieces.size();) {
    uint64_t runStart = pieces[i].offset;
    run_.assign(out_.begin() + static_cast<long>(pieces[i].at),
                out_.begin() + static_cast<long>(pieces[i].at + pieces[i].size));
    size_t j = i + 1;
    while (j < pieces.size() && pieces[j].offset == runStart + run_.size()) {
      run_.insert(run_.end(), out_.begin() + static_cast<long>(pieces[j].at),
                  out_.begin() + static_cast<long>(pieces[j].at + pieces[j].size));
      ++j;
    }
    if (Status s = file_->write(runStart, run_.data(), run_.size()); !s) return s;
    i = j;
  }
  for (uint32_t page : dirty_)
    if (Node* n = cachedNode(page)) n->dirty = false;
  dirty_.clear();
  later_.clear();
  roots_.clear();
  freeSynced_ = free_.size();
  uint8_t h[kIntentOffset + kIntentSize];
  putLe32(h, dirRoot_);
  putLe32(h + 4, free_.empty() ? 0 : free_.back());
  putLe32(h + 8, ++version_);
  std::memcpy(h + 12, headRest_, sizeof headRest_);
  if (intentBytes) std::memcpy(h + kIntentOffset, intentBytes, kIntentSize);
  if (Status s = file_->write(0, h, intentBytes ? sizeof h : 12); !s) return s;
  freeDirty_ = headerDirty_ = false;
  if (end_ > diskSize_) diskSize_ = end_;
  return Status::ok();
}

}  // namespace korvex::engine::cdx
