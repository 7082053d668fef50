// The truck profitability analysis of 50 trucks over 12 months on a company of
// 200,000 freight notes (about 66,700 trip sheets, 30,000 fuel lines, a year of driver
// data), built once through `korvex-admin create` and `import` as
// scripts/bench-company.sh builds its company. Counters: records read by the run
// ("visitados") and the period's notes; a one-month run beside the year shows that what
// is read follows the period, not the company's size. Target: the year under 2 s of
// CPU per run.
//
//   build/bench/bench_explotacion_bench               (korvex-admin from build/bin)
//   KORVEX_BENCH_DIR=/tmp/exp build/bench/bench_explotacion_bench   keeps the company
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "core/ui.h"
#include "data/empresa.h"
#include "data/progress.h"
#include "settlements/explotacion.h"
#include "settlements/informe_explotacion.h"

namespace {

namespace fs = std::filesystem;
using namespace korvex;

constexpr int kNotes = 200000, kTrucks = 50, kDrivers = 60, kFuel = 30000;

std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
std::string zeros(int n, int w) {
  std::string s = std::to_string(n);
  return std::string(w > static_cast<int>(s.size()) ? w - s.size() : 0, '0') + s;
}

fs::path admin() {
  if (const char* a = std::getenv("KORVEX_ADMIN")) return a;
  return fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin" / "korvex-admin";
}

bool sh(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

// The company folder, built on first use.
fs::path company() {
  static fs::path dir = [] {
    fs::path d = std::getenv("KORVEX_BENCH_DIR") ? fs::path(std::getenv("KORVEX_BENCH_DIR"))
                                                  : fs::temp_directory_path() / "korvex-explotacion-bench";
    fs::create_directories(d);
    if (fs::exists(d / "built")) return d;
    const std::string a = "'" + admin().string() + "' --dir '" + d.string() + "' ";
    if (!sh(a + "--yes create 99 'PRUEBAS DE EXPLOTACION' >/dev/null 2>&1")) std::abort();
    std::mt19937 rng(7);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    {
      std::ofstream f(d / "camion.csv");
      f << "TIPO,CODIGO,MATRICULA\n";
      for (int t = 1; t <= kTrucks; ++t) f << "C," << zeros(t, 4) << ",M-" << zeros(t, 4) << "-BB\n";
      for (int t = 1; t <= kTrucks; ++t) f << "R," << zeros(100 + t, 4) << ",R-" << zeros(t, 4) << "-BB\n";
    }
    {
      std::ofstream f(d / "concep.csv");
      f << "CODIGO,NOMBRE,EXPLOT,CONTADO,REPARTIR\n000001,GASOIL,01,S,N\n";
    }
    const int sheets = kNotes / 3 + 1;
    std::vector<std::string> dates(static_cast<size_t>(sheets) + 1);
    {
      std::ofstream f(d / "partes.csv");
      f << "NUMERO,PERIODO,FECHA,CAMION,REMOLQUE,CONDUCTOR,KM_SAL,KM_LLEG,PORCAM,PORREM,KMCOND,EURKM\n";
      for (int s = 1; s <= sheets; ++s) {
        const int day = 1 + (s - 1) * 364 / sheets;
        const int m = std::min(12, 1 + day / 31 + (day % 31 ? 0 : 0)), dd = 1 + day % 28;
        dates[static_cast<size_t>(s)] = two(dd) + "/" + two(m) + "/2024";
        const int km = 200 + pick(600), sal = 100000 + pick(500000);
        f << zeros(s, 6) << ",24," << dates[static_cast<size_t>(s)] << "," << zeros(1 + pick(kTrucks), 4) << ","
          << zeros(101 + pick(kTrucks), 4) << "," << zeros(1 + pick(kDrivers), 6) << "," << sal << "," << sal + km
          << ",80,20," << km << ",0.05\n";
      }
    }
    {
      std::ofstream f(d / "portes.csv");
      f << "NUMERO,PERIODO,NALBARAN,PALBARAN,FALBARAN,CODCLI,UNDS,PRECIO,BASE,TOTAL\n";
      for (int i = 1; i <= kNotes; ++i) {
        const int s = (i - 1) / 3 + 1;
        const int base = 100 + pick(2000);
        f << zeros(s, 6) << ",24," << zeros(i, 6) << ",24," << dates[static_cast<size_t>(s)] << ","
          << zeros(1 + pick(500), 6) << ",1," << base << "," << base << "," << base << "\n";
      }
    }
    {
      std::ofstream f(d / "lineas.csv");
      f << "TIPO,NUMERO,PERIODO,NLINEA,PPARTE,NPARTE,FECHA,C_R,CAMION,CONCEPTO,CONTADO,CANTIDAD,IMPORTE,CAMBIO,"
           "CONDUCTOR,NOMINA,SSOCIAL,DIAS,EURDIA\n";
      for (int i = 1; i <= kFuel; ++i) {
        const int s = 1 + pick(sheets);
        f << "GA," << zeros(i, 6) << ",24,000001,24," << zeros(s, 6) << "," << dates[static_cast<size_t>(s)]
          << ",C," << zeros(1 + pick(kTrucks), 4) << ",000001,S," << 100 + pick(400) << "," << 150 + pick(500)
          << ",1,,0,0,0,0\n";
      }
      for (int c = 1; c <= kDrivers; ++c)
        for (int m = 1; m <= 12; ++m)
          f << "DC," << zeros(c * 12 + m, 6) << ",24,000001,,,28/" << two(m) << "/2024,,,,,0,0,1," << zeros(c, 6)
            << ",1800,600,22,40\n";
    }
    for (const char* t : {"camion", "concep", "partes", "portes", "lineas"}) {
      std::string table = t;
      for (char& ch : table) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      if (table == "CONCEP" || table == "CAMION" || table == "PARTES" || table == "PORTES" || table == "LINEAS")
        if (!sh(a + "import 99 " + table + " '" + (d / (std::string(t) + ".csv")).string() + "' >/dev/null 2>&1"))
          std::abort();
      fs::remove(d / (std::string(t) + ".csv"));
    }
    std::ofstream(d / "built") << "ok\n";
    return d;
  }();
  return dir;
}

data::TEmpresa& empresa() {
  static std::unique_ptr<data::TEmpresa> e = [] {
    fs::current_path(company());
    auto x = std::make_unique<data::TEmpresa>();
    x->cCodigo = "99";
    if (!x->Open()) std::abort();
    return x;
  }();
  return *e;
}

void Analysis(benchmark::State& state, const char* desde, const char* hasta, int months) {
  data::TEmpresa& e = empresa();
  settlements::PeticionExplotacion p;
  p.tipo = settlements::Analisis::Camiones;
  p.dDesde = Date::fromDtos(std::string(desde) + "01").value();
  p.dHasta = Date::fromDtos(std::string(hasta) + "01").value();
  uint64_t visited = 0;
  size_t lines = 0;
  for (auto _ : state) {
    data::NullProgress none;
    auto r = settlements::InformeExplotacion(e, p, none);
    lines = r->lineas.size();
    settlements::Explotacion x(e);
    state.PauseTiming();
    for (int t = 1; t <= kTrucks; ++t) x.Filas("C", zeros(t, 4), desde, hasta);
    visited = x.Visitados();
    state.ResumeTiming();
  }
  state.counters["visitados"] = static_cast<double>(visited);
  state.counters["notas_periodo"] = static_cast<double>(kNotes) * months / 12;
  state.counters["lineas_listado"] = static_cast<double>(lines);
}

void BM_ExpCamiYear(benchmark::State& s) { Analysis(s, "202401", "202412", 12); }
void BM_ExpCamiMonth(benchmark::State& s) { Analysis(s, "202406", "202406", 1); }
BENCHMARK(BM_ExpCamiYear)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExpCamiMonth)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
