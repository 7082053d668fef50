// Shared set-up of the listings' tests: a company in a folder of its own (the current
// folder) with the shipped formats copied in, helpers to add records field by field,
// and readers of what a listing wrote (pdftotext for PDF, the workbook's XML for XLSX).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/codepage.h"
#include "forms/forms_fixture.h"
#include "listados/listados.h"
#include "reports/formatos_entregados.h"
#include "reports/listado.h"
#include "reports/reportform.h"
#include "reports/xlsx_reader.h"

namespace korvex::listados::test {

inline std::string run(const std::string& command) {
  std::string out;
  FILE* f = popen(command.c_str(), "r");
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  pclose(f);
  return out;
}

inline Date Ymd(int y, int m, int d) { return Date::fromYmd(y, m, d).value(); }

// A field's value for add(): text (Windows-1252), a number, or a date.
struct V {
  engine::Value v;
  V(const char* s) : v(engine::Value::text(s)) {}  // NOLINT
  V(std::string s) : v(engine::Value::text(std::move(s))) {}  // NOLINT
  V(int n) : v(engine::Value::number(Decimal(n))) {}  // NOLINT
  V(Decimal d) : v(engine::Value::number(d)) {}  // NOLINT
  V(Date d) : v(engine::Value::date(d)) {}  // NOLINT
};

class ListadosTest : public forms::test::FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    const std::string shipped = std::string(KORVEX_SOURCE_DIR) + "/formats";
    ASSERT_TRUE(reports::InstalarFormatos(shipped, ".").isOk());
  }

  static void add(engine::TDbf& t, std::initializer_list<std::pair<const char*, V>> fields) {
    ASSERT_TRUE(t.Append());
    for (const auto& [f, v] : fields) t.Put(f, v.v);
    t.Commit();
    t.RegUnlock();
  }

  std::string file(const std::string& name) const { return (std::filesystem::current_path() / name).string(); }

  Salida pdf(const std::string& name, const std::string& formato = {}) const {
    return Salida{Salida::Destino::Pdf, file(name), formato, nullptr};
  }
  Salida xlsx(const std::string& name, const std::string& formato = {}) const {
    return Salida{Salida::Destino::Xlsx, file(name), formato, nullptr};
  }

  // The text of a PDF as laid out, in UTF-8.
  std::string pdfText(const std::string& name) const { return run("pdftotext -layout '" + file(name) + "' -"); }
  int pdfPages(const std::string& name) const {
    const std::string info = run("pdfinfo '" + file(name) + "'");
    const auto at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
  }
  // Every cell of the first sheet (texts and numbers), by reference.
  std::map<std::string, std::string> cells(const std::string& name) const {
    const std::string f = file(name);
    const std::string xml = reports::testing::zipEntry(f, "xl/worksheets/sheet1.xml");
    std::vector<std::string> shared;
    {
      const std::string s = reports::testing::zipEntry(f, "xl/sharedStrings.xml");
      size_t at = 0;
      while ((at = s.find("<si>", at)) != std::string::npos) {
        const size_t end = s.find("</si>", at);
        std::string item = s.substr(at, end - at), text;
        size_t t = 0;
        while ((t = item.find("<t", t)) != std::string::npos) {
          const size_t open = item.find('>', t) + 1, close = item.find("</t>", open);
          text += item.substr(open, close - open);
          t = close;
        }
        shared.push_back(text);
        at = end;
      }
    }
    std::map<std::string, std::string> out;
    for (const auto& [ref, c] : reports::testing::sheetCells(xml))
      out[ref] = c.type == "s" ? shared.at(static_cast<size_t>(std::stoi(c.value))) : c.value;
    return out;
  }
  // The rows of the first sheet, each its cells left to right joined by "|", one a line.
  std::string filas(const std::string& name) const {
    std::map<int, std::map<std::pair<size_t, std::string>, std::string>> rows;
    for (const auto& [ref, v] : cells(name)) {
      const size_t digit = ref.find_first_of("0123456789");
      rows[std::stoi(ref.substr(digit))][{digit, ref.substr(0, digit)}] = v;
    }
    std::string out;
    for (const auto& [n, row] : rows) {
      std::string line;
      for (const auto& [col, v] : row) line += (line.empty() ? "" : "|") + v;
      out += line + "\n";
    }
    return out;
  }
  std::string sheetText(const std::string& name) const {
    std::string all;
    for (const auto& [ref, v] : cells(name)) all += v + "|";
    return all;
  }
};

inline int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

}  // namespace korvex::listados::test
