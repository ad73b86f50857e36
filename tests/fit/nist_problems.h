// The NIST StRD nonlinear regression problems as fits: models, fit functions, data sets.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nist_reader.h"
#include "workspace/workspace.h"

namespace qvex::nist {

// A model: the fit value of one point from the parameters b[0..] and the
// predictors.
using Model = double (*)(const double* b, double x, double x2);

// Ties a problem's name to the function that computes its curve. Several names may share one
// function, because such problems differ in their data, not in their formula.
struct Entry {
  const char* name;
  Model model;
  bool log_y;  // the model is of ln y: fitted on a logarithmic y axis with fit = exp(model)
};

namespace models {
constexpr double kPi = 3.14159265358979323846;
// pow of a negative base with a fractional exponent is NaN, so a trial point needs b[1] + x above
// zero for a usable fit.
inline double bennett5(const double* b, double x, double) {
  return b[0] * std::pow(b[1] + x, -1.0 / b[2]);
}
inline double boxbod(const double* b, double x, double) {
  return b[0] * (1.0 - std::exp(-b[1] * x));
}
inline double chwirut(const double* b, double x, double) {
  return std::exp(-b[0] * x) / (b[1] + b[2] * x);
}
inline double danwood(const double* b, double x, double) {
  return b[0] * std::pow(x, b[1]);
}
// The period of each free cycle sits before its two amplitudes: b[3] belongs to b[4] and b[5],
// b[6] to b[7] and b[8]. The first cycle has the fixed period 12 in units of x.
inline double enso(const double* b, double x, double) {
  const double w = 2.0 * kPi * x;
  return b[0] + b[1] * std::cos(w / 12) + b[2] * std::sin(w / 12) + b[4] * std::cos(w / b[3]) +
         b[5] * std::sin(w / b[3]) + b[7] * std::cos(w / b[6]) + b[8] * std::sin(w / b[6]);
}
inline double eckerle4(const double* b, double x, double) {
  const double u = (x - b[2]) / b[1];
  return (b[0] / b[1]) * std::exp(-0.5 * u * u);
}
inline double gauss(const double* b, double x, double) {
  const double u = x - b[3], v = x - b[6];
  return b[0] * std::exp(-b[1] * x) + b[2] * std::exp(-u * u / (b[4] * b[4])) +
         b[5] * std::exp(-v * v / (b[7] * b[7]));
}
// Horner form of a cubic over a cubic with seven parameters. The constant 1 in the denominator
// fixes the common factor that both parts could otherwise share, which would leave b undetermined.
inline double cubic_ratio(const double* b, double x, double) {
  return (b[0] + x * (b[1] + x * (b[2] + x * b[3]))) / (1.0 + x * (b[4] + x * (b[5] + x * b[6])));
}
inline double kirby2(const double* b, double x, double) {
  return (b[0] + x * (b[1] + x * b[2])) / (1.0 + x * (b[3] + x * b[4]));
}
inline double lanczos(const double* b, double x, double) {
  return b[0] * std::exp(-b[1] * x) + b[2] * std::exp(-b[3] * x) + b[4] * std::exp(-b[5] * x);
}
inline double mgh09(const double* b, double x, double) {
  return b[0] * (x * x + x * b[1]) / (x * x + x * b[2] + b[3]);
}
inline double mgh10(const double* b, double x, double) {
  return b[0] * std::exp(b[1] / (x + b[2]));
}
inline double mgh17(const double* b, double x, double) {
  return b[0] + b[1] * std::exp(-x * b[3]) + b[2] * std::exp(-x * b[4]);
}
inline double misra1a(const double* b, double x, double) {
  return b[0] * (1.0 - std::exp(-b[1] * x));
}
inline double misra1b(const double* b, double x, double) {
  return b[0] * (1.0 - std::pow(1.0 + b[1] * x / 2.0, -2.0));
}
inline double misra1c(const double* b, double x, double) {
  return b[0] * (1.0 - std::pow(1.0 + 2.0 * b[1] * x, -0.5));
}
inline double misra1d(const double* b, double x, double) {
  return b[0] * b[1] * x / (1.0 + b[1] * x);
}
// Returns exp of the model for ln y, so the fit column holds y itself and the logarithmic residual
// ln(fit / y) gives back the model's own residual. It is the one model that reads the second
// predictor.
inline double nelson(const double* b, double x1, double x2) {
  return std::exp(b[0] - b[1] * x1 * std::exp(-b[2] * x2));
}
inline double rat42(const double* b, double x, double) {
  return b[0] / (1.0 + std::exp(b[1] - b[2] * x));
}
// With b[3] = 1 the outer power is 1 and this becomes rat42.
inline double rat43(const double* b, double x, double) {
  return b[0] / std::pow(1.0 + std::exp(b[1] - b[2] * x), 1.0 / b[3]);
}
inline double roszman1(const double* b, double x, double) {
  return b[0] - b[1] * x - std::atan(b[2] / (x - b[3])) / kPi;
}
}  // namespace models

// Built on the first call and kept until the program ends, so the returned reference stays valid
// for callers. Nelson alone carries the log flag.
inline const std::vector<Entry>& all_problems() {
  static const std::vector<Entry> entries = {
      {"Misra1a", models::misra1a, false},     {"Chwirut2", models::chwirut, false},
      {"Chwirut1", models::chwirut, false},    {"Lanczos3", models::lanczos, false},
      {"Gauss1", models::gauss, false},        {"Gauss2", models::gauss, false},
      {"DanWood", models::danwood, false},     {"Misra1b", models::misra1b, false},
      {"Kirby2", models::kirby2, false},       {"Hahn1", models::cubic_ratio, false},
      {"Nelson", models::nelson, true},        {"MGH17", models::mgh17, false},
      {"Lanczos1", models::lanczos, false},    {"Lanczos2", models::lanczos, false},
      {"Gauss3", models::gauss, false},        {"Misra1c", models::misra1c, false},
      {"Misra1d", models::misra1d, false},     {"Roszman1", models::roszman1, false},
      {"ENSO", models::enso, false},           {"MGH09", models::mgh09, false},
      {"Thurber", models::cubic_ratio, false}, {"BoxBOD", models::boxbod, false},
      {"Rat42", models::rat42, false},         {"MGH10", models::mgh10, false},
      {"Eckerle4", models::eckerle4, false},   {"Rat43", models::rat43, false},
      {"Bennett5", models::bennett5, false},
  };
  return entries;
}

// Fills the fit column for a problem's model from the parameters read through
// value_ref, as a plug-in does.
class ModelFunction : public FitProvider {
 public:
  ModelFunction(Model model, int nparams) : model_(model), nparams_(nparams) {}
  void evaluate(Workspace& ws) override {
    ++calls;
    double b[16] = {};
    // value_ref counts from 1 and b from 0. Reading through the pointer yields the trial
    // coordinate of a marked parameter and the stored value of an unmarked one. The bound of 16
    // keeps b inside its array; enso reads furthest, up to b[8], and unfilled entries stay 0.
    for (int i = 0; i < nparams_ && i < 16; ++i) b[i] = *ws.params.marks.value_ref[i + 1];
    DataSet& d = *ws.data;
    const double* x = d.column(0);
    // With five columns, column 2 is one of the fit's working columns and not a predictor; the
    // model then receives 0.0 for x2.
    const double* x2 = d.ncols > 5 ? d.column(2) : nullptr;
    double* fit = d.column(d.fit_col());
    for (int32_t i = 0; i < d.npoints; ++i) fit[i] = model_(b, x[i], x2 ? x2[i] : 0.0);
  }
  bool available(const Workspace&) const override { return true; }
  long calls = 0;

 private:
  Model model_;
  int nparams_;
};

// The problem's data as a data set: x, y and (for two predictors) the second one
// as the additional column; every point used.
inline std::unique_ptr<DataSet> data_set(const Problem& p) {
  auto d = std::make_unique<DataSet>();
  d->npoints = static_cast<int32_t>(p.y.size());
  d->ncols = static_cast<int16_t>(p.x2.empty() ? 5 : 6);
  // Both sizes must be set first, since the matrix is dimensioned from them: 14 points with one
  // predictor give 5 * 14 = 70 cells. The zeros also fill the mask column, where 0.0 means used.
  d->values.assign(static_cast<size_t>(d->ncols) * d->npoints, 0.0);
  std::copy(p.x.begin(), p.x.end(), d->column(0));
  std::copy(p.y.begin(), p.y.end(), d->column(1));
  // read_problem returns x2 either empty or as long as y, so the copy fills exactly one column.
  if (!p.x2.empty()) std::copy(p.x2.begin(), p.x2.end(), d->column(2));
  return d;
}

}  // namespace qvex::nist
