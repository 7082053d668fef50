// Memo files: references in the record, block allocation and in-place rewrites,
// references that point where they must not, two writers, dBASE III memo files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "engine/temp_dir.h"
#include "engine/memo_file.h"

namespace korvex::engine {
namespace {

namespace fs = std::filesystem;

using TempDir = enginetest::TempDir;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void spit(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}
uint32_t be32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24 | static_cast<uint8_t>(b[at + 1]) << 16 |
         static_cast<uint8_t>(b[at + 2]) << 8 | static_cast<uint8_t>(b[at + 3]);
}
std::string be32Bytes(uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
}

std::unique_ptr<MemoFile> openMemo(const std::string& path, MemoFile::Kind kind = MemoFile::Kind::Fpt) {
  auto m = MemoFile::open(FileSystem::get(), path, false, false, kind);
  EXPECT_TRUE(m) << m.message();
  return m ? std::move(*m) : nullptr;
}

TEST(MemoRef, ParseAndFormat) {
  struct Case {
    std::string field;
    bool ok;
    uint32_t block;
  } parses[] = {
      {"         8", true, 8},   {"          ", true, 0},          {std::string(10, '\0'), true, 0},
      {"4294967295", true, 4294967295u}, {"8         ", true, 8}, {"   1 2    ", false, 0},
      {"      12x ", false, 0},  {"4294967296", false, 0},        {"    -1    ", false, 0},
      {std::string("\x08\x01\0\0", 4), true, 264},                 {"    ", true, 0},
  };
  for (const Case& c : parses) {
    auto r = parseMemoRef(c.field);
    EXPECT_EQ(static_cast<bool>(r), c.ok) << "[" << c.field << "]";
    if (r && c.ok) {
      EXPECT_EQ(*r, c.block) << "[" << c.field << "]";
    }
  }
  char field[10];
  ASSERT_TRUE(formatMemoRef(1234, field, 10));
  EXPECT_EQ(std::string(field, 10), "      1234");
  ASSERT_TRUE(formatMemoRef(0, field, 10));
  EXPECT_EQ(std::string(field, 10), "          ");
  ASSERT_TRUE(formatMemoRef(264, field, 4));
  EXPECT_EQ(std::string(field, 4), std::string("\x08\x01\0\0", 4));
  EXPECT_FALSE(formatMemoRef(1234, field, 3));
}

TEST(MemoFile, NewTextsTakeFreshBlocksAndShorterOnesStayInPlace) {
  TempDir dir;
  const std::string path = dir.file("M.FPT");
  ASSERT_TRUE(MemoFile::create(FileSystem::get(), path));
  auto m = openMemo(path);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->blockSize(), 64u);

  auto a = m->write(0, std::string(10, 'a'));
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, 8u);                              // first block after the header
  EXPECT_EQ(*m->write(*a, std::string(56, 'b')), 8u);  // 8 + 56 fills the block exactly
  auto moved = m->write(*a, std::string(57, 'c'));
  EXPECT_EQ(*moved, 9u);                          // one byte more: two new blocks
  EXPECT_EQ(*m->write(0, "d"), 11u);
  EXPECT_EQ(*m->write(*moved, std::string(120, 'e')), 9u);  // the two blocks it has
  EXPECT_EQ(*m->write(*moved, ""), 0u);

  const std::string b = slurp(path);
  EXPECT_EQ(be32(b, 0), 12u);                     // next free block
  EXPECT_EQ(b.size(), 12u * 64);                  // padded to whole blocks
  EXPECT_EQ(be32(b, 8 * 64), 1u);                 // text type
  EXPECT_EQ(be32(b, 8 * 64 + 4), 56u);            // its length
  EXPECT_EQ(*m->read(8), std::string(56, 'b'));
  EXPECT_EQ(*m->read(9), std::string(120, 'e'));
  EXPECT_EQ(*m->read(11), "d");
  EXPECT_EQ(*m->read(0), "");
}

TEST(MemoFile, ReferencesOutsideTheFileAreErrors) {
  TempDir dir;
  const std::string path = dir.file("M.FPT");
  ASSERT_TRUE(MemoFile::create(FileSystem::get(), path));
  {
    auto m = openMemo(path);
    ASSERT_TRUE(m->write(0, "hola"));  // block 8
  }
  std::string b = slurp(path);
  b += std::string(64, '\0');
  b.replace(9 * 64, 8, std::string("\0\0\0\x01", 4) + be32Bytes(1000));  // length past the end
  spit(path, b);
  auto m = openMemo(path);
  ASSERT_TRUE(m);
  EXPECT_EQ(*m->read(8), "hola");
  for (uint32_t block : {1u, 7u, 9u, 10u, 4000000000u}) {
    auto r = m->read(block);
    EXPECT_FALSE(r) << block;
    if (!r) {
      EXPECT_NE(r.message().find("dañado"), std::string::npos);
    }
  }
  // Writing over a broken reference does not trust it: the text goes to new blocks.
  auto w = m->write(9, "nuevo");
  ASSERT_TRUE(w);
  EXPECT_EQ(*w, 10u);
}

TEST(MemoFile, TwoWritersNeverShareBlocks) {
  TempDir dir;
  const std::string path = dir.file("M.FPT");
  ASSERT_TRUE(MemoFile::create(FileSystem::get(), path, 32));
  auto a = openMemo(path);
  auto b = openMemo(path);
  std::vector<std::pair<uint32_t, std::string>> written;
  for (int i = 0; i < 20; ++i) {
    MemoFile& m = i % 2 ? *a : *b;
    std::string text(static_cast<size_t>(i * 13 + 1), static_cast<char>('A' + i));
    auto block = m.write(0, text);
    ASSERT_TRUE(block);
    written.push_back({*block, text});
  }
  for (const auto& [block, text] : written) EXPECT_EQ(*a->read(block), text);

  // A next-free pointer left behind by a crash (pointing into used blocks) must not
  // make a new memo overwrite an old one.
  std::string bytes = slurp(path);
  bytes.replace(0, 4, be32Bytes(16));
  spit(path, bytes);
  auto fresh = a->write(0, "tras el fallo");
  ASSERT_TRUE(fresh);
  EXPECT_GE(static_cast<uint64_t>(*fresh) * 32, bytes.size());
  for (const auto& [block, text] : written) EXPECT_EQ(*b->read(block), text);
}

TEST(MemoFile, DbaseThreeMemosAreReadUpToTheirEndMark) {
  TempDir dir;
  const std::string path = dir.file("VIEJA.DBT");
  std::string b(512, '\0');
  b.replace(0, 4, std::string("\x04\0\0\0", 4));
  std::string first = "Primera nota\r\nsegunda l\xEDnea\x1A\x1A";
  first.resize(512, '\0');
  std::string second(600, 'x');  // no end mark: runs to the end of the file
  spit(path, b + first + second);
  auto m = openMemo(path, MemoFile::Kind::Dbt);
  ASSERT_TRUE(m);
  EXPECT_EQ(*m->read(1), "Primera nota\r\nsegunda l\xEDnea");
  EXPECT_EQ(*m->read(2), std::string(600, 'x'));
  EXPECT_FALSE(m->read(5));
  EXPECT_FALSE(m->write(1, "no"));  // read only format
}

TEST(MemoFile, ZeroBlockSizeAndShortHeaderAreRefused) {
  TempDir dir;
  const std::string path = dir.file("M.FPT");
  spit(path, std::string(512, '\0'));
  EXPECT_FALSE(MemoFile::open(FileSystem::get(), path, false, false));
  spit(path, std::string(5, '\0'));
  EXPECT_FALSE(MemoFile::open(FileSystem::get(), path, false, false));
}

}  // namespace
}  // namespace korvex::engine
