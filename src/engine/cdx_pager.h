// Pages of one .CDX file: the decoded-node cache, page allocation and the free list,
// the compound header's counters, and the writing of changed pages.
//
// Invariants: a node in the cache is what the file holds, or (dirty) what it will hold
// after flush(); pages on the free list are in no tree and not in the cache. The cache is
// only dropped at a safe point (no dirty node, no operation in progress).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/status.h"
#include "engine/cdx_node.h"
#include "engine/file.h"

namespace korvex::engine::cdx {

class Pager {
 public:
  explicit Pager(std::unique_ptr<File> file) : file_(std::move(file)) {}

  File& file() { return *file_; }
  // The cached node of a page, or null.
  Node* cachedNode(uint32_t page) {
    const size_t i = page / kPageSize;
    return page % kPageSize == 0 && i < cache_.size() ? cache_[i].get() : nullptr;
  }
  const std::string& path() const { return file_->path(); }

  // Reads the compound header's root, free list, version and the file size, and the
  // free list chain. Drops the cache. Precondition: nothing dirty.
  // Without trustFreeList the free list is taken as empty (its pages are left unused)
  // and the next flush writes it so.
  Status load(bool trustFreeList = true);
  // Whether another process changed the file since load() or the last flush().
  Result<bool> changedOnDisk();
  // The same from a version counter just read from the compound header.
  bool changedOnDisk(uint32_t diskVersion) const { return diskVersion != version_; }
  // Forgets clean nodes when the cache has grown large. Safe point only.
  void trim();

  Result<Node*> node(uint32_t page, uint16_t keyLength);
  // Called before a page is read from the file (a cache miss); an error stops the read.
  void setMissHook(std::function<Status()> hook) { missHook_ = std::move(hook); }
  // A new empty node on a page from the free list or the end of the file.
  Node* newNode(uint16_t keyLength, uint16_t attr);
  void markDirty(Node* n) {
    if (!n->dirty) {
      n->dirty = true;
      dirty_.push_back(n->page);
    }
  }
  // The page leaves its tree: out of the cache, onto the free list.
  void freePage(uint32_t page);
  // `pages` contiguous pages at the end of the file (tag headers, bulk builds).
  uint32_t allocateAtEnd(uint32_t pages);
  // Raw bytes written at flush, after the nodes (tag headers).
  void writeLater(uint32_t offset, std::vector<uint8_t> bytes);
  // Raw bytes written at once (bulk builds into freshly allocated pages).
  Status writeNow(uint64_t offset, const void* data, size_t n) {
    Status s = file_->write(offset, data, n);
    if (s && offset + n > diskSize_) diskSize_ = offset + n;
    return s;
  }
  Status readRaw(uint64_t offset, void* buf, size_t n) { return file_->readExact(offset, buf, n); }
  // The root field of a header changes (offset 0 of headerPage; 0 is the directory).
  void setRoot(uint32_t headerPage, uint32_t root);

  // Writes every change and the compound header with the version counter bumped. With
  // intentBytes, the kIntentSize bytes after the counters go in the same write as the
  // counters (intent.h: an intent is cleared with the header that ends the change).
  Status flush(const uint8_t* intentBytes = nullptr);
  bool hasChanges() const { return !dirty_.empty() || !later_.empty() || headerDirty_; }
  bool pending() const { return hasChanges() || freeDirty_; }

  // Upper bound of valid page offsets: traversals never visit more pages than this.
  uint32_t endOffset() const { return end_; }
  uint32_t pageCount() const { return end_ / kPageSize; }
  uint32_t directoryRoot() const { return dirRoot_; }
  uint32_t version() const { return version_; }
  size_t freePages() const { return free_.size(); }
  size_t cachedNodes() const { return cached_; }

 private:
  Node* put(uint32_t page, std::unique_ptr<Node> n);
  void dropCache();

  std::unique_ptr<File> file_;
  std::function<Status()> missHook_;
  // Decoded nodes by page number (offset / kPageSize): a lookup is an index, not a hash.
  std::vector<std::unique_ptr<Node>> cache_;
  size_t cached_ = 0;
  std::vector<uint32_t> dirty_;
  std::vector<uint32_t> free_;   // the free list, head last
  size_t freeSynced_ = 0;        // free_[0, freeSynced_) have their links on disk
  bool freeDirty_ = false;
  bool headerDirty_ = false;
  std::map<uint32_t, std::vector<uint8_t>> later_;
  std::map<uint32_t, uint32_t> roots_;  // tag header page -> new root
  uint32_t dirRoot_ = 0;
  uint32_t version_ = 0;
  uint8_t headRest_[4] = {};  // header bytes 12..15 (key length, options, signature) as read
  uint32_t end_ = 0;        // file end including pages allocated and not yet written
  uint64_t diskSize_ = 0;   // file size as last seen or written
  // Reused by flush() (no allocation per change once warm).
  struct Piece {
    uint32_t offset, size;
    size_t at;  // in out_
  };
  std::vector<Piece> pieces_;
  std::vector<uint8_t> out_, run_;
};

}  // namespace korvex::engine::cdx
