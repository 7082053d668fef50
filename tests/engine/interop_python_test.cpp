// Interchange with an independent implementation of the format (Debian's python3-dbf):
// what we write it reads, and what it writes we read, accented Windows-1252 text and
// multi-line memos included.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>

#include "engine/temp_dir.h"
#include "core/codepage.h"
#include "engine/dbf_file.h"
#include "engine/field_codec.h"

namespace korvex::engine {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPython = "/usr/bin/python3";

bool pythonHasDbf() {
  const std::string cmd = std::string(kPython) + " -c 'import dbf' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

std::string script(const char* name) { return std::string(KORVEX_SOURCE_DIR) + "/tests/engine/py/" + name; }

// Runs a command and returns its standard output; *exitCode gets its status.
std::string run(const std::string& cmd, int* exitCode) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) {
    *exitCode = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  *exitCode = pclose(p);
  return out;
}

using TempDir = enginetest::TempDir;

Decimal dec(const char* s) { return *Decimal::parse(s); }

TEST(InteropPython, WhatWeWriteTheOtherImplementationReads) {
  if (!pythonHasDbf()) GTEST_SKIP() << "/usr/bin/python3 has no dbf module (Debian package python3-dbf)";
  TempDir dir;
  const std::string path = dir.file("CLIENT01.DBF");
  ASSERT_TRUE(DbfFile::create(FileSystem::get(), path,
                              {{"NOMBRE", 'C', 25, 0, 0}, {"IMPORTE", 'N', 10, 2, 0}, {"FECHA", 'D', 0, 0, 0},
                               {"PAGADO", 'L', 0, 0, 0}, {"NOTAS", 'M', 0, 0, 0}}));
  {
    auto t = DbfFile::open(FileSystem::get(), path, false);
    ASSERT_TRUE(t);
    struct Row {
      const char* nombre;
      const char* importe;
      int y, m, d;
      bool pagado;
      std::string notas;
      bool deleted;
    } rows[] = {
        {"Ñandú Pérez, S.L. Ç€", "1234.5", 2024, 2, 29, true, "Primera línea\r\nSegunda: año 2024 €\r\n", false},
        {"Otro", "-0.01", 0, 0, 0, false, "", false},
        {"Borrado", "99999.99", 1999, 12, 31, true, std::string(700, 'z'), true},
    };
    for (const Row& r : rows) {
      std::string rec = (*t)->blankRecord();
      ASSERT_TRUE(writeField(**t, rec.data(), 0, Value::text(cp1252::fromUtf8(r.nombre))));
      ASSERT_TRUE(writeField(**t, rec.data(), 1, Value::number(dec(r.importe))));
      ASSERT_TRUE(writeField(**t, rec.data(), 2, Value::date(r.y ? *Date::fromYmd(r.y, r.m, r.d) : Date())));
      ASSERT_TRUE(writeField(**t, rec.data(), 3, Value::logical(r.pagado)));
      ASSERT_TRUE(writeField(**t, rec.data(), 4, Value::text(cp1252::fromUtf8(r.notas))));
      setDeleted(rec.data(), r.deleted);
      ASSERT_TRUE((*t)->append(rec.data()));
    }
    ASSERT_TRUE((*t)->flush());
  }
  int code = 0;
  const std::string out = run(std::string(kPython) + " " + script("dbf_read.py") + " " + path, &code);
  ASSERT_EQ(code, 0) << out;
  const std::string expected =
      "1| |NOMBRE|Ñandú Pérez, S.L. Ç€\n"
      "1| |IMPORTE|1234.50\n"
      "1| |FECHA|20240229\n"
      "1| |PAGADO|T\n"
      "1| |NOTAS|Primera línea\\r\\nSegunda: año 2024 €\\r\\n\n"
      "2| |NOMBRE|Otro\n"
      "2| |IMPORTE|-0.01\n"
      "2| |FECHA|\n"
      "2| |PAGADO|F\n"
      "2| |NOTAS|\n"
      "3|*|NOMBRE|Borrado\n"
      "3|*|IMPORTE|99999.99\n"
      "3|*|FECHA|19991231\n"
      "3|*|PAGADO|T\n"
      "3|*|NOTAS|" + std::string(700, 'z') + "\n";
  EXPECT_EQ(out, expected);
}

TEST(InteropPython, WhatTheOtherImplementationWritesWeRead) {
  if (!pythonHasDbf()) GTEST_SKIP() << "/usr/bin/python3 has no dbf module (Debian package python3-dbf)";
  TempDir dir;
  const std::string path = dir.file("py.dbf");
  int code = 0;
  const std::string out = run(std::string(kPython) + " " + script("dbf_write.py") + " " + path + " 2>&1", &code);
  ASSERT_EQ(code, 0) << out;

  ASSERT_TRUE(DbfFile::repairRecordCount(FileSystem::get(), path));
  auto t = DbfFile::open(FileSystem::get(), path, false);
  ASSERT_TRUE(t) << t.message();
  ASSERT_EQ(*(*t)->recordCount(), 3u);
  ASSERT_EQ((*t)->fields().size(), 5u);
  ASSERT_NE((*t)->memo(), nullptr);

  auto fieldsOf = [&](uint32_t recno, std::string& rec) {
    rec.assign((*t)->recordLength(), '\0');
    EXPECT_TRUE((*t)->readRecord(recno, rec.data()));
    std::vector<Value> v;
    for (int i = 0; i < 5; ++i) {
      auto r = readField(**t, rec.data(), i);
      EXPECT_TRUE(r) << recno << "/" << i << ": " << r.message();
      v.push_back(r ? *r : Value());
    }
    return v;
  };
  std::string rec;
  auto first = fieldsOf(1, rec);
  EXPECT_FALSE(isDeleted(rec.data()));
  EXPECT_EQ(first[0].asText(), cp1252::fromUtf8("Ñandú Pérez Ç") + std::string(7, ' '));
  EXPECT_EQ(first[1].asNumber(), dec("1234.5"));
  EXPECT_EQ(first[2].asDate(), *Date::fromYmd(2024, 2, 29));
  EXPECT_TRUE(first[3].asLogical());
  EXPECT_EQ(first[4].asText(), cp1252::fromUtf8("Primera línea\r\nSegunda: año €\r\n"));

  auto blank = fieldsOf(2, rec);
  EXPECT_EQ(blank[0].asText(), std::string(20, ' '));
  EXPECT_TRUE(blank[1].asNumber().isZero());
  EXPECT_TRUE(blank[2].asDate().isEmpty());
  EXPECT_FALSE(blank[3].asLogical());
  EXPECT_EQ(blank[4].asText(), "");

  auto deleted = fieldsOf(3, rec);
  EXPECT_TRUE(isDeleted(rec.data()));
  EXPECT_EQ(deleted[1].asNumber(), dec("-7.25"));
  EXPECT_EQ(deleted[4].asText(), std::string(300, 'x'));

  // And we can go on writing its table: a longer memo and a new record.
  ASSERT_TRUE((*t)->readRecord(1, rec.data()));
  ASSERT_TRUE(writeField(**t, rec.data(), 4, Value::text(std::string(1000, 'y'))));
  ASSERT_TRUE((*t)->writeRecord(1, rec.data()));
  std::string added = (*t)->blankRecord();
  ASSERT_TRUE(writeField(**t, added.data(), 0, Value::text("Nuevo")));
  ASSERT_TRUE((*t)->append(added.data()));
  t->reset();
  const std::string again = run(std::string(kPython) + " " + script("dbf_read.py") + " " + path, &code);
  ASSERT_EQ(code, 0) << again;
  EXPECT_NE(again.find("1| |NOTES|" + std::string(1000, 'y') + "\n"), std::string::npos);
  EXPECT_NE(again.find("4| |NAME|Nuevo\n"), std::string::npos);
}

}  // namespace
}  // namespace korvex::engine
