/*
 * Finds the confidence interval of one fitted parameter by following the chi-square away from the
 * best fit, refitting the other varied parameters at the trial values. On a side it steps outward
 * until the rise reaches the level, then narrows that bracket to the crossing; a limit, too few
 * steps or a failed evaluation ends the side differently. The workspace's value[] and marks are
 * working storage, so value[] must hold the best fit on entry and is restored on exit. Results can
 * be joined from two one-sided runs, worded as notes, or written to text and read back.
 */
#include "fit/profile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "fit/fit_stats.h"
#include "fit/jacobian.h"
#include "fit/levenberg_marquardt.h"
#include "fit/residuals.h"

namespace qvex {
namespace {

// The rise is a difference of two chi-squares, so the error of an unconverged refit goes straight
// into it; hence the tight tolerance.
constexpr int32_t kRefitIterations = 1000;
constexpr double kRefitTolerance = 1e-12;
constexpr int kRefineSteps = 40;

// The chi-square minimised over the other varied parameters with `number` held.
class Refitter {
 public:
  Refitter(Workspace& ws, FitProvider& provider, const ResidualModel& model,
           const std::vector<int>& varied, int number)
      : ws_(ws), provider_(provider), model_(model), number_(number) {
    for (int q : varied)
      if (q != number) others_.push_back(q);
  }

  size_t others() const { return others_.size(); }

  // The chi-square with the parameter at v, the others fitted from `start`
  // (their best values into `out`); false when an evaluation failed.
  bool at(double v, const std::vector<double>& start, std::vector<double>& out, double& chi2) {
    ParamTable& pt = ws_.params;
    pt.marks.unmark_all();
    pt.value[number_] = v;
    for (size_t k = 0; k < others_.size(); ++k) pt.value[others_[k]] = start[k];
    out = start;
    if (!others_.empty()) {
      for (int q : others_)
        if (!pt.marks.mark(q).ok()) return false;
      // Running out of iterations is not among the failures below: the best point reached is still
      // used. After a failure value[] stays at the trial values until profile_parameter puts it
      // back.
      const SimplexResult res = levenberg_marquardt(ws_, provider_, ws_.current_objective(),
                                                    kRefitIterations, kRefitTolerance, nullptr);
      if (res.end == SimplexEnd::kAborted || res.end == SimplexEnd::kAbortedAtStart ||
          res.end == SimplexEnd::kStartRefused || res.end == SimplexEnd::kNothingMarked ||
          ws_.fit.abort_flag.load()) {
        pt.marks.unmark_all();
        return false;
      }
      // best is indexed by parameter number, out by position in others_. The marks are cleared
      // before value[] is evaluated, as chi_square() expects nothing marked.
      std::array<double, kParamSlots> best{};
      pt.marks.copy_column(res.best, best);
      pt.marks.unmark_all();
      for (size_t k = 0; k < others_.size(); ++k) {
        out[k] = best[others_[k]];
        pt.value[others_[k]] = out[k];
      }
    }
    return chi_square(chi2);
  }

  // The chi-square of value[] as it stands (nothing marked).
  bool chi_square(double& chi2) {
    // Besides the sum, this leaves the fit column computed from value[], which profile_parameter
    // relies on at its end. An infinite or not-a-number sum counts as a failure.
    TrialEvaluator ev(ws_, provider_, model_);
    r_.resize(static_cast<size_t>(ev.m()));
    if (ev.residuals(nullptr, r_.data()) != TrialEvaluator::Result::kOk) return false;
    chi2 = sum_of_squares(r_.data(), ev.m());
    return std::isfinite(chi2);
  }

 private:
  Workspace& ws_;
  FitProvider& provider_;
  const ResidualModel& model_;
  int number_;
  std::vector<int> others_;
  std::vector<double> r_;
};

struct Sample {
  double value = 0.0;
  double rise = 0.0;
  std::vector<double> others;
};

const char* end_word(ProfileEnd e) {
  switch (e) {
    case ProfileEnd::kFound:
      return "found";
    case ProfileEnd::kLimit:
      return "limit";
    case ProfileEnd::kNotFound:
      return "open";
    case ProfileEnd::kFailed:
      return "failed";
  }
  return "failed";
}

// Compares against end_word itself, so writer and reader share one spelling; a new ProfileEnd
// value must join this list too. e is unchanged when the word is unknown.
bool end_from_word(const char* w, ProfileEnd& e) {
  for (ProfileEnd c :
       {ProfileEnd::kFound, ProfileEnd::kLimit, ProfileEnd::kNotFound, ProfileEnd::kFailed})
    if (std::strcmp(w, end_word(c)) == 0) {
      e = c;
      return true;
    }
  return false;
}

std::string number_g(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

std::string percent(double share) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%+.0f%%", 100 * share);
  return buf;
}

// Off by more than this share of the covariance interval's half-width, a side
// of the profile interval gets a note.
constexpr double kDisagreement = 0.10;

}  // namespace

std::vector<std::string> profile_notes(const ProfileResult& r, std::optional<double> error,
                                       double z) {
  std::vector<std::string> notes;
  char buf[64];
  std::snprintf(buf, sizeof buf, "P%d", r.number);
  const std::string p = buf;
  if (r.better_at)
    notes.push_back(p + ": the profile found a lower chi-square than the fit's (at " +
                    number_g(*r.better_at) + "): the fit had not converged");
  const struct {
    ProfileEnd end;
    const char* side;
    const char* limit_text;
  } sides[] = {{r.lower, "lower", "no lower bound above its limit"},
               {r.upper, "upper", "no upper bound below its limit"}};
  for (const auto& s : sides) {
    switch (s.end) {
      case ProfileEnd::kFound:
        break;
      case ProfileEnd::kLimit:
        notes.push_back(p + ": " + s.limit_text);
        break;
      case ProfileEnd::kNotFound:
        notes.push_back(
            p + ": no " + s.side +
            " bound: the chi-square rises by less than the level within the steps tried");
        break;
      case ProfileEnd::kFailed:
        notes.push_back(p + ": the profile stopped on the " + s.side +
                        " side: an evaluation failed or the run was stopped");
        break;
    }
  }
  if (!error || r.lower != ProfileEnd::kFound || r.upper != ProfileEnd::kFound) return notes;
  // Example: best 10, interval 8 to 13, error 1 and z 2 make half 2, below 0 and above 0.5, so the
  // upper side is reported as +50%.
  const double half = z * *error;
  if (!(half > 0.0)) return notes;
  const double below = (r.best - r.lo) / half - 1.0, above = (r.hi - r.best) / half - 1.0;
  if (std::fabs(below) <= kDisagreement && std::fabs(above) <= kDisagreement) return notes;
  notes.push_back(p +
                  ": the profile interval differs from the covariance interval by more than "
                  "10% (lower side " +
                  percent(below) + ", upper side " + percent(above) +
                  "): the model is not linear enough there");
  return notes;
}

// For a linear model the chi-square rises by z^2 at z standard errors. z = 2 gives a level of 4,
// or 6 when scaled by a reduced chi-square of 1.5.
double profile_level(double confidence, bool scaled, double reduced_chi_square) {
  const double z = interval_quantile(confidence, 1, false);
  return z * z * (scaled ? reduced_chi_square : 1.0);
}

ProfileResult profile_parameter(Workspace& ws, FitProvider& provider, const ProfileSetup& setup,
                                int number) {
  ProfileResult out;
  out.number = number;
  ParamTable& pt = ws.params;
  out.best = pt.value[number];
  out.lo = -std::numeric_limits<double>::infinity();
  out.hi = std::numeric_limits<double>::infinity();
  out.lower = out.upper = ProfileEnd::kFailed;
  std::optional<ResidualModel> model = ResidualModel::make(ws.data.get(), ws.settings.options);
  const auto at = std::find(setup.varied.begin(), setup.varied.end(), number);
  if (!model || at == setup.varied.end()) return out;
  const size_t position = static_cast<size_t>(at - setup.varied.begin());

  // value[] is put back as it was whatever happens below
  const std::array<double, kParamSlots> saved = pt.value;
  Refitter refit(ws, provider, *model, setup.varied, number);
  Sample best;
  best.value = out.best;
  for (int q : setup.varied)
    if (q != number) best.others.push_back(pt.value[q]);
  double chi2_min = 0.0;
  if (!refit.chi_square(chi2_min)) {
    pt.value = saved;
    return out;
  }
  std::vector<Sample> samples{best};
  double lowest = 0.0;
  auto sample = [&](double v, const std::vector<double>& start, Sample& s) {
    s.value = v;
    double chi2 = 0.0;
    if (!refit.at(v, start, s.others, chi2)) return false;
    s.rise = chi2 - chi2_min;
    samples.push_back(s);
    // below the minimum by more than rounding: the fit had not found it
    if (s.rise < lowest && s.rise < -1e-8 * std::max(1.0, chi2_min)) {
      // Only a deeper dip replaces better_at, so it ends at the lowest sample. With chi2_min = 500
      // the rise must be below -5e-6 to count.
      lowest = s.rise;
      out.better_at = v;
    }
    return true;
  };

  // The starting step falls back from the scale to the increment and then to 1% of the best value;
  // the negated tests also turn away not-a-number. With only a best value of 20 to go by, it is
  // 0.2, halved to 0.1.
  double first_step = position < setup.scale.size() ? setup.scale[position] : 0.0;
  if (!(first_step > 0.0) || !std::isfinite(first_step))
    first_step = std::fabs(pt.increment[number]);
  if (!(first_step > 0.0) || !std::isfinite(first_step))
    first_step = out.best != 0.0 ? 0.01 * std::fabs(out.best) : 0.01;
  first_step *= 0.5;
  const double level = setup.level;

  for (const int side : {-1, 1}) {
    if (setup.side != 0 && side != setup.side) {
      (side < 0 ? out.lower : out.upper) = ProfileEnd::kNotFound;
      continue;
    }
    const double limit = side < 0 ? pt.lower_limit[number] : pt.upper_limit[number];
    ProfileEnd& end = side < 0 ? out.lower : out.upper;
    double& bound = side < 0 ? out.lo : out.hi;
    bound = side * std::numeric_limits<double>::infinity();
    end = ProfileEnd::kNotFound;
    Sample prev = best, cur;
    double h = first_step;
    bool bracketed = false;
    for (int step = 0; step < setup.max_steps; ++step) {
      double v = prev.value + side * h;
      // Landing exactly on the limit counts as beyond, so the limit is sampled once and the search
      // goes no further out.
      const bool beyond = side < 0 ? !(v > limit) : !(v < limit);
      if (beyond) v = limit;
      if (v == prev.value) {
        end = ProfileEnd::kLimit;
        bound = limit;
        break;
      }
      if (!sample(v, prev.others, cur)) {
        end = ProfileEnd::kFailed;
        break;
      }
      // Tested before the limit, so a crossing between the last step and the limit is still
      // refined.
      if (cur.rise >= level) {
        bracketed = true;
        break;
      }
      if (beyond) {
        end = ProfileEnd::kLimit;
        bound = limit;
        break;
      }
      // From a rise that grows with the square of the distance, the distance
      // still to go; the step grows towards a third of it (at most fourfold).
      const double d = std::fabs(v - out.best);
      // Example: at level 4 a rise of 0.01 at distance 0.1 puts the crossing at 2, so 1.9 remains;
      // a third of that is 0.63, and with h = 0.1 the fourfold cap gives 0.4.
      if (cur.rise > 0.0) {
        const double remaining = d * std::sqrt(level / cur.rise) - d;
        h = std::min(4.0 * h, std::max(h, remaining / 3.0));
      } else {
        h *= 2.0;
      }
      prev = cur;
    }
    if (!bracketed) continue;
    // Regula falsi (Illinois) on rise - level between prev (below) and cur (above).
    Sample a = prev, b = cur;
    // a stays below the level and b at or above it, which keeps the divisor gb - ga positive.
    // Either may be halved below, so they are weights and not the true distances.
    double ga = a.rise - level, gb = b.rise - level;
    int kept = 0;  // which end stayed last time: -1 a, 1 b
    bool failed = false;
    for (int k = 0; k < kRefineSteps; ++k) {
      if (std::fabs(b.value - a.value) <= 1e-15 * (std::fabs(a.value) + std::fabs(b.value))) break;
      if (std::fabs(ga) <= 1e-12 * level) {
        // Collapsing the bracket makes the final interpolation return a.value.
        b = a;
        gb = ga;
        break;
      }
      if (std::fabs(gb) <= 1e-12 * level) break;
      // Values 1 and 3 with rises 1 and 9 at level 4 give ga = -3, gb = 5 and v = 3 - 5 * 2 / 8 =
      // 1.75. A v that rounds onto an end is replaced by the midpoint, so that the bracket still
      // shrinks.
      double v = b.value - gb * (b.value - a.value) / (gb - ga);
      if (!(v > std::min(a.value, b.value) && v < std::max(a.value, b.value)))
        v = 0.5 * (a.value + b.value);
      Sample c;
      if (!sample(v, std::fabs(ga) < std::fabs(gb) ? a.others : b.others, c)) {
        failed = true;
        break;
      }
      const double gc = c.rise - level;
      if (gc >= 0.0) {
        b = c;
        gb = gc;
        // When the same end stays twice running, halving its weight pulls the next point towards
        // it; otherwise that end could stay fixed and convergence would be slow.
        if (kept == -1) ga *= 0.5;
        kept = -1;
      } else {
        a = c;
        ga = gc;
        if (kept == 1) gb *= 0.5;
        kept = 1;
      }
    }
    if (failed) {
      end = ProfileEnd::kFailed;
      continue;
    }
    end = ProfileEnd::kFound;
    // the crossing: interpolated in the last bracket (exact for a straight rise)
    const double ra = a.rise - level, rb = b.rise - level;
    // ra and rb are taken from the rises again because ga and gb may have been halved. Equal
    // values, as in a collapsed bracket, would divide by zero.
    bound = rb == ra ? b.value : a.value - ra * (b.value - a.value) / (rb - ra);
  }

  // value[] must be restored before the evaluation, which then refills the fit column that
  // copy_fit_to_shown passes on.
  pt.marks.unmark_all();
  pt.value = saved;
  double chi2 = 0.0;
  refit.chi_square(chi2);  // the fit column of the best point again
  copy_fit_to_shown(ws.data.get(), ws.fit);
  std::sort(samples.begin(), samples.end(),
            [](const Sample& x, const Sample& y) { return x.value < y.value; });
  for (const Sample& s : samples) out.curve.push_back({s.value, s.rise});
  return out;
}

// Both runs must share the same best value. Points of the upper run at or below it are dropped, so
// the best point is not repeated; the lower run's better_at takes precedence.
ProfileResult merge_profile_sides(const ProfileResult& lower, const ProfileResult& upper) {
  ProfileResult r = lower;
  r.hi = upper.hi;
  r.upper = upper.upper;
  if (!r.better_at) r.better_at = upper.better_at;
  for (const ProfilePoint& p : upper.curve)
    if (p.value > r.best) r.curve.push_back(p);
  std::sort(r.curve.begin(), r.curve.end(),
            [](const ProfilePoint& a, const ProfilePoint& b) { return a.value < b.value; });
  return r;
}

// %a writes doubles in hexadecimal, so finite values read back exactly, and infinite bounds
// survive through strtod.
std::string profile_to_text(const ProfileResult& r) {
  char buf[160];
  std::string t;
  std::snprintf(buf, sizeof buf, "%d %a %a %a %s %s\n", r.number, r.best, r.lo, r.hi,
                end_word(r.lower), end_word(r.upper));
  t += buf;
  if (r.better_at)
    std::snprintf(buf, sizeof buf, "better %a\n", *r.better_at);
  else
    std::snprintf(buf, sizeof buf, "better none\n");
  t += buf;
  for (const ProfilePoint& p : r.curve) {
    std::snprintf(buf, sizeof buf, "%a %a\n", p.value, p.rise);
    t += buf;
  }
  return t;
}

bool profile_from_text(const std::string& text, ProfileResult& r) {
  r = ProfileResult();
  const char* s = text.c_str();
  char lower[16], upper[16];
  int used = 0;
  char lo[64], hi[64], best[64];
  // The widths match the buffers less the terminator, and %n is not counted in the six. r is
  // already reset, so a failed read can leave it partly filled.
  if (std::sscanf(s, "%d %63s %63s %63s %15s %15s\n%n", &r.number, best, lo, hi, lower, upper,
                  &used) != 6)
    return false;
  r.best = std::strtod(best, nullptr);
  r.lo = std::strtod(lo, nullptr);
  r.hi = std::strtod(hi, nullptr);
  if (!end_from_word(lower, r.lower) || !end_from_word(upper, r.upper)) return false;
  s += used;
  char word[64];
  if (std::sscanf(s, "better %63s\n%n", word, &used) != 1) return false;
  if (std::strcmp(word, "none") != 0) r.better_at = std::strtod(word, nullptr);
  s += used;
  while (*s != '\0') {
    char* end = nullptr;
    ProfilePoint p;
    p.value = std::strtod(s, &end);
    if (end == s) return false;
    s = end;
    p.rise = std::strtod(s, &end);
    if (end == s) return false;
    // The newlines after a pair have to be skipped here, or the loop would go on at the end and
    // strtod would fail on an otherwise complete text.
    s = end;
    while (*s == '\n' || *s == ' ') ++s;
    r.curve.push_back(p);
  }
  return true;
}

}  // namespace qvex
