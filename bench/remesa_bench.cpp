// A remittance of 5,000 receivables of 500 clients on 20 due dates: the automatic
// selection that puts them into the remittance, and the bank file written from it in each format
// (read, checked, built and replaced). The target is under a second for each. CPU time
// is reported beside the wall time, since the cores are shared.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "core/checkdigits.h"
#include "core/date.h"
#include "core/decimal.h"
#include "data/empresa.h"
#include "engine/tdbf.h"
#include "operations/ficheros_banco.h"
#include "operations/remesas.h"

namespace {

namespace fs = std::filesystem;
using korvex::Date;
using korvex::Decimal;
using korvex::data::TEmpresa;
using korvex::engine::TDbf;
using korvex::operations::FormatoBanco;

constexpr int kClientes = 500;
constexpr int kEfectos = 5000;

std::string code6(int n) {
  char b[8];
  std::snprintf(b, sizeof b, "%06d", n);
  return b;
}

void cuenta(TDbf& b, const char* tipo, const std::string& cliente, const std::string& codigo, int n) {
  const std::string eo = "2100" + code6(n).substr(2);
  const std::string numero = "00" + code6(n) + "00";
  const std::string ccc = eo + korvex::CALCULARDC("00" + eo).value() + korvex::CALCULARDC(numero).value() + numero;
  b.Append();
  b.PutText("TIPO", tipo);
  b.PutText("CODCLI", cliente);
  b.PutText("CODIGO", codigo);
  b.PutText("NOMBRE", "BANCO " + code6(n));
  b.PutText("IBAN", korvex::ibanFromAccount(ccc).value().substr(0, 4));
  b.PutText("ENTIDAD", ccc.substr(0, 4));
  b.PutText("OFICINA", ccc.substr(4, 4));
  b.PutText("CTRDIG", ccc.substr(8, 2));
  b.PutText("CUENTA", ccc.substr(10));
  b.PutText("BIC", n % 2 ? "CAIXESBBXXX" : "");
}

// The company, with every receivable pending.
TEmpresa& company() {
  static std::unique_ptr<TEmpresa> e = [] {
    const fs::path dir = fs::temp_directory_path() / "korvex-remesa-bench";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
    TDbf::SetCommitSync(false);
    auto e = std::make_unique<TEmpresa>();
    if (!e->Crear("01", "BENCH")) std::abort();
    {
      auto c = e->GetConfig();
      c->GoTop();
      c->RegLock();
      c->PutText("NIF", "B12345674");
      c->PutText("RAZON", "TRANSPORTES BENCH SL");
      c->RegUnlock();
    }
    {
      auto b = e->GetBancos();
      if (!b->FileLock() || !b->BeginBatch()) std::abort();
      cuenta(*b, "B", "", "000001", 0);
      for (int i = 1; i <= kClientes; ++i) cuenta(*b, "C", code6(i), "000001", i);
      (void)b->EndBatch();
      b->FileUnlock();
    }
    {
      auto c = e->GetClientes();
      if (!c->FileLock() || !c->BeginBatch()) std::abort();
      for (int i = 1; i <= kClientes; ++i) {
        c->Append();
        c->PutText("CODIGO", code6(i));
        c->PutText("NOMBRE", "CLIENTE N\xBA " + code6(i) + " CA\xD1" "ADA");
        c->PutText("NIF", "B" + code6(i) + "00");
        c->PutText("DOMICILIO", "CALLE MAYOR " + std::to_string(i));
        c->PutText("POBLACION", "MADRID");
        c->PutText("CPOSTAL", "28001");
        c->PutText("PROVINCIA", "MADRID");
      }
      (void)c->EndBatch();
      c->FileUnlock();
    }
    {
      auto r = e->GetRemesas();
      r->Append();
      r->PutText("PERIODO", "26");
      r->PutText("NUMERO", "000001");
      r->PutDate("FECHA", Date::fromYmd(2026, 3, 1).value());
      r->PutText("BANCO", "000001");
      r->RegUnlock();
    }
    std::mt19937 rng(11);
    auto t = e->GetCartera();
    if (!t->FileLock() || !t->BeginBatch()) std::abort();
    for (int i = 1; i <= kEfectos; ++i) {
      t->Append();
      t->PutText("CP", "C");
      t->PutText("TIPO", "R");
      t->PutText("PERIODO", "26");
      t->PutText("NUMERO", code6(i));
      t->PutText("NFACTURA", code6(i));
      t->PutText("PFACTURA", "26");
      t->PutDate("FECHA", Date::fromYmd(2026, 2, 1 + i % 28).value());
      t->PutDate("FFACTURA", Date::fromYmd(2026, 2, 1 + i % 28).value());
      t->PutDate("VTO", Date::fromYmd(2026, 3, 1 + static_cast<int>(rng() % 20)).value());
      t->PutText("TIPOSUJETO", "CL");
      t->PutText("SUJETO", code6(1 + static_cast<int>(rng() % kClientes)));
      t->PutText("BANCOCLI", "000001");
      const Decimal importe = Decimal::fromScaled(100 + static_cast<int64_t>(rng() % 500000), 2);
      t->PutNumber("IMPORTE", importe);
      t->PutNumber("PENDIENTE", importe);
    }
    (void)t->EndBatch();
    t->FileUnlock();
    TDbf::SetCommitSync(true);
    return e;
  }();
  return *e;
}

// The remittance's automatic selection (GENREME) over every pending receivable.
int Seleccionar(TEmpresa& e) {
  korvex::operations::Remesa r{"26", "000001", "000001", Date::fromYmd(2026, 3, 1).value()};
  korvex::operations::FiltroGenReme f;
  f.dAVto = Date::fromYmd(2026, 12, 31).value();
  f.dAEmision = f.dAVto;
  f.nTotal = Decimal::fromScaled(99999999999, 2);
  return static_cast<int>(korvex::operations::GENREME(e, r, f).aAnadidos.size());
}

// Every receivable pending again (not measured: it sets the next iteration up).
void Liberar(TEmpresa& e) {
  auto t = e.GetClone("CARTER", "NREMESA");
  t->SetScope("C26000001");
  std::vector<uint32_t> recs;
  for (t->GoTop(); !t->Eof(); t->Skip()) recs.push_back(t->Recno());
  t->ClearScope();
  if (!t->FileLock() || !t->BeginBatch()) std::abort();
  for (uint32_t r : recs) {
    t->Goto(r);
    t->PutText("PREMESA", "");
    t->PutText("NREMESA", "");
    t->PutText("BANCO", "");
    t->PutDate("FREMESA", Date());
  }
  (void)t->EndBatch();
  t->FileUnlock();
}

void BM_Seleccion(benchmark::State& state) {
  TEmpresa& e = company();
  int n = 0;
  for (auto _ : state) {
    n = Seleccionar(e);
    state.PauseTiming();
    if (n != kEfectos) std::abort();
    Liberar(e);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Seleccion)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();

void BM_Fichero(benchmark::State& state) {
  TEmpresa& e = company();
  if (Seleccionar(e) != kEfectos) std::abort();
  const auto f = static_cast<FormatoBanco>(state.range(0));
  const std::string path = (fs::temp_directory_path() / "korvex-remesa-bench" / "remesa.out").string();
  for (auto _ : state) {
    const auto r = korvex::operations::FicheroRemesa(e, f, "26", "000001", path);
    if (!r.lHecho || r.nRecibos != kEfectos) {
      std::fprintf(stderr, "%s\n", r.cError.c_str());
      std::abort();
    }
  }
  Liberar(e);
  state.SetItemsProcessed(state.iterations() * kEfectos);
  state.SetLabel(f == FormatoBanco::kSepaPlano ? "SEPA plano"
                 : f == FormatoBanco::kNorma19 ? "Norma 19"
                 : f == FormatoBanco::kNorma58 ? "Norma 58"
                                               : "SEPA XML");
}
BENCHMARK(BM_Fichero)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
