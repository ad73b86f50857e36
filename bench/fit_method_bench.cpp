// Fit methods: Levenberg–Marquardt against the simplex on five Gaussians, and the NIST digits
// table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../tests/fit/nist_problems.h"
#include "fit/fit_run.h"
#include "fit/objectives.h"
#include "fit/simplex.h"
#include "plugins/plugin_provider.h"
#include "workspace/workspace.h"

namespace {

using qvex::Workspace;
namespace nist = qvex::nist;

// Measures how fast and how closely the fit methods reach a least-squares minimum. Each
// five-Gaussian fit gets a fresh workspace, the same generated data and the same rough start, and
// goes through run_fit with a counting wrapper around the gaussian5 plug-in, so methods differ
// only in the settings passed in. The NIST part does the same with tabulated problems, scoring the
// final parameters by correct digits against certified values. main runs the registered timed
// loops first and then prints both summaries, which do their own fits and do not depend on the
// timed results.
constexpr int kPoints = 10000;
// One background plus three values (centre, height, width) for each of five peaks: 1 + 5 * 3 = 16.
constexpr int kParams = 16;

// ---- five Gaussians over 10^4 points with the gaussian5 plug-in ----

// Background 0.5; peak k at -6 + 3k, height 1 + 0.2k, width 0.5 + 0.1k.
std::vector<double> true_peaks() {
  // One element more than the parameter count, because parameters are numbered from 1 here as in
  // the workspace; p[0] stays 0 and is not used.
  std::vector<double> p(kParams + 1, 0.0);
  p[1] = 0.5;
  for (int k = 1; k <= 5; ++k) {
    // Peak k occupies three consecutive slots: k = 1 fills p[2..4] with -3, 1.2, 0.6, and k = 5
    // fills p[14..16] with 9, 2, 1. start_peaks and peaks_at rely on this layout.
    p[3 * k - 1] = -6.0 + 3.0 * k;
    p[3 * k] = 1.0 + 0.2 * k;
    p[3 * k + 1] = 0.5 + 0.1 * k;
  }
  return p;
}

// A start a user would give from the plot: every centre off by 0.15, heights
// 10% high, widths 10% narrow, the background low.
std::vector<double> start_peaks() {
  std::vector<double> p = true_peaks();
  p[1] = 0.4;
  for (int k = 1; k <= 5; ++k) {
    // For peak 1 this turns centre -3, height 1.2, width 0.6 into -2.85, 1.32, 0.54.
    p[3 * k - 1] += 0.15;
    p[3 * k] *= 1.1;
    p[3 * k + 1] *= 0.9;
  }
  return p;
}

double peaks_at(const std::vector<double>& p, double x) {
  double v = p[1];
  for (int k = 1; k <= 5; ++k) {
    const double d = x - p[3 * k - 1];
    // The exponent is -(d/w)^2 without a factor of one half, so at a distance w from the centre a
    // peak has fallen to 1/e of its height; w is not a standard deviation.
    v += p[3 * k] * std::exp(-d * d / p[3 * k + 1] / p[3 * k + 1]);
  }
  return v;
}

// The peaks plus noise of standard deviation 0.02 (a fixed pseudo-random sequence).
std::unique_ptr<qvex::DataSet> peak_data() {
  auto d = std::make_unique<qvex::DataSet>();
  d->npoints = kPoints;
  d->ncols = 5;
  d->values.assign(static_cast<size_t>(5) * kPoints, 0.0);
  const std::vector<double> p = true_peaks();
  // The seed is local and constant, so each call yields the same noise and the errors of separate
  // fits can be compared directly.
  unsigned long long state = 12345;
  auto uniform = [&] {
    // A linear congruential step that relies on unsigned 64-bit wrap-around. The top 53 bits are
    // kept and divided by 2^53, which a double holds exactly, giving a value in [0, 1).
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  for (int i = 0; i < kPoints; ++i) {
    // Steps of 0.002 from -10; the right end is excluded, so the last point is at 9.998.
    const double x = -10.0 + 20.0 * i / kPoints;
    double noise = 0.0;
    // The sum of twelve uniform values has mean 6 and variance 12 * 1/12 = 1, so subtracting 6
    // gives a nearly normal value of unit deviation, which is then scaled by 0.02.
    for (int k = 0; k < 12; ++k) noise += uniform();
    d->column(0)[i] = x;
    d->column(1)[i] = peaks_at(p, x) + 0.02 * (noise - 6.0);
  }
  return d;
}

struct PeakFit {
  double seconds = 0.0;
  double error = 0.0;  // the objective at the end
  int32_t iterations = 0;
  long calls = 0;           // model evaluations (with or without derivatives)
  long jacobian_calls = 0;  // of them, those that gave derivatives too
  // Stays false when the plug-in does not load, so callers can tell an empty result from a
  // measured one.
  bool ok = false;
};

// Counts the plug-in's calls; with `exact` its derivative entry is offered to
// the minimiser, else it is hidden and the minimiser takes differences.
class CountingProvider : public qvex::FitProvider {
 public:
  // Keeps only a reference, so the wrapped provider has to outlive this object.
  CountingProvider(qvex::FitProvider& inner, bool exact) : inner_(inner), exact_(exact) {}
  void evaluate(Workspace& ws) override {
    ++calls;
    inner_.evaluate(ws);
  }
  bool available(const Workspace& ws) const override { return inner_.available(ws); }
  bool has_jacobian(const Workspace& ws) const override {
    // The inner provider still has to offer derivatives itself; `exact` can hide them but not
    // create them.
    return exact_ && inner_.has_jacobian(ws);
  }
  bool evaluate_jacobian(Workspace& ws, double* jacobian) override {
    // A derivative call counts in both totals, so calls - jacobian_calls is the number of plain
    // evaluations.
    ++calls;
    ++jacobian_calls;
    return inner_.evaluate_jacobian(ws, jacobian);
  }
  long calls = 0;
  long jacobian_calls = 0;

 private:
  qvex::FitProvider& inner_;
  bool exact_;
};

// One fit of the peaks from the start, the time of run_fit measured.
PeakFit fit_peaks(int16_t method, double tolerance, int32_t max_iterations, bool exact = false) {
  // Everything up to the clock start, including data generation and the plug-in load, stays
  // outside the measured time.
  PeakFit out;
  Workspace ws;
  qvex::install_objectives(ws);
  qvex::PluginProvider plugin(std::string(QVEX_BINARY_DIR) + "/bin");
  CountingProvider counting(plugin, exact);
  // The fit reaches the plug-in through the wrapper, while the load below goes to the plug-in
  // object directly and is not counted.
  ws.fit_providers[qvex::FITFN_PLUGIN] = &counting;
  ws.settings.fitfn_kind = qvex::FITFN_PLUGIN;
  ws.data = peak_data();
  qvex::Status s = plugin.load(ws, std::string(QVEX_BINARY_DIR) + "/plugins/gaussian5.so");
  if (!s.ok()) {
    std::fprintf(stderr, "gaussian5: %s\n", s.message.c_str());
    return out;
  }
  ws.settings.options.residual_type = qvex::OBJ_SUM_SQUARE_DIFF;
  ws.settings.options.fit_method = method;
  ws.settings.options.fit_tolerance = tolerance;
  ws.settings.options.max_no_iterations = max_iterations;
  // Both values lie above the largest iteration limit used in this benchmark (200000).
  ws.settings.options.param_update = 1000000;
  ws.settings.options.graph_update = 1000000;
  const std::vector<double> start = start_peaks();
  for (int i = 1; i <= kParams; ++i) {
    // The third argument is a tenth of the start value's magnitude; fabs keeps it positive for
    // negative centres, so -2.85 gives 0.285.
    qvex::append_param(ws.params, start[i], std::fabs(start[i]) * 0.1, qvex::kDefaultLowerLimit,
                       qvex::kDefaultUpperLimit, std::nullopt, "p");
    ws.params.marks.toggle(i);
  }
  const auto t0 = std::chrono::steady_clock::now();
  const qvex::FitOutcome outcome = qvex::run_fit(ws, nullptr, &out.iterations);
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  out.error = ws.fit.error_value;
  out.calls = counting.calls;
  out.jacobian_calls = counting.jacobian_calls;
  // Stopping at the iteration limit still counts as a usable result, so a slow method appears in
  // the table with the error it reached; other outcomes leave ok false.
  out.ok = outcome == qvex::FitOutcome::kConverged || outcome == qvex::FitOutcome::kIterationLimit;
  return out;
}

// Takes the runs by value, so sorting leaves the caller's order alone and lm[0] is still the first
// run afterwards. The list must not be empty; with five runs the element at index 2 is returned.
double median_seconds(std::vector<PeakFit> runs) {
  std::sort(runs.begin(), runs.end(),
            [](const PeakFit& a, const PeakFit& b) { return a.seconds < b.seconds; });
  return runs[runs.size() / 2].seconds;
}

void five_gaussians_summary() {
  // the least-squares minimum itself: LM to the last digit it can reach
  const PeakFit reference = fit_peaks(qvex::FIT_METHOD_LM, 1e-15, 100000);
  // Without a reference minimum no relative error can be formed, so the whole table is dropped.
  if (!reference.ok) return;
  std::vector<PeakFit> lm, exact;
  for (int r = 0; r < 5; ++r) lm.push_back(fit_peaks(qvex::FIT_METHOD_LM, 1e-10, 100000));
  for (int r = 0; r < 5; ++r) exact.push_back(fit_peaks(qvex::FIT_METHOD_LM, 1e-10, 100000, true));
  const PeakFit simplex = fit_peaks(qvex::FIT_METHOD_SIMPLEX, 1e-10, 200000);
  // Excess over the reference minimum as a fraction of it; it can come out slightly negative if a
  // fit ends a few digits below the reference.
  auto relative = [&](const PeakFit& f) { return (f.error - reference.error) / reference.error; };
  std::printf("\nFive Gaussians, 16 parameters, %d points, gaussian5 plug-in\n", kPoints);
  std::printf("least-squares minimum (mean square) %.15g\n", reference.error);
  std::printf("%-24s %10s %11s %8s %8s %8s\n", "method", "fit time", "rel. error", "iter", "calls",
              "derivs");
  // The time is the median of five runs, but error and counts come from the first run alone.
  std::printf("%-24s %8.1f ms %11.2e %8d %8ld %8ld\n", "LM, differences", 1e3 * median_seconds(lm),
              relative(lm[0]), lm[0].iterations, lm[0].calls, lm[0].jacobian_calls);
  std::printf("%-24s %8.1f ms %11.2e %8d %8ld %8ld\n", "LM, exact derivatives",
              1e3 * median_seconds(exact), relative(exact[0]), exact[0].iterations, exact[0].calls,
              exact[0].jacobian_calls);
  std::printf("%-24s %8.1f ms %11.2e %8d %8ld %8ld\n", "simplex", 1e3 * simplex.seconds,
              relative(simplex), simplex.iterations, simplex.calls, simplex.jacobian_calls);
  std::printf("LM time with differences / with exact derivatives: %.2f\n",
              median_seconds(lm) / median_seconds(exact));
  std::printf("simplex time / LM time: %.0f\n", simplex.seconds / median_seconds(lm));
  // The limit of 0.1 is in seconds, the 100 ms of the text.
  std::printf("LM within 1e-9 of the minimum in at most 100 ms: %s\n",
              relative(lm[0]) <= 1e-9 && median_seconds(lm) <= 0.1 ? "yes" : "no");
}

// ---- the NIST problems ----

struct NistFit {
  double digits = 0.0;
  int32_t iterations = 0;
  long calls = 0;
};

// `start` selects the problem's first start for 1 and its second for any other value.
NistFit fit_nist(const nist::Entry& e, const nist::Problem& p, int start, int16_t method) {
  Workspace ws;
  const int n = static_cast<int>(p.certified.size());
  nist::ModelFunction f(e.model, n);
  qvex::install_objectives(ws);
  ws.fit_providers[qvex::FITFN_PLUGIN] = &f;
  ws.settings.fitfn_kind = qvex::FITFN_PLUGIN;
  ws.settings.options.residual_type = qvex::OBJ_SUM_SQUARE_DIFF;
  ws.data = nist::data_set(p);
  ws.settings.options.y_axis_log = e.log_y ? 1 : 0;
  ws.settings.options.fit_tolerance = 1e-15;
  ws.settings.options.max_no_iterations = 200000;
  ws.settings.options.fit_method = method;
  const std::vector<double>& s = start == 1 ? p.start1 : p.start2;
  for (int i = 0; i < n; ++i) {
    // A third of the start's magnitude, so -6 gives 2; a start of exactly 0 would give 0, hence
    // the fallback to 1.
    qvex::append_param(ws.params, s[i], s[i] != 0.0 ? std::fabs(s[i]) / 3.0 : 1.0,
                       qvex::kDefaultLowerLimit, qvex::kDefaultUpperLimit, std::nullopt, "p");
    ws.params.marks.toggle(i + 1);
  }
  NistFit out;
  // The outcome is not examined: whatever parameters the fit leaves are scored, so an early stop
  // shows up as few digits.
  qvex::run_fit(ws, nullptr, &out.iterations);
  std::vector<double> values;
  // The workspace counts from 1 while the certified list counts from 0; copying into a plain
  // vector lines them up.
  for (int i = 1; i <= n; ++i) values.push_back(ws.params.value[i]);
  out.digits = nist::min_digits(values, p.certified);
  out.calls = f.calls;
  return out;
}

void nist_summary() {
  std::printf("\nNIST StRD nonlinear problems: fewest correct digits over the parameters\n");
  std::printf("%-10s %5s | %-15s | %-17s | %-17s\n", "", "", "LM", "simplex then LM", "simplex");
  std::printf("%-10s %5s | %6s %8s | %6s %10s | %6s %10s\n", "problem", "start", "digits", "calls",
              "digits", "calls", "digits", "calls");
  int lm6 = 0, lm4 = 0, both6 = 0, simplex6 = 0;
  for (const nist::Entry& e : nist::all_problems()) {
    std::optional<nist::Problem> p = nist::read_problem(
        std::string(QVEX_SOURCE_DIR "/tests/data/nist/") + e.name + ".dat", e.name);
    if (!p) {
      // An unreadable problem adds to no tally, so it counts as not reached in the totals out of
      // 27.
      std::printf("%-10s cannot be read\n", e.name);
      continue;
    }
    NistFit lm[2], both[2], simplex[2];
    for (int s = 0; s < 2; ++s) {
      lm[s] = fit_nist(e, *p, s + 1, qvex::FIT_METHOD_LM);
      both[s] = fit_nist(e, *p, s + 1, qvex::FIT_METHOD_SIMPLEX_LM);
      simplex[s] = fit_nist(e, *p, s + 1, qvex::FIT_METHOD_SIMPLEX);
    }
    for (int s = 0; s < 2; ++s)
      std::printf("%-10s %5d | %6.1f %8ld | %6.1f %10ld | %6.1f %10ld\n", s == 0 ? e.name : "",
                  s + 1, lm[s].digits, lm[s].calls, both[s].digits, both[s].calls,
                  simplex[s].digits, simplex[s].calls);
    // Each comparison adds 0 or 1. Index 0 is start 1 and index 1 is start 2, which has the lower
    // bar of 4 digits.
    lm6 += lm[0].digits >= 6.0;
    lm4 += lm[1].digits >= 4.0;
    both6 += both[0].digits >= 6.0;
    simplex6 += simplex[0].digits >= 6.0;
  }
  std::printf("LM: %d of 27 reach 6 digits from start 1, %d of 27 reach 4 digits from start 2\n",
              lm6, lm4);
  std::printf("simplex then LM: %d of 27 reach 6 digits from start 1; the simplex alone: %d\n",
              both6, simplex6);
}

// ---- timed loops ----

void BM_FiveGaussiansLm(benchmark::State& state) {
  for (auto _ : state) {
    PeakFit f = fit_peaks(qvex::FIT_METHOD_LM, 1e-10, 100000);
    if (!f.ok) state.SkipWithError("gaussian5 did not load or fit");
    // With UseManualTime this is the time reported, so building the data and loading the plug-in
    // in fit_peaks do not enter it.
    state.SetIterationTime(f.seconds);
  }
}
BENCHMARK(BM_FiveGaussiansLm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FiveGaussiansLmExact(benchmark::State& state) {
  for (auto _ : state) {
    PeakFit f = fit_peaks(qvex::FIT_METHOD_LM, 1e-10, 100000, true);
    if (!f.ok) state.SkipWithError("gaussian5 did not load or fit");
    state.SetIterationTime(f.seconds);
  }
}
BENCHMARK(BM_FiveGaussiansLmExact)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // The summaries run whatever benchmark filter was given.
  five_gaussians_summary();
  nist_summary();
  benchmark::Shutdown();
  return 0;
}
