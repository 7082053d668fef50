#include "core/ini.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace korvex {
namespace {

const char* const kSample =
    "; Ajustes del puesto\r\n"
    "[Copias]\r\n"
    "Destino = C:\\Copias \r\n"
    "Dias=7\r\n"
    "\r\n"
    "; ficheros bancarios\r\n"
    "[Bancos]\r\n"
    "Ruta=D:\\Remesas=2024\r\n"
    "Vacio=\r\n"
    "[copias]\r\n"
    "Dias=99\r\n";

TEST(IniFile, ReadsLikeAProfileFile) {
  IniFile ini;
  ini.parse(kSample);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"Copias", "Destino", "C:\\Copias"},   // trimmed
      {"COPIAS", "dias", "7"},               // names without regard to case; first wins
      {"Bancos", "Ruta", "D:\\Remesas=2024"},  // everything after the first '='
      {"Bancos", "Vacio", ""},               // present but empty: not the default
      {"Bancos", "Falta", "def"},
      {"Nada", "Dias", "def"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ini.get(c.section, c.key, "def"), c.expected) << c.section << "/" << c.key;
  }
  EXPECT_TRUE(ini.has("bancos", "VACIO"));
  EXPECT_FALSE(ini.has("Bancos", "Falta"));
  EXPECT_EQ(ini.sections(), (std::vector<std::string>{"Copias", "Bancos"}));
  EXPECT_EQ(ini.keys("copias"), (std::vector<std::string>{"Destino", "Dias"}));
  EXPECT_TRUE(ini.keys("Nada").empty());
}

TEST(IniFile, RewriteKeepsOrderCommentsAndUntouchedLines) {
  IniFile ini;
  ini.parse(kSample);
  EXPECT_EQ(ini.text(), kSample);  // nothing changed, byte for byte

  ini.set("copias", "DIAS", "14");         // in place, keeping the key's spelling
  ini.set("Copias", "Formato", "ZIP");     // after the section's last key
  ini.set("Informes", "Enviar", "S");      // new section at the end
  EXPECT_TRUE(ini.remove("Bancos", "vacio"));
  EXPECT_FALSE(ini.remove("Bancos", "vacio"));
  EXPECT_EQ(ini.text(),
            "; Ajustes del puesto\r\n"
            "[Copias]\r\n"
            "Destino = C:\\Copias \r\n"
            "Dias=14\r\n"
            "Formato=ZIP\r\n"
            "\r\n"
            "; ficheros bancarios\r\n"
            "[Bancos]\r\n"
            "Ruta=D:\\Remesas=2024\r\n"
            "[copias]\r\n"
            "Dias=99\r\n"
            "\r\n"
            "[Informes]\r\n"
            "Enviar=S\r\n");
  EXPECT_TRUE(ini.removeSection("COPIAS"));  // both of them
  EXPECT_FALSE(ini.removeSection("Copias"));
  EXPECT_EQ(ini.sections(), (std::vector<std::string>{"Bancos", "Informes"}));
}

TEST(IniFile, ReadsLfAndOddLines) {
  IniFile ini;
  ini.parse("\xEF\xBB\xBF" "clave=sin seccion\n[ S ]\nlinea suelta\n;k=v\n=x\nk\xF1=Pe\xF1" "a\n");
  EXPECT_EQ(ini.sections(), (std::vector<std::string>{"S"}));
  EXPECT_EQ(ini.keys("s"), (std::vector<std::string>{"k\xF1"}));
  EXPECT_EQ(ini.get("S", "K\xD1"), "Pe\xF1" "a");  // Ñ and ñ are the same letter
  EXPECT_EQ(ini.get("S", ";k"), "");
}

class IniFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("korvex-ini-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(IniFileOnDisk, MissingFileIsEmptyAndSaveRoundTrips) {
  const std::string path = (dir_ / "Korvex.ini").string();
  IniFile ini;
  ASSERT_TRUE(ini.load(path).isOk());
  EXPECT_TRUE(ini.sections().empty());

  ini.set("Copias", "Destino", "C:\\Copias");
  ASSERT_TRUE(ini.save(path).isOk());
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "[Copias]\r\nDestino=C:\\Copias\r\n");

  IniFile again;
  ASSERT_TRUE(again.load(path).isOk());
  EXPECT_EQ(again.get("copias", "destino"), "C:\\Copias");
}

TEST_F(IniFileOnDisk, ErrorsAreReported) {
  IniFile ini;
  ini.set("A", "b", "c");
  const Status s = ini.save((dir_ / "no-such-folder" / "x.ini").string());
  EXPECT_FALSE(s.isOk());
  EXPECT_FALSE(s.message().empty());
  // A folder where the file should be cannot be read.
  std::filesystem::create_directories(dir_ / "carpeta.ini");
  EXPECT_FALSE(ini.load((dir_ / "carpeta.ini").string()).isOk());
}

}  // namespace
}  // namespace korvex
