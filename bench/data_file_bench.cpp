// Loading a data file: a 10^6-row, 3-column file against reading its bytes and
// against converting its numbers alone; then the peak memory of one load.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "text/status.h"
#include "workspace/data_file.h"
#include "workspace/workspace.h"

namespace {

// Writes a three-column text table to the temporary directory once, then times raw reads of it,
// conversion of its numbers alone and the full loader. The setup order in main matters: the file
// is created first, the memory of one load is measured in a forked child next, and the benchmark
// library starts last. The reporter keeps one time per benchmark function, and main turns those
// times into ratios after the run.
constexpr int kRows = 1000000;
constexpr int kCols = 3;

const std::string& big_file() {
  // The static initializer runs on the first call only, and later calls just return the path.
  // Since main makes that first call, neither the timed loops nor the forked child pays for
  // writing the file.
  static const std::string path = [] {
    std::string p = (std::filesystem::temp_directory_path() / "qvex_bench_1e6.dat").string();
    FILE* f = std::fopen(p.c_str(), "w");
    std::fprintf(f, "x y sd\n");
    // Row 6, for example, becomes "0.006000 3 0.02": y repeats every 97 rows and sd every 5.
    for (int i = 0; i < kRows; ++i)
      std::fprintf(f, "%.6f %.9g %g\n", i * 0.001, 1.5 + 0.25 * (i % 97), 0.01 * (1 + i % 5));
    std::fclose(f);
    return p;
  }();
  return path;
}

std::string file_bytes() {
  std::string bytes;
  FILE* f = std::fopen(big_file().c_str(), "rb");
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  std::fclose(f);
  return bytes;
}

// Reference: reading the same bytes and nothing else.
void BM_ReadBytes(benchmark::State& state) {
  std::string buf(1 << 20, '\0');
  for (auto _ : state) {
    FILE* f = std::fopen(big_file().c_str(), "r");
    size_t total = 0, n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) total += n;
    std::fclose(f);
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ReadBytes)->Unit(benchmark::kMillisecond);

// Reference: the correctly rounded conversion (std::from_chars) of the file's
// 3*10^6 numbers alone, their positions found beforehand.
void BM_ConvertNumbers(benchmark::State& state) {
  std::string bytes = file_bytes();
  std::vector<const char*> words;
  // One slot more than there are numbers, for the end pointer pushed after the scan.
  words.reserve(static_cast<size_t>(kRows) * kCols + 1);
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  p = static_cast<const char*>(std::memchr(p, '\n', bytes.size())) + 1;  // the header line
  // A word starts where a character that is neither space nor newline follows a separator; these
  // are the only separators big_file writes.
  for (bool in_word = false; p < end; ++p) {
    bool w = *p != ' ' && *p != '\n';
    if (w && !in_word) words.push_back(p);
    in_word = w;
  }
  // This sentinel gives the last number an upper bound too, so words[k + 1] is valid for every k
  // in the timed loop.
  words.push_back(end);
  std::vector<double> cells(words.size() - 1);
  for (auto _ : state) {
    // The range handed over also holds the separator after the number; from_chars stops there by
    // itself, so no word ends need storing.
    for (size_t k = 0; k + 1 < words.size(); ++k) std::from_chars(words[k], words[k + 1], cells[k]);
    benchmark::DoNotOptimize(cells.data());
    benchmark::ClobberMemory();
  }
  if (words.size() - 1 != static_cast<size_t>(kRows) * kCols) state.SkipWithError("words");
}
BENCHMARK(BM_ConvertNumbers)->Unit(benchmark::kMillisecond);

void BM_ReadDataFile(benchmark::State& state) {
  for (auto _ : state) {
    qvex::Status s;
    auto d = qvex::read_data_file(big_file(), s);
    if (!d || d->npoints != kRows) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(BM_ReadDataFile)->Unit(benchmark::kMillisecond);

// Peak resident set growth (bytes) of one load, in a child process started
// before anything else was allocated; -1 on failure.
long load_peak_growth() {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    // ru_maxrss is a high-water mark, so the difference counts only what the load adds beyond the
    // peak already reached. Linux gives it in kilobytes, hence the factor 1024 below.
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    qvex::Status s;
    auto d = qvex::read_data_file(big_file(), s);
    getrusage(RUSAGE_SELF, &after);
    long growth = d ? (after.ru_maxrss - before.ru_maxrss) * 1024 : -1;
    ssize_t n = write(fds[1], &growth, sizeof growth);
    // _exit skips the exit handlers and stdio flushing inherited from the parent, which would
    // otherwise run in both processes.
    _exit(n == static_cast<ssize_t>(sizeof growth) ? 0 : 1);
  }
  // The parent must drop its own write end: if the child dies without writing, read then sees end
  // of file instead of blocking, and the result stays -1.
  close(fds[1]);
  long growth = -1;
  if (read(fds[0], &growth, sizeof growth) != static_cast<ssize_t>(sizeof growth)) growth = -1;
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return growth;
}

// Shows the usual table, and keeps the time of each benchmark.
class FigureReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With repetitions, single runs are stored first and the median, reported after them,
    // overwrites them under the same function name.
    for (const Run& run : runs)
      if (!run.error_occurred && run.iterations > 0 &&
          (run.aggregate_name.empty() || run.aggregate_name == "median"))
        ms[run.run_name.function_name] = run.GetAdjustedRealTime();  // in the unit: ms
  }
  std::map<std::string, double> ms;
};

}  // namespace

int main(int argc, char** argv) {
  big_file();  // write the file before anything is timed
  long peak = load_peak_growth();
  benchmark::Initialize(&argc, argv);
  FigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& t = reporter.ms;
  // A benchmark filter can leave some of the three out, and the ratios need them all.
  if (t.count("BM_ReadBytes") && t.count("BM_ConvertNumbers") && t.count("BM_ReadDataFile"))
    std::printf(
        "10^6 x 3 file: bytes %.1f ms, conversion %.1f ms, whole load %.1f ms "
        "(load / bytes %.1f, load / conversion %.2f)\n",
        t.at("BM_ReadBytes"), t.at("BM_ConvertNumbers"), t.at("BM_ReadDataFile"),
        t.at("BM_ReadDataFile") / t.at("BM_ReadBytes"),
        t.at("BM_ReadDataFile") / t.at("BM_ConvertNumbers"));
  double mb = 1024.0 * 1024.0;
  // Counts three more columns per row than the file has: 10^6 * 6 * 8 bytes = 48,000,000, printed
  // as 45.8 MB.
  double numbers = static_cast<double>(kRows) * (kCols + 3) * sizeof(double);
  double file = static_cast<double>(std::filesystem::file_size(big_file()));
  if (peak >= 0)
    std::printf(
        "peak memory of one load: %.1f MB (the data set's numbers %.1f MB, the file %.1f MB)\n",
        peak / mb, numbers / mb, file / mb);
  benchmark::Shutdown();
  return 0;
}
