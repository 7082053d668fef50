// The catalogue against files written by another FoxPro-compatible engine: every table
// header and every tag expression of company 77 must agree with it exactly, since
// files of earlier installations must keep opening and indexing.
#include "data/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "data_test_util.h"

namespace korvex::data {
namespace {

namespace fs = std::filesystem;

struct HeaderField {
  std::string name;
  char type;
  int width;
  int decimals;
};

struct Header {
  int recordLength = 0;
  std::vector<HeaderField> fields;
};

Header readHeader(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Header h;
  if (bytes.size() < 32) return h;
  auto u8 = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  h.recordLength = u8(10) | (u8(11) << 8);
  for (size_t off = 32; off + 32 <= bytes.size() && bytes[off] != '\x0D'; off += 32) {
    std::string name(bytes.data() + off, 11);
    name.resize(name.find('\0') == std::string::npos ? 11 : name.find('\0'));
    h.fields.push_back({name, bytes[off + 11], u8(off + 16), u8(off + 17)});
  }
  return h;
}

// (table, tag, key) in manifest order.
std::vector<std::tuple<std::string, std::string, std::string>> readManifest(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::tuple<std::string, std::string, std::string>> out;
  std::string line, table;
  while (std::getline(in, line)) {
    if (line.rfind("TABLE ", 0) == 0) {
      table = line.substr(6, 6);  // six-letter name before the code
    } else if (line.rfind("  TAG ", 0) == 0) {
      const auto keyAt = line.find(" key ");
      const auto barAt = line.find(" | ", keyAt);
      out.emplace_back(table, line.substr(6, keyAt - 6), line.substr(keyAt + 5, barAt - keyAt - 5));
    }
  }
  return out;
}

TEST(Catalogue, ShapeOfTheCatalogue) {
  const auto& tables = catalogue();
  ASSERT_EQ(tables.size(), 18u);
  EXPECT_EQ(tagCount(), 66);

  const std::vector<std::string> creationOrder = {
      "AGENDA", "BANCOS", "CAMION", "CARTER", "CLIENT", "COMPRA", "CONCEP", "CONDUC", "CONFIG",
      "GASTOS", "LINEAS", "LIQUID", "PARTES", "PORTES", "PROVEE", "REMESA", "TABLAS", "PRECKM"};
  const std::set<std::string> withMemo = {"CONFIG", "CLIENT", "BANCOS", "CONDUC", "CAMION", "PARTES",
                                          "PORTES", "COMPRA", "TABLAS", "CONCEP", "PROVEE", "CARTER"};
  // Record lengths follow from the widths; a slip in any width shows here too.
  const std::map<std::string, uint32_t> recordLength = {
      {"AGENDA", 65}, {"BANCOS", 327}, {"PRECKM", 39}, {"REMESA", 31}, {"GASTOS", 65}, {"LIQUID", 554},
  };
  for (size_t i = 0; i < tables.size(); ++i) {
    const TableDef& t = tables[i];
    SCOPED_TRACE(t.name);
    EXPECT_EQ(t.name, creationOrder[i]);
    EXPECT_EQ(t.hasMemo, withMemo.count(t.name) == 1);
    EXPECT_EQ(t.hasIndex, t.name != "CONFIG");
    EXPECT_EQ(t.tags.empty(), t.name == "CONFIG");
    // Offsets are contiguous after the deletion flag.
    uint32_t off = 1;
    for (const auto& f : t.fields) {
      EXPECT_EQ(f.offset, off) << f.name;
      EXPECT_LE(f.name.size(), 10u) << f.name;
      off += f.width;
    }
    EXPECT_EQ(t.recordLength(), off);
    if (recordLength.count(t.name)) {
      EXPECT_EQ(t.recordLength(), recordLength.at(t.name));
    }
    for (const auto& tag : t.tags) EXPECT_EQ(tag.forExpr, "!DELETED()") << tag.name;
    if (!t.defaultTag.empty()) {
      EXPECT_NE(t.findTag(t.defaultTag), nullptr);
    }
  }
  EXPECT_EQ(findTable("CONFIG")->fields.size(), 89u);
  EXPECT_EQ(findTable("LIQUID")->fields.size(), 46u);
  EXPECT_EQ(findTable("PORTES")->fields.size(), 42u);
  EXPECT_EQ(findTable("LINEAS")->fields.size(), 40u);
}

TEST(Catalogue, LookupsAndFileLists) {
  ASSERT_NE(findTable("client"), nullptr);
  EXPECT_EQ(findTable("client")->name, "CLIENT");
  EXPECT_EQ(findTable("CLIENTES"), nullptr);
  EXPECT_EQ(findTable(""), nullptr);
  const TableDef* lineas = findTable("LINEAS");
  ASSERT_NE(lineas->findField("c_r"), nullptr);
  EXPECT_EQ(lineas->findField("c_r")->offset, 59u);
  EXPECT_EQ(lineas->findTag("entregas3")->keyExpr, "LEFT(TIPO,1)+CONTADO+PPARTE+NPARTE+DTOS(FECHA)");
  EXPECT_EQ(findTable("CONFIG")->defaultTag, "");
  EXPECT_EQ(findTable("LIQUID")->defaultTag, "MES");

  EXPECT_EQ(dataFileTables().size(), 18u);
  EXPECT_EQ(indexFileTables().size(), 17u);
  const auto& memo = memoFileTables();
  ASSERT_EQ(memo.size(), 13u);
  // GASTOS sits between PORTES and COMPRA although it has no memo field.
  const auto at = [&](const char* n) { return std::find(memo.begin(), memo.end(), n) - memo.begin(); };
  EXPECT_EQ(at("GASTOS"), at("PORTES") + 1);
  EXPECT_EQ(at("COMPRA"), at("GASTOS") + 1);
  EXPECT_FALSE(findTable("GASTOS")->hasMemo);

  EXPECT_EQ(tableFileName("client", "01"), "CLIENT01.DBF");
  EXPECT_EQ(indexFileName("CLIENT", "01"), "CLIENT01.CDX");
  EXPECT_EQ(memoFileName("CLIENT", "01"), "CLIENT01.FPT");
  EXPECT_EQ(sqlFileName("01"), "Korvex01.db");
  const auto all = companyFileNames("01", true);
  EXPECT_EQ(all.size(), 18u + 13u + 1u + 17u);
  EXPECT_EQ(companyFileNames("01", false).size(), 32u);
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
}

TEST(Catalogue, AgreesWithTheFilesOfAnotherEngine) {
  KORVEX_REQUIRE_FIXTURE("foreign-77");
  testutil::TempDir tmp;
  const std::string dir = testutil::copyFixture("foreign-77", tmp.path());
  auto& fsys = engine::FileSystem::get();

  for (const TableDef& t : catalogue()) {
    SCOPED_TRACE(t.name);
    // The fixture spells its extensions in lower case; the canonical names find them.
    const std::string dbf = companyFilePath(fsys, dir, tableFileName(t.name, "77"));
    ASSERT_TRUE(fsys.exists(dbf)) << dbf;
    EXPECT_NE(dbf, dir + "/" + tableFileName(t.name, "77"));
    EXPECT_EQ(fsys.exists(companyFilePath(fsys, dir, memoFileName(t.name, "77"))), t.hasMemo);
    EXPECT_EQ(fsys.exists(companyFilePath(fsys, dir, indexFileName(t.name, "77"))), t.hasIndex);

    const Header h = readHeader(dbf);
    EXPECT_EQ(static_cast<uint32_t>(h.recordLength), t.recordLength());
    ASSERT_EQ(h.fields.size(), t.fields.size());
    for (size_t i = 0; i < t.fields.size(); ++i) {
      const auto& want = t.fields[i];
      const auto& got = h.fields[i];
      EXPECT_EQ(got.name, want.name) << "campo " << i + 1;
      EXPECT_EQ(got.type, want.type) << want.name;
      EXPECT_EQ(got.width, want.width) << want.name;
      EXPECT_EQ(got.decimals, want.decimals) << want.name;
    }
  }
  EXPECT_TRUE(companyExists(fsys, dir, "77"));
  EXPECT_FALSE(companyExists(fsys, dir, "78"));

  // Every tag, in build order, with its key expression character for character.
  const auto manifest = readManifest(dir + "/manifest.txt");
  std::vector<std::tuple<std::string, std::string, std::string>> ours;
  for (const TableDef& t : catalogue())
    for (const TagDef& tag : t.tags) ours.emplace_back(t.name, tag.name, tag.keyExpr);
  ASSERT_EQ(manifest.size(), 66u);
  EXPECT_EQ(ours, manifest);
}

TEST(Catalogue, StatusCodesFitTheirFields) {
  // Kinds sharing a table must not collide, and each fills its TIPO field exactly, or
  // a scope on the kind would select a neighbour's range.
  const std::vector<std::string_view> lineKinds = {
      lineas::kExpense, lineas::kPurchaseNote, lineas::kPurchaseInvoice, lineas::kDriverAdvance,
      lineas::kDriverEconomicData, lineas::kVehicleIncident, lineas::kFreightOtherCharge};
  EXPECT_EQ(std::set<std::string_view>(lineKinds.begin(), lineKinds.end()).size(), lineKinds.size());
  for (auto k : lineKinds) EXPECT_EQ(k.size(), findTable("LINEAS")->findField("TIPO")->width);
  for (auto k : {tablas::kPaymentForm, tablas::kCountry, tablas::kPlace, tablas::kInvoiceSeries,
                 tablas::kRoutePrice})
    EXPECT_EQ(k.size(), findTable("TABLAS")->findField("TIPO")->width);
  for (auto k : {compra::kDeliveryNote, compra::kInvoice})
    EXPECT_EQ(k.size(), findTable("COMPRA")->findField("TIPO")->width);
  for (auto k : {bancos::kCompanyBank, bancos::kClientAccount})
    EXPECT_EQ(k.size(), findTable("BANCOS")->findField("TIPO")->width);
  for (auto k : {cartera::kSubjectClient, cartera::kSubjectSupplier, cartera::kSubjectDriver})
    EXPECT_EQ(k.size(), findTable("CARTER")->findField("TIPOSUJETO")->width);
  EXPECT_EQ(cartera::kEffectTypes.size(), 8u);
}

}  // namespace
}  // namespace korvex::data
