#include "engine/cdx_tree.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace korvex::engine::cdx {

namespace {

template <typename Reached>
size_t lowerIndex(const Node& n, Reached reached) {
  size_t lo = 0, hi = n.count();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (reached(mid))
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

// First index of n whose entry has reached the probe; n.count() when none. The kind of
// probe is settled once per node, not at every comparison.
size_t searchNode(const Node& n, const Probe& probe) {
  const size_t kl = n.keyLength;
  const char* keys = n.keys.data();
  const auto keyAt = [&](size_t i) { return std::string_view(keys + i * kl, kl); };
  switch (probe.kind) {
    case Probe::Entry:
      return lowerIndex(n, [&](size_t i) {
        return compareEntries(keyAt(i), n.recnos[i], probe.key, probe.recno) >= 0;
      });
    case Probe::PrefixAtLeast:
      return lowerIndex(n, [&](size_t i) { return comparePrefix(keyAt(i), probe.key) >= 0; });
    case Probe::PrefixAbove:
      return lowerIndex(n, [&](size_t i) { return comparePrefix(keyAt(i), probe.key) > 0; });
  }
  return lowerIndex(n, [&](size_t i) { return probe.reached(keyAt(i), n.recnos[i]); });
}

void setSeparator(Node* parent, size_t i, const Node& child) {
  std::memcpy(&parent->keys[i * parent->keyLength], child.keys.data() + (child.count() - 1) * child.keyLength,
              parent->keyLength);
  parent->recnos[i] = child.recnos.back();
}

bool sameSeparator(const Node& parent, size_t i, const Node& child) {
  return parent.recnos[i] == child.recnos.back() && parent.key(i) == child.lastKey();
}

// Where to cut an overfull leaf: near the middle by bytes, both halves fitting. Sizes
// are reckoned with the entry width of the whole leaf, which neither half exceeds.
size_t leafSplitPoint(const Node& n) {
  const size_t cnt = n.count();
  const uint32_t floor = n.recnoBits >= 32 ? 0xFFFFFFFFu : (n.recnoBits ? (1u << n.recnoBits) - 1 : 0);
  const size_t eb = leafLayoutFor(n.keyLength, std::max(n.maxRecno, floor)).bytes;
  // prefix[s]: bytes of entries [0, s) as the left half.
  thread_local std::vector<size_t> prefix;
  prefix.assign(cnt + 1, 0);
  for (size_t i = 0; i < cnt; ++i) prefix[i + 1] = prefix[i] + n.packedBytes(i) + eb;
  const size_t total = prefix[cnt];
  // Entries [s, cnt) as the right half: entry s loses its duplicate count.
  const auto right = [&](size_t s) {
    const unsigned trail = trailingBlanks(n.keys.data() + s * n.keyLength, n.keyLength);
    return total - prefix[s + 1] + (n.keyLength - trail) + eb;
  };
  size_t s = 1;
  while (s < cnt - 1 && prefix[s] < total / 2) ++s;
  while (s < cnt - 1 && right(s) > kLeafSpace) ++s;
  while (s > 1 && prefix[s] > kLeafSpace) --s;
  return s;
}

}  // namespace

Status Tree::damaged(const char* why) {
  return Status::error("El índice \"" + pager_.path() + "\" está dañado: " + why + ".");
}

Result<Pos> Tree::lowerBound(const Probe& probe) {
  uint32_t page = ref_.root;
  for (unsigned depth = 0;; ++depth) {
    if (depth > kMaxDepth) return damaged("árbol demasiado profundo o con ciclos");
    auto r = load(page);
    if (!r) return r.status();
    const Node* n = *r;
    const size_t i = searchNode(*n, probe);
    if (n->leaf()) {
      if (i < n->count()) return Pos{n->page, static_cast<int>(i)};
      if (n->count() == 0 && n->right == kNoPage) return Pos{};
      // Separators of other engines' files might not be exact: go on to the right.
      Pos p{n->page, static_cast<int>(n->count()) - 1};
      for (uint32_t guard = 0;; ++guard) {
        if (guard > pager_.pageCount()) return damaged("cadena de hojas con ciclos");
        auto nx = next(p);
        if (!nx) return nx;
        if (!nx->valid()) return Pos{};
        std::string k;
        uint32_t rec;
        if (Status s = entryAt(*nx, &k, &rec); !s) return s;
        if (probe.reached(k, rec)) return *nx;
        p = *nx;
      }
    }
    if (i == n->count()) return Pos{};
    page = n->children[i];
  }
}

Result<Pos> Tree::edge(bool leftmost) {
  uint32_t page = ref_.root;
  for (unsigned depth = 0;; ++depth) {
    if (depth > kMaxDepth) return damaged("árbol demasiado profundo o con ciclos");
    auto r = load(page);
    if (!r) return r.status();
    const Node* n = *r;
    if (n->leaf()) {
      if (n->count() > 0)
        return Pos{n->page, leftmost ? 0 : static_cast<int>(n->count()) - 1};
      // Only a root leaf should be empty; step over empty leaves of damaged files.
      return leftmost ? next(Pos{n->page, -1}) : prev(Pos{n->page, 0});
    }
    if (n->count() == 0) return Pos{};
    page = leftmost ? n->children.front() : n->children.back();
  }
}

Result<Pos> Tree::first() { return edge(true); }
Result<Pos> Tree::last() { return edge(false); }

Result<Pos> Tree::next(Pos p) {
  auto r = load(p.leaf);
  if (!r) return r.status();
  const Node* n = *r;
  if (p.index + 1 < static_cast<int>(n->count())) return Pos{p.leaf, p.index + 1};
  // Crossing to the next leaf the order must keep rising: a damaged chain that loops
  // back is caught here instead of walking for ever.
  std::string lastKey;
  uint32_t lastRecno = 0;
  bool have = n->count() > 0;
  if (have) {
    lastKey.assign(n->lastKey());
    lastRecno = n->lastRecno();
  }
  for (uint32_t guard = 0; n->right != kNoPage; ++guard) {
    if (guard > pager_.pageCount()) return damaged("cadena de hojas con ciclos");
    r = load(n->right);
    if (!r) return r.status();
    n = *r;
    if (!n->leaf()) return damaged("hermano de una hoja que no es hoja");
    if (n->count() > 0) {
      if (have && compareEntries(lastKey, lastRecno, n->key(0), n->recnos[0]) >= 0)
        return damaged("hojas fuera de orden");
      return Pos{n->page, 0};
    }
  }
  return Pos{};
}

Result<Pos> Tree::prev(Pos p) {
  auto r = load(p.leaf);
  if (!r) return r.status();
  const Node* n = *r;
  if (p.index > 0) return Pos{p.leaf, std::min(p.index, static_cast<int>(n->count())) - 1};
  std::string firstKey;
  uint32_t firstRecno = 0;
  bool have = n->count() > 0;
  if (have) {
    firstKey.assign(n->key(0));
    firstRecno = n->recnos[0];
  }
  for (uint32_t guard = 0; n->left != kNoPage; ++guard) {
    if (guard > pager_.pageCount()) return damaged("cadena de hojas con ciclos");
    r = load(n->left);
    if (!r) return r.status();
    n = *r;
    if (!n->leaf()) return damaged("hermano de una hoja que no es hoja");
    if (n->count() > 0) {
      if (have && compareEntries(n->lastKey(), n->lastRecno(), firstKey, firstRecno) >= 0)
        return damaged("hojas fuera de orden");
      return Pos{n->page, static_cast<int>(n->count()) - 1};
    }
  }
  return Pos{};
}

Status Tree::entryAt(Pos p, std::string* key, uint32_t* recno) {
  auto r = load(p.leaf);
  if (!r) return r.status();
  const Node* n = *r;
  if (p.index < 0 || static_cast<size_t>(p.index) >= n->count()) return damaged("posición fuera de la hoja");
  key->assign(n->key(p.index));
  *recno = n->recnos[p.index];
  return Status::ok();
}

Node* Tree::splitNode(Node* n, size_t at) {
  Node* fresh = pager_.newNode(n->keyLength, static_cast<uint16_t>(n->attr & ~kAttrRoot));
  n->moveTail(at, fresh);
  fresh->recnoBits = n->recnoBits;
  fresh->left = n->page;
  fresh->right = n->right;
  n->right = fresh->page;
  pager_.markDirty(n);
  return fresh;
}

Status Tree::linkAfter(Node* left, Node* fresh) {
  // fresh->right was set by splitNode; the old right neighbour must point back to it.
  (void)left;
  if (fresh->right == kNoPage) return Status::ok();
  auto r = load(fresh->right);
  if (!r) return r.status();
  (*r)->left = fresh->page;
  pager_.markDirty(*r);
  return Status::ok();
}

Status Tree::unlink(Node* n) {
  if (n->left != kNoPage) {
    auto r = load(n->left);
    if (!r) return r.status();
    (*r)->right = n->right;
    pager_.markDirty(*r);
  }
  if (n->right != kNoPage) {
    auto r = load(n->right);
    if (!r) return r.status();
    (*r)->left = n->left;
    pager_.markDirty(*r);
  }
  return Status::ok();
}

Status Tree::insertInto(Node* n, unsigned depth, std::string_view key, uint32_t recno,
                        Node** split) {
  if (depth > kMaxDepth) return damaged("árbol demasiado profundo o con ciclos");
  const Probe probe{Probe::Entry, key, recno};
  size_t i = searchNode(*n, probe);
  if (n->leaf()) {
    if (i < n->count() && n->recnos[i] == recno && n->key(i) == key)
      return Status::error("La clave ya está en el índice.", kDuplicate);
    n->insertEntry(i, key, recno);
    pager_.markDirty(n);
    if (!leafFits(*n)) {
      // Appending at the very end of the tree (rising numbers): keep the left page full.
      const bool atEnd = i + 1 == n->count() && n->right == kNoPage;
      *split = splitNode(n, atEnd ? n->count() - 1 : leafSplitPoint(*n));
      if (Status s = linkAfter(n, *split); !s) return s;
    }
    return Status::ok();
  }
  if (n->count() == 0) return damaged("nodo interior vacío");
  if (i == n->count()) i = n->count() - 1;
  auto r = load(n->children[i]);
  if (!r) return r.status();
  Node* child = *r;
  Node* childSplit = nullptr;
  if (Status s = insertInto(child, depth + 1, key, recno, &childSplit); !s) return s;
  if (!sameSeparator(*n, i, *child)) {
    setSeparator(n, i, *child);
    pager_.markDirty(n);
  }
  if (childSplit) {
    n->insertEntry(i + 1, childSplit->lastKey(), childSplit->lastRecno(), childSplit->page);
    pager_.markDirty(n);
    if (n->count() > interiorCapacity(n->keyLength)) {
      const bool atEnd = i + 2 == n->count() && n->right == kNoPage;
      *split = splitNode(n, atEnd ? n->count() - 1 : n->count() / 2);
      if (Status s = linkAfter(n, *split); !s) return s;
    }
  }
  return Status::ok();
}

Status Tree::insert(std::string_view key, uint32_t recno) {
  auto r = load(ref_.root);
  if (!r) return r.status();
  Node* root = *r;
  Node* split = nullptr;
  if (Status s = insertInto(root, 0, key, recno, &split); !s) return s;
  if (split) {
    Node* top = pager_.newNode(ref_.keyLength, kAttrRoot);
    root->attr = static_cast<uint16_t>(root->attr & ~kAttrRoot);
    pager_.markDirty(root);
    top->insertEntry(0, root->lastKey(), root->lastRecno(), root->page);
    top->insertEntry(1, split->lastKey(), split->lastRecno(), split->page);
    ref_.root = top->page;
    pager_.setRoot(ref_.headerPage, ref_.root);
  }
  return Status::ok();
}

Status Tree::tryMerge(Node* parent, size_t i) {
  auto r = load(parent->children[i]);
  if (!r) return r.status();
  Node* child = *r;
  const bool leaf = child->leaf();
  // Only nodes at most half full look for a neighbour, and two nodes become one only
  // when a quarter of the page stays free: a key that goes into a full node and out
  // again (the blank key of an append, replaced by the real one) must not split it and
  // merge it back at every change.
  if (leaf ? leafUsed(*child) > kLeafSpace / 2
           : child->count() > interiorCapacity(child->keyLength) / 2)
    return Status::ok();
  for (int side = 0; side < 2; ++side) {
    const size_t li = side == 0 ? i : i - 1;  // merge children li and li + 1
    if (side == 0 ? i + 1 >= parent->count() : i == 0) continue;
    auto lr = load(parent->children[li]);
    if (!lr) return lr.status();
    auto rr = load(parent->children[li + 1]);
    if (!rr) return rr.status();
    Node* left = *lr;
    Node* right = *rr;
    if (left->leaf() != right->leaf() || left->right != right->page) continue;
    bool fits;
    if (leaf) {
      Node both = *left;
      both.keys += right->keys;
      both.recnos.insert(both.recnos.end(), right->recnos.begin(), right->recnos.end());
      both.recnoBits = std::max(left->recnoBits, right->recnoBits);
      both.recount();
      fits = leafUsed(both) <= kLeafSpace * 3 / 4;
    } else {
      fits = left->count() + right->count() <= interiorCapacity(left->keyLength) * 3 / 4;
    }
    if (!fits) continue;
    left->recnoBits = std::max(left->recnoBits, right->recnoBits);
    left->appendAll(right);
    pager_.markDirty(left);
    if (Status s = unlink(right); !s) return s;
    pager_.freePage(right->page);  // `right` is gone from here on
    parent->eraseEntry(li + 1);
    setSeparator(parent, li, *left);
    pager_.markDirty(parent);
    return Status::ok();
  }
  return Status::ok();
}

Status Tree::eraseFrom(Node* n, unsigned depth, std::string_view key, uint32_t recno) {
  if (depth > kMaxDepth) return damaged("árbol demasiado profundo o con ciclos");
  const Probe probe{Probe::Entry, key, recno};
  const size_t i = searchNode(*n, probe);
  const Status notFound = Status::error("La clave no está en el índice.", kNotFound);
  if (n->leaf()) {
    if (i == n->count() || n->recnos[i] != recno || n->key(i) != key) return notFound;
    n->eraseEntry(i);
    pager_.markDirty(n);
    return Status::ok();
  }
  if (i == n->count()) return notFound;
  auto r = load(n->children[i]);
  if (!r) return r.status();
  Node* child = *r;
  if (Status s = eraseFrom(child, depth + 1, key, recno); !s) return s;
  if (child->count() == 0) {
    if (Status s = unlink(child); !s) return s;
    pager_.freePage(child->page);
    n->eraseEntry(i);
    pager_.markDirty(n);
    return Status::ok();
  }
  if (!sameSeparator(*n, i, *child)) {
    setSeparator(n, i, *child);
    pager_.markDirty(n);
  }
  return tryMerge(n, i);
}

Status Tree::erase(std::string_view key, uint32_t recno) {
  auto r = load(ref_.root);
  if (!r) return r.status();
  if (Status s = eraseFrom(*r, 0, key, recno); !s) return s;
  // A root with one child hands the root over to it; an emptied interior root becomes
  // an empty root leaf.
  for (unsigned depth = 0;; ++depth) {
    if (depth > kMaxDepth) return damaged("árbol demasiado profundo o con ciclos");
    r = load(ref_.root);
    if (!r) return r.status();
    Node* root = *r;
    if (root->leaf()) break;
    if (root->count() == 0) {
      root->attr = kAttrRoot | kAttrLeaf;
      root->left = root->right = kNoPage;
      root->recnoBits = 0;
      root->recount();
      pager_.markDirty(root);
      break;
    }
    if (root->count() > 1) break;
    auto c = load(root->children[0]);
    if (!c) return c.status();
    Node* child = *c;
    child->attr = static_cast<uint16_t>(child->attr | kAttrRoot);
    child->left = child->right = kNoPage;
    pager_.markDirty(child);
    pager_.freePage(root->page);
    ref_.root = child->page;
    pager_.setRoot(ref_.headerPage, ref_.root);
  }
  return Status::ok();
}

Result<uint64_t> Tree::ordinal(Pos p) {
  auto r = load(p.leaf);
  if (!r) return r.status();
  const Node* n = *r;
  uint64_t before = static_cast<uint64_t>(p.index);
  for (uint32_t guard = 0; n->left != kNoPage; ++guard) {
    if (guard > pager_.pageCount()) return damaged("cadena de hojas con ciclos");
    r = load(n->left);
    if (!r) return r.status();
    n = *r;
    before += n->count();
  }
  return before + 1;
}

Result<Pos> Tree::atOrdinal(uint64_t k) {
  if (k == 0) return Pos{};
  auto f = first();
  if (!f || !f->valid()) return f;
  auto r = load(f->leaf);
  if (!r) return r.status();
  const Node* n = *r;
  for (uint32_t guard = 0;; ++guard) {
    if (guard > pager_.pageCount()) return damaged("cadena de hojas con ciclos");
    if (k <= n->count()) return Pos{n->page, static_cast<int>(k - 1)};
    k -= n->count();
    if (n->right == kNoPage) return Pos{};
    r = load(n->right);
    if (!r) return r.status();
    n = *r;
  }
}

Result<uint64_t> Tree::count() {
  auto f = first();
  if (!f) return f.status();
  if (!f->valid()) return uint64_t{0};
  auto r = load(f->leaf);
  if (!r) return r.status();
  const Node* n = *r;
  uint64_t total = n->count();
  for (uint32_t guard = 0; n->right != kNoPage; ++guard) {
    if (guard > pager_.pageCount()) return damaged("cadena de hojas con ciclos");
    r = load(n->right);
    if (!r) return r.status();
    n = *r;
    total += n->count();
  }
  return total;
}

Status Tree::freeAll() {
  std::vector<std::pair<uint32_t, unsigned>> stack{{ref_.root, 0}};
  std::unordered_set<uint32_t> seen;
  std::vector<uint32_t> pages;
  while (!stack.empty()) {
    auto [page, depth] = stack.back();
    stack.pop_back();
    if (depth > kMaxDepth || !seen.insert(page).second) return damaged("árbol con ciclos");
    auto r = load(page);
    if (!r) return r.status();
    if (!(*r)->leaf())
      for (uint32_t c : (*r)->children) stack.push_back({c, depth + 1});
    pages.push_back(page);
  }
  for (uint32_t p : pages) pager_.freePage(p);
  return Status::ok();
}

Status Tree::verify() {
  // Depth-first, left to right: the nodes of each level in order, to check the links.
  std::vector<std::vector<uint32_t>> levels;
  std::unordered_set<uint32_t> seen;
  int leafDepth = -1;
  std::string prevKey;
  uint32_t prevRecno = 0;
  bool havePrev = false;
  struct Frame { uint32_t page; unsigned depth; };
  std::vector<Frame> stack{{ref_.root, 0}};
  while (!stack.empty()) {
    const Frame f = stack.back();
    stack.pop_back();
    if (f.depth > kMaxDepth || !seen.insert(f.page).second) return damaged("árbol con ciclos");
    auto r = load(f.page);
    if (!r) return r.status();
    const Node* n = *r;
    if (n->root() != (f.depth == 0)) return damaged("marca de raíz incorrecta");
    if (levels.size() <= f.depth) levels.resize(f.depth + 1);
    levels[f.depth].push_back(f.page);
    if (n->count() == 0 && f.depth > 0) return damaged("nodo vacío");
    if (n->leaf()) {
      if (leafDepth == -1) leafDepth = static_cast<int>(f.depth);
      if (leafDepth != static_cast<int>(f.depth)) return damaged("hojas a distinta profundidad");
      if (!leafFits(*n)) return damaged("hoja desbordada");
      for (size_t i = 0; i < n->count(); ++i) {
        if (havePrev && compareEntries(prevKey, prevRecno, n->key(i), n->recnos[i]) >= 0)
          return damaged("claves fuera de orden");
        prevKey.assign(n->key(i));
        prevRecno = n->recnos[i];
        havePrev = true;
      }
      continue;
    }
    if (n->count() > interiorCapacity(n->keyLength)) return damaged("nodo interior desbordado");
    for (size_t i = n->count(); i-- > 0;) {
      auto c = load(n->children[i]);
      if (!c) return c.status();
      if ((*c)->count() == 0 || !sameSeparator(*n, i, **c)) return damaged("separador incorrecto");
      stack.push_back({n->children[i], f.depth + 1});
    }
  }
  for (const auto& level : levels) {
    for (size_t i = 0; i < level.size(); ++i) {
      auto r = load(level[i]);
      if (!r) return r.status();
      const uint32_t wantLeft = i == 0 ? kNoPage : level[i - 1];
      const uint32_t wantRight = i + 1 == level.size() ? kNoPage : level[i + 1];
      if ((*r)->left != wantLeft || (*r)->right != wantRight) return damaged("enlaces entre hermanos incorrectos");
    }
  }
  return Status::ok();
}

}  // namespace korvex::engine::cdx
