// Objectives: the five fit-error measures, each the mean term over the used points.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "workspace/data_file.h"
#include "workspace/workspace.h"

namespace qvex {

// Returned when the used terms sum to zero or no point is used: it keeps every
// objective strictly positive, which the minimiser's relative convergence test needs.
inline constexpr double kObjectiveFloor = 1e-307;

// One entry of the objective table. ORDER ObjectiveKind: entry k is residual_type k.
struct ObjectiveEntry {
  ObjectiveKind kind;
  const char* name;  // the menu or dialog choice that selects it
  ObjectiveFn fn;
};

// Mean of (fit - y)^2, or of r^2 on logarithmic residuals.
double sum_square_diff(const DataSet& data, const FitOptions& options);
// Mean of |fit - y|, or of |r|.
double sum_abs_diff(const DataSet& data, const FitOptions& options);
// Chi-square with the square root of y as standard deviation: (fit - y)^2 / |y|,
// or r^2 / |ln y|. Points with y = 0 are skipped.
double chi_sqrt_y(const DataSet& data, const FitOptions& options);
// Chi-square with the fixed standard_deviation s: ((fit - y) / |s|)^2, or
// (r / |ln s|)^2. Points with y = 0 are skipped in both modes.
double chi_fixed_sd(const DataSet& data, const FitOptions& options);
// Chi-square with the standard deviation d read from column std_dev_column:
// ((fit - y) / |d|)^2, or (r / |ln d|)^2 where log mode also skips d <= 0.
double chi_sd_column(const DataSet& data, const FitOptions& options);

inline constexpr std::array<ObjectiveEntry, kObjectiveCount> kObjectives = {{
    {OBJ_SUM_SQUARE_DIFF, "Sum Square Diff", &sum_square_diff},
    {OBJ_SUM_ABS_DIFF, "Sum Abs Diff", &sum_abs_diff},
    {OBJ_CHI_SQRT_Y, "Std. Dev. = Sqrt(daty)", &chi_sqrt_y},
    {OBJ_CHI_FIXED_SD, "Std. Deviation = ", &chi_fixed_sd},
    {OBJ_CHI_SD_COLUMN, "Std. Dev. column =", &chi_sd_column},
}};
static_assert(kObjectives.size() == kObjectiveCount, "one objective per ObjectiveKind");

// Fills the workspace's objective table (done once at start-up).
void install_objectives(Workspace& ws);

// The logarithmic residual used when y_axis_log is set: ln(fit / y) when
// fit >= y, else -ln(y / fit), so the logarithm's argument stays >= 1 for
// positive operands. Operands of opposite sign give a not-a-number value.
double log_residual(double fit, double y);

// The column that OBJ_CHI_SD_COLUMN reads: std_dev_column clamped into the
// columns the data set has (0 .. ncols-1). The dialog offers 1 .. ncols-2; a
// state file may hold anything, and reading outside the matrix is never allowed.
int std_dev_column_index(const DataSet& data, int32_t std_dev_column);

// Why a fit with `options` cannot use `data`: with OBJ_CHI_SD_COLUMN, a
// std_dev_column that names none of the file's columns (0 .. ncols-4: not the
// fit, shown-fit or mask column) gives "data file has only N columns", N the
// file's columns; empty otherwise.
std::string column_refusal(const DataSet& data, const FitOptions& options);

// Per point of the loaded data, 1 where the selected objective (residual_type)
// counts the point at the current fit column, else 0: the mask includes it and
// its term is one the objective sums (the chi-squares skip y = 0; logarithmic
// residuals need fit and y non-zero and, with the deviation column, a
// deviation above 0). Empty without data. The objectives above skip exactly
// the points marked 0 here.
std::vector<uint8_t> objective_used_points(const DataSet* data, const FitOptions& options);

}  // namespace qvex
