// Compiled plug-ins: gaussian5 per point against the same formula built in here, and mtpool.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "plugins/plugin_abi.h"
#include "plugins/plugin_library.h"

namespace {

// Times two compiled plug-ins, and a local copy of the gaussian5 formula, on frames with the same
// number of points. Each benchmark fills a Frame; a plug-in receives its matrix and parameter
// table once at initialisation, and the timed loop then calls fitfunc without arguments. The
// reporter turns each run's time into time per point, which main reads after the runs to print the
// ratio.
constexpr int kPoints = 10000;

std::string plugin_path(const char* name) {
  return std::string(QVEX_BINARY_DIR) + "/plugins/" + name + ".so";
}

// The data matrix and parameter table the host would hand over.
struct Frame {
  // Storage goes column by column: column c starts at c * kPoints. ncols must stay declared before
  // values, whose size is computed from it.
  Frame(int nadd, int nparams) : ncols(nadd + 5), values(static_cast<size_t>(ncols) * kPoints) {
    for (int i = 0; i < kPoints; ++i) {
      values[i] = -10.0 + 20.0 * i / kPoints;                                        // x
      for (int c = 2; c < 2 + nadd; ++c) values[c * kPoints + i] = 0.5 + 0.001 * i;  // extras
    }
    // Slot 0 stays null because parameters count from 1. The table points into this same object,
    // so a copied Frame would still refer to the original's param.
    for (int i = 1; i <= nparams; ++i) ref[i] = &param[i];
  }
  // The fit column follows the extras: with nadd = 2, ncols is 7 and the fit is column 4, after
  // extras 2 and 3.
  double* fit() { return values.data() + static_cast<size_t>(ncols - 3) * kPoints; }
  int ncols;
  std::vector<double> values;
  double param[QVEX_PARAM_SLOTS] = {};
  double* ref[QVEX_PARAM_SLOTS] = {};
};

void set_five_peaks(Frame& f) {
  f.param[1] = 0.5;
  // Slot 1 is the constant; peak k takes slots 3k-1 to 3k+1, so k = 5 fills 14 to 16 with its
  // centre at 9.
  for (int k = 1; k <= 5; ++k) {
    f.param[3 * k - 1] = -6.0 + 3.0 * k;
    f.param[3 * k] = 1.0 + 0.2 * k;
    f.param[3 * k + 1] = 0.5 + 0.1 * k;
  }
}

// Reference: the five-Gaussian model compiled into this program, reading its
// parameters through the table once per call as the plug-in does.
void gaussian5_compiled(Frame& f) {
  double p[17];
  for (int i = 1; i <= 16; ++i) p[i] = *f.ref[i];
  const double* x = f.values.data();
  double* fit = f.fit();
  for (int i = 0; i < kPoints; ++i) {
    double v = p[1];
    for (int k = 1; k <= 5; ++k) {
      const double d = x[i] - p[3 * k - 1];
      v += p[3 * k] * std::exp(-d * d / p[3 * k + 1] / p[3 * k + 1]);
    }
    fit[i] = v;
  }
}

void BM_Gaussian5Compiled(benchmark::State& state) {
  Frame f(0, 16);
  set_five_peaks(f);
  for (auto _ : state) {
    gaussian5_compiled(f);
    // These two calls keep the optimiser from dropping the stores into the fit column.
    benchmark::DoNotOptimize(f.fit()[kPoints - 1]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_Gaussian5Compiled);

// Runs a delivered plug-in's fitfunc over the frame.
void run_plugin(benchmark::State& state, const char* name, Frame& f, int nparams) {
  qvex::Status status;
  qvex::PluginLibrary lib = qvex::PluginLibrary::open(plugin_path(name), status);
  if (!lib.loaded() || !lib.init_entry() || !lib.fitfunc_entry()) {
    state.SkipWithError(status.message.c_str());
    return;
  }
  // Initialisation stays outside the timed loop, so only fitfunc is measured.
  if (lib.init_entry()(kPoints, f.ncols, nparams, f.values.data(), f.ref) != QVEX_INIT_ACCEPTED) {
    state.SkipWithError("initialise refused");
    return;
  }
  for (auto _ : state) {
    lib.fitfunc_entry()();
    benchmark::DoNotOptimize(f.fit()[kPoints - 1]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_Gaussian5Plugin(benchmark::State& state) {
  Frame f(0, 16);
  set_five_peaks(f);
  run_plugin(state, "gaussian5", f, 16);
}
BENCHMARK(BM_Gaussian5Plugin);

void BM_MtpoolPlugin(benchmark::State& state) {
  Frame f(2, 6);
  // The leading 0 is padding that lines the indices up with the 1-based slots.
  const double p[] = {0, 1.0, 1e-5, 20.0, 0.5, 30.0, 1.0};
  for (int i = 1; i <= 6; ++i) f.param[i] = p[i];
  run_plugin(state, "mtpool", f, 6);
}
BENCHMARK(BM_MtpoolPlugin);

// Shows the usual table, and keeps the time per point of each benchmark.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // Failed runs leave no entry; a later run of the same name replaces the earlier value.
    for (const Run& run : runs)
      if (!run.error_occurred && run.iterations > 0)
        ns_per_point[run.benchmark_name()] =
            run.GetAdjustedRealTime() / kPoints;  // real time is in ns per iteration
  }
  std::map<std::string, double> ns_per_point;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& t = reporter.ns_per_point;
  // A benchmark filter or a skipped run can leave a name out, and at() would then throw.
  if (t.count("BM_Gaussian5Compiled") && t.count("BM_Gaussian5Plugin"))
    std::printf(
        "gaussian5 plug-in / same formula compiled in: %.3f (%.2f ns vs %.2f ns per point)\n",
        t.at("BM_Gaussian5Plugin") / t.at("BM_Gaussian5Compiled"), t.at("BM_Gaussian5Plugin"),
        t.at("BM_Gaussian5Compiled"));
  if (t.count("BM_MtpoolPlugin"))
    std::printf("mtpool: %.1f ns per point (91 angle terms each)\n", t.at("BM_MtpoolPlugin"));
  benchmark::Shutdown();
  return 0;
}
