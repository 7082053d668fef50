// The invoicing run over 5,000, 10,000 and 20,000 uninvoiced freight notes of 1,000
// clients (invoicing modes 1, 2 and 5 in turn), one series. Each iteration invoices a
// fresh company; building it is not timed. Reports notes per second; the time of one
// run is the iteration time (CPU time alongside, since the cores are shared).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "core/date.h"
#include "core/decimal.h"
#include "data/empresa.h"
#include "engine/tdbf.h"
#include "operations/facturacion.h"

namespace {

namespace fs = std::filesystem;
using korvex::Date;
using korvex::Decimal;
using korvex::data::TEmpresa;
using korvex::engine::TDbf;

constexpr int kClientes = 1000;

std::string code6(int n) {
  char b[8];
  std::snprintf(b, sizeof b, "%06d", n);
  return b;
}

// A company with the clients, a payment form, series 001 and `notas` notes.
std::unique_ptr<TEmpresa> company(int notas) {
  const fs::path dir = fs::temp_directory_path() / "korvex-facturacion-bench";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::current_path(dir);
  TDbf::SetCommitSync(false);  // building only; the run below syncs as in daily use
  auto e = std::make_unique<TEmpresa>();
  if (!e->Crear("01", "BENCH")) std::abort();
  {
    auto t = e->GetTablas();
    t->Append();
    t->PutText("TIPO", "FP");
    t->PutText("CODIGO", "001");
    t->PutNumber("NENVIOS", 1);
    t->PutNumber("D1VEN", 30);
    t->Append();
    t->PutText("TIPO", "SF");
    t->PutText("CODIGO", "001");
    t->PutText("PFACTURA", "26");
    t->RegUnlock();
  }
  {
    auto c = e->GetClientes();
    if (!c->FileLock() || !c->BeginBatch()) std::abort();
    for (int i = 1; i <= kClientes; ++i) {
      c->Append();
      c->PutText("CODIGO", code6(i));
      c->PutText("FACTURAS", i % 3 == 0 ? "2" : i % 7 == 0 ? "5" : "1");
      c->PutText("FPAGO", "001");
    }
    (void)c->EndBatch();
    c->FileUnlock();
  }
  std::mt19937 rng(7);
  auto p = e->GetPortes();
  if (!p->FileLock()) std::abort();
  for (int i = 1; i <= notas; ++i) {
    if (i % 2000 == 1) p->BeginBatch();
    p->Append();
    p->PutText("PERIODO", "26");
    p->PutText("NUMERO", code6(1 + i / 10));
    p->PutText("PALBARAN", "26");
    p->PutText("NALBARAN", code6(i));
    p->PutDate("FALBARAN",
               Date::fromYmd(2026, 1 + static_cast<int>(rng() % 11), 1 + static_cast<int>(rng() % 28)).value());
    p->PutText("SERIEF", "001");
    p->PutText("CODCLI", code6(1 + static_cast<int>(rng() % kClientes)));
    p->PutText("TIPOALBA", rng() % 10 == 0 ? "2" : "1");
    p->PutText("CAMION", code6(1 + static_cast<int>(rng() % 4)).substr(2));
    p->PutNumber("UNDS", 1);
    p->PutNumber("PRECIO", Decimal(static_cast<int64_t>(100 + rng() % 900)));
    p->PutNumber("BASE", p->GetNumber("PRECIO"));
    p->PutNumber("TIPOIVA", 21);
    p->PutNumber("TOTAL", (p->GetNumber("PRECIO") * Decimal(121) / Decimal(100)).round(2));
    if (i % 2000 == 0 || i == notas) (void)p->EndBatch();
  }
  p->FileUnlock();
  TDbf::SetCommitSync(true);
  return e;
}

void BM_FacturarPortes(benchmark::State& state) {
  const int notas = static_cast<int>(state.range(0));
  size_t facturas = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto e = company(notas);
    korvex::operations::ParamsFacturar prm;
    prm.dEmision = Date::fromYmd(2026, 12, 31).value();
    state.ResumeTiming();
    const auto r = korvex::operations::FacturarPortes(*e, prm);
    state.PauseTiming();
    if (!r.cError.empty() || !r.aRechazos.empty()) std::abort();
    facturas = r.aFacturas.size();
    e.reset();
    state.ResumeTiming();
  }
  state.counters["facturas"] = static_cast<double>(facturas);
  state.SetItemsProcessed(state.iterations() * notas);
}
BENCHMARK(BM_FacturarPortes)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
