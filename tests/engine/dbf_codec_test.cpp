// Typed values in and out of record bytes, and through a table with its memo file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>

#include "core/codepage.h"
#include "engine/dbf_file.h"
#include "engine/field_codec.h"

namespace korvex::engine {
namespace {

Decimal dec(const char* s) { return *Decimal::parse(s); }
Date ymd(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

bool sameValue(const Value& a, const Value& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case ValueType::Character: return a.asText() == b.asText();
    case ValueType::Numeric: return a.asNumber() == b.asNumber();
    case ValueType::Date: return a.asDate() == b.asDate();
    case ValueType::Logical: return a.asLogical() == b.asLogical();
  }
  return false;
}

struct RoundTrip {
  FieldDesc field;
  Value value;
  std::string bytes;   // what the field holds after writing
  Value readBack;      // what reading those bytes gives
};

TEST(FieldCodec, ValuesRoundTripThroughTheirBytes) {
  const std::string nandu = cp1252::fromUtf8("Ñandú");
  const RoundTrip cases[] = {
      {{"NOMBRE", 'C', 8, 0, 1}, Value::text(nandu), nandu + "   ", Value::text(nandu + "   ")},
      {{"NOMBRE", 'C', 5, 0, 1}, Value::text(nandu), nandu, Value::text(nandu)},
      {{"NOMBRE", 'C', 3, 0, 1}, Value::text(""), "   ", Value::text("   ")},
      {{"IMPORTE", 'N', 10, 2, 1}, Value::number(dec("1234.5")), "   1234.50", Value::number(dec("1234.5"))},
      {{"IMPORTE", 'N', 10, 2, 1}, Value::number(dec("-0.125")), "     -0.13", Value::number(dec("-0.13"))},
      {{"UNIDADES", 'N', 5, 0, 1}, Value::number(dec("99999")), "99999", Value::number(dec("99999"))},
      {{"RATIO", 'F', 8, 3, 1}, Value::number(dec("2.5")), "   2.500", Value::number(dec("2.5"))},
      {{"FECHA", 'D', 8, 0, 1}, Value::date(ymd(2024, 2, 29)), "20240229", Value::date(ymd(2024, 2, 29))},
      {{"FECHA", 'D', 8, 0, 1}, Value::date(Date()), "        ", Value::date(Date())},
      {{"PAGADO", 'L', 1, 0, 1}, Value::logical(true), "T", Value::logical(true)},
      {{"PAGADO", 'L', 1, 0, 1}, Value::logical(false), "F", Value::logical(false)},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.field.name + " <- " + c.bytes);
    std::string rec(1 + c.field.width, '#');
    ASSERT_TRUE(writeField(c.field, rec.data(), c.value));
    EXPECT_EQ(rec.substr(1), c.bytes);
    EXPECT_EQ(rec[0], '#');  // nothing outside the field
    auto back = readField(c.field, rec.data());
    ASSERT_TRUE(back) << back.message();
    EXPECT_TRUE(sameValue(*back, c.readBack));
  }
}

TEST(FieldCodec, ValuesThatDoNotFitAreRefusedNotCut) {
  struct Case {
    FieldDesc field;
    Value value;
  } cases[] = {
      {{"NOMBRE", 'C', 4, 0, 1}, Value::text("ABCDE")},
      {{"IMPORTE", 'N', 6, 2, 1}, Value::number(dec("1000"))},      // 1000.00 needs 7
      {{"IMPORTE", 'N', 4, 0, 1}, Value::number(dec("-1000"))},
      {{"NOMBRE", 'C', 4, 0, 1}, Value::number(dec("1"))},           // wrong types
      {{"IMPORTE", 'N', 6, 2, 1}, Value::text("12")},
      {{"FECHA", 'D', 8, 0, 1}, Value::text("20240101")},
      {{"PAGADO", 'L', 1, 0, 1}, Value::text("T")},
      {{"NOTAS", 'M', 10, 0, 1}, Value::text("x")},                  // needs the table
      {{"CUANTOS", 'I', 4, 0, 1}, Value::number(dec("1"))},          // read only
  };
  for (const Case& c : cases) {
    std::string rec(1 + c.field.width, '#');
    const std::string before = rec;
    Status s = writeField(c.field, rec.data(), c.value);
    EXPECT_FALSE(s) << c.field.name;
    EXPECT_NE(s.message().find(c.field.name), std::string::npos) << s.message();
    EXPECT_EQ(rec, before) << c.field.name;
  }
}

TEST(FieldCodec, ReadsWhatOtherEnginesLeaveInFields) {
  struct Case {
    char type;
    uint16_t width;
    uint8_t decimals;
    std::string bytes;
    bool ok;
    Value expected;
  } cases[] = {
      {'L', 1, 0, " ", true, Value::logical(false)},
      {'L', 1, 0, "?", true, Value::logical(false)},
      {'L', 1, 0, "t", true, Value::logical(true)},
      {'L', 1, 0, "Y", true, Value::logical(true)},
      {'D', 8, 0, std::string(8, '\0'), true, Value::date(Date())},
      {'D', 8, 0, "2024133 ", false, {}},
      {'N', 6, 2, "      ", true, Value::number(Decimal())},
      {'N', 6, 2, "  -1.5", true, Value::number(dec("-1.5"))},
      {'N', 6, 2, "******", false, {}},
      {'I', 4, 0, std::string("\xFE\xFF\xFF\xFF", 4), true, Value::number(dec("-2"))},
      {'Y', 8, 4, std::string("\x10\x27\0\0\0\0\0\0", 8), true, Value::number(dec("1"))},      // 10000 / 10^4
      {'B', 8, 2, std::string("\0\0\0\0\0\0\x04\xC0", 8), true, Value::number(dec("-2.5"))},
      {'T', 8, 0, std::string("\x59\x68\x25\0\0\0\0\0", 8), true, Value::date(ymd(2000, 1, 1))},  // JD 2451545
      {'T', 8, 0, std::string(8, '\0'), true, Value::date(Date())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.type) + " [" + c.bytes + "]");
    FieldDesc f{"X", c.type, c.width, c.decimals, 1};
    std::string rec = " " + c.bytes;
    auto v = readField(f, rec.data());
    ASSERT_EQ(static_cast<bool>(v), c.ok) << v.message();
    if (c.ok) {
      EXPECT_TRUE(sameValue(*v, c.expected));
    }
  }
}

TEST(FieldCodec, EveryTypeThroughATableAndItsMemoFile) {
  char tmpl[] = "/tmp/korvex-codec-XXXXXX";
  const std::filesystem::path dir = mkdtemp(tmpl);
  const std::string path = (dir / "CLIENT01.DBF").string();
  ASSERT_TRUE(DbfFile::create(FileSystem::get(), path,
                              {{"CODIGO", 'C', 6, 0, 0}, {"SALDO", 'N', 12, 2, 0}, {"ALTA", 'D', 0, 0, 0},
                               {"ACTIVO", 'L', 0, 0, 0}, {"OBSERVA", 'M', 0, 0, 0}}));
  const std::string memo = cp1252::fromUtf8("Cliente de Álava.\r\nPaga a 60 días.\r\n");
  {
    auto t = DbfFile::open(FileSystem::get(), path, false);
    ASSERT_TRUE(t);
    std::string rec = (*t)->blankRecord();
    ASSERT_TRUE(writeField(**t, rec.data(), 0, Value::text("000123")));
    ASSERT_TRUE(writeField(**t, rec.data(), 1, Value::number(dec("-1500.75"))));
    ASSERT_TRUE(writeField(**t, rec.data(), 2, Value::date(ymd(1999, 12, 31))));
    ASSERT_TRUE(writeField(**t, rec.data(), 3, Value::logical(true)));
    ASSERT_TRUE(writeField(**t, rec.data(), 4, Value::text(memo)));
    EXPECT_FALSE(writeField(**t, rec.data(), 4, Value::logical(true)));
    EXPECT_FALSE(writeField(**t, rec.data(), 5, Value::text("x")));
    setDeleted(rec.data(), true);
    ASSERT_TRUE((*t)->append(rec.data()));
    // A longer text moves to new blocks; a shorter one is rewritten where it was.
    ASSERT_TRUE(writeField(**t, rec.data(), 4, Value::text(std::string(300, 'a'))));
    const std::string movedRef = rec.substr((*t)->fields()[4].offset, 10);
    ASSERT_TRUE(writeField(**t, rec.data(), 4, Value::text("corto")));
    EXPECT_EQ(rec.substr((*t)->fields()[4].offset, 10), movedRef);
    ASSERT_TRUE(writeField(**t, rec.data(), 4, Value::text(memo)));
    ASSERT_TRUE((*t)->writeRecord(1, rec.data()));
  }
  auto t = DbfFile::open(FileSystem::get(), path, false);
  ASSERT_TRUE(t);
  std::string rec((*t)->recordLength(), '\0');
  ASSERT_TRUE((*t)->readRecord(1, rec.data()));
  EXPECT_TRUE(isDeleted(rec.data()));
  const Value expected[] = {Value::text("000123"), Value::number(dec("-1500.75")), Value::date(ymd(1999, 12, 31)),
                            Value::logical(true), Value::text(memo)};
  for (int i = 0; i < 5; ++i) {
    auto v = readField(**t, rec.data(), i);
    ASSERT_TRUE(v) << v.message();
    EXPECT_TRUE(sameValue(*v, expected[i])) << (*t)->fields()[i].name;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace korvex::engine
