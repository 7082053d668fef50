// A freight-note listing of N rows printed to a PDF file through TListado: CPU time
// per run, and the process's peak resident memory during the run, which must stay
// flat from 10,000 to 100,000 rows (each finished page leaves memory for the file).
//
//   build/bench/bench_listing_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <string>

#include "core/date.h"
#include "core/decimal.h"
#include "reports/listado.h"
#include "reports/printer.h"

namespace {

using korvex::Date;
using korvex::Decimal;
using korvex::engine::Value;
using namespace korvex::reports;

// Peak resident set (VmHWM) in MiB since the last reset.
double peakRssMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

void resetPeakRss() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

void BM_ListadoPdf(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  QTemporaryDir dir;
  const std::string file = dir.filePath("listado.pdf").toStdString();
  const Date first = Date::fromYmd(2026, 1, 1).value();
  double before = 0, peak = 0;
  int pages = 0;
  for (auto _ : state) {
    resetPeakRss();
    before = peakRssMiB();
    Printer().StartDoc("Listado de albaranes", file);
    TListado l("Listado de albaranes", false);
    l.cHeading = "TRANSPORTES DEMO, S.L.";
    l.lFecha = true;
    l.AddColumn("Albaran", 'C', 9);
    l.AddColumn("Fecha", 'D', 10);
    l.AddColumn("Cliente", 'C', 30);
    l.AddColumn("Ruta", 'C', 20);
    l.AddColumn("Kilos", 'N', std::nullopt, std::nullopt, "@E 9,999,999");
    l.AddColumn("Importe", 'N', std::nullopt, std::nullopt, "@E 9,999,999.99");
    Decimal total;
    for (int i = 0; i < rows; ++i) {
      if (i % 500 == 0) l.AddGroup({"Cliente " + std::to_string(i / 500)});
      const Decimal amount = Decimal::fromScaled(12345 + i * 7, 2);
      total += amount;
      l.AddRow({Value::text(std::to_string(100000 + i) + "/26"), Value::date(first.addDays(i % 365)),
                Value::text("TRANSPORTES Y CONTENEDORES " + std::to_string(i % 97)), Value::text("MADRID - VALENCIA"),
                Value::number(Decimal(24000 + i % 1000)), Value::number(amount)});
    }
    l.AddTotal(std::nullopt, {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, Value::number(total)});
    l.End();
    pages = Printer().PagesStarted();
    Printer().EndDoc();
    peak = peakRssMiB();
  }
  state.counters["pages"] = pages;
  state.counters["rss_base_MiB"] = before;
  state.counters["rss_peak_MiB"] = peak;
  state.counters["rss_growth_MiB"] = peak - before;
}
BENCHMARK(BM_ListadoPdf)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
