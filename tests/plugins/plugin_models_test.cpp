// The delivered plug-ins, each loaded through the loader and computed on small data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "plugin_fixture.h"

namespace qvex::testing {
namespace {

// ---------------------------------------------------------------------------
// The models, written out here from their definitions, point by point.

using Params = std::vector<double>;  // P1 at index 0

// Parameter numbers count from 1 as in the description lines, while the vector counts from 0, so
// P(p, 1) reads p[0]. The call to at() throws for n = 0 or for a number past the end instead of
// reading stray memory.
double P(const Params& p, int n) {
  return p.at(static_cast<size_t>(n - 1));
}

// Peak k takes three parameters in a row: centre P(3k-1), height P(3k) and width P(3k+1). Peak 1
// uses P2, P3 and P4, and peak 9 uses P26, P27 and P28. The width enters only as two divisions, so
// its sign does not matter. A zero width gives 0/0, a NaN, at the centre, and exp(-inf) = 0 beside
// it.
double gaussian_reference(const Params& p, int peaks, double x) {
  double fit = P(p, 1);
  for (int k = 1; k <= peaks; ++k) {
    const double dk = x - P(p, 3 * k - 1);
    const double width = P(p, 3 * k + 1);
    // Keep the grouping: dividing twice by width can round differently from dividing once by its
    // square, and the tests compare the result with the plug-in's double point by point.
    fit = fit + P(p, 3 * k) * std::exp(-dk * dk / width / width);
  }
  return fit;
}

// Uses the same parameter layout as gaussian_reference, with height / (1 + (dk / width)^2) for the
// peak. With {1, 0, 2, 1} at x = 1 the quotient is 1, so the fit is 1 + 2 / (1 + 1) = 2.
double cauchy_reference(const Params& p, int peaks, double x) {
  double fit = P(p, 1);
  for (int k = 1; k <= peaks; ++k) {
    const double dk = x - P(p, 3 * k - 1);
    const double width = P(p, 3 * k + 1);
    fit = fit + P(p, 3 * k) / (dk * dk / width / width + 1);
  }
  return fit;
}

// P1 shifts x, and P2 to P5 are the coefficients of rising powers, evaluated from the inside out.
// With {1, 2, 3, 4, 5} at x = 2, d is 1 and the result is 2 + 1 * (3 + 1 * (4 + 5)) = 14.
double cubic_reference(const Params& p, double x) {
  const double d = x - P(p, 1);
  return P(p, 2) + d * (P(p, 3) + d * (P(p, 4) + P(p, 5) * d));
}

// The cubic's nested form with one term fewer. With {0, 1, 0, 1} at x = 3 it gives 1 + 3 * (0 + 1
// * 3) = 10.
double quadrat_reference(const Params& p, double x) {
  const double d = x - P(p, 1);
  return P(p, 2) + d * (P(p, 3) + P(p, 4) * d);
}

// There is no cut-off at P1: for x below it the exponent turns positive and the curve rises above
// P2. A negative P3 turns the decay into growth.
double decay1_reference(const Params& p, double x) {
  return P(p, 2) * std::exp(-(x - P(p, 1)) / P(p, 3));
}

// Here x enters only through D and dat2 only through W. S sums a line shape over the angle theta,
// g scales it by W squared, and the closing quotient combines g with q = (W / D)^2. Only x = 0
// makes D zero, which is the case MtpoolAtZeroOffsetFollowsIeeeArithmetic looks at.
double mtpool_reference(const Params& p, double x, double dat2) {
  const double a = 1.0 / P(p, 1);
  const double b = 1.0 / P(p, 2);
  const double e = 1.0 / (P(p, 2) * P(p, 2));
  // The long literal is a different double from 6283.18. Shortening it would change the last bits
  // of D and of what follows from it.
  const double D = 6283.179999999999 * x;
  const double W = 6.28318 * dat2;
  double S = 0.0;
  // Theta runs from 0 to 90 degrees in steps of one degree, both ends included, hence 91 terms.
  // The factor t is zero near 54.74 degrees, which is not a whole degree, so v stays above zero
  // for ordinary values of P2 and the division by its square root is defined.
  for (int j = 1; j <= 91; ++j) {
    const double theta = (j - 1) * 3.14159 / 180.0;
    const double c = std::cos(theta);
    const double t = 3.0 * c * c - 1.0;
    const double v = (t * (t * e)) / 4.0;
    S +=
        (std::sin(theta) / std::sqrt(6.28318 * v)) * std::exp(-D * D / (v * 2.0)) * 3.14159 / 180.0;
  }
  const double g = (W * W * 3.14159) * S;
  const double q = (W / D) * (W / D) * P(p, 5);
  const double h = b * b + (D * D * g) * P(p, 6);
  const double m = (1.0 + P(p, 4)) + P(p, 3) * a;
  // When dat2 is 0 and x is not, g and q are both 0, so numerator and denominator reduce to the
  // same product h * m and the quotient is exactly 1.
  return (h * m + (b * b * g) * a) /
         (h * (m + q * (a * P(p, 3) + 1.0)) + (g * b * b * a) * ((q + 1.0) + P(p, 4)));
}

// Builds the coefficients of n^3 + B2 n^2 + B1 n - B0 from the temperature P3, the energy P2 and
// the three concentration columns, then finds a root by Newton's method. The sample number and the
// last additional column take no part.
double gaasrho_reference(const Params& p, double dat2, double dat3, double dat4) {
  const double k = 8.617335e-05;
  const double T = P(p, 3);
  auto boltzmann = [&](double E) { return std::exp((-E / k) / T); };
  const double Eg = 1.519 - 0.0005405 * T * T / (T + 204.0);
  const double EL = 0.462 + 8.05e-05 * T * T / (T + 204.0);
  const double EX = 0.296 - 6.45e-05 * T * T / (T + 204.0);
  const double E2 = P(p, 2) - 0.000237 * T;
  const double Nc =
      (44.0 * boltzmann(EX) + (21.0 * boltzmann(EL) + ((1.0 - 0.000193 * T) - 4.19e-08 * T * T))) *
      (std::sqrt(T * T * T) * 8.63e13);
  const double Nv = std::sqrt(T * T * T) * 1.83e15;
  const double nE = boltzmann(E2) * Nc;
  const double ni2 = boltzmann(Eg) * (Nc * Nv);
  const double B0 = ni2 * nE;
  const double NA = dat2 + dat3 / P(p, 5);
  // The donor column is a fraction of NA, not a concentration of its own. With dat4 = 0.5 and P4 =
  // 1, K is half of NA; a fraction above P4 makes K negative.
  const double K = NA - dat4 * NA / P(p, 4);
  const double B2 = K - nE;
  // On paper K - (P1 + K) is just -P1, but the sum is rounded when K is large. The longer form is
  // kept so that the same rounding happens here.
  const double B1 = (K - (P(p, 1) + K)) * nE - ni2;
  // The iteration starts far above the roots of ordinary samples and walks down. The start value
  // is also the answer whenever the first step already meets the stop test.
  double n = 1e19;
  for (int step = 0; step < 100000; ++step) {
    const double s = (n * (n * n) + B2 * (n * n) + B1 * n - B0) / (3.0 * n * n + 2.0 * B2 * n + B1);
    // The ratio is tested with its sign, so a negative step stops the loop as surely as a tiny
    // one. The test comes before the update, so the step that ends the loop is not applied to n.
    // The NaN check is needed because a comparison with NaN is false and would let the loop run to
    // its limit.
    if (s / n < 1e-8 || std::isnan(s / n)) break;
    n = n - s;
  }
  return n;
}

// ---------------------------------------------------------------------------
// One case: a plug-in, its counts, a parameter set, the columns and the model.

struct ModelCase {
  // The name without folder or suffix; delivered_plugin_path turns it into the file to load.
  const char* plugin;
  int nparam;
  // Number of additional columns the plug-in expects. In each case it equals columns.size() - 1,
  // since x is not an additional column.
  int nadd;
  Params params;
  std::vector<std::vector<double>> columns;  // x first, then dat2, dat3, ...
  // Reference fit for point i.
  std::function<double(const Params&, const std::vector<std::vector<double>>&, size_t)> model;
};

// Each point is computed from its index instead of by repeated addition, so rounding errors do not
// pile up. The start is included: x_grid(-4.0, 0.37, 31) ends at -4 + 0.37 * 30 = 7.1.
std::vector<double> x_grid(double from, double step, int n) {
  std::vector<double> x;
  for (int i = 0; i < n; ++i) x.push_back(from + step * i);
  return x;
}

// A peak parameter set: background, then centre, height, width of each peak.
Params peak_params(int peaks, double background, double spread, double width0) {
  Params p{background};
  for (int k = 1; k <= peaks; ++k) {
    p.push_back(-3.0 + spread * k);                       // centre
    // Odd peaks point up and even ones down: the first height is 1.3 and the second -0.8.
    p.push_back((k % 2 ? 1.0 : -0.5) * (1.0 + 0.3 * k));  // height
    // A negative width0 makes some widths negative. From -0.7 they run -0.45, -0.2, 0.05, 0.3 and
    // so on, which covers both signs and a very narrow peak without reaching zero.
    p.push_back(width0 + 0.25 * k);                       // width
  }
  return p;
}

// Gives both peak shapes the signature ModelCase::model asks for. The captures are copies because
// the closure is called long after this function has returned.
auto peaks_model(bool gaussian, int peaks) {
  return [=](const Params& p, const std::vector<std::vector<double>>& c, size_t i) {
    return gaussian ? gaussian_reference(p, peaks, c[0][i]) : cauchy_reference(p, peaks, c[0][i]);
  };
}

// Wraps a model that depends on x alone; the function pointer is copied into the closure.
auto x_model(double (*f)(const Params&, double)) {
  return [=](const Params& p, const std::vector<std::vector<double>>& c, size_t i) {
    return f(p, c[0][i]);
  };
}

// The case's columns are packed without the gap the frame has, so c[1] is dat2. The third column
// is there for the plug-in's column count and is not read.
auto mtpool_model() {
  return [](const Params& p, const std::vector<std::vector<double>>& c, size_t i) {
    return mtpool_reference(p, c[0][i], c[1][i]);
  };
}

// Reads dat2, dat3 and dat4 from c[1] to c[3]. The sample number in c[0] and the last column,
// c[4], are left out.
auto gaasrho_model() {
  return [](const Params& p, const std::vector<std::vector<double>>& c, size_t i) {
    return gaasrho_reference(p, c[1][i], c[2][i], c[3][i]);
  };
}

// Both the point-by-point test and the derivative test run over this list, so a case added here
// must have a reference model and also slopes that finite differences can follow.
std::vector<ModelCase> model_cases() {
  const auto x = x_grid(-4.0, 0.37, 31);
  // Cauchy peaks fall off slowly, so their grid reaches from -50 to 49 to cover the tails as well
  // as the centres.
  const std::vector<double> wide = x_grid(-50.0, 3.3, 31);
  std::vector<ModelCase> cases;
  for (int peaks : {9, 5}) {
    for (const Params& p : {peak_params(peaks, 0.0, 0.9, 0.3), peak_params(peaks, -2.5, 1.7, 1.1),
                            peak_params(peaks, 1e3, -2.2, -0.7)}) {
      cases.push_back({peaks == 9 ? "gaussian9" : "gaussian5",
                       3 * peaks + 1,
                       0,
                       p,
                       {x},
                       peaks_model(true, peaks)});
      cases.push_back({peaks == 9 ? "cauchy9" : "cauchy5",
                       3 * peaks + 1,
                       0,
                       p,
                       {wide},
                       peaks_model(false, peaks)});
    }
  }
  for (const Params& p : {Params{1, 0, 2, 1}, Params{-0.5, 1.25, 4, 0.3}, Params{7, -3, -1, 2.5}})
    cases.push_back({"cauchy1", 4, 0, p, {x}, peaks_model(false, 1)});
  for (const Params& p : {Params{1, 2, 3, 4, 5}, Params{0.3, -1.7, 0.01, 2.2, -0.9},
                          Params{-2, 1e3, -1e-3, 1e-6, 3.3}})
    cases.push_back({"cubic", 5, 0, p, {x}, x_model(cubic_reference)});
  for (const Params& p :
       {Params{0, 1, 0, 1}, Params{0.3, -1.7, 0.01, 2.2}, Params{-2, 9, -4, 1e-5}})
    cases.push_back({"quadrat", 4, 0, p, {x}, x_model(quadrat_reference)});
  // The last set has a negative decay constant, so its exponential grows with x.
  for (const Params& p : {Params{0, 2, 1}, Params{-1.5, 0.7, 3.3}, Params{2, -4, -0.8}})
    cases.push_back({"decay1", 3, 0, p, {x}, x_model(decay1_reference)});

  // None of the offsets is zero, which keeps W / D finite. The third amplitude is zero, so that
  // point must come out as 1.
  const std::vector<double> offsets = {-20.0, -5.0, -1.0, -0.2, 0.1, 0.5, 2.0, 8.0, 30.0};
  const std::vector<double> amplitudes = {0.5, 1.0, 0.0, 2.0, 0.3, 1.5, 0.8, 0.1, 4.0};
  const std::vector<double> unused = {9, 9, 9, 9, 9, 9, 9, 9, 9};
  for (const Params& p :
       {Params{1.0, 1e-5, 20.0, 0.5, 30.0, 1.0}, Params{0.8, 1.2e-5, 5.0, 0.1, 10.0, 2e-6},
        Params{3.0, 8e-6, 40.0, 2.0, 60.0, 0.5}})
    cases.push_back({"mtpool", 6, 2, p, {offsets, amplitudes, unused}, mtpool_model()});

  // The third sample has zeros in its three concentration columns, which makes NA and K zero and
  // leaves only the thermal terms in the cubic.
  const std::vector<double> carbon = {1e15, 5e15, 0, 1e14, 2e15, 3e14};
  const std::vector<double> zinc = {1e14, 2e15, 0, 1e13, 5e14, 0};
  const std::vector<double> donor = {0.5, 0.2, 0, 0.9, 0.6, 0.1};
  const std::vector<double> samples = x_grid(1, 1, 6);
  // The two modules share one reference model, so the same parameter sets and columns serve both.
  for (const char* name : {"gaasrho", "test"})
    for (const Params& p : {Params{1.5e16, 0.75, 300, 1.0, 1.0}, Params{2e16, 0.7, 350, 2.0, 0.5},
                            Params{1e16, 0.8, 250, 1.0, 1.0}})
      cases.push_back(
          {name, 5, 4, p, {samples, carbon, zinc, donor, {7, 7, 7, 7, 7, 7}}, gaasrho_model()});
  return cases;
}

// Runs a case's plug-in on its data and returns the fit column.
std::vector<double> run_case(const ModelCase& c) {
  const auto n = static_cast<int32_t>(c.columns[0].size());
  PluginFrame frame(n, c.nadd, c.nparam);
  frame.set_column(0, c.columns[0]);
  // Frame column 1 is skipped: columns[1] goes to frame column 2, where the additional columns
  // begin.
  for (size_t k = 1; k < c.columns.size(); ++k)
    frame.set_column(static_cast<int>(k + 1), c.columns[k]);
  frame.set_params(c.params);
  OpenedPlugin plugin(delivered_plugin_path(c.plugin));
  EXPECT_TRUE(plugin.ok()) << plugin.status.message;
  // An ASSERT macro cannot be used in a function that returns a value. The empty vector makes the
  // caller's size check stop the test instead.
  if (!plugin.ok()) return {};
  EXPECT_EQ(plugin.init(frame), QVEX_INIT_ACCEPTED);
  plugin.fitfunc();
  // The fit is copied out because the frame that owns it ends with this function.
  return std::vector<double>(frame.fit(), frame.fit() + n);
}

// Used for trace messages only. With %g a double takes at most 13 characters, so the buffer has
// room to spare.
std::string describe(const Params& p) {
  std::string text;
  char buf[32];
  for (double v : p) {
    std::snprintf(buf, sizeof buf, "%g ", v);
    text += buf;
  }
  return text;
}

TEST(PluginModels, EveryPointMatchesTheModelInItsOrderOfOperations) {
  for (const ModelCase& c : model_cases()) {
    SCOPED_TRACE(std::string(c.plugin) + " with " + describe(c.params));
    const std::vector<double> fit = run_case(c);
    // Stops here if run_case returned nothing, before the loop would pass without comparing a
    // single point.
    ASSERT_EQ(fit.size(), c.columns[0].size());
    for (size_t i = 0; i < fit.size(); ++i) {
      const double expected = c.model(c.params, c.columns, i);
      EXPECT_TRUE(same_double(fit[i], expected))
          << "point " << i << ": got " << fit[i] << ", expected " << expected;
    }
  }
}

// ---------------------------------------------------------------------------
// The derivative entry: the same fit column as fitfunc, and slopes that agree
// with differences of fitfunc.

struct JacobianRun {
  std::vector<double> fit;  // the fit column fitfunc_jacobian wrote
  std::vector<double> jac;  // npoints x nparam, column-major
};

// Sets up a case's frame; `p` replaces the case's parameters.
struct CaseFrame {
  // Declared before the plug-in so that it is destroyed after it: once initialised, the plug-in
  // works on the frame's memory without being handed it again.
  PluginFrame frame;
  OpenedPlugin plugin;
  // Fills the frame but does not initialise the plug-in. The caller first checks that the module
  // loaded, then calls init, and only then may use fit_at.
  CaseFrame(const ModelCase& c)
      : frame(static_cast<int32_t>(c.columns[0].size()), c.nadd, c.nparam),
        plugin(delivered_plugin_path(c.plugin)) {
    frame.set_column(0, c.columns[0]);
    for (size_t k = 1; k < c.columns.size(); ++k)
      frame.set_column(static_cast<int>(k + 1), c.columns[k]);
    frame.set_params(c.params);
  }
  // Evaluates with P_k set to value and puts the old value back; k counts from 1. It needs an
  // accepted init beforehand. The frame's fit column keeps the shifted curve afterwards, so a
  // caller that needs the unshifted fit must have copied it.
  std::vector<double> fit_at(int k, double value) {
    const double kept = frame.param[k];
    frame.param[k] = value;
    plugin.fitfunc();
    frame.param[k] = kept;
    return std::vector<double>(frame.fit(), frame.fit() + frame.npoints());
  }
};

// Fourth-order central differences of fitfunc by P_k at point i.
std::vector<double> difference_column(CaseFrame& cf, int k) {
  const double v = cf.frame.param[k];
  // The step is relative to the parameter, because magnitudes run from 1e-6 to 1e16 here. For P_k
  // = 2 it is 2/1024, about 0.00195; for zero, where a relative step would vanish, it is 1/1024.
  const double h = std::pow(2.0, -10) * (v != 0.0 ? std::fabs(v) : 1.0);
  const std::vector<double> up = cf.fit_at(k, v + h), down = cf.fit_at(k, v - h);
  const std::vector<double> up2 = cf.fit_at(k, v + 2 * h), down2 = cf.fit_at(k, v - 2 * h);
  std::vector<double> d(up.size());
  // The weights cancel the third-order error term, leaving one of order h^4. For a straight line
  // with slope s, the numerator is 8 * 2hs - 4hs = 12hs, so dividing by 12h returns s.
  for (size_t i = 0; i < d.size(); ++i)
    d[i] = (8.0 * (up[i] - down[i]) - (up2[i] - down2[i])) / (12.0 * h);
  return d;
}

TEST(PluginJacobians, EveryPluginGivesItsFitAndSlopesThatAgreeWithDifferences) {
  for (const ModelCase& c : model_cases()) {
    SCOPED_TRACE(std::string(c.plugin) + " with " + describe(c.params));
    CaseFrame cf(c);
    ASSERT_TRUE(cf.plugin.ok()) << cf.plugin.status.message;
    // The derivative entry is looked up by itself because a module can load without it; the
    // delivered ones must have it.
    const qvex_fitfunc_jacobian_fn entry = cf.plugin.library.jacobian_entry();
    ASSERT_NE(entry, nullptr) << "no " << QVEX_JACOBIAN_EXPORT;
    ASSERT_EQ(cf.plugin.init(cf.frame), QVEX_INIT_ACCEPTED);
    const int32_t n = cf.frame.npoints();
    cf.plugin.fitfunc();
    const std::vector<double> fit(cf.frame.fit(), cf.frame.fit() + n);
    // Overwrites the column that fitfunc has just written. Otherwise the comparison below would
    // pass even if the derivative entry never touched the fit.
    std::fill(cf.frame.fit(), cf.frame.fit() + n, PluginFrame::kSentinel);
    // The filler stands out if the entry leaves a slope unwritten. This has to be filled before
    // difference_column starts shifting parameters.
    std::vector<double> jac(static_cast<size_t>(n) * c.nparam, -99.0);
    entry(jac.data());
    for (int32_t i = 0; i < n; ++i)
      EXPECT_TRUE(same_double(cf.frame.fit()[i], fit[i])) << "fit at point " << i;
    // The Newton iteration of the GaAs models stops within 1e-8 of the root, so
    // its differences carry that much noise.
    const bool iterated = std::string(c.plugin) == "gaasrho" || std::string(c.plugin) == "test";
    // The differences of the iterated models are less exact because their root is, so they get a
    // hundred times the tolerance.
    const double rel = iterated ? 1e-4 : 1e-6;
    for (int k = 1; k <= c.nparam; ++k) {
      const std::vector<double> d = difference_column(cf, k);
      // the slope's own size over the points, or the size a slope of a
      // curve that hardly moves with P_k has at the precision of the fit
      const double pk = cf.frame.param[k] != 0.0 ? std::fabs(cf.frame.param[k]) : 1.0;
      // Errors are judged against the largest slope of the whole column, not point by point,
      // because a slope near zero has no useful relative error. The second loop adds a floor: a
      // fit of 4 with P_k = 2 gives a scale of at least 2e-6.
      double scale = 0.0;
      for (double v : d)
        if (std::isfinite(v)) scale = std::max(scale, std::fabs(v));
      for (double v : fit)
        if (std::isfinite(v)) scale = std::max(scale, 1e-6 * std::fabs(v) / pk);
      for (int32_t i = 0; i < n; ++i) {
        // Column-major layout, one column of n slopes per parameter. With n = 31 the slopes by P2
        // start at index 31.
        const double exact = jac[static_cast<size_t>(k - 1) * n + i];
        // Where the differences overflow or give NaN there is nothing to compare with, so the
        // point is skipped.
        if (!std::isfinite(d[i])) continue;
        // The lower bound keeps the tolerance above zero when both the slopes and the fit are zero
        // throughout.
        EXPECT_NEAR(exact, d[i], rel * std::max(scale, 1e-300)) << "dP" << k << " at point " << i;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Worked examples with values known by hand.

struct Example {
  const char* plugin;
  int nparam;
  Params params;
  double x;
  // Small enough to check by hand. For gaussian9 at x = 3 the distance 2 over the width 2 gives
  // exp(-1); at x = -1 it is the same by symmetry.
  double expected;
};

TEST(PluginModels, WorkedExamples) {
  Params g9(28, 0.0);
  g9[1] = 1.0;                                   // peak 1 centred at 1
  g9[2] = 1.0;                                   // height 1
  g9[3] = 2.0;                                   // width 2
  // Index 3 * k is the width, P(3k+1), because the vector counts from 0. The widths are set even
  // though the heights are zero: a zero width could give 0/0, and zero times NaN is still NaN.
  for (int k = 2; k <= 9; ++k) g9[3 * k] = 1.0;  // other peaks: height 0, width 1
  Params g5_flat(16, 1.0);
  g5_flat[0] = 4.25;
  // Index 3 * k - 1 is the height P(3k). With the heights gone, the background 4.25 must come out
  // wherever x lies.
  for (int k = 1; k <= 5; ++k) g5_flat[3 * k - 1] = 0.0;  // every height 0
  const Example examples[] = {
      {"cauchy1", 4, {1, 0, 2, 1}, 0.0, 3.0},
      {"cauchy1", 4, {1, 0, 2, 1}, 1.0, 2.0},
      {"cauchy1", 4, {1, 0, 2, 1}, -1.0, 2.0},
      {"gaussian9", 28, g9, 3.0, std::exp(-1.0)},
      {"gaussian9", 28, g9, -1.0, std::exp(-1.0)},
      {"gaussian5", 16, g5_flat, -7.0, 4.25},
      {"gaussian5", 16, g5_flat, 0.5, 4.25},
      {"cubic", 5, {1, 2, 3, 4, 5}, 2.0, 14.0},
      {"quadrat", 4, {0, 1, 0, 1}, 3.0, 10.0},
      {"quadrat", 4, {0, 1, 0, 1}, -0.5, 1.25},
      {"decay1", 3, {0, 2, 1}, 0.0, 2.0},
      {"decay1", 3, {0, 2, 1}, 1.0, 2.0 * std::exp(-1.0)},
      {"decay1", 3, {0, 2, 1}, -1.0, 2.0 * std::exp(1.0)},  // rises above P2 before P1
  };
  for (const Example& e : examples) {
    SCOPED_TRACE(std::string(e.plugin) + " at x = " + std::to_string(e.x));
    // Two points with the same x: the first is checked against the known value and the second must
    // repeat it exactly.
    PluginFrame frame(2, 0, e.nparam);
    frame.set_column(0, {e.x, e.x});
    frame.set_params(e.params);
    OpenedPlugin plugin(delivered_plugin_path(e.plugin));
    ASSERT_TRUE(plugin.ok()) << plugin.status.message;
    ASSERT_EQ(plugin.init(frame), QVEX_INIT_ACCEPTED);
    plugin.fitfunc();
    // Allows a few units in the last place, since the hand-written value may round differently
    // from the plug-in's sequence of operations.
    EXPECT_DOUBLE_EQ(frame.fit()[0], e.expected);
    EXPECT_EQ(frame.fit()[0], frame.fit()[1]);
  }
}

// Column 2 is dat2, here zero at each point while x is not. Then g and q vanish and the same
// product stands above and below the fraction line, so the comparison can ask for exactly 1 with
// no tolerance.
TEST(PluginModels, MtpoolWithoutIrradiationGivesExactlyOne) {
  PluginFrame frame(4, 2, 6);
  frame.set_column(0, {-3.0, 0.25, 1.0, 40.0});
  frame.set_column(2, {0.0, 0.0, 0.0, 0.0});
  frame.set_params({1.0, 1e-5, 20.0, 0.5, 30.0, 1.0});
  OpenedPlugin plugin(delivered_plugin_path("mtpool"));
  ASSERT_TRUE(plugin.ok()) << plugin.status.message;
  ASSERT_EQ(plugin.init(frame), QVEX_INIT_ACCEPTED);
  plugin.fitfunc();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(frame.fit()[i], 1.0) << "point " << i;
}

TEST(PluginModels, MtpoolAtZeroOffsetFollowsIeeeArithmetic) {
  PluginFrame frame(2, 2, 6);
  frame.set_column(0, {0.0, 0.0});
  // The pair separates two limits at x = 0: a nonzero amplitude over zero gives infinity, and zero
  // over zero gives NaN.
  frame.set_column(2, {1.0, 0.0});
  const Params p = {1.0, 1e-5, 20.0, 0.5, 30.0, 1.0};
  frame.set_params(p);
  OpenedPlugin plugin(delivered_plugin_path("mtpool"));
  ASSERT_TRUE(plugin.ok()) << plugin.status.message;
  ASSERT_EQ(plugin.init(frame), QVEX_INIT_ACCEPTED);
  plugin.fitfunc();
  // The reference runs through the same infinities as the plug-in. The numerator stays finite
  // because D squared is zero there, so the infinite q affects only the denominator.
  EXPECT_TRUE(same_double(frame.fit()[0], mtpool_reference(p, 0.0, 1.0)));
  EXPECT_TRUE(same_double(frame.fit()[1], mtpool_reference(p, 0.0, 0.0)));
  EXPECT_EQ(frame.fit()[0], 0.0);           // W / D is infinite: the denominator too
  EXPECT_TRUE(std::isnan(frame.fit()[1]));  // W / D is 0 / 0
}

// A sample whose first Newton ratio is already below the threshold keeps the
// start value; every sample starts afresh, whatever its neighbours are.
TEST(PluginModels, GaasrhoSamplesAreSolvedIndependently) {
  const Params p = {1.5e16, 0.75, 300, 1.0, 1.0};
  for (const char* name : {"gaasrho", "test"}) {
    SCOPED_TRACE(name);
    OpenedPlugin plugin(delivered_plugin_path(name));
    ASSERT_TRUE(plugin.ok()) << plugin.status.message;

    PluginFrame three(3, 4, 5);
    three.set_column(2, {1e15, 1e15, 5e15});
    three.set_column(3, {1e14, 1e14, 2e15});
    three.set_column(4, {12001.0, 0.5, 0.2});  // the first gives K near -1.2e19
    three.set_params(p);
    ASSERT_EQ(plugin.init(three), QVEX_INIT_ACCEPTED);
    plugin.fitfunc();
    // NA is 1.1e15 and K is 1.1e15 * (1 - 12001), about -1.32e19. At n = 1e19 the cubic is
    // negative while its slope is positive, so the first step is negative, the loop stops and the
    // start value is returned.
    EXPECT_EQ(three.fit()[0], 1e19);
    // The next sample has an ordinary K, about 5.5e14, and must be solved to a small root although
    // its neighbour stopped at once.
    EXPECT_LT(three.fit()[1], 1e10);

    PluginFrame alone(2, 4, 5);
    alone.set_column(2, {5e15, 5e15});
    alone.set_column(3, {2e15, 2e15});
    alone.set_column(4, {0.2, 0.2});
    alone.set_params(p);
    ASSERT_EQ(plugin.init(alone), QVEX_INIT_ACCEPTED);
    plugin.fitfunc();
    // Sample 3 solved on its own must equal its value in the larger frame bit for bit, which shows
    // that no iterate is carried from sample to sample.
    EXPECT_EQ(alone.fit()[0], three.fit()[2]);
  }
}

// test.so is the same model as gaasrho.so: its band gap is that of gaasrho, so
// the samples are really solved (not left at the start value 1e19).
TEST(PluginModels, TestPluginComputesTheGaasrhoModel) {
  // Each module gets a frame of its own, so equal results cannot come from one reading what the
  // other wrote.
  PluginFrame a(4, 4, 5), b(4, 4, 5);
  for (PluginFrame* f : {&a, &b}) {
    f->set_column(2, {1e15, 5e15, 0, 1e14});
    f->set_column(3, {1e14, 2e15, 0, 1e13});
    f->set_column(4, {0.5, 0.2, 0, 0.9});
    f->set_params({2e16, 0.7, 350, 2.0, 0.5});
  }
  OpenedPlugin gaasrho(delivered_plugin_path("gaasrho"));
  OpenedPlugin test(delivered_plugin_path("test"));
  ASSERT_TRUE(gaasrho.ok() && test.ok());
  ASSERT_EQ(gaasrho.init(a), QVEX_INIT_ACCEPTED);
  gaasrho.fitfunc();
  ASSERT_EQ(test.init(b), QVEX_INIT_ACCEPTED);
  test.fitfunc();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(a.fit()[i], b.fit()[i]);
    EXPECT_LT(b.fit()[i], 1e19);
  }
}

// ---------------------------------------------------------------------------
// The contract: counts, refusals, what is written, where parameters are read.

struct Counts {
  const char* plugin;
  int nparam;
  int nadd;
};

// Parameter and additional-column counts that each module accepts. The peak models need 3 * peaks
// + 1 parameters, so 28 for nine peaks, 16 for five and 4 for one.
constexpr Counts kAllPlugins[] = {
    {"gaussian9", 28, 0}, {"gaussian5", 16, 0}, {"cauchy9", 28, 0}, {"cauchy5", 16, 0},
    {"cauchy1", 4, 0},    {"cubic", 5, 0},      {"quadrat", 4, 0},  {"decay1", 3, 0},
    {"mtpool", 6, 2},     {"gaasrho", 5, 4},    {"test", 5, 4},
};

// The deltas are added to the counts the plug-in accepts, that is nadd + 5 columns and nparam
// parameters.
struct Refusal {
  int ncols_delta;
  int nparams_delta;
  int expected;
};

TEST(PluginContract, RefusesOtherColumnAndParameterCountsBeforeWritingAnything) {
  const Refusal refusals[] = {
      {+1, 0, QVEX_INIT_WRONG_COLUMNS},  {-1, 0, QVEX_INIT_WRONG_COLUMNS},
      {0, +1, QVEX_INIT_WRONG_PARAMS},   {0, -1, QVEX_INIT_WRONG_PARAMS},
      {+2, +1, QVEX_INIT_WRONG_COLUMNS},  // columns are checked first
  };
  for (const Counts& c : kAllPlugins) {
    OpenedPlugin plugin(delivered_plugin_path(c.plugin));
    ASSERT_TRUE(plugin.ok()) << plugin.status.message;
    for (const Refusal& r : refusals) {
      SCOPED_TRACE(std::string(c.plugin) + " columns " + std::to_string(r.ncols_delta) +
                   " parameters " + std::to_string(r.nparams_delta));
      // The matrix is large enough for the column count the plug-in is told.
      PluginFrame frame(3, c.nadd + 2, c.nparam);
      // One value more than the plug-in needs, because one of the refusals claims nparam + 1
      // parameters.
      frame.set_params(Params(static_cast<size_t>(c.nparam) + 1, 1.0));
      const std::vector<double> before = frame.storage();
      // init_with passes the counts by hand, so the plug-in can be told something other than the
      // frame's own shape.
      EXPECT_EQ(plugin.init_with(frame, c.nadd + 5 + r.ncols_delta, c.nparam + r.nparams_delta),
                r.expected);
      plugin.fitfunc();  // the host would not call it; it must still write nothing
      EXPECT_EQ(frame.storage(), before);
    }
  }
}

TEST(PluginContract, WritesTheFitColumnAndNothingElse) {
  for (const Counts& c : kAllPlugins) {
    SCOPED_TRACE(c.plugin);
    PluginFrame frame(7, c.nadd, c.nparam);
    // The third column from the end receives the fit, so it is left as the frame created it. The
    // others get values that differ by row and column, which makes a stray write show up.
    for (int col = 0; col < frame.ncols(); ++col)
      if (col != frame.ncols() - 3)
        for (int i = 0; i < 7; ++i) frame.column(col)[i] = 1.0 + 0.1 * i + col;
    Params p(static_cast<size_t>(c.nparam), 1.0);
    frame.set_params(p);
    OpenedPlugin plugin(delivered_plugin_path(c.plugin));
    ASSERT_TRUE(plugin.ok()) << plugin.status.message;
    const std::vector<double> before = frame.storage();
    ASSERT_EQ(plugin.init(frame), QVEX_INIT_ACCEPTED);
    plugin.fitfunc();
    const std::vector<double>& after = frame.storage();
    for (size_t k = 0; k < after.size(); ++k) {
      // The fit is one block of 7 doubles, one per point. Inside it each element must have
      // changed, and outside it none may.
      const bool in_fit = k >= frame.fit_offset() && k < frame.fit_offset() + 7;
      if (in_fit)
        EXPECT_NE(after[k], before[k]) << "fit element " << k - frame.fit_offset();
      else
        EXPECT_EQ(after[k], before[k]) << "storage element " << k;
    }
  }
}

TEST(PluginContract, ReadsParametersThroughTheTableAtEveryCall) {
  PluginFrame frame(3, 0, 5);
  frame.set_column(0, {0.0, 1.0, 2.0});
  // At x = 2 the expected values follow from 1 + 2 * P3 with the other terms zero, so each later
  // change has a simple answer.
  frame.set_params({0, 1, 1, 0, 0});  // fit = 1 + x
  OpenedPlugin plugin(delivered_plugin_path("cubic"));
  ASSERT_TRUE(plugin.ok());
  ASSERT_EQ(plugin.init(frame), QVEX_INIT_ACCEPTED);
  plugin.fitfunc();
  EXPECT_EQ(frame.fit()[2], 3.0);

  // No init follows this change, so fitfunc has to read the value through the table when it is
  // called: P2 = 10 gives 10 + 2 = 12.
  frame.param[2] = 10.0;  // rewrite the double that entry 2 points to
  plugin.fitfunc();
  EXPECT_EQ(frame.fit()[2], 12.0);

  double simplex_cell = 5.0;  // entry 3 now points elsewhere, as for a marked parameter
  // Now the table entry itself changes, not the double behind it. With 5 in the cell the fit is 10
  // + 2 * 5 = 20, and with -1 it is 8. A plug-in that kept copies of the pointers at init would
  // miss this.
  frame.refs()[3] = &simplex_cell;
  plugin.fitfunc();
  EXPECT_EQ(frame.fit()[2], 20.0);
  simplex_cell = -1.0;
  plugin.fitfunc();
  EXPECT_EQ(frame.fit()[2], 8.0);
}

TEST(PluginContract, EveryModuleCarriesItsDescriptionText) {
  for (const Counts& c : kAllPlugins) {
    SCOPED_TRACE(c.plugin);
    OpenedPlugin plugin(delivered_plugin_path(c.plugin));
    ASSERT_TRUE(plugin.ok());
    ASSERT_NE(plugin.library.module_description(), nullptr);
    EXPECT_STREQ(plugin.library.module_description(), "Custom Fit Function DLL");
  }
}

// gaussian5 masks every floating-point exception at its first fitfunc call after
// each initialise, so a zero width gives IEEE results instead of a trap.
TEST(PluginContract, Gaussian5MasksFloatingPointExceptionsAtItsFirstCall) {
  PluginFrame frame(3, 0, 16);
  frame.set_column(0, {0.0, 1.0, 2.0});
  Params p(16, 0.0);  // every width 0
  p[2] = 1.0;
  frame.set_params(p);
  OpenedPlugin plugin(delivered_plugin_path("gaussian5"));
  ASSERT_TRUE(plugin.ok());
  // Trapping is a setting of the running thread, so it is saved here and put back before the final
  // checks.
  const int saved = fegetexcept();

  ASSERT_EQ(plugin.init(frame), QVEX_INIT_ACCEPTED);
  // The traps are switched on after init on purpose: it is the first fitfunc call, not init, that
  // has to mask them.
  feenableexcept(FE_DIVBYZERO | FE_INVALID);
  plugin.fitfunc();  // would trap here if the exceptions stayed unmasked
  const int after_first = fegetexcept();
  EXPECT_TRUE(std::isnan(frame.fit()[0]));  // 0/0 at the centre
  EXPECT_EQ(frame.fit()[1], 0.0);           // exp(-inf) beside it

  // frame.param counts from 1, so 3 * k + 1 is the width of peak k. Nonzero widths are needed
  // because the second call leaves division by zero trapping.
  for (int k = 1; k <= 5; ++k) frame.param[3 * k + 1] = 1.0;  // widths: no exception now
  feenableexcept(FE_DIVBYZERO);
  plugin.fitfunc();  // not a first call: leaves the control word alone
  const int after_second = fegetexcept();
  // Back to zero widths, so that the call after the new init would trap if it did not mask again.
  for (int k = 1; k <= 5; ++k) frame.param[3 * k + 1] = 0.0;

  ASSERT_EQ(plugin.init(frame), QVEX_INIT_ACCEPTED);  // a new initialise: masks again
  plugin.fitfunc();
  const int after_reinit = fegetexcept();

  // feenableexcept only adds to the enabled set, so the set is cleared first and then the saved
  // one is switched on.
  fedisableexcept(FE_ALL_EXCEPT);
  feenableexcept(saved);
  // fegetexcept returns the exceptions that trap, so 0 means that they are masked.
  EXPECT_EQ(after_first, 0);
  EXPECT_EQ(after_second, FE_DIVBYZERO);
  EXPECT_EQ(after_reinit, 0);
}

// ---------------------------------------------------------------------------
// Description lines, exactly.

std::vector<std::string> peak_lines(const std::string& title, int peaks, const std::string& shape,
                                    const std::string& background) {
  // The three heading lines have indices 0 to 2. Peak k then takes indices 3k, 3k + 1 and 3k + 2
  // for centre, amplitude and width.
  std::vector<std::string> lines = {
      title,
      "It requires " + std::to_string(3 * peaks + 1) + " parameters as follows:", background};
  for (int k = 1; k <= peaks; ++k) {
    // With one peak there is nothing to number, so the tag is the bare shape name.
    const std::string tag = peaks == 1 ? shape : shape + " " + std::to_string(k);
    const std::string c = "P" + std::to_string(3 * k - 1);
    const std::string a = "P" + std::to_string(3 * k);
    const std::string w = "P" + std::to_string(3 * k + 1);
    // The fourth centre line has two blanks after P11, and the third width line has none after
    // P10. The modules' text is compared character by character, so these irregularities are
    // reproduced.
    lines.push_back((k == 4 && peaks > 1 ? c + "  " : c + " ") + "is the center posiion of " + tag +
                    " along the x axis.");
    lines.push_back(a + " is the amplitude of " + tag + ".");
    lines.push_back((k == 3 && peaks > 1 ? w : w + " ") + "is the width of " + tag + ".");
  }
  return lines;
}

struct Description {
  const char* plugin;
  std::vector<std::string> lines;
};

// The full text of each module, in the order it is reported. Blanks at line ends and absent full
// stops count, such as the blank that ends mtpool's first line.
std::vector<Description> descriptions() {
  const std::vector<std::string> gaasrho = {
      "This function calculates the resistivity in GaAs",
      "to compare with measured rho values obtained fron Hall effect",
      "This function Uses Newton's method to solve a cubic.",
      "The first data column is the sample number",
      "The second column is the measured resistivity",
      "4 Additional data columns are read in from the data file",
      "The first is the C concentration, the second the Zn conc",
      "the third the estimated donor concentration, last the mobility.",
      "It requires 5 parameters as follows:",
      "P1 is the EL2 density.",
      "P2 is the EL2 activation energy.",
      "P3 is the temperature.",
      "P4 is the donor concentration multiplier",
      "P5 is the Zn acceptor concentration multiplier",
  };
  return {
      {"gaussian9", peak_lines("This function calculates nine gaussians.", 9, "gaussian",
                               "P1 is the constant background.")},
      {"gaussian5", peak_lines("This function calculates five gaussians.", 5, "gaussian",
                               "P1 is the constant background.")},
      {"cauchy9", peak_lines("This function calculates nine cauchians.", 9, "cauchian",
                             "P1 is the constant background")},
      {"cauchy5", peak_lines("This function calculates five cauchians.", 5, "cauchian",
                             "P1 is the constant background")},
      {"cauchy1", peak_lines("This function calculates a cauchian.", 1, "cauchian",
                             "P1 is the constant background")},
      {"cubic",
       {"This function calculates a cubic.",
        "It requires 5 parameters as follows:", "P1 is the shift along the x axis.",
        "P2 is the shift along the y value.", "P3 is the magnitude of the linear term.",
        "P4 is the magnitude of the quadratic term", "P5 is the magnitude of the cubic term"}},
      {"quadrat",
       {"This function calculates a quadratic.", "It requires 4 parameters as follows:",
        "P1 is the shift along the x axis.", "P2 is the shift along the y value.",
        "P3 is the magnitude of the linear term.", "P4 is the magnitude of the quadratic term"}},
      {"decay1",
       {"This function calculates an exponential decay.", "It requires 3 parameters as follows:",
        "P1 is the starting position of the exponential along the x axis.",
        "P2 is the amplitude of exponential.", "P3 is the decay constant."}},
      {"mtpool",
       {"This function calculates magnetization ", "of the liquid pool in magnetization transfer.",
        "P1 is the solid spin relaxation time", "P2 is the solid transverse relaxation time",
        "P3 is the exchange rate", "P4 is RM = RM0b/Ra", "P5 is RT = 1/RaT2a",
        "P6 is solid dipolar relaxation time"}},
      {"gaasrho", gaasrho},
      {"test", gaasrho},
  };
}

TEST(PluginDescriptions, LinesAreExact) {
  for (const Description& d : descriptions()) {
    SCOPED_TRACE(d.plugin);
    OpenedPlugin plugin(delivered_plugin_path(d.plugin));
    ASSERT_TRUE(plugin.ok()) << plugin.status.message;
    // Comparing whole vectors also checks the number of lines and their order.
    EXPECT_EQ(plugin.info(), d.lines);
  }
}

// The lines whose spacing differs from the rest of their series.
TEST(PluginDescriptions, OddlySpacedPeakLines) {
  struct Line {
    const char* plugin;
    // Counted from 0 over the whole description. The width of peak 3 is at 3 * 3 + 2 = 11. These
    // literals do not come from peak_lines, so they check that helper too.
    size_t index;
    const char* text;
  };
  const Line lines[] = {
      {"gaussian9", 11, "P10is the width of gaussian 3."},
      {"gaussian9", 12, "P11  is the center posiion of gaussian 4 along the x axis."},
      {"cauchy5", 11, "P10is the width of cauchian 3."},
      {"cauchy9", 3, "P2 is the center posiion of cauchian 1 along the x axis."},
      {"cauchy1", 3, "P2 is the center posiion of cauchian along the x axis."},
      {"cauchy1", 5, "P4 is the width of cauchian."},
      {"gaussian9", 29, "P28 is the width of gaussian 9."},
  };
  for (const Line& l : lines) {
    SCOPED_TRACE(l.plugin);
    OpenedPlugin plugin(delivered_plugin_path(l.plugin));
    ASSERT_TRUE(plugin.ok());
    const std::vector<std::string> info = plugin.info();
    // Ends the test before a short description would be indexed past its end.
    ASSERT_LT(l.index, info.size());
    EXPECT_EQ(info[l.index], l.text);
  }
}

}  // namespace
}  // namespace qvex::testing
