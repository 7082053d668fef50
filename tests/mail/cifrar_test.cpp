// CIFRAR and DESCIFRAR: the length rule, the installation key, and values that were
// changed or made with another key.
#include <gtest/gtest.h>

#include "core/ini.h"
#include "mail/cifrar.h"
#include "mail/mail_test_util.h"

namespace korvex::mail {
namespace {

using testutil::MailTest;

class CifrarTest : public MailTest {};

TEST_F(CifrarTest, LengthRuleKeepsWhatItPromises) {
  const std::string longText(45, 'x');
  struct Case {
    std::string text;
    int nLen;
    std::string back;
  } cases[] = {
      {"", 0, ""},                        // an empty block, and back empty
      {"clave", 16, "clave"},
      {std::string(31, 'a'), 16, std::string(31, 'a')},
      {std::string(32, 'b'), 16, std::string(32, 'b')},  // fills the block, no terminator
      {longText, 16, std::string(32, 'x')},              // cut to its first 32 characters
      {longText, 0, longText},                           // length 0 keeps everything
      {std::string(5000, 'j') + "{\"á\":1}", 0, std::string(5000, 'j') + "{\"á\":1}"},
  };
  for (const Case& c : cases) {
    Result<std::string> hex = cifrar(c.text, c.nLen);
    ASSERT_TRUE(hex) << hex.message();
    Result<std::string> back = descifrar(*hex);
    ASSERT_TRUE(back) << back.message();
    EXPECT_EQ(*back, c.back) << "text of " << c.text.size() << " with nLen " << c.nLen;
  }
  EXPECT_EQ(plainBlock("", 0), "");
  EXPECT_EQ(plainBlock("abc", 0).size(), 32u);
  EXPECT_EQ(plainBlock(std::string(17, 'z'), 0).size(), 64u);
  EXPECT_EQ(plainBlock("abc").size(), 32u);
}

TEST_F(CifrarTest, SameTextEnciphersDifferentlyEachTime) {
  EXPECT_NE(*cifrar("misma clave", 0), *cifrar("misma clave", 0));
}

TEST_F(CifrarTest, KeyIsMadeOnceAndKeptInTheSettingsFile) {
  Result<std::string> hex = cifrar("hola", 0);
  ASSERT_TRUE(hex);
  IniFile ini;
  ASSERT_TRUE(ini.load("Korvex.ini"));
  const std::string key = ini.get("Correo", "Clave");
  EXPECT_EQ(key.size(), 64u);
  // Another workstation reading the same file deciphers it.
  ASSERT_TRUE(cifrar("otra", 0));
  IniFile again;
  ASSERT_TRUE(again.load("Korvex.ini"));
  EXPECT_EQ(again.get("Correo", "Clave"), key);
  EXPECT_EQ(*descifrar(*hex), "hola");
}

TEST_F(CifrarTest, ChangedOrForeignValuesReadAsEmptyWithAMessage) {
  const std::string hex = *cifrar("s3creto", 0);
  std::string flipped = hex;
  flipped[40] = flipped[40] == '0' ? '1' : '0';
  std::string cut = hex.substr(0, hex.size() - 2);
  for (const std::string& bad : {flipped, cut, std::string("zz"), std::string("0123")}) {
    EXPECT_FALSE(descifrar(bad)) << bad;
    ui_.expectAlert("otra clave");
    EXPECT_EQ(DESCIFRAR(bad), "");
  }
  // Another installation's key: the same value no longer reads.
  IniFile ini;
  ASSERT_TRUE(ini.load("Korvex.ini"));
  ini.set("Correo", "Clave", std::string(64, 'A'));
  ASSERT_TRUE(ini.save("Korvex.ini"));
  EXPECT_FALSE(descifrar(hex));
}

}  // namespace
}  // namespace korvex::mail
