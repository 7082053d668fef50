#include <algorithm>

#include "engine/cdx.h"
#include "engine/cdx_pager.h"
#include "engine/cdx_tag_state.h"
#include "engine/cdx_tree.h"

namespace korvex::engine {

using namespace cdx;

namespace {

// Holds the read lock for one cursor operation (nests inside the caller's locks).
class OpLock {
 public:
  explicit OpLock(CdxFile& f) : f_(f), st_(f.beginRead()) {}
  ~OpLock() {
    if (st_.isOk()) f_.endRead();
  }
  const Status& status() const { return st_; }

 private:
  CdxFile& f_;
  Status st_;
};

std::string_view clip(const std::string& s, size_t n) {
  return std::string_view(s).substr(0, std::min(s.size(), n));
}

}  // namespace

// Every public operation: lock, check the tag, build the tree view, run.
#define CDX_CURSOR_OP(failValue)                                              \
  OpLock lock_(*file_);                                                       \
  if (!lock_.status()) return (fail(lock_.status()), failValue);              \
  if (tag_ < 0 || tag_ >= file_->tagCount())                                  \
    return (fail(Status::error("La etiqueta del cursor ya no existe.")), failValue); \
  CdxTagState& ts_ = file_->tagState(tag_);                                   \
  Tree tree(file_->pager(), ts_.tree);                                        \
  const size_t kl = ts_.info.keyLength;                                       \
  (void)kl;                                                                   \
  status_ = Status::ok()

CdxCursor::CdxCursor(CdxFile& file, int tag) : file_(&file), tag_(tag) {}

bool CdxCursor::fail(const Status& s) {
  status_ = s;
  eof_ = true;
  bof_ = false;
  pos_ = Pos{};
  return false;
}

// A read inside the refresh window that met a changed file (kStale) has moved nothing
// the caller can see: the cursor goes back to where it was and the operation runs again,
// now under the lock on fresh pages.
template <typename F>
auto CdxCursor::withRetry(F body) -> decltype(body()) {
  const Pos pos = pos_;
  const uint64_t stamp = stamp_;
  const uint32_t recno = recno_;
  const bool eof = eof_, bof = bof_;
  savedKey_.assign(key_);
  auto r = body();
  if (status_.code() != kStale) return r;
  pos_ = pos;
  stamp_ = stamp;
  recno_ = recno;
  eof_ = eof;
  bof_ = bof;
  key_.assign(savedKey_);
  return body();
}

bool CdxCursor::inScopeTop(std::string_view key) const {
  return !top_ || comparePrefix(key, clip(*top_, key.size())) >= 0;
}

bool CdxCursor::inScopeBottom(std::string_view key) const {
  return !bottom_ || comparePrefix(key, clip(*bottom_, key.size())) <= 0;
}

void CdxCursor::setScope(std::optional<std::string> top, std::optional<std::string> bottom) {
  top_ = std::move(top);
  bottom_ = std::move(bottom);
}

// Places the cursor on p (eof when p is nowhere). Precondition: the caller holds a lock.
bool CdxCursor::setAt(const Pos& p) {
  if (!p.valid()) {
    eof_ = true;
    pos_ = Pos{};
    return false;
  }
  Tree tree(file_->pager(), file_->tagState(tag_).tree);
  if (Status s = tree.entryAt(p, &key_, &recno_); !s) return fail(s);
  pos_ = p;
  stamp_ = file_->changeStamp();
  eof_ = false;
  bof_ = false;
  return true;
}

// After a change to the file, finds the current entry again. Returns true when the
// entry is still there (pos_ on it); false when it is gone and pos_ is on the next
// greater entry (or nowhere). Precondition: not eof, a lock held.
bool CdxCursor::revalidate() {
  if (stamp_ == file_->changeStamp()) return true;
  Tree tree(file_->pager(), file_->tagState(tag_).tree);
  auto p = tree.lowerBound(Probe{Probe::Entry, key_, recno_});
  if (!p) return fail(p.status());
  stamp_ = file_->changeStamp();
  pos_ = *p;
  if (!p->valid()) return false;
  std::string k;
  uint32_t r;
  if (Status s = tree.entryAt(*p, &k, &r); !s) return fail(s);
  return k == key_ && r == recno_;
}

bool CdxCursor::doFirst() {
  Tree tree(file_->pager(), file_->tagState(tag_).tree);
  const size_t kl = file_->tagInfo(tag_).keyLength;
  Result<Pos> p = top_ ? tree.lowerBound(Probe{Probe::PrefixAtLeast, clip(*top_, kl)}) : tree.first();
  if (!p) return fail(p.status());
  if (!setAt(*p)) return false;
  if (!inScopeBottom(key_)) return setAt(Pos{});
  return true;
}

bool CdxCursor::doLast() {
  Tree tree(file_->pager(), file_->tagState(tag_).tree);
  const size_t kl = file_->tagInfo(tag_).keyLength;
  Result<Pos> p = Pos{};
  if (bottom_) {
    p = tree.lowerBound(Probe{Probe::PrefixAbove, clip(*bottom_, kl)});
    if (p && p->valid()) p = tree.prev(*p);
    else if (p) p = tree.last();
  } else {
    p = tree.last();
  }
  if (!p) return fail(p.status());
  if (!setAt(*p)) return false;
  if (!inScopeTop(key_)) return setAt(Pos{});
  return true;
}

bool CdxCursor::doSeek(std::string_view prefix, bool soft) {
  Tree tree(file_->pager(), file_->tagState(tag_).tree);
  const size_t kl = file_->tagInfo(tag_).keyLength;
  prefix = prefix.substr(0, std::min(prefix.size(), kl));
  auto p = tree.lowerBound(Probe{Probe::PrefixAtLeast, prefix});
  if (!p) return fail(p.status());
  if (top_) {
    // The first entry that is both >= prefix and in scope is the later of the two.
    bool below = !p->valid();
    if (!below) {
      std::string k;
      uint32_t r;
      if (Status s = tree.entryAt(*p, &k, &r); !s) return fail(s);
      below = !inScopeTop(k);
    }
    if (below && p->valid()) {
      p = tree.lowerBound(Probe{Probe::PrefixAtLeast, clip(*top_, kl)});
      if (!p) return fail(p.status());
    }
  }
  if (!setAt(*p)) return false;
  if (!inScopeBottom(key_)) return setAt(Pos{});
  const bool found = key_.compare(0, prefix.size(), prefix) == 0;
  if (!found && !soft) setAt(Pos{});
  return found;
}

bool CdxCursor::first() {
  return withRetry([&]() -> bool {
    CDX_CURSOR_OP(false);
    return doFirst();
  });
}

bool CdxCursor::last() {
  return withRetry([&]() -> bool {
    CDX_CURSOR_OP(false);
    return doLast();
  });
}

bool CdxCursor::seek(std::string_view prefix, bool soft) {
  return withRetry([&]() -> bool {
    CDX_CURSOR_OP(false);
    return doSeek(prefix, soft);
  });
}

bool CdxCursor::gotoKey(std::string_view key, uint32_t recno) {
  return withRetry([&]() -> bool {
    CDX_CURSOR_OP(false);
    std::string k(key.substr(0, std::min(key.size(), kl)));
    k.resize(kl, ' ');
    auto p = tree.lowerBound(Probe{Probe::Entry, k, recno});
    if (!p) return fail(p.status());
    if (!setAt(*p)) return false;
    return key_ == k && recno_ == recno;
  });
}

// Most steps stay inside the leaf the cursor stands on: when nothing changed since it
// was placed there and the leaf is still cached, the next entry is read off it. False,
// with nothing moved, when the step needs the tree. Precondition: not eof, a lock held.
bool CdxCursor::stepInLeaf() {
  if (stamp_ != file_->changeStamp() || !pos_.valid() || pos_.index < 0) return false;
  const Node* n = file_->pager().cachedNode(pos_.leaf);
  if (!n || !n->leaf() || n->keyLength != file_->tagState(tag_).tree.keyLength ||
      static_cast<size_t>(pos_.index) + 1 >= n->count())
    return false;
  ++pos_.index;
  key_.assign(n->key(static_cast<size_t>(pos_.index)));
  recno_ = n->recnos[static_cast<size_t>(pos_.index)];
  bof_ = false;
  if (!inScopeBottom(key_)) setAt(Pos{});
  return true;
}

bool CdxCursor::stepForward() {
  if (stepInLeaf()) return !eof_;
  Tree tree(file_->pager(), file_->tagState(tag_).tree);
  Pos candidate;
  if (revalidate()) {
    auto p = tree.next(pos_);
    if (!p) return fail(p.status());
    candidate = *p;
  } else {
    if (!status_) return false;
    candidate = pos_;  // the current entry is gone: the next greater one is the next
  }
  if (!setAt(candidate)) return false;
  if (!inScopeBottom(key_)) return setAt(Pos{});
  return true;
}

bool CdxCursor::stepBackward() {
  Tree tree(file_->pager(), file_->tagState(tag_).tree);
  const bool still = revalidate();
  if (!status_) return false;
  Result<Pos> p = Pos{};
  if (still || pos_.valid()) p = tree.prev(pos_);
  else p = tree.last();
  if (!p) return fail(p.status());
  bool ok = p->valid();
  std::string k;
  uint32_t r = 0;
  if (ok) {
    if (Status s = tree.entryAt(*p, &k, &r); !s) return fail(s);
    ok = inScopeTop(k);
  }
  if (!ok) {
    // Before the first key: stay on the first (in scope), flagged.
    if (!still && !doFirst()) return false;
    bof_ = true;
    return false;
  }
  return setAt(*p);
}

bool CdxCursor::next() {
  // Inside a read the caller holds on trusted pages (a walk), a step within the leaf
  // takes no lock of its own and cannot meet a changed file.
  if (!eof_ && file_->readingTrusted() && tag_ >= 0 && tag_ < file_->tagCount() && stepInLeaf()) {
    if (!status_.isOk()) status_ = Status::ok();
    return !eof_;
  }
  return withRetry([&]() -> bool {
    CDX_CURSOR_OP(false);
    if (eof_) return false;
    return stepForward();
  });
}

bool CdxCursor::prev() {
  return withRetry([&]() -> bool {
    CDX_CURSOR_OP(false);
    if (eof_) return doLast();
    return stepBackward();
  });
}

uint32_t CdxCursor::ordinal() {
  Tree tree(file_->pager(), file_->tagState(tag_).tree);
  auto o = tree.ordinal(pos_);
  if (!o) return (fail(o.status()), 0u);
  return static_cast<uint32_t>(*o);
}

uint32_t CdxCursor::keyNo() {
  return withRetry([&]() -> uint32_t {
    CDX_CURSOR_OP(0u);
    if (eof_) return 0;
    if (!revalidate()) {
      if (!status_ || !pos_.valid()) return 0;
      if (!setAt(pos_)) return 0;
    }
    const uint32_t here = ordinal();
    if (!status_) return 0;
    uint32_t base = 1;
    if (top_) {
      auto p = tree.lowerBound(Probe{Probe::PrefixAtLeast, clip(*top_, kl)});
      if (!p) return (fail(p.status()), 0u);
      if (p->valid()) {
        auto o = tree.ordinal(*p);
        if (!o) return (fail(o.status()), 0u);
        base = static_cast<uint32_t>(*o);
      }
    }
    return here >= base ? here - base + 1 : 0;
  });
}

uint32_t CdxCursor::keyCount() {
  return withRetry([&]() -> uint32_t {
    CDX_CURSOR_OP(0u);
    if (!top_ && !bottom_) {
      auto c = tree.count();
      if (!c) return (fail(c.status()), 0u);
      return static_cast<uint32_t>(*c);
    }
    // Ordinals of the first and last entries in scope, without moving the cursor.
    const Pos savedPos = pos_;
    const std::string savedKey = key_;
    const uint32_t savedRecno = recno_;
    const bool savedEof = eof_, savedBof = bof_;
    const uint64_t savedStamp = stamp_;
    uint32_t result = 0;
    if (doFirst()) {
      const uint32_t a = ordinal();
      if (status_ && doLast()) {
        const uint32_t b = ordinal();
        if (status_ && b >= a) result = b - a + 1;
      }
    }
    if (!status_) return 0;
    pos_ = savedPos;
    key_ = savedKey;
    recno_ = savedRecno;
    eof_ = savedEof;
    bof_ = savedBof;
    stamp_ = savedStamp;
    return result;
  });
}

bool CdxCursor::gotoKeyNo(uint32_t n) {
  return withRetry([&]() -> bool {
    CDX_CURSOR_OP(false);
    if (n == 0) return setAt(Pos{});
    uint64_t base = 1;
    if (top_) {
      auto p = tree.lowerBound(Probe{Probe::PrefixAtLeast, clip(*top_, kl)});
      if (!p) return fail(p.status());
      if (!p->valid()) return setAt(Pos{});
      auto o = tree.ordinal(*p);
      if (!o) return fail(o.status());
      base = *o;
    }
    auto p = tree.atOrdinal(base + n - 1);
    if (!p) return fail(p.status());
    if (!setAt(*p)) return false;
    if (!inScopeBottom(key_)) return setAt(Pos{});
    return true;
  });
}

}  // namespace korvex::engine
