#include "engine/cdx_build.h"

#include <algorithm>
#include <cstring>

#include "core/codepage.h"
#include "engine/cdx_collate.h"
#include "engine/cdx_node.h"

namespace korvex::engine::cdx {

void sortEntries(std::vector<std::pair<std::string, uint32_t>>& entries, uint16_t kl,
                 std::string* keys, std::vector<uint32_t>* recnos) {
  keys->clear();
  keys->reserve(entries.size() * kl);
  recnos->resize(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    keys->append(entries[i].first, 0, kl);
    (*recnos)[i] = entries[i].second;
  }
  sortFlat(*keys, *recnos, kl);
}

void sortFlat(std::string& keys, std::vector<uint32_t>& recnos, uint16_t kl) {
  const size_t n = recnos.size();
  // Keys rewritten as their collation weights compare with memcmp.
  std::string weights(n * kl, '\0');
  for (size_t i = 0; i < n * kl; ++i)
    weights[i] = static_cast<char>(cp1252::kSpanishWeight[static_cast<unsigned char>(keys[i])]);
  // Sorted as (8 weight bytes, entry) pairs: most comparisons end on the integers,
  // in cache, and only ties read the rest of the keys. The 8 bytes start where the keys
  // first differ (tags often begin with a series and period that every key shares).
  size_t lcp = kl;
  for (size_t i = 1; i < n && lcp > 0; ++i) lcp = std::min(lcp, firstDifference(weights.data(), &weights[i * kl], lcp));
  if (lcp >= kl) lcp = 0;
  struct Item {
    uint64_t prefix;
    uint32_t index;
  };
  std::vector<Item> items(n);
  for (size_t i = 0; i < n; ++i) {
    uint64_t p = 0;
    const unsigned char* w = reinterpret_cast<const unsigned char*>(weights.data()) + i * kl;
    for (size_t j = 0; j < 8; ++j) p = (p << 8) | (lcp + j < kl ? w[lcp + j] : 0);
    items[i] = {p, static_cast<uint32_t>(i)};
  }
  const char* wb = weights.data();
  const size_t rest = lcp + 8 < kl ? lcp + 8 : kl;  // bytes after the prefix
  std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    const char* ka = wb + static_cast<size_t>(a.index) * kl;
    const char* kb = wb + static_cast<size_t>(b.index) * kl;
    // The first lcp bytes are the same in every key.
    const int c = std::memcmp(ka + rest, kb + rest, kl - rest);
    if (c != 0) return c < 0;
    return recnos[a.index] < recnos[b.index];
  });
  std::vector<uint32_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = items[i].index;
  items.clear();
  items.shrink_to_fit();
  std::string sorted(n * kl, '\0');
  std::vector<uint32_t> sortedRecnos(n);
  for (size_t i = 0; i < n; ++i) {
    std::memcpy(&sorted[i * kl], keys.data() + static_cast<size_t>(order[i]) * kl, kl);
    sortedRecnos[i] = recnos[order[i]];
  }
  keys.swap(sorted);
  recnos.swap(sortedRecnos);
}

Result<uint32_t> buildTree(Pager& pager, uint16_t kl, const std::string& keys,
                           const std::vector<uint32_t>& recnos) {
  const size_t n = recnos.size();
  uint32_t maxRecno = 0;
  for (uint32_t r : recnos) maxRecno = std::max(maxRecno, r);
  const LeafLayout layout = leafLayoutFor(kl, maxRecno);

  // Leaves: as many entries as fit, in order.
  std::vector<size_t> starts;  // first entry of each leaf
  size_t used = 0;
  for (size_t i = 0; i < n; ++i) {
    const char* k = keys.data() + i * kl;
    const unsigned trail = trailingBlanks(k, kl);
    const bool fresh = starts.empty();
    unsigned dup = fresh ? 0 : duplicateBytes(k - kl, k, kl, trail);
    size_t cost = layout.bytes + kl - trail - dup;
    if (!fresh && used + cost > kLeafSpace) {
      starts.push_back(i);
      used = layout.bytes + kl - trail;
      continue;
    }
    if (fresh) {
      starts.push_back(0);
      cost = layout.bytes + kl - trail;
    }
    used += cost;
  }
  if (starts.empty()) starts.push_back(0);  // the empty tree: one empty root leaf

  // Levels above: each node holds up to `cap` children.
  const size_t cap = interiorCapacity(kl);
  std::vector<size_t> levelSizes{starts.size()};
  while (levelSizes.back() > 1) levelSizes.push_back((levelSizes.back() + cap - 1) / cap);
  size_t totalPages = 0;
  for (size_t s : levelSizes) totalPages += s;
  const uint32_t base = pager.allocateAtEnd(static_cast<uint32_t>(totalPages));

  std::vector<uint8_t> buf;
  buf.reserve(std::min<size_t>(totalPages, 256) * kPageSize);
  uint64_t bufAt = base;
  auto emit = [&](const Node& node) -> Status {
    const size_t off = buf.size();
    buf.resize(off + kPageSize);
    encodeNode(node, buf.data() + off);
    if (buf.size() >= 256 * kPageSize) {
      if (Status s = pager.writeNow(bufAt, buf.data(), buf.size()); !s) return s;
      bufAt += buf.size();
      buf.clear();
    }
    return Status::ok();
  };

  // The greatest entry of each node of the level just written, for the level above.
  std::string upKeys;
  std::vector<uint32_t> upRecnos;
  Node node;
  node.keyLength = kl;
  uint32_t levelBase = base;
  const bool single = levelSizes.size() == 1;
  for (size_t li = 0; li < starts.size(); ++li) {
    const size_t b = starts[li];
    const size_t e = li + 1 < starts.size() ? starts[li + 1] : n;
    node.page = levelBase + static_cast<uint32_t>(li) * kPageSize;
    node.attr = static_cast<uint16_t>(kAttrLeaf | (single ? kAttrRoot : 0));
    node.left = li == 0 ? kNoPage : node.page - kPageSize;
    node.right = li + 1 == starts.size() ? kNoPage : node.page + kPageSize;
    node.keys.assign(keys, b * kl, (e - b) * kl);
    node.recnos.assign(recnos.begin() + static_cast<long>(b), recnos.begin() + static_cast<long>(e));
    node.recnoBits = layout.recnoBits;
    if (Status s = emit(node); !s) return s;
    if (e > b) {
      upKeys.append(keys, (e - 1) * kl, kl);
      upRecnos.push_back(recnos[e - 1]);
    }
  }
  uint32_t root = base;
  for (size_t level = 1; level < levelSizes.size(); ++level) {
    const uint32_t childBase = levelBase;
    levelBase += static_cast<uint32_t>(levelSizes[level - 1]) * kPageSize;
    const size_t children = levelSizes[level - 1];
    const size_t nodes = levelSizes[level];
    std::string nextKeys;
    std::vector<uint32_t> nextRecnos;
    for (size_t ni = 0; ni < nodes; ++ni) {
      const size_t b = ni * cap;
      const size_t e = std::min(children, b + cap);
      node.page = levelBase + static_cast<uint32_t>(ni) * kPageSize;
      node.attr = nodes == 1 ? kAttrRoot : 0;
      node.left = ni == 0 ? kNoPage : node.page - kPageSize;
      node.right = ni + 1 == nodes ? kNoPage : node.page + kPageSize;
      node.keys.assign(upKeys, b * kl, (e - b) * kl);
      node.recnos.assign(upRecnos.begin() + static_cast<long>(b), upRecnos.begin() + static_cast<long>(e));
      node.children.resize(e - b);
      for (size_t c = b; c < e; ++c) node.children[c - b] = childBase + static_cast<uint32_t>(c) * kPageSize;
      if (Status s = emit(node); !s) return s;
      nextKeys.append(upKeys, (e - 1) * kl, kl);
      nextRecnos.push_back(upRecnos[e - 1]);
      root = node.page;
    }
    upKeys.swap(nextKeys);
    upRecnos.swap(nextRecnos);
  }
  if (!buf.empty())
    if (Status s = pager.writeNow(bufAt, buf.data(), buf.size()); !s) return s;
  return root;
}

}  // namespace korvex::engine::cdx
