// Damaged index files through the fuzz target's body: mutated, truncated and looped
// copies of real indexes must give errors, never a crash or a hang.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "../../fuzz/cdx_fuzz.cpp"
#include "cdx_test_util.h"
#include "engine/cdx_format.h"

namespace {

std::vector<uint8_t> fixtureBytes(const char* name) {
  std::ifstream in(cdxtest::fixtureDir() / name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void run(const std::vector<uint8_t>& bytes) { LLVMFuzzerTestOneInput(bytes.data(), bytes.size()); }

}  // namespace

TEST(CdxDamaged, MutatedFilesFailCleanly) {
  KORVEX_REQUIRE_FIXTURE("foreign-77");
  std::mt19937 rng(1234);
  for (const char* name : {"CONDUC77.cdx", "CARTER77.cdx", "TABLAS77.cdx"}) {
    const auto good = fixtureBytes(name);
    ASSERT_GT(good.size(), 2048u);
    run(good);
    for (int i = 0; i < 150; ++i) {
      auto bad = good;
      const int flips = 1 + static_cast<int>(rng() % 8);
      for (int k = 0; k < flips; ++k) bad[rng() % bad.size()] = static_cast<uint8_t>(rng());
      run(bad);
      bad.resize(rng() % good.size());  // truncated
      run(bad);
    }
  }
  run({});
  run(std::vector<uint8_t>(1024, 0xFF));
}

// Pointers made to loop: a leaf whose right sibling is itself, an interior node whose
// child is the root, a tag whose root is the compound header.
TEST(CdxDamaged, CyclicPointersFailCleanly) {
  KORVEX_REQUIRE_FIXTURE("foreign-77");
  namespace c = korvex::engine::cdx;
  auto base = fixtureBytes("CLIENT77.cdx");  // tags with interior nodes
  const uint32_t dirRoot = c::getLe32(&base[0]);
  const uint32_t tagHeader = c::getLe32(&base[dirRoot + 24]) & 0x3FFFF;  // first entry (3-byte, 18-bit)
  const uint32_t root = c::getLe32(&base[tagHeader]);
  ASSERT_EQ(c::getLe16(&base[root]), c::kAttrRoot);  // interior root
  const uint16_t kl = c::getLe16(&base[tagHeader + 12]);
  const uint32_t firstLeaf = c::getBe32(&base[root + 12 + kl + 4]);
  {
    auto bad = base;
    c::putLe32(&bad[firstLeaf + 8], firstLeaf);  // right sibling = itself
    run(bad);
    c::putLe32(&bad[firstLeaf + 4], firstLeaf);
    run(bad);
  }
  {
    auto bad = base;
    c::putBe32(&bad[root + 12 + kl + 4], root);  // child = the root
    run(bad);
  }
  {
    auto bad = base;
    c::putLe32(&bad[tagHeader], 0);  // root = the header
    run(bad);
    c::putLe32(&bad[0], 0x400);
    c::putLe32(&bad[4], 0x400);  // free list loops onto the directory
    run(bad);
  }
  SUCCEED();
}
