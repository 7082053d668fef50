#include "core/codepage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace korvex::cp1252 {
namespace {

TEST(CodePage, Utf8RoundTripsEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  bool lossy = true;
  EXPECT_EQ(fromUtf8(toUtf8(all), &lossy), all);
  EXPECT_FALSE(lossy);
}

TEST(CodePage, KnownCharacters) {
  struct Case {
    std::string cp1252;
    std::string utf8;
  };
  const std::vector<Case> cases = {
      {"Ca\xF1" "a", "Caña"},
      {"\xC1" "vila \xC7" "\xFC", "Ávila Çü"},
      {"\x80 100", "€ 100"},
      {"\x93" "x\x94 \x96 \x85", "“x” – …"},
      {"\x8A\x9A\x8C\x9C\x8E\x9E\x9F", "ŠšŒœŽžŸ"},
      {"\xAA\xBA \xBF\xA1", "ªº ¿¡"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toUtf8(c.cp1252), c.utf8) << c.utf8;
    bool lossy = true;
    EXPECT_EQ(fromUtf8(c.utf8, &lossy), c.cp1252) << c.utf8;
    EXPECT_FALSE(lossy) << c.utf8;
  }
}

TEST(CodePage, UnmappableAndMalformedUtf8BecomeQuestionMarks) {
  struct Case {
    std::string utf8;
    std::string cp1252;
  };
  const std::vector<Case> cases = {
      {"a→b", "a?b"},                    // no such character in the code page
      {"€😀", "\x80?"},                  // four-byte sequence
      {"x\xC3", "x?"},                   // truncated sequence at the end
      {"\xC3(", "?("},                   // missing continuation byte
      {"\xC0\xAF", "??"},                // overlong form of '/'
      {"\xED\xA0\x80z", "???z"},         // surrogate
      {"\xFF", "?"},                     // never a lead byte
  };
  for (const Case& c : cases) {
    bool lossy = false;
    EXPECT_EQ(fromUtf8(c.utf8, &lossy), c.cp1252) << c.utf8;
    EXPECT_TRUE(lossy) << c.utf8;
  }
  EXPECT_EQ(fromUtf8("a→b"), "a?b");  // the flag is optional
}

TEST(CodePage, FromDos850) {
  // "Peña Ávila ñ ü ç É º" and a box-drawing character in code page 850.
  EXPECT_EQ(fromDos850("Pe\xA4" "a \xB5vila \xA4 \x81 \x87 \x90 \xA7 \xC4 ABC"),
            "Pe\xF1" "a \xC1vila \xF1 \xFC \xE7 \xC9 \xBA ? ABC");
  EXPECT_EQ(fromDos850("\xA5" "\x9A" "\xE0"), "\xD1\xDC\xD3");  // Ñ Ü Ó
}

// Test texts are written in UTF-8 and turned into data bytes here.
std::string w(std::string_view utf8) { return fromUtf8(utf8); }

TEST(CodePage, UpperAndLowerByTheCodePage) {
  struct Case {
    const char* lowerText;
    const char* upperText;
  };
  const std::vector<Case> pairs = {
      {"peña", "PEÑA"}, {"ávila", "ÁVILA"}, {"çü", "ÇÜ"},
      {"àèìòù äëïöü âêîôû", "ÀÈÌÒÙ ÄËÏÖÜ ÂÊÎÔÛ"}, {"øåæþð", "ØÅÆÞÐ"},
      {"1_ .,-", "1_ .,-"},
  };
  for (const Case& c : pairs) {
    EXPECT_EQ(upper(w(c.lowerText)), w(c.upperText)) << c.lowerText;
    EXPECT_EQ(lower(w(c.upperText)), w(c.lowerText)) << c.upperText;
  }
  // No partner in the Latin-1 block: these stay as they are both ways.
  for (const char* same : {"ß", "ÿ", "Ÿ", "×", "÷", "š", "Š", "œ", "µ", "ª", "º"}) {
    EXPECT_EQ(upper(w(same)), w(same)) << same;
    EXPECT_EQ(lower(w(same)), w(same)) << same;
  }
  EXPECT_EQ(upper(static_cast<unsigned char>(0xF1)), 0xD1);  // ñ -> Ñ
  EXPECT_EQ(lower(static_cast<unsigned char>('Q')), 'q');
}

TEST(Collation, SpanishLetterOrder) {
  const std::vector<std::string> upperOrder = {
      "@", "A", "Á", "À", "Ä", "B", "C", "Ç", "D", "E", "É", "È", "Ë", "F", "G", "H",
      "I", "Í", "Ì", "Ï", "J", "K", "L", "M", "N", "Ñ", "O", "Ó", "Ò", "Ö", "P", "Q",
      "R", "S", "T", "U", "Ú", "Ù", "Ü", "V", "W", "X", "Y", "Z", "[", "`",
      "a", "á", "à", "ä", "b", "c", "ç", "d", "e", "é", "è", "ë", "f", "n", "ñ", "o",
      "ó", "ò", "ö", "u", "ú", "ù", "ü", "v", "z", "{"};
  for (size_t i = 0; i + 1 < upperOrder.size(); ++i) {
    const std::string a = w(upperOrder[i]);
    const std::string b = w(upperOrder[i + 1]);
    EXPECT_LT(collate(a, b), 0) << upperOrder[i] << " < " << upperOrder[i + 1];
    EXPECT_GT(collate(b, a), 0) << upperOrder[i + 1] << " > " << upperOrder[i];
  }
}

TEST(Collation, WeightsArePermutationKeepingCodeOrderOfOtherBytes) {
  const std::string accented = w("ÁÀÄÇÉÈËÍÌÏÑÓÒÖÚÙÜáàäçéèëíìïñóòöúùü");
  std::vector<bool> seen(256, false);
  int previous = -1;
  for (int b = 0; b < 256; ++b) {
    const uint16_t weight = kSpanishWeight[b];
    ASSERT_LT(weight, 256);
    EXPECT_FALSE(seen[weight]) << "two bytes weigh " << weight;
    seen[weight] = true;
    if (accented.find(static_cast<char>(b)) != std::string::npos) continue;
    EXPECT_GT(static_cast<int>(weight), previous) << "byte " << b << " left its code order";
    previous = weight;
  }
  // Letters outside the Spanish list keep their code place among the symbols.
  for (const char* pair : {"¿Â", "ÂÃ", "ÅÆ", "ÊÎ", "ÕÛ", "ÛÝ", "×Ø"}) {
    const std::string p = w(pair);
    EXPECT_LT(collate(p.substr(0, 1), p.substr(1, 1)), 0) << pair;
    EXPECT_GT(collate(p.substr(0, 1), w("z")), 0) << pair;
  }
}

TEST(Collation, KeysAndPrefixes) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const std::vector<Case> cases = {
      {"", "", 0},           {"", "A", -1},           {"ABAD", "ABAD ", -1},
      {"ABAD 29", "ABAD 29", 0}, {"NUÑEZ", "NUNEZ", 1}, {"NUÑEZ", "NUOZ", -1},
      {"ÇA VA", "CZ", 1},    {"ÇA VA", "DA", -1},     {"ÁVILA", "AZ", 1}, {"ÁVILA", "B", -1},
      {"ÁVILA", "AVILA", 1}, {"ABAD 109", "ABAD 29", -1},
  };
  for (const Case& c : cases) {
    const std::string a = w(c.a);
    const std::string b = w(c.b);
    const int got = collate(a, b);
    EXPECT_EQ((got > 0) - (got < 0), c.expected) << c.a << " vs " << c.b;
    const int bySortKey = sortKey(a).compare(sortKey(b));
    EXPECT_EQ((bySortKey > 0) - (bySortKey < 0), c.expected) << c.a << " vs " << c.b;
  }
}

// --- The collation against index tags written by another engine -----------------

struct DbfField {
  std::string name;
  size_t offset = 0;  // within the record, after the deleted flag
  size_t length = 0;
};

struct DbfTable {
  std::vector<DbfField> fields;
  std::vector<std::string> records;  // raw, deleted flag included
  const DbfField* field(std::string_view name) const {
    for (const DbfField& f : fields) {
      if (f.name == name) return &f;
    }
    return nullptr;
  }
};

// Just enough of the table format to collect key values: header length at offset 8,
// record length at 10, 32-byte field descriptors from 32 up to the 0x0D terminator.
bool readDbf(const std::string& path, DbfTable* table) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 32) return false;
  auto u16 = [&](size_t at) {
    return static_cast<size_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<size_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
  };
  const size_t count = u16(4) | u16(6) << 16;
  const size_t headerLength = u16(8);
  const size_t recordLength = u16(10);
  size_t offset = 1;
  for (size_t at = 32; at + 32 <= headerLength && bytes[at] != '\x0D'; at += 32) {
    DbfField f;
    f.name = std::string(bytes.data() + at, 11);
    f.name.resize(f.name.find('\0') == std::string::npos ? 11 : f.name.find('\0'));
    f.length = static_cast<unsigned char>(bytes[at + 16]);
    f.offset = offset;
    offset += f.length;
    table->fields.push_back(f);
  }
  for (size_t i = 0; i < count; ++i) {
    const size_t at = headerLength + i * recordLength;
    if (at + recordLength > bytes.size()) return false;
    table->records.push_back(bytes.substr(at, recordLength));
  }
  return true;
}

struct KeyPart {
  const char* field;
  bool upper;
};

struct TagCase {
  const char* table;
  std::vector<KeyPart> key;
  // From the manifest (UTF-8 there): first, tenth and last key with record numbers.
  const char* first;
  size_t firstRecno;
  const char* tenth;
  size_t tenthRecno;
  const char* last;
  size_t lastRecno;
};

TEST(Collation, AgreesWithIndexesOfAnotherEngine) {
  KORVEX_REQUIRE_FIXTURE("foreign-77");
  const std::string dir = std::string(KORVEX_FIXTURES_DIR) + "/foreign-77/";
  const std::vector<TagCase> cases = {
      {"CONDUC77", {{"NOMBRE", true}},
       "ABAD 29", 29, "ÇA VA SL 16", 16, "ZAMORA 4", 4},
      {"CLIENT77", {{"NOMBRE", true}},
       "ABAD 109", 109, "ABAD 29", 29, "ZAMORA 84", 84},
      {"CONCEP77", {{"NOMBRE", true}},
       "ABAD 29", 29, "AZNAR 42", 42, "ZAMORA 64", 64},
      {"PROVEE77", {{"NOMBRE", true}},
       "ABAD 29", 29, "AZNAR 2", 2, "ZAMORA 84", 84},
      {"TABLAS77", {{"TIPO", false}, {"NOMBRE", true}},
       "FPACEÑA 115", 115, "FPACEÑA 295", 295, "SFÚBEDA 88", 88},
      {"BANCOS77", {{"TIPO", false}, {"CODCLI", false}, {"NOMBRE", false}},
       "B000028ÉCIJA TRANSPORTES 3", 3, "B000217EZQUERRA 30", 30, "C000840IÑIGO 119", 119},
  };
  for (const TagCase& c : cases) {
    SCOPED_TRACE(c.table);
    DbfTable table;
    ASSERT_TRUE(readDbf(dir + c.table + ".dbf", &table));
    struct Entry {
      std::string key;
      size_t recno;
    };
    std::vector<Entry> entries;
    for (size_t i = 0; i < table.records.size(); ++i) {
      const std::string& record = table.records[i];
      if (record[0] == '*') continue;
      std::string key;
      for (const KeyPart& part : c.key) {
        const DbfField* f = table.field(part.field);
        ASSERT_NE(f, nullptr) << part.field;
        const std::string value = record.substr(f->offset, f->length);
        key += part.upper ? upper(value) : value;
      }
      entries.push_back({key, i + 1});
    }
    ASSERT_GE(entries.size(), 10u);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      const int order = collate(a.key, b.key);
      return order != 0 ? order < 0 : a.recno < b.recno;
    });
    auto trimmed = [](std::string s) {
      while (!s.empty() && s.back() == ' ') s.pop_back();
      return s;
    };
    EXPECT_EQ(trimmed(entries.front().key), w(c.first));
    EXPECT_EQ(entries.front().recno, c.firstRecno);
    EXPECT_EQ(trimmed(entries[9].key), w(c.tenth));
    EXPECT_EQ(entries[9].recno, c.tenthRecno);
    EXPECT_EQ(trimmed(entries.back().key), w(c.last));
    EXPECT_EQ(entries.back().recno, c.lastRecno);
  }
}

}  // namespace
}  // namespace korvex::cp1252
