// Fitting engine: the simplex's own cost per iteration and each objective's loop per point.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fit/objectives.h"
#include "fit/simplex.h"
#include "workspace/regions.h"
#include "workspace/workspace.h"

namespace {

using qvex::DataSet;
using qvex::Workspace;

constexpr int kMarked = 16;
constexpr int kPoints = 100000;

// A provider that costs next to nothing: one point, the sum of squared
// distances of the parameters from 1, 2, 3, ... plus 1.
class TrivialProvider : public qvex::FitProvider {
 public:
  void evaluate(Workspace& ws) override {
    double s = 0;
    for (int i = 1; i <= ws.params.nparams; ++i) {
      const double d = *ws.params.marks.value_ref[i] - i;
      s += d * d;
    }
    ws.data->column(ws.data->fit_col())[0] = 1.0 + s;  // minimum 1: the spread test can end a run
    ++calls;
  }
  bool available(const Workspace&) const override { return true; }
  long calls = 0;
};

std::unique_ptr<DataSet> make_data(int npoints, int nadd) {
  auto d = std::make_unique<DataSet>();
  d->npoints = npoints;
  d->ncols = static_cast<int16_t>(5 + nadd);
  d->values.assign(static_cast<size_t>(d->ncols) * npoints, 0.0);
  for (int i = 0; i < npoints; ++i) {
    d->column(0)[i] = 1.0 + i;
    d->column(1)[i] = 2.0 + std::sin(0.001 * i);             // y > 0
    d->column(d->fit_col())[i] = 2.0 + std::cos(0.001 * i);  // fit > 0
    for (int c = 2; c < 2 + nadd; ++c) d->column(c)[i] = 1.5 + 0.5 * std::sin(0.01 * i);
    d->column(d->mask_col())[i] = (i % 10 == 9) ? 1.0 : 0.0;  // a tenth excluded
  }
  return d;
}

struct SimplexBench {
  SimplexBench() {
    ws.data = make_data(1, 0);
    ws.data->column(1)[0] = 0.0;  // y = 0: the objective is the provider's value
    qvex::install_objectives(ws);
    ws.settings.options.residual_type = qvex::OBJ_SUM_ABS_DIFF;
    for (int i = 1; i <= kMarked; ++i) {
      char line[64];
      std::snprintf(line, sizeof line, "%-15g   //p", 0.0);
      qvex::append_param(ws.params, 0.0, 1.0, qvex::kDefaultLowerLimit, qvex::kDefaultUpperLimit,
                         std::string("//p"), line);
      ws.params.marks.toggle(i);
    }
    qvex::compute_masks(ws);
  }
  Workspace ws;
  TrivialProvider provider;
};

// Iterations of the simplex; it restarts from the start point when it has
// collapsed, so every measured step is a real one.
void BM_SimplexIteration(benchmark::State& state) {
  SimplexBench b;
  auto simplex = std::make_unique<qvex::Simplex>(b.ws, b.provider, b.ws.current_objective());
  simplex->start();
  long iterations = 0;
  const long calls_before = b.provider.calls;
  for (auto _ : state) {
    simplex->iterate();
    ++iterations;
    if (simplex->converged(1e-12)) {
      state.PauseTiming();
      for (int r = 1; r <= kMarked; ++r) b.ws.params.marks.simplex->cell[r][0] = 0.0;
      simplex->start();
      state.ResumeTiming();
    }
  }
  state.counters["evals_per_iteration"] =
      static_cast<double>(b.provider.calls - calls_before) / static_cast<double>(iterations);
}
BENCHMARK(BM_SimplexIteration);

// Reference: one evaluation as the simplex makes it (fit function and objective).
void BM_OneEvaluation(benchmark::State& state) {
  SimplexBench b;
  const qvex::ObjectiveFn objective = b.ws.current_objective();
  for (auto _ : state) {
    b.provider.evaluate(b.ws);
    benchmark::DoNotOptimize(objective(*b.ws.data, b.ws.settings.options));
  }
}
BENCHMARK(BM_OneEvaluation);

// Reference for the objectives: the plainest loop over the same points.
void BM_ReferenceLoop(benchmark::State& state) {
  Workspace ws;
  ws.data = make_data(kPoints, 1);
  const DataSet& d = *ws.data;
  for (auto _ : state) {
    const double* y = d.column(1);
    const double* fit = d.column(d.fit_col());
    const double* mask = d.column(d.mask_col());
    double sum = 0;
    long count = 0;
    for (int i = 0; i < d.npoints; ++i) {
      if (mask[i] != 0.0) continue;
      const double r = fit[i] - y[i];
      sum += r * r;
      ++count;
    }
    benchmark::DoNotOptimize(sum / static_cast<double>(count));
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ReferenceLoop);

void BM_Objective(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  Workspace ws;
  ws.data = make_data(kPoints, 1);
  ws.settings.options.y_axis_log = static_cast<int16_t>(state.range(1));
  ws.settings.options.std_dev_column = 2;
  ws.settings.options.standard_deviation = 1.5;
  const qvex::ObjectiveFn fn = qvex::kObjectives[kind].fn;
  for (auto _ : state) benchmark::DoNotOptimize(fn(*ws.data, ws.settings.options));
  state.SetItemsProcessed(state.iterations() * kPoints);
  state.SetLabel(std::string(qvex::kObjectives[kind].name) + (state.range(1) ? " (log)" : ""));
}
BENCHMARK(BM_Objective)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}});

// Keeps each run's time per iteration, to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      times[r.benchmark_name()] = r.GetAdjustedRealTime();
      if (r.counters.count("evals_per_iteration"))
        evals_per_iteration = r.counters.at("evals_per_iteration");
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;  // in the runs' time unit (ns by default)
  double evals_per_iteration = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& t = reporter.times;
  if (t.count("BM_SimplexIteration") && t.count("BM_OneEvaluation")) {
    const double step = t.at("BM_SimplexIteration");
    const double eval = t.at("BM_OneEvaluation");
    const double own = step - reporter.evals_per_iteration * eval;
    std::printf(
        "simplex, %d marked: %.1f ns per iteration, %.2f evaluations of %.1f ns each; "
        "own cost %.1f ns = %.2f evaluations\n",
        kMarked, step, reporter.evals_per_iteration, eval, own, own / eval);
  }
  if (t.count("BM_ReferenceLoop")) {
    const double ref = t.at("BM_ReferenceLoop");
    std::printf("objective loops per point (reference %.2f ns):\n", ref / kPoints);
    for (int kind = 0; kind < qvex::kObjectiveCount; ++kind)
      for (int log = 0; log <= 1; ++log) {
        const std::string name = "BM_Objective/" + std::to_string(kind) + "/" + std::to_string(log);
        if (!t.count(name)) continue;
        std::printf("  %-24s%-6s %6.2f ns  x%.2f\n", qvex::kObjectives[kind].name, log ? "log" : "",
                    t.at(name) / kPoints, t.at(name) / ref);
      }
  }
  benchmark::Shutdown();
  return 0;
}
