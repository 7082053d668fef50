// The freight-note table at its real shape (42 fields, 12 tags) through TDbf:
//   - append opened shared, one record lock per append, all 12 tags kept current;
//   - the same appends opened exclusively, into a table of their own;
//   - seeks on NALBARAN;
//   - the ordered walk of CLIENTE;
//   - rebuilding the 12 tags.
// The benchmarks run in this order on one table of kRecords records built by the first.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/date.h"
#include "core/decimal.h"
#include "engine/tdbf.h"

namespace {

using korvex::Date;
using korvex::Decimal;
using korvex::engine::FieldDesc;
using korvex::engine::TDbf;

constexpr int kRecords = 100000;

FieldDesc C(const char* n, uint16_t w) { return {n, 'C', w, 0, 0}; }
FieldDesc N(const char* n, uint16_t w, uint8_t d) { return {n, 'N', w, d, 0}; }
FieldDesc D(const char* n) { return {n, 'D', 8, 0, 0}; }
FieldDesc M(const char* n) { return {n, 'M', 10, 0, 0}; }

const std::vector<FieldDesc> kPortes = {
    C("NUMERO", 6),    C("PERIODO", 2),   C("NALBARAN", 6),  C("PALBARAN", 2),  C("CMR", 10),
    D("FALBARAN"),     C("SERIEF", 3),    C("NFACTURA", 6),  C("PFACTURA", 2),  D("FFACTURA"),
    C("REMOLQUE", 4),  C("CAMION", 4),    C("CAMION2", 4),   C("CONDUCTOR", 6), C("CONDUCTO2", 6),
    C("CODCLI", 6),    C("ORIGEN", 6),    C("DESTINO", 6),   C("MATERIAL", 50), C("FPAGO", 3),
    N("KMS", 9, 2),    C("TARIFA", 1),    C("NUND", 5),      N("UNDS", 14, 4),  N("PRECIO", 14, 4),
    N("DTO", 6, 2),    N("OTROS", 14, 4), N("BASE", 14, 4),  N("TIPOIVA", 6, 2), N("IVA", 14, 4),
    N("TIPOIRPF", 6, 2), N("IRPF", 14, 4), N("TOTAL", 14, 2), N("CAMBIO", 14, 6), C("MONEDA", 3),
    C("FMONEDA", 3),   C("CONTA", 1),     C("CARTERA", 1),   C("TIPOALBA", 1),  C("NORIGEN", 40),
    C("NDESTINO", 40), M("OBSERVA"),
};

const std::vector<std::pair<const char*, const char*>> kTags = {
    {"NUMERO", "PERIODO+NUMERO+PALBARAN+NALBARAN"},
    {"NALBARAN", "PALBARAN+NALBARAN"},
    {"SERIENALBA", "SERIEF+PALBARAN+NALBARAN"},
    {"NFACTURA", "SERIEF+PFACTURA+NFACTURA+CODCLI+TIPOALBA+DTOS(FALBARAN)"},
    {"NFACTRUTA", "SERIEF+PFACTURA+NFACTURA+CODCLI+TIPOALBA+ORIGEN+DESTINO+MATERIAL+DTOS(FALBARAN)"},
    {"NFACTCAMI", "SERIEF+PFACTURA+NFACTURA+CODCLI+TIPOALBA+CAMION+REMOLQUE+DTOS(FALBARAN)"},
    {"CAMION", "CAMION+DTOS(FALBARAN)"},
    {"REMOLQUE", "REMOLQUE+DTOS(FALBARAN)"},
    {"CLIENTE", "CODCLI+DTOS(FALBARAN)"},
    {"CONDUCTOR", "CONDUCTOR+DTOS(FALBARAN)"},
    {"RUTA", "ORIGEN+DESTINO+DTOS(FALBARAN)"},
    {"DESTINO", "DESTINO+DTOS(FALBARAN)"},
};

std::string zeros(long n, int width) {
  std::string s = std::to_string(n);
  return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, '0') + s;
}

// KORVEX_TABLE_BENCH_DIR names a folder that keeps the table between runs (for
// profiling one benchmark with --benchmark_filter); the append benchmark is then skipped
// once the table is full.
struct Table {
  std::filesystem::path dir;
  std::string path;
  bool keep = false;
  explicit Table(const char* file = "PORTES01.DBF") {
    if (const char* d = std::getenv("KORVEX_TABLE_BENCH_DIR")) {
      dir = d;
      keep = true;
    } else {
      std::random_device rd;
      dir = std::filesystem::temp_directory_path() / ("korvex-table-bench-" + std::to_string(rd()));
    }
    std::filesystem::create_directories(dir);
    path = (dir / file).string();
    if (keep && std::filesystem::exists(path)) return;
    if (!TDbf::Create(path, kPortes)) std::abort();
    TDbf t;
    t.New(path);
    if (!t.Open(true, false)) std::abort();
    for (const auto& [name, key] : kTags)
      if (!t.CreateTag(name, key)) std::abort();
  }
  ~Table() {
    if (keep) return;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Table& table() {
  static Table t;
  return t;
}

// One freight note as a user would type it, into the record Append made current.
void fillNote(TDbf& t, long n, std::mt19937& rng) {
  static const Date base = *Date::fromYmd(2024, 1, 1);
  t.PutText("NUMERO", zeros(n / 3 + 1, 6));
  t.PutText("PERIODO", "24");
  t.PutText("NALBARAN", zeros(n, 6));
  t.PutText("PALBARAN", "24");
  t.PutDate("FALBARAN", base.addDays(static_cast<int>(rng() % 365)));
  t.PutText("SERIEF", "A");
  t.PutText("CAMION", zeros(rng() % 40, 4));
  t.PutText("REMOLQUE", zeros(rng() % 40, 4));
  t.PutText("CONDUCTOR", zeros(rng() % 60, 6));
  t.PutText("CODCLI", zeros(rng() % 500, 6));
  t.PutText("ORIGEN", zeros(rng() % 300, 6));
  t.PutText("DESTINO", zeros(rng() % 300, 6));
  t.PutText("MATERIAL", "PALETS " + std::to_string(rng() % 50));
  t.PutNumber("UNDS", Decimal(static_cast<int>(rng() % 30)));
  t.PutNumber("PRECIO", Decimal::fromScaled(static_cast<int64_t>(rng() % 100000), 2));
  t.PutNumber("TOTAL", Decimal::fromScaled(static_cast<int64_t>(rng() % 1000000), 2));
}

void BM_AppendSharedTwelveTags(benchmark::State& state) {
  TDbf t;
  t.New(table().path);
  if (!t.Open(false, false)) return state.SkipWithError("open");
  if (table().keep && t.RecCount() >= kRecords) return state.SkipWithError("table already full");
  std::mt19937 rng(7);
  long n = 0;
  for (auto _ : state) {
    if (!t.Append()) return state.SkipWithError("append");
    fillNote(t, ++n, rng);
    t.RegUnlock();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendSharedTwelveTags)->Iterations(kRecords)->Unit(benchmark::kMillisecond);

// The same appends into a table of their own opened exclusively (no locks, no version
// checks), which the benchmarks after this one do not use.
void BM_AppendExclusiveTwelveTags(benchmark::State& state) {
  static Table own("PORTES02.DBF");
  TDbf t;
  t.New(own.path);
  if (!t.Open(true, false)) return state.SkipWithError("open");
  if (own.keep && t.RecCount() >= kRecords) return state.SkipWithError("table already full");
  std::mt19937 rng(7);
  long n = 0;
  for (auto _ : state) {
    if (!t.Append()) return state.SkipWithError("append");
    fillNote(t, ++n, rng);
    t.RegUnlock();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendExclusiveTwelveTags)->Iterations(kRecords)->Unit(benchmark::kMillisecond);

void BM_SeekNalbaran(benchmark::State& state) {
  TDbf t;
  t.New(table().path, "", false, "NALBARAN");
  if (!t.Open(false, false)) return state.SkipWithError("open");
  std::mt19937 rng(11);
  const long count = t.RecCount();
  long misses = 0;
  for (auto _ : state) {
    if (!t.Seek("24" + zeros(static_cast<long>(rng() % count) + 1, 6))) ++misses;
  }
  if (misses) state.SkipWithError("seek missed");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SeekNalbaran)->Iterations(kRecords)->Unit(benchmark::kMillisecond);

void BM_WalkCliente(benchmark::State& state) {
  TDbf t;
  t.New(table().path, "", false, "CLIENTE");
  if (!t.Open(false, false)) return state.SkipWithError("open");
  long records = 0;
  for (auto _ : state) {
    for (t.GoTop(); !t.Eof(); t.Skip()) ++records;
  }
  state.SetItemsProcessed(records);
}
BENCHMARK(BM_WalkCliente)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_ReindexTwelveTags(benchmark::State& state) {
  TDbf t;
  t.New(table().path);
  if (!t.Open(true, false)) return state.SkipWithError("open");
  const long keys = static_cast<long>(t.RecCount()) * static_cast<long>(kTags.size());
  for (auto _ : state) {
    if (!t.Reindex()) return state.SkipWithError("reindex");
  }
  state.SetItemsProcessed(keys * state.iterations());
}
BENCHMARK(BM_ReindexTwelveTags)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
