/*
 * Refits a model to resampled data and condenses the refitted values into standard errors and
 * percentile intervals. A replicate evaluates the fit at the best point, changes the workspace's
 * data, marks the varied parameters, runs Levenberg-Marquardt and then puts values, marks, data
 * and fit column back. Its result travels as text through replicate_to_text and
 * replicate_from_text, and summarise_bootstrap works on the collected vectors. Vectors of values
 * follow the order of setup.varied throughout. Replicates change the shared workspace while they
 * run, so two must not run on the same one at once.
 */
#include "fit/bootstrap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>

#include "fit/jacobian.h"
#include "fit/levenberg_marquardt.h"
#include "fit/residuals.h"
#include "workspace/regions.h"

namespace qvex {
namespace {

constexpr int32_t kRefitIterations = 1000;
constexpr double kRefitTolerance = 1e-10;

// SplitMix64: spreads (seed, index) over the generator's seed space.
uint64_t mix(uint64_t z) {
  z += 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// A uniform index in [0, m) from one draw (the multiply-shift of Lemire): the
// same on every platform, unlike the standard distributions.
int32_t uniform_index(std::mt19937_64& rng, int32_t m) {
  // The high 64 bits of the 128-bit product are the index: a draw of 2^63 with m = 10 gives 5. The
  // product is below m * 2^64, so the result stays below m.
  return static_cast<int32_t>((static_cast<unsigned __int128>(rng()) * static_cast<uint64_t>(m)) >>
                              64);
}

// The fit column of value[] as it stands (nothing marked); false when it failed.
bool evaluate_here(Workspace& ws, FitProvider& provider, const ResidualModel& model,
                   std::vector<double>& r) {
  TrialEvaluator ev(ws, provider, model);
  r.resize(static_cast<size_t>(ev.m()));
  return ev.residuals(nullptr, r.data()) == TrialEvaluator::Result::kOk;
}

// Swaps another data set in for the refit and the fit's back afterwards.
void swap_data(Workspace& ws, std::unique_ptr<DataSet>& other) {
  {
    std::lock_guard<std::mutex> hold(ws.fit.data_lock);
    std::swap(ws.data, other);
  }
  // The masks belong to the data set in place, so they are computed anew after each exchange, in
  // both directions.
  compute_masks(ws);
}

}  // namespace

std::optional<std::vector<double>> bootstrap_replicate(Workspace& ws, FitProvider& provider,
                                                       const BootstrapSetup& setup, int index) {
  std::optional<ResidualModel> model = ResidualModel::make(ws.data.get(), ws.settings.options);
  if (!model || ws.data == nullptr || model->size() <= 0) return std::nullopt;
  ParamTable& pt = ws.params;
  const std::array<double, kParamSlots> saved = pt.value;
  std::vector<double> r;
  // Besides the residuals this fills the fit column that residual resampling reads. A failure may
  // return directly, as no data or marks have been changed yet.
  if (!evaluate_here(ws, provider, *model, r)) return std::nullopt;
  const int32_t m = model->size();
  const int k = static_cast<int>(setup.varied.size());
  // The index is mixed before it meets the seed. With a plain XOR, seed 1 with index 2 and seed 2
  // with index 1 would both give 3 and draw the same data.
  std::mt19937_64 rng(mix(setup.seed ^ mix(static_cast<uint64_t>(index))));

  DataSet& d = *ws.data;
  const std::vector<int32_t>& points = model->points();
  std::unique_ptr<DataSet> other;
  std::vector<double> saved_y;
  if (setup.cases) {
    other = std::make_unique<DataSet>();
    other->npoints = m;
    other->ncols = d.ncols;
    other->x_log = d.x_log;
    other->y_log = d.y_log;
    other->values.assign(static_cast<size_t>(d.ncols) * m, 0.0);
    for (int32_t j = 0; j < m; ++j) {
      // The whole row of a drawn point is copied, so its columns stay together, and a point may be
      // drawn repeatedly.
      const int32_t from = points[static_cast<size_t>(uniform_index(rng, m))];
      for (int c = 0; c < d.ncols; ++c) other->column(c)[j] = d.column(c)[from];
    }
    swap_data(ws, other);
  } else {
    // y* = fit - c r_J sigma, r = (fit - y) / sigma the weighted residuals
    const double c = m > k ? std::sqrt(static_cast<double>(m) / (m - k)) : 1.0;
    const double* fit = d.column(d.fit_col());
    double* y = d.column(1);
    saved_y.assign(y, y + d.npoints);
    const std::vector<double>& inv = model->inverse_sigmas();
    for (int32_t j = 0; j < m; ++j) {
      const int32_t i = points[static_cast<size_t>(j)];
      const int32_t from = uniform_index(rng, m);
      // r and inv are indexed by position among the used points, y and fit by row of the data set.
      // The drawn residual is scaled by the sigma of the point that receives it: fit 10, c = 1,
      // residual 0.5 and inverse sigma 4 give 9.875.
      y[i] = fit[i] - c * r[static_cast<size_t>(from)] / inv[static_cast<size_t>(j)];
    }
  }

  std::optional<std::vector<double>> out;
  bool ok = true;
  // After a refused mark no further one is tried and the refit is skipped, but control still
  // reaches the restoring steps below. An early return from here on would leave the changed data
  // in place.
  for (int q : setup.varied) ok = ok && pt.marks.mark(q).ok();
  if (ok) {
    const SimplexResult res = levenberg_marquardt(ws, provider, ws.current_objective(),
                                                  kRefitIterations, kRefitTolerance, nullptr);
    // Running into the iteration limit is not in this list, so such a refit still counts and its
    // best point is used.
    const bool failed = res.end == SimplexEnd::kAborted || res.end == SimplexEnd::kAbortedAtStart ||
                        res.end == SimplexEnd::kStartRefused ||
                        res.end == SimplexEnd::kNothingMarked || ws.fit.abort_flag.load();
    if (!failed) {
      std::array<double, kParamSlots> best{};
      pt.marks.copy_column(res.best, best);
      std::vector<double> values;
      for (int q : setup.varied) values.push_back(best[q]);
      out = std::move(values);
    }
  }
  // The order matters: marks, values and data must all be back before evaluate_here recomputes the
  // fit column, which expects nothing marked and the data set the model was made from.
  pt.marks.unmark_all();
  pt.value = saved;
  if (setup.cases)
    swap_data(ws, other);
  else
    std::copy(saved_y.begin(), saved_y.end(), ws.data->column(1));
  evaluate_here(ws, provider, *model, r);  // the fit column of the best point again
  copy_fit_to_shown(ws.data.get(), ws.fit);
  return out;
}

std::string replicate_to_text(const std::optional<std::vector<double>>& values) {
  if (!values) return "failed\n";
  std::string t;
  char buf[40];
  for (double v : *values) {
    // Hexadecimal floating point keeps every bit of a finite double, so the text form loses
    // nothing.
    std::snprintf(buf, sizeof buf, "%a\n", v);
    t += buf;
  }
  return t;
}

std::optional<std::vector<double>> replicate_from_text(const std::string& text, size_t count,
                                                       bool& valid) {
  // valid separates two kinds of nullopt: true for a refit that reported failure, false for text
  // that is not exactly count numbers, each ended by a newline.
  valid = true;
  if (text == "failed\n") return std::nullopt;
  std::vector<double> values;
  const char* s = text.c_str();
  for (size_t k = 0; k < count; ++k) {
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    if (end == s || *end != '\n') {
      valid = false;
      return std::nullopt;
    }
    values.push_back(v);
    s = end + 1;
  }
  valid = *s == '\0';
  if (!valid) return std::nullopt;
  return values;
}

BootstrapSummary summarise_bootstrap(
    const std::vector<int>& varied,
    const std::vector<std::optional<std::vector<double>>>& replicates, double confidence) {
  BootstrapSummary s;
  s.replicates = static_cast<int32_t>(replicates.size());
  for (const auto& r : replicates)
    if (!r) ++s.failed;
  for (size_t k = 0; k < varied.size(); ++k) {
    std::vector<double> v;
    for (const auto& r : replicates)
      if (r && k < r->size()) v.push_back((*r)[k]);
    BootstrapParameter p;
    p.number = varied[k];
    // With no successful replicate all three figures stay NaN.
    p.lo = p.hi = p.error = std::nan("");
    if (!v.empty()) {
      std::sort(v.begin(), v.end());
      double mean = 0.0;
      for (double x : v) mean += x;
      mean /= static_cast<double>(v.size());
      double ss = 0.0;
      for (double x : v) ss += (x - mean) * (x - mean);
      // A single value has no spread, so its error is NaN while both interval ends equal that
      // value.
      p.error = v.size() > 1 ? std::sqrt(ss / static_cast<double>(v.size() - 1)) : std::nan("");
      auto quantile = [&](double q) {
        // For 200 values and q = 0.025, h is 4.975, so the result lies 0.975 of the way from v[4]
        // to v[5]. The cap on hi matters at q = 1, where lo is already the last index.
        const double h = (static_cast<double>(v.size()) - 1.0) * q;
        const size_t lo = static_cast<size_t>(std::floor(h));
        const size_t hi = std::min(lo + 1, v.size() - 1);
        return v[lo] + (h - static_cast<double>(lo)) * (v[hi] - v[lo]);
      };
      p.lo = quantile(0.5 * (1.0 - confidence));
      p.hi = quantile(0.5 * (1.0 + confidence));
    }
    s.parameters.push_back(p);
  }
  return s;
}

}  // namespace qvex
