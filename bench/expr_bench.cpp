// Key and filter evaluation rates of the expression language. Index maintenance
// evaluates every tag's key on each append (12 tags on the freight notes) and every
// key of a table in a rebuild, so keys per second is the figure that matters.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/expr.h"
#include "engine/record.h"

namespace {

using korvex::engine::Expression;
using korvex::engine::FieldDesc;
using korvex::engine::RecordSource;

// The freight-note table's leading fields and a batch of distinct records.
class BenchTable : public RecordSource {
 public:
  BenchTable() {
    const struct { const char* n; char t; uint16_t w; } specs[] = {
        {"NUMERO", 'C', 6},   {"PERIODO", 'C', 2},  {"NALBARAN", 'C', 6}, {"PALBARAN", 'C', 2},
        {"CMR", 'C', 10},     {"FALBARAN", 'D', 8}, {"SERIEF", 'C', 3},   {"NFACTURA", 'C', 6},
        {"PFACTURA", 'C', 2}, {"FFACTURA", 'D', 8}, {"REMOLQUE", 'C', 4}, {"CAMION", 'C', 4},
        {"CAMION2", 'C', 4},  {"CONDUCTOR", 'C', 6}, {"CONDUCTO2", 'C', 6}, {"CODCLI", 'C', 6},
        {"ORIGEN", 'C', 6},   {"DESTINO", 'C', 6},  {"MATERIAL", 'C', 50}, {"TIPOALBA", 'C', 1},
        {"KMS", 'N', 9}};
    uint32_t off = 1;
    for (const auto& s : specs) {
      FieldDesc f;
      f.name = s.n;
      f.type = s.t;
      f.width = s.w;
      f.offset = off;
      off += s.w;
      fields_.push_back(f);
    }
    length_ = off;
    for (int r = 0; r < 1024; ++r) {
      std::string rec(length_, ' ');
      auto put = [&](const char* name, const std::string& v) {
        const FieldDesc& f = fields_[static_cast<size_t>(korvex::engine::findField(fields_, name))];
        rec.replace(f.offset, v.size(), v);
      };
      const std::string n = std::to_string(100000 + r * 7);
      put("NUMERO", n);
      put("PERIODO", "24");
      put("NALBARAN", n);
      put("PALBARAN", "24");
      put("FALBARAN", "2024" + std::to_string(10 + r % 3) + std::to_string(10 + r % 18));
      put("SERIEF", "A01");
      put("CODCLI", std::to_string(200000 + r % 97));
      put("CAMION", std::to_string(1000 + r % 13));
      put("REMOLQUE", std::to_string(2000 + r % 11));
      put("CONDUCTOR", std::to_string(300000 + r % 17));
      put("ORIGEN", std::to_string(400000 + r % 23));
      put("DESTINO", std::to_string(500000 + r % 29));
      put("MATERIAL", "palets de material " + std::to_string(r));
      put("TIPOALBA", "S");
      put("KMS", "    123.5");
      records_.push_back(rec);
    }
  }
  const std::vector<FieldDesc>& fieldDescs() const override { return fields_; }
  const char* recordData() const override { return records_[0].data(); }
  uint32_t recordLength() const override { return length_; }
  std::string memoText(int) const override { return {}; }

  const std::vector<std::string>& records() const { return records_; }

 private:
  std::vector<FieldDesc> fields_;
  uint32_t length_ = 0;
  std::vector<std::string> records_;
};

const BenchTable& table() {
  static const BenchTable t;
  return t;
}

Expression compiled(const char* text) {
  auto e = Expression::compile(text, table());
  if (!e) std::abort();
  return std::move(*e);
}

void runKeys(benchmark::State& state, const std::vector<Expression>& keys) {
  const auto& recs = table().records();
  std::string out;
  out.reserve(256);
  size_t r = 0;
  for (auto _ : state) {
    const char* rec = recs[r++ & 1023].data();
    for (const Expression& k : keys) {
      k.evalText(rec, out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
}

void BM_FlatKey(benchmark::State& state) {
  runKeys(state, {compiled("CODCLI+DTOS(FALBARAN)+PERIODO+NUMERO")});
}
BENCHMARK(BM_FlatKey);

void BM_FlatKeyUpper(benchmark::State& state) {
  runKeys(state, {compiled("SERIEF+UPPER(MATERIAL)+DTOS(FALBARAN)")});
}
BENCHMARK(BM_FlatKeyUpper);

// All twelve tags of the freight notes, as one append maintains them.
void BM_FreightNoteTags(benchmark::State& state) {
  std::vector<Expression> keys;
  for (const char* k : {"PERIODO+NUMERO+PALBARAN+NALBARAN", "PALBARAN+NALBARAN",
                        "SERIEF+PALBARAN+NALBARAN",
                        "SERIEF+PFACTURA+NFACTURA+CODCLI+TIPOALBA+DTOS(FALBARAN)",
                        "SERIEF+PFACTURA+NFACTURA+CODCLI+TIPOALBA+ORIGEN+DESTINO+MATERIAL+DTOS(FALBARAN)",
                        "SERIEF+PFACTURA+NFACTURA+CODCLI+TIPOALBA+CAMION+REMOLQUE+DTOS(FALBARAN)",
                        "CAMION+DTOS(FALBARAN)", "REMOLQUE+DTOS(FALBARAN)", "CODCLI+DTOS(FALBARAN)",
                        "CONDUCTOR+DTOS(FALBARAN)", "ORIGEN+DESTINO+DTOS(FALBARAN)",
                        "DESTINO+DTOS(FALBARAN)"})
    keys.push_back(compiled(k));
  runKeys(state, keys);
}
BENCHMARK(BM_FreightNoteTags);

// The same key through the general evaluator (the date arithmetic defeats flattening).
void BM_TreeKey(benchmark::State& state) {
  runKeys(state, {compiled("CODCLI+DTOS(FALBARAN+0)+PERIODO+NUMERO")});
}
BENCHMARK(BM_TreeKey);

void BM_Filter(benchmark::State& state) {
  const Expression f = compiled(
      "DTOS( FALBARAN ) >= '20241015' .AND. DTOS( FALBARAN ) <= '20241120' .AND. "
      "CODCLI = '2000' .AND. !DELETED()");
  const auto& recs = table().records();
  size_t r = 0, hits = 0;
  for (auto _ : state) hits += f.evalBool(recs[r++ & 1023].data());
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_Filter);

void BM_FilterNumeric(benchmark::State& state) {
  const Expression f = compiled("KMS > 100 .AND. 'material 1' $ MATERIAL");
  const auto& recs = table().records();
  size_t r = 0, hits = 0;
  for (auto _ : state) hits += f.evalBool(recs[r++ & 1023].data());
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_FilterNumeric);

void BM_Compile(benchmark::State& state) {
  for (auto _ : state) {
    auto e = Expression::compile(
        "SERIEF+PFACTURA+NFACTURA+CODCLI+TIPOALBA+ORIGEN+DESTINO+MATERIAL+DTOS(FALBARAN)", table());
    benchmark::DoNotOptimize(e);
  }
}
BENCHMARK(BM_Compile);

}  // namespace

BENCHMARK_MAIN();
