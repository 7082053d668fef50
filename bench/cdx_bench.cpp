// Compound index throughput: bulk build, random inserts, seeks, ordered walk, and the
// append pattern of the table layer (one write lock, a key into each of 12 tags).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include <algorithm>

#include "engine/cdx.h"
#include "engine/cdx_collate.h"
#include "engine/cdx_node.h"

using namespace korvex;
using namespace korvex::engine;

namespace {

std::string tempPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("korvex-bench-") + name)).string();
}

std::vector<std::pair<std::string, uint32_t>> randomKeys(size_t n, uint32_t seed, uint32_t firstRecno = 1) {
  std::mt19937 rng(seed);
  std::vector<std::pair<std::string, uint32_t>> keys(n);
  for (size_t i = 0; i < n; ++i) {
    std::string k(20, ' ');
    const size_t len = 8 + rng() % 12;
    for (size_t j = 0; j < len; ++j) k[j] = static_cast<char>('0' + rng() % 43);
    keys[i] = {k, static_cast<uint32_t>(firstRecno + i)};
  }
  return keys;
}

std::unique_ptr<CdxFile> freshIndex(const char* name, size_t keys) {
  auto f = CdxFile::create(FileSystem::get(), tempPath(name));
  if (!f) std::abort();
  if (!(*f)->createTag({"K", "K", "!DELETED()", 20}, randomKeys(keys, 1))) std::abort();
  return std::move(*f);
}

void BM_BulkBuild(benchmark::State& state) {
  const auto keys = randomKeys(static_cast<size_t>(state.range(0)), 2);
  for (auto _ : state) {
    state.PauseTiming();
    auto copy = keys;
    auto f = CdxFile::create(FileSystem::get(), tempPath("build.cdx"));
    state.ResumeTiming();
    if (!(*f)->createTag({"K", "K", "!DELETED()", 20}, std::move(copy))) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BulkBuild)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_RandomInserts(benchmark::State& state) {
  const auto more = randomKeys(100000, 3, 200001);
  for (auto _ : state) {
    state.PauseTiming();
    auto f = freshIndex("ins.cdx", 100000);
    state.ResumeTiming();
    CdxFile::WriteGuard w(*f);
    for (const auto& [k, r] : more)
      if (!f->insertKey(0, k, r)) std::abort();
    if (!w.commit()) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_RandomInserts)->Unit(benchmark::kMillisecond);

// The table layer's append: one write lock per record, a key into each of 12 tags,
// the changed pages written when the lock ends.
void BM_AppendTwelveTags(benchmark::State& state) {
  auto f = CdxFile::create(FileSystem::get(), tempPath("app.cdx"));
  for (int t = 0; t < 12; ++t)
    if (!(*f)->createTag({"T" + std::to_string(t), "K", "!DELETED()", 20}, randomKeys(20000, 10 + t)))
      std::abort();
  std::mt19937 rng(5);
  uint32_t recno = 20000;
  std::string k(20, ' ');
  for (auto _ : state) {
    CdxFile::WriteGuard w(**f);
    ++recno;
    for (int t = 0; t < 12; ++t) {
      for (int j = 0; j < 14; ++j) k[j] = static_cast<char>('0' + rng() % 43);
      if (!(*f)->insertKey(t, k, recno)) std::abort();
    }
    if (!w.commit()) std::abort();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("items = appended records");
}
BENCHMARK(BM_AppendTwelveTags)->Unit(benchmark::kMicrosecond);

// Page encoding alone: full leaves of keys shaped like the freight-note tags (a shared
// series, blank fields, a customer code and a date; some keys blank to the end), as
// every change writes them.
void BM_EncodeLeaves(benchmark::State& state) {
  std::mt19937 rng(3);
  std::vector<std::pair<std::string, uint32_t>> entries;
  for (uint32_t r = 1; r <= 20000; ++r) {
    char b[32];
    std::snprintf(b, sizeof b, "A        %06u %08u", static_cast<unsigned>(rng() % 500),
                  static_cast<unsigned>(20240101 + rng() % 365));
    std::string k = r % 50 == 0 ? std::string() : std::string(b);
    k.resize(32, ' ');
    entries.emplace_back(std::move(k), r);
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return cdx::compareEntries(a.first, a.second, b.first, b.second) < 0;
  });
  std::vector<cdx::Node> leaves(1);
  for (const auto& [k, r] : entries) {
    cdx::Node* n = &leaves.back();
    n->attr = cdx::kAttrLeaf;
    n->keyLength = 32;
    n->insertEntry(n->count(), k, r);
    if (!cdx::leafFits(*n)) {
      n->eraseEntry(n->count() - 1);
      leaves.emplace_back();
      leaves.back().attr = cdx::kAttrLeaf;
      leaves.back().keyLength = 32;
      leaves.back().insertEntry(0, k, r);
    }
  }
  std::vector<uint8_t> page(cdx::kPageSize);
  size_t encoded = 0;
  for (auto _ : state) {
    for (const cdx::Node& n : leaves) {
      cdx::encodeNode(n, page.data());
      benchmark::DoNotOptimize(page.data());
      encoded += n.count();
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(encoded));
  state.SetLabel("items = entries encoded");
}
BENCHMARK(BM_EncodeLeaves)->Unit(benchmark::kMicrosecond);

void BM_Seeks(benchmark::State& state) {
  auto f = freshIndex("seek.cdx", 1000000);
  const auto probes = randomKeys(100000, 1);  // present keys (the same generator)
  CdxCursor c(*f, 0);
  for (auto _ : state) {
    CdxFile::ReadGuard g(*f);
    for (const auto& p : probes) benchmark::DoNotOptimize(c.seek(p.first.substr(0, 12), true));
  }
  state.SetItemsProcessed(state.iterations() * probes.size());
}
BENCHMARK(BM_Seeks)->Unit(benchmark::kMillisecond);

void BM_SeeksUnlocked(benchmark::State& state) {
  auto f = freshIndex("seek2.cdx", 100000);
  const auto probes = randomKeys(10000, 1);
  f.reset();  // created exclusively: reopen shared so that every seek takes the tree lock
  auto shared = CdxFile::open(FileSystem::get(), tempPath("seek2.cdx"), false);
  if (!shared) std::abort();
  CdxCursor c(**shared, 0);
  for (auto _ : state)
    for (const auto& p : probes) benchmark::DoNotOptimize(c.seek(p.first, true));
  state.SetItemsProcessed(state.iterations() * probes.size());
}
BENCHMARK(BM_SeeksUnlocked)->Unit(benchmark::kMillisecond);

void BM_OrderedWalk(benchmark::State& state) {
  auto f = freshIndex("walk.cdx", 1000000);
  CdxCursor c(*f, 0);
  uint64_t n = 0;
  for (auto _ : state) {
    CdxFile::ReadGuard g(*f);
    for (bool ok = c.first(); ok; ok = c.next()) ++n;
  }
  state.SetItemsProcessed(static_cast<int64_t>(n));
}
BENCHMARK(BM_OrderedWalk)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
