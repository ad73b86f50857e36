// Fit options: the settings of a fit and of the plot, their defaults and their validation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvex {

// The minimiser of a fit (fit_method). ORDER: the values kept in the state file.
enum FitMethod : int16_t {
  FIT_METHOD_SIMPLEX = 0,     // the downhill simplex, the program's own method
  FIT_METHOD_LM = 1,          // Levenberg-Marquardt (least-squares objectives only)
  FIT_METHOD_SIMPLEX_LM = 2,  // the simplex, then Levenberg-Marquardt from its best point
};
inline constexpr int kFitMethodCount = 3;

// The member initialisers are the one place the defaults are given: a fresh
// workspace, a state file without the key and a reset all take them from here.
struct FitOptions {
  int16_t residual_type = 1;  // ObjectiveKind; OBJ_SUM_ABS_DIFF
  int16_t x_axis_log = 0;
  int16_t y_axis_log = 0;
  int16_t fit_connect_points = 1;
  int16_t data_connect_points = 1;
  int16_t fit_include_colour = 2;  // colour indices 0..7 (kColourNames)
  int16_t fit_exclude_colour = 4;
  int16_t data_colour = 0;
  int32_t param_update = 10;   // status refresh every so many iterations
  int32_t graph_update = 100;  // plot redraw every so many iterations
  int32_t max_no_iterations = 2147483647;
  int32_t std_dev_column = 3;
  double fit_tolerance = 1e-6;  // relative spread of the simplex that ends a fit
  double standard_deviation = 1;
  int16_t fit_method = FIT_METHOD_SIMPLEX;  // a FitMethod; other values fit as the simplex
  // The file columns that become x, y and the extra columns when the data set
  // is built: a number counted from 0 or a header name each; extra_columns a
  // list separated by commas or blanks. All empty: the file's own layout.
  std::string x_column;
  std::string y_column;
  std::string extra_columns;
};

// The fields a constraint can name.
enum class OptionField {
  kFitTolerance,
  kParamUpdate,
  kGraphUpdate,
  kMaxNoIterations,
  kResidualType,
  kDataColour,
  kFitIncludeColour,
  kFitExcludeColour,
  kFitMethod,
};

// One violated constraint: the field and a message that names it.
struct OptionProblem {
  OptionField field;
  std::string message;
};

// Every constraint the options break, in field order; empty when all hold.
// The messages read "<field> must be ..." with the field's name as the state
// file and the code spell it (fit_tolerance, param_update, ...).
std::vector<OptionProblem> validate_fit_options(const FitOptions& options);

}  // namespace qvex
