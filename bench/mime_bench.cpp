// The MIME of a mail carrying a 20 MB PDF: reading it and encoding it in Base64 lines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "mail/mime.h"

namespace {

void BM_Mime20MbPdf(benchmark::State& state) {
  const auto file = std::filesystem::temp_directory_path() / "korvex-bench-20mb.pdf";
  {
    std::ofstream out(file, std::ios::binary);
    std::string chunk(1 << 20, '\0');
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 131 % 251);
    for (int i = 0; i < 20; ++i) out << chunk;
  }
  korvex::mail::MailMessage m;
  m.from = "facturas@transportes.es";
  m.to = {"cliente@example.com"};
  m.subject = "Factura 000123/26";
  m.text = "Adjuntamos la factura.";
  m.attachments = {{"Factura.pdf", file.string()}};
  size_t bytes = 0;
  for (auto _ : state) {
    auto mime = korvex::mail::buildMime(m);
    if (!mime) state.SkipWithError(mime.message().c_str());
    bytes = mime->size();
    benchmark::DoNotOptimize(mime->data());
  }
  state.counters["mime_MB"] = static_cast<double>(bytes) / (1 << 20);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (20 << 20));
  std::filesystem::remove(file);
}
BENCHMARK(BM_Mime20MbPdf)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
