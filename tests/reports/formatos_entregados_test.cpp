// The formats shipped in formats/: each .FTO is what our writer makes of the readable
// source beside it, loads against the shipped catalogue, and is copied into a data
// folder only where that folder lacks it.
//
// After changing a source, write the files again with
//   KORVEX_ESCRIBIR_FORMATOS=1 build/tests/reports_tests --gtest_filter='FormatosEntregados.*'
#include "reports/formatos_entregados.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "../engine/temp_dir.h"
#include "reports/ficheros.h"
#include "reports/formato.h"
#include "reports/frn.h"
#include "reports/frn_texto.h"
#include "reports/fto_texto.h"
#include "data/catalogue.h"
#include "engine/expr.h"
#include "engine/expr_scope.h"

namespace korvex::reports {
namespace {

namespace fs = std::filesystem;

fs::path shipped() { return fs::path(KORVEX_SOURCE_DIR) / "formats"; }

std::string kindOf(const std::string& name) {
  const std::string p = name.substr(0, 4);
  if (p == "FACT") return "FACTURA";
  if (p == "REME") return "REMESA";
  if (p == "RECI") return "RECIBO";
  if (p == "CHEQ") return "CHEQUE";
  return "";
}

// A print format is a source with its .FTO beside it; every other source is a listing
// format (FACT_T01 lists invoices, FACT___1 prints them).
bool esImpreso(const std::string& stem) { return fs::exists(shipped() / (stem + ".FTO")); }

// A table of the catalogue as expressions see it: its fields on a blank record.
class TablaCatalogo : public engine::RecordSource {
 public:
  explicit TablaCatalogo(const data::TableDef& t) : t_(t), rec_(t.recordLength(), ' ') {}
  const std::vector<engine::FieldDesc>& fieldDescs() const override { return t_.fields; }
  const char* recordData() const override { return rec_.data(); }
  uint32_t recordLength() const override { return static_cast<uint32_t>(rec_.size()); }
  std::string memoText(int) const override { return {}; }

 private:
  const data::TableDef& t_;
  std::string rec_;
};

const char* tablaDe(const std::string& stem) {
  const struct {
    const char* prefix;
    const char* table;
  } map[] = {{"CLIE", "CLIENT"}, {"PROVEE", "PROVEE"}, {"COND", "CONDUC"}, {"CAMI", "CAMION"},
             {"REMO", "CAMION"}, {"BANC", "BANCOS"},   {"CONC", "CONCEP"}, {"DEST", "TABLAS"},
             {"PAIS", "TABLAS"}, {"FPAG", "TABLAS"},   {"PRECKM", "PRECKM"}, {"TARIFA", "TABLAS"},
             {"PRECIO", "TABLAS"}, {"DATOSC", "LINEAS"}, {"INCICA", "LINEAS"}, {"INCIRE", "LINEAS"},
             {"PARTES", "PARTES"}, {"PORTES", "PORTES"}, {"FACT", "PORTES"}, {"FACR", "PORTES"},
             {"COMR", "COMPRA"}, {"FCOR", "COMPRA"}, {"COMD", "LINEAS"}, {"FCOM", "LINEAS"},
             {"GASTOS", "LINEAS"}, {"CARTE", "CARTER"}, {"CARBAN", "CARTER"}, {"CARPAG", "CARTER"},
             {"CARCLI", "CARTER"}, {"REMEDT", "CARTER"}, {"REMESA", "REMESA"},
             {"GAS", "LINEAS"}, {"EXTGAS", "LINEAS"}, {"POR", "PORTES"}, {"PAR", "PARTES"}};
  for (const auto& m : map)
    if (stem.rfind(m.prefix, 0) == 0) return m.table;
  return nullptr;
}

TEST(FormatosEntregados, EachListingFormatIsItsReadableSourceWritten) {
  const bool write = std::getenv("KORVEX_ESCRIBIR_FORMATOS") != nullptr;
  int sources = 0;
  for (const auto& e : fs::directory_iterator(shipped())) {
    const std::string stem = e.path().stem().string();
    if (e.path().extension() != ".txt" || esImpreso(stem)) continue;
    ++sources;
    SCOPED_TRACE(stem);
    auto f = FrnDesdeTexto(*LeerEntero(e.path().string()));
    ASSERT_TRUE(f.isOk()) << f.message();
    auto bytes = EscribirFrn(*f);
    ASSERT_TRUE(bytes.isOk()) << bytes.message();
    const fs::path frn = shipped() / (stem + ".FRN");
    if (write) {
      ASSERT_TRUE(Sustituir(frn.string(), *bytes).isOk());
    }
    auto onDisk = LeerEntero(frn.string());
    ASSERT_TRUE(onDisk.isOk()) << frn;
    EXPECT_EQ(*onDisk, *bytes) << frn << " differs from its source: write it again (see the top of this file)";
    auto again = FrnDesdeTexto(FrnATexto(*f));
    ASSERT_TRUE(again.isOk());
    EXPECT_EQ(*EscribirFrn(*again), *bytes);
    // Every column reads fields its window's table has.
    const char* table = tablaDe(stem);
    ASSERT_NE(table, nullptr) << "which table does " << stem << " list?";
    TablaCatalogo t(*data::findTable(table));
    // The sums the summary invoice listing publishes for its formats...
    engine::ExprScope sums;
    for (const char* n : {"MBASE", "MIVA", "MIRPF", "MTOTAL"}) sums.set(n, engine::Value::number(Decimal()));
    // What the statements' listings lend their formats: the partial kilometres.
    sums.define("PARCIAL", engine::ValueType::Numeric, {engine::ValueType::Numeric}, 1,
                [](const std::vector<engine::Value>&) { return engine::Value::number(Decimal()); });
    // ...and the drawee's name the portfolio listings offer.
    sums.define("_SUJETO", engine::ValueType::Character, {engine::ValueType::Character, engine::ValueType::Character},
                2, [](const std::vector<engine::Value>&) { return engine::Value::text(""); });
    for (const TFrnColumn& c : f->aColumns) {
      auto x = engine::Expression::compile(c.cText, t, nullptr, &sums);
      EXPECT_TRUE(x.isOk()) << c.cText << ": " << x.message();
    }
    EXPECT_NE(stem.find('_'), std::string::npos);
  }
  EXPECT_EQ(sources, 46);
}

TEST(FormatosEntregados, EachPrintFormatIsItsReadableSourceWritten) {
  const bool write = std::getenv("KORVEX_ESCRIBIR_FORMATOS") != nullptr;
  int sources = 0;
  for (const auto& e : fs::directory_iterator(shipped())) {
    if (e.path().extension() != ".txt" || !esImpreso(e.path().stem().string())) continue;
    ++sources;
    const std::string stem = e.path().stem().string();
    SCOPED_TRACE(stem);
    auto text = LeerEntero(e.path().string());
    ASSERT_TRUE(text.isOk());
    auto f = FtoDesdeTexto(*text);
    ASSERT_TRUE(f.isOk()) << f.message();
    auto bytes = EscribirFto(*f);
    ASSERT_TRUE(bytes.isOk()) << bytes.message();
    const fs::path fto = shipped() / (stem + ".FTO");
    if (write) {
      ASSERT_TRUE(Sustituir(fto.string(), *bytes).isOk());
    }
    auto onDisk = LeerEntero(fto.string());
    ASSERT_TRUE(onDisk.isOk()) << fto << ": " << onDisk.message();
    EXPECT_EQ(*onDisk, *bytes) << fto << " differs from its source: write it again (see the top of this file)";

    // The text form reads back as the same format.
    auto again = FtoDesdeTexto(FtoATexto(*f));
    ASSERT_TRUE(again.isOk()) << again.message();
    EXPECT_EQ(*again, *f);

    // It loads against the shipped catalogue (every section known to its kind).
    TFormato fmt(kindOf(stem), shipped().string());
    ASSERT_TRUE(fmt.Cargar(fto.string()).isOk());
    EXPECT_EQ(fmt.nVersion, 140);
    EXPECT_NE(stem.find('_'), std::string::npos) << "shipped formats carry '_' so the choosers protect them";
  }
  EXPECT_EQ(sources, 4);
}

TEST(FormatosEntregados, CopiedIntoTheDataFolderOnlyWhereMissing) {
  enginetest::TempDir data;
  ASSERT_TRUE(Sustituir(data.file("fact___1.fto"), "mio").isOk());  // the user's own, other case
  std::vector<std::string> copied;
  ASSERT_TRUE(InstalarFormatos(shipped().string(), data.path().string(), &copied).isOk());
  EXPECT_EQ(std::find(copied.begin(), copied.end(), "FACT___1.FTO"), copied.end());
  EXPECT_NE(std::find(copied.begin(), copied.end(), "Impresos.cnf"), copied.end());
  EXPECT_NE(std::find(copied.begin(), copied.end(), "REME___1.FTO"), copied.end());
  EXPECT_NE(std::find(copied.begin(), copied.end(), "CLIE___1.FRN"), copied.end());
  EXPECT_EQ(*LeerEntero(data.file("fact___1.fto")), "mio");
  EXPECT_FALSE(fs::exists(data.file("FACT___1.txt")));  // sources stay in the installation
  EXPECT_EQ(*LeerEntero(data.file("REME___1.FTO")), *LeerEntero((shipped() / "REME___1.FTO").string()));

  // A second run finds everything in place.
  copied.clear();
  ASSERT_TRUE(InstalarFormatos(shipped().string(), data.path().string(), &copied).isOk());
  EXPECT_TRUE(copied.empty());
}

}  // namespace
}  // namespace korvex::reports
