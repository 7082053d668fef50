// Our own writer against an in-memory model: bulk builds, random inserts and deletes
// (splits, merges, emptied pages, root changes), seeks, scopes, key numbers, reopening.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "cdx_test_util.h"
#include "engine/cdx.h"
#include "engine/cdx_collate.h"

using namespace korvex;
using namespace korvex::engine;

namespace {

struct EntryLess {
  bool operator()(const std::pair<std::string, uint32_t>& a,
                  const std::pair<std::string, uint32_t>& b) const {
    return cdx::compareEntries(a.first, a.second, b.first, b.second) < 0;
  }
};
using Model = std::set<std::pair<std::string, uint32_t>, EntryLess>;
using Entries = std::vector<std::pair<std::string, uint32_t>>;

// Keys with accents, Ñ/Ç, digits and trailing blanks, drawn from a small pool so that
// many repeat.
class KeyMaker {
 public:
  KeyMaker(uint16_t keyLength, size_t pool, uint32_t seed) : rng_(seed) {
    static const std::string alphabet =
        "AAEEIOUBCDNRST0123456789 \xC1\xC9\xD1\xC7\xDC\xF1\xE1" "abc";
    for (size_t i = 0; i < pool; ++i) {
      std::string k;
      const size_t len = 1 + rng_() % keyLength;
      for (size_t j = 0; j < len; ++j) k += alphabet[rng_() % alphabet.size()];
      k.resize(keyLength, ' ');
      pool_.push_back(k);
    }
  }
  const std::string& key() { return pool_[rng_() % pool_.size()]; }
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }

 private:
  std::mt19937 rng_;
  std::vector<std::string> pool_;
};

// The model's answer to seek(prefix): first entry whose key begins >= prefix.
Model::const_iterator modelSeek(const Model& m, const std::string& prefix) {
  return std::find_if(m.begin(), m.end(), [&](const auto& e) {
    return cdx::comparePrefix(e.first, prefix) >= 0;
  });
}

void expectSame(CdxFile& f, int tag, const Model& model, KeyMaker& km) {
  ASSERT_TRUE(f.verifyTag(tag).isOk()) << f.verifyTag(tag).message();
  CdxFile::ReadGuard g(f);
  CdxCursor c(f, tag);
  ASSERT_EQ(c.keyCount(), model.size());
  auto it = model.begin();
  uint32_t n = 0;
  for (bool ok = c.first(); ok; ok = c.next(), ++it) {
    ASSERT_NE(it, model.end());
    ASSERT_EQ(c.key(), it->first);
    ASSERT_EQ(c.recno(), it->second);
    ++n;
  }
  ASSERT_EQ(it, model.end());
  ASSERT_TRUE(c.status().isOk()) << c.status().message();
  auto rit = model.rbegin();
  for (bool ok = c.last(); ok; ok = c.prev(), ++rit) {
    ASSERT_NE(rit, model.rend());
    ASSERT_EQ(c.recno(), rit->second);
  }
  ASSERT_EQ(rit, model.rend());
  if (model.empty()) {
    EXPECT_FALSE(c.first());
    EXPECT_FALSE(c.seek("", true));
    return;
  }
  // Seeks: prefixes of existing keys, random texts, past the end.
  for (int i = 0; i < 200; ++i) {
    std::string prefix = km.key().substr(0, 1 + km.below(f.tagInfo(tag).keyLength));
    if (i % 3 == 0) prefix.back() = static_cast<char>(prefix.back() + 1);
    const auto want = modelSeek(model, prefix);
    const bool found = want != model.end() && want->first.compare(0, prefix.size(), prefix) == 0;
    ASSERT_EQ(c.seek(prefix, false), found) << prefix;
    if (found) {
      ASSERT_EQ(c.recno(), want->second);
      ASSERT_EQ(c.keyNo(), static_cast<uint32_t>(std::distance(model.begin(), want)) + 1);
    } else {
      ASSERT_TRUE(c.eof());
    }
    ASSERT_EQ(c.seek(prefix, true), found);
    if (want == model.end()) {
      ASSERT_TRUE(c.eof());
    } else {
      ASSERT_EQ(c.key(), want->first);
      ASSERT_EQ(c.recno(), want->second);
    }
  }
  EXPECT_FALSE(c.seek("\xFF\xFF\xFF", true));
  EXPECT_TRUE(c.eof());
  // Key numbers both ways.
  for (int i = 0; i < 50; ++i) {
    const uint32_t k = 1 + km.below(static_cast<uint32_t>(model.size()));
    ASSERT_TRUE(c.gotoKeyNo(k));
    ASSERT_EQ(c.recno(), std::next(model.begin(), k - 1)->second);
    ASSERT_EQ(c.keyNo(), k);
  }
  EXPECT_FALSE(c.gotoKeyNo(static_cast<uint32_t>(model.size()) + 1));
  // Scopes: top and bottom prefixes taken from keys.
  for (int i = 0; i < 20; ++i) {
    std::string top = km.key().substr(0, 1 + km.below(3));
    std::string bottom = km.key().substr(0, 1 + km.below(3));
    if (cdx::compareKeys(top, bottom) > 0) std::swap(top, bottom);
    std::vector<std::pair<std::string, uint32_t>> in;
    for (const auto& e : model)
      if (cdx::comparePrefix(e.first, top) >= 0 && cdx::comparePrefix(e.first, bottom) <= 0) in.push_back(e);
    c.setScope(top, bottom);
    ASSERT_EQ(c.keyCount(), in.size()) << top << "|" << bottom;
    if (in.empty()) {
      EXPECT_FALSE(c.first());
      EXPECT_FALSE(c.last());
    } else {
      ASSERT_TRUE(c.first());
      EXPECT_EQ(c.recno(), in.front().second);
      EXPECT_EQ(c.keyNo(), 1u);
      ASSERT_TRUE(c.last());
      EXPECT_EQ(c.recno(), in.back().second);
      EXPECT_EQ(c.keyNo(), in.size());
      ASSERT_TRUE(c.gotoKeyNo(static_cast<uint32_t>(in.size() + 1) / 2));
      EXPECT_EQ(c.recno(), in[(in.size() + 1) / 2 - 1].second);
      size_t n2 = 0;
      for (bool ok = c.first(); ok; ok = c.next()) ++n2;
      EXPECT_EQ(n2, in.size());
    }
    c.clearScope();
  }
}

}  // namespace

TEST(CdxRoundTrip, BuildChangeReopenAgainstModel) {
  struct Case {
    uint16_t keyLength;
    size_t keys, pool, ops;
  };
  const Case cases[] = {{12, 5000, 800, 8000}, {40, 1500, 3000, 3000}, {3, 3000, 40, 4000}};
  cdxtest::TempDir dir;
  FileSystem& fs = FileSystem::get();
  uint32_t seed = 7;
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.keyLength);
    const std::string path = dir.file("T" + std::to_string(cs.keyLength) + ".cdx");
    KeyMaker km(cs.keyLength, cs.pool, seed++);
    Model model;
    Entries entries;
    uint32_t recno = 0;
    for (size_t i = 0; i < cs.keys; ++i) {
      entries.emplace_back(km.key(), ++recno);
      model.insert(entries.back());
    }
    // Shorter keys are padded with blanks.
    model.erase(entries[0]);
    entries[0].first.resize(cs.keyLength / 2 + 1);
    model.insert({entries[0].first + std::string(cs.keyLength - entries[0].first.size(), ' '), entries[0].second});
    {
      auto f = CdxFile::create(fs, path);
      ASSERT_TRUE(f.isOk()) << f.message();
      ASSERT_TRUE((*f)->createTag({"CLAVE", "CAMPO", "!DELETED()", cs.keyLength}, entries).isOk());
      ASSERT_TRUE((*f)->createTag({"OTRA", "UPPER(CAMPO)", "", cs.keyLength}, {}).isOk());
      expectSame(**f, 0, model, km);
      // Random changes in batches under one write lock, and single ones without.
      for (size_t op = 0; op < cs.ops; ++op) {
        CdxFile::WriteGuard w(**f);
        const int batch = 1 + static_cast<int>(km.below(20));
        for (int b = 0; b < batch; ++b) {
          // Shrink to nearly empty in the middle of the run, then grow back.
          const bool shrinking = op > cs.ops / 3 && op < cs.ops / 2;
          if (!model.empty() && (shrinking || km.below(100) < 45)) {
            auto it = std::next(model.begin(), km.below(static_cast<uint32_t>(model.size())));
            ASSERT_TRUE((*f)->deleteKey(0, it->first, it->second).isOk());
            model.erase(it);
          } else {
            std::pair<std::string, uint32_t> e{km.key(), km.below(5) == 0 ? ++recno + 300000 : ++recno};
            ASSERT_TRUE((*f)->insertKey(0, e.first, e.second).isOk());
            model.insert(e);
          }
        }
        ASSERT_TRUE(w.commit().isOk());
        if (op % 1000 == 0) {
          ASSERT_TRUE((*f)->verifyTag(0).isOk()) << (*f)->verifyTag(0).message();
        }
      }
      // Errors: absent entry, duplicate entry, over-long key.
      auto missing = (*f)->deleteKey(0, "no existe", 999999999);
      EXPECT_FALSE(missing.isOk());
      if (!model.empty()) {
        EXPECT_FALSE((*f)->insertKey(0, model.begin()->first, model.begin()->second).isOk());
      }
      EXPECT_FALSE((*f)->insertKey(0, std::string(cs.keyLength + 1, 'X'), 1).isOk());
      expectSame(**f, 0, model, km);
    }
    // Reopen: the same tags in the same order, the same entries.
    auto f = CdxFile::open(fs, path, false);
    ASSERT_TRUE(f.isOk()) << f.message();
    ASSERT_EQ((*f)->tagCount(), 2);
    EXPECT_EQ((*f)->tagInfo(0).name, "CLAVE");
    EXPECT_EQ((*f)->tagInfo(0).forExpr, "!DELETED()");
    EXPECT_EQ((*f)->tagInfo(1).keyExpr, "UPPER(CAMPO)");
    expectSame(**f, 0, model, km);
    // Delete the tag and add it back: it now comes after OTRA.
    ASSERT_TRUE((*f)->deleteTag("clave").isOk());
    ASSERT_EQ((*f)->tagCount(), 1);
    EXPECT_EQ((*f)->tagIndex("CLAVE"), -1);
    Entries again(model.begin(), model.end());
    std::shuffle(again.begin(), again.end(), std::mt19937(seed));
    ASSERT_TRUE((*f)->createTag({"CLAVE", "CAMPO", "!DELETED()", cs.keyLength}, again).isOk());
    EXPECT_EQ((*f)->tagIndex("CLAVE"), 1);
    expectSame(**f, 1, model, km);
    CdxCursor other(**f, 0);
    EXPECT_EQ(other.keyCount(), 0u);
  }
}

// A cursor keeps its place across changes made through the file (by the same program
// or another): it finds its entry again, or the one after it when it was deleted.
TEST(CdxRoundTrip, CursorSurvivesChanges) {
  cdxtest::TempDir dir;
  auto f = CdxFile::create(FileSystem::get(), dir.file("C.cdx"));
  ASSERT_TRUE(f.isOk());
  Entries e;
  for (uint32_t i = 1; i <= 3000; ++i) e.emplace_back("K" + std::to_string(100000 + i * 2), i);
  ASSERT_TRUE((*f)->createTag({"K", "K", "", 7}, e).isOk());
  CdxCursor c(**f, 0);
  ASSERT_TRUE(c.seek("K101000"));
  EXPECT_EQ(c.recno(), 500u);
  // Many inserts in front (splits move the entry to other pages).
  for (uint32_t i = 1; i <= 1000; ++i) ASSERT_TRUE((*f)->insertKey(0, "K" + std::to_string(100000 + i * 2 - 1), 5000 + i).isOk());
  EXPECT_EQ(c.key(), "K101000");
  EXPECT_EQ(c.keyNo(), 1000u);
  ASSERT_TRUE(c.next());
  EXPECT_EQ(c.key(), "K101001");
  // The current entry is deleted: next goes on to the one after it, prev to the one before.
  ASSERT_TRUE((*f)->deleteKey(0, "K101001", 5501).isOk());
  ASSERT_TRUE(c.next());
  EXPECT_EQ(c.key(), "K101002");
  ASSERT_TRUE((*f)->deleteKey(0, "K101002", 501).isOk());
  ASSERT_TRUE(c.prev());
  EXPECT_EQ(c.key(), "K101000");
}
