// Loading a data file: a 10^6-row, 3-column file against reading its bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "text/status.h"
#include "workspace/data_file.h"
#include "workspace/workspace.h"

namespace {

const std::string& big_file() {
  static const std::string path = [] {
    std::string p = (std::filesystem::temp_directory_path() / "qvex_bench_1e6.dat").string();
    FILE* f = std::fopen(p.c_str(), "w");
    std::fprintf(f, "x y sd\n");
    for (int i = 0; i < 1000000; ++i)
      std::fprintf(f, "%.6f %.9g %g\n", i * 0.001, 1.5 + 0.25 * (i % 97), 0.01 * (1 + i % 5));
    std::fclose(f);
    return p;
  }();
  return path;
}

// Reference: reading the same bytes and nothing else.
void BM_ReadBytes(benchmark::State& state) {
  std::string buf(1 << 16, '\0');
  for (auto _ : state) {
    FILE* f = std::fopen(big_file().c_str(), "r");
    size_t total = 0, n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) total += n;
    std::fclose(f);
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ReadBytes)->Unit(benchmark::kMillisecond);

void BM_ReadDataFile(benchmark::State& state) {
  for (auto _ : state) {
    qvex::Status s;
    auto d = qvex::read_data_file(big_file(), s);
    if (!d || d->npoints != 1000000) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(BM_ReadDataFile)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  big_file();  // write the file before anything is timed
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
