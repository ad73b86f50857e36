/*
 * Reduces the difference between the fit column and the measured column of a data set to one error
 * value for the minimiser. The measures hand a filter and a term to one shared averaging loop, and
 * the log option swaps plain differences for logarithmic residuals. Deviations can come from a
 * data column, whose file number is first translated to a position in the loaded matrix. The
 * per-point usage flags repeat the filters of the measures, so the two have to change together.
 */
#include "fit/objectives.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "text/number_text.h"

namespace qvex {
namespace {

// A data set whose matrix does not hold its declared columns is treated as no data.
bool readable(const DataSet* d) {
  // Five columns are two file columns plus the fit, shown-fit and mask columns. The factors below
  // are widened before they are multiplied, so the product is not formed in a narrower integer
  // type.
  if (d == nullptr || d->npoints < 0 || d->ncols < 5) return false;
  return d->values.size() >= static_cast<size_t>(d->ncols) * static_cast<size_t>(d->npoints);
}

// The shared skeleton: the mean of term(i, fit, y) over the points whose mask is
// exactly 0.0 and for which used(i, fit, y) holds, summed in point order. The
// term is computed without guards: a zero divisor or the logarithm of a negative
// number gives an infinity or a not-a-number value that spreads into the result.
template <class Used, class Term>
double mean_of_terms(const DataSet& d, Used used, Term term) {
  const double* y = d.column(1);
  const double* fit = d.column(d.fit_col());
  const double* mask = d.column(d.mask_col());
  double sum = 0.0;
  int64_t count = 0;
  for (int32_t i = 0; i < d.npoints; ++i) {
    if (mask[i] != 0.0) continue;
    if (!used(i, fit[i], y[i])) continue;
    sum += term(i, fit[i], y[i]);
    ++count;
  }
  // An exact fit and an empty selection both leave the sum at 0 and give the floor. A not-a-number
  // sum fails this comparison and is passed on through the division.
  if (sum == 0.0) return kObjectiveFloor;
  if (count == 0) return kObjectiveFloor;
  return sum / static_cast<double>(count);
}

bool log_mode(const FitOptions& options) {
  return options.y_axis_log != 0;
}

// Log residuals need both operands non-zero.
bool log_operands(double fit, double y) {
  return fit != 0.0 && y != 0.0;
}

double square(double v) {
  return v * v;
}

}  // namespace

double log_residual(double fit, double y) {
  if (fit >= y) return std::log(fit / y);
  return -std::log(y / fit);
}

// An empty string means the data can be used. Without a pick list the file's columns are the
// matrix less its three added ones, so ncols = 6 accepts 0 to 2; with one, the width of the file
// sets the range and the list is searched as well.
std::string column_refusal(const DataSet& data, const FitOptions& options) {
  if (options.residual_type != OBJ_CHI_SD_COLUMN) return {};
  const bool chosen = !data.file_columns.empty();
  const int file_columns = chosen ? data.file_width : data.ncols - 3;
  if (options.std_dev_column >= 0 && options.std_dev_column < file_columns) {
    if (!chosen) return {};
    // a column that was not picked when the data set was built
    const auto& picked = data.file_columns;
    if (std::find(picked.begin(), picked.end(), options.std_dev_column) != picked.end()) return {};
    return format_text(
        "the standard deviation column %d is not among the loaded columns: load "
        "the data again",
        options.std_dev_column);
  }
  char text[64];
  std::snprintf(text, sizeof text, kFmtDataColumns, file_columns);
  return text;
}

// With a pick list the file's column number becomes its position in the list: a list of 0, 2, 5
// turns 5 into 2. Otherwise the number is clamped, which needs ncols of at least 1; the callers in
// this file test readable() first.
int std_dev_column_index(const DataSet& data, int32_t std_dev_column) {
  if (!data.file_columns.empty()) {
    const auto& picked = data.file_columns;
    auto found = std::find(picked.begin(), picked.end(), std_dev_column);
    if (found != picked.end()) return static_cast<int>(found - picked.begin());
  }
  return static_cast<int>(std::clamp<int32_t>(std_dev_column, 0, data.ncols - 1));
}

// Unreadable data gives 0.0, which is below the floor that readable data with a zero sum gets. Fit
// values 1 and 3 against y values 1 and 1 give (0 + 4) / 2 = 2.
double sum_square_diff(const DataSet& data, const FitOptions& options) {
  const DataSet* d = &data;
  if (!readable(d)) return 0.0;
  if (log_mode(options))
    return mean_of_terms(
        *d, [](int32_t, double f, double y) { return log_operands(f, y); },
        [](int32_t, double f, double y) { return square(log_residual(f, y)); });
  return mean_of_terms(
      *d, [](int32_t, double, double) { return true; },
      [](int32_t, double f, double y) { return square(f - y); });
}

double sum_abs_diff(const DataSet& data, const FitOptions& options) {
  const DataSet* d = &data;
  if (!readable(d)) return 0.0;
  if (log_mode(options))
    return mean_of_terms(
        *d, [](int32_t, double f, double y) { return log_operands(f, y); },
        [](int32_t, double f, double y) { return std::fabs(log_residual(f, y)); });
  return mean_of_terms(
      *d, [](int32_t, double, double) { return true; },
      [](int32_t, double f, double y) { return std::fabs(f - y); });
}

double chi_sqrt_y(const DataSet& data, const FitOptions& options) {
  const DataSet* d = &data;
  if (!readable(d)) return 0.0;
  if (log_mode(options))
    return mean_of_terms(
        *d, [](int32_t, double f, double y) { return log_operands(f, y); },
        [](int32_t, double f, double y) {
          return square(log_residual(f, y)) / std::fabs(std::log(y));
        });
  return mean_of_terms(
      *d, [](int32_t, double, double y) { return y != 0.0; },
      [](int32_t, double f, double y) { return square(f - y) / std::fabs(y); });
}

// The deviation is the same for the whole pass over the points, so it is prepared once and
// captured by the term. With s = -0.5, fit 3 and y 2 the linear term is (1 / 0.5)^2 = 4.
double chi_fixed_sd(const DataSet& data, const FitOptions& options) {
  const DataSet* d = &data;
  if (!readable(d)) return 0.0;
  const double s = options.standard_deviation;
  if (log_mode(options)) {
    const double log_sd = std::fabs(std::log(s));
    return mean_of_terms(
        *d, [](int32_t, double f, double y) { return log_operands(f, y); },
        [log_sd](int32_t, double f, double y) { return square(log_residual(f, y) / log_sd); });
  }
  const double sd = std::fabs(s);
  return mean_of_terms(
      *d, [](int32_t, double, double y) { return y != 0.0; },
      [sd](int32_t, double f, double y) { return square((f - y) / sd); });
}

double chi_sd_column(const DataSet& data, const FitOptions& options) {
  const DataSet* d = &data;
  if (!readable(d)) return 0.0;
  const double* sd = d->column(std_dev_column_index(*d, options.std_dev_column));
  if (log_mode(options))
    return mean_of_terms(
        *d, [sd](int32_t i, double f, double y) { return log_operands(f, y) && sd[i] > 0.0; },
        [sd](int32_t i, double f, double y) {
          return square(log_residual(f, y) / std::fabs(std::log(sd[i])));
        });
  return mean_of_terms(
      *d, [](int32_t, double, double y) { return y != 0.0; },
      [sd](int32_t i, double f, double y) { return square((f - y) / std::fabs(sd[i])); });
}

std::vector<uint8_t> objective_used_points(const DataSet* data, const FitOptions& options) {
  std::vector<uint8_t> used;
  const DataSet* d = data;
  if (!readable(d)) return used;
  const int kind = options.residual_type;
  const bool log = log_mode(options);
  const double* y = d->column(1);
  const double* fit = d->column(d->fit_col());
  const double* mask = d->column(d->mask_col());
  // Fetched whichever measure is selected; the clamped index keeps it inside the matrix even when
  // std_dev_column means nothing for that measure.
  const double* sd = d->column(std_dev_column_index(*d, options.std_dev_column));
  used.assign(static_cast<size_t>(d->npoints), 0);
  for (int32_t i = 0; i < d->npoints; ++i) {
    if (mask[i] != 0.0) continue;
    bool term = true;
    // Log mode needs non-zero operands for all five measures. In linear mode only the three
    // chi-squares drop y = 0, and the two plain differences count it.
    if (log)
      term = log_operands(fit[i], y[i]) && (kind != OBJ_CHI_SD_COLUMN || sd[i] > 0.0);
    else if (kind == OBJ_CHI_SQRT_Y || kind == OBJ_CHI_FIXED_SD || kind == OBJ_CHI_SD_COLUMN)
      term = y[i] != 0.0;
    used[static_cast<size_t>(i)] = term ? 1 : 0;
  }
  return used;
}

void install_objectives(Workspace& ws) {
  for (const ObjectiveEntry& e : kObjectives) ws.objectives[e.kind] = e.fn;
}

}  // namespace qvex
