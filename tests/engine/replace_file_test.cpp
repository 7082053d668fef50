#include "engine/replace_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/faulty_fs.h"

namespace korvex::engine {
namespace {

namespace fs = std::filesystem;
using data::testutil::FaultyFileSystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ReplaceFile, AFailedWriteSyncOrRenameLeavesTheOldFileAndNoTemporary) {
  const fs::path dir = fs::temp_directory_path() / ("replace_file_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "LIQUID99.PEN").string();
  const std::string temp = (dir / "LIQUID99.TMP").string();
  struct Case {
    const char* what;
    FaultyFileSystem::Op op;
  } cases[] = {{"write", FaultyFileSystem::Op::Write},
               {"sync", FaultyFileSystem::Op::Sync},
               {"rename", FaultyFileSystem::Op::Rename}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path, std::ios::binary) << "old contents\r\n";
    FaultyFileSystem faulty;
    faulty.arm({c.op, "LIQUID99.TMP"});
    EXPECT_FALSE(ReplaceFile(path, temp, "new contents, longer than the old\r\n"));
    EXPECT_EQ(slurp(path), "old contents\r\n");
    EXPECT_FALSE(fs::exists(temp));
  }
  EXPECT_TRUE(ReplaceFile(path, temp, "new"));
  EXPECT_EQ(slurp(path), "new");
  EXPECT_FALSE(fs::exists(temp));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korvex::engine
