// A backup of a 200 MB company: the freight notes and their lines filled with rows of the
// real shape, the tables held whole while they are read. Reports source megabytes per
// second of CPU time (one core) and how long the company was held.
//
// The company is built once in KORVEX_BENCH_DIR (default /tmp/korvex-copias-bench) and
// kept there for later runs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "core/date.h"
#include "core/decimal.h"
#include "data/catalogue.h"
#include "data/copias.h"
#include "data/empresa.h"
#include "engine/tdbf.h"

namespace {

namespace fs = std::filesystem;
using korvex::Date;
using korvex::Decimal;
using korvex::data::TEmpresa;
using korvex::engine::TDbf;

constexpr uint64_t kTarget = 200ull * 1000 * 1000;
constexpr const char* kCode = "77";

uint64_t companyBytes() {
  uint64_t total = 0;
  for (const auto& n : korvex::data::archivosEmpresa(kCode))
    if (fs::exists(n)) total += fs::file_size(n);
  return total;
}

std::string folder() {
  const char* d = std::getenv("KORVEX_BENCH_DIR");
  return d && *d ? d : "/tmp/korvex-copias-bench";
}

// Appends rows until the company's files reach kTarget bytes.
void fill(TDbf& t, std::mt19937& rng, uint64_t until) {
  static const char* materials[] = {"PALETS DE CERAMICA", "BOBINAS DE ACERO", "CEREAL A GRANEL", "MAQUINARIA",
                                    "FRUTA REFRIGERADA", "MATERIAL DE CONSTRUCCION"};
  char buf[16];
  int n = 0;
  while (companyBytes() < until) {
    for (int i = 0; i < 5000; ++i, ++n) {
      t.Append();
      std::snprintf(buf, sizeof buf, "%06d", n % 999999 + 1);
      const int f = t.FCount();
      for (int k = 1; k <= f; ++k) {
        const std::string name = t.FieldName(k);
        if (name == "NUMERO" || name == "NALBARAN") t.PutText(name, buf);
        else if (name == "PERIODO" || name == "PALBARAN") t.PutText(name, "26");
        else if (name == "MATERIAL" || name == "CONCEPTO") t.PutText(name, materials[rng() % 6]);
        else if (name == "CODCLI" || name == "ORIGEN" || name == "DESTINO") {
          std::snprintf(buf, sizeof buf, "%06u", static_cast<unsigned>(rng() % 400));
          t.PutText(name, buf);
        } else if (name == "KMS" || name == "PRECIO" || name == "TOTAL" || name == "BASE" || name == "IMPORTE") {
          t.PutNumber(name, Decimal(static_cast<int64_t>(rng() % 200000)) / Decimal(100));
        } else if (name == "FALBARAN" || name == "FECHA") {
          t.PutDate(name, Date::fromJulian(2461000 + static_cast<int32_t>(rng() % 365)));
        }
      }
    }
    t.Commit();
  }
}

bool makeCompany() {
  fs::create_directories(folder());
  fs::current_path(folder());
  if (korvex::data::companyExists(korvex::engine::FileSystem::get(), "", kCode) && companyBytes() >= kTarget)
    return true;
  for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
  TDbf::SetCommitSync(false);
  TEmpresa e;
  if (!e.ChkEmpresa(kCode, false) || !e.Crear(kCode, "VELOCIDAD DE COPIAS")) return false;
  e.Close();
  std::mt19937 rng(7);
  for (const char* table : {"PORTES", "LINEAS"}) {
    TDbf t;
    t.New(korvex::data::tableFileName(table, kCode), std::string("BENCH") + table, true, "");
    if (!t.Open(true, false) || !t.BeginLoad()) return false;
    fill(t, rng, std::string(table) == "PORTES" ? kTarget * 6 / 10 : kTarget);
    if (!t.EndLoad()) return false;
    t.Close();
  }
  TDbf::SetCommitSync(true);
  return true;
}

void BM_BackupCompany(benchmark::State& state) {
  if (!makeCompany()) {
    state.SkipWithError("no se pudo crear la empresa de prueba");
    return;
  }
  const uint64_t bytes = companyBytes();
  double lock = 0;
  for (auto _ : state) {
    korvex::data::OpcionesCopia o;
    o.empresas = {kCode};
    o.formatos = false;
    o.destino = "copia.zip";
    korvex::data::NullProgress sink;
    auto r = korvex::data::HacerCopia(o, sink);
    if (!r.ok) {
      state.SkipWithError(r.mensaje.c_str());
      return;
    }
    lock = std::max(lock, r.segundosBloqueo);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["bloqueo_s"] = lock;
  state.counters["zip_MB"] = static_cast<double>(fs::file_size("copia.zip")) / 1e6;
}
BENCHMARK(BM_BackupCompany)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
