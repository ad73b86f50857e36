/*
 * Carries settings between the workspace and the forms that dialogs show: a form function copies
 * options into texts, indices and flags, and the matching store function reads them back. Counts,
 * tolerance, colours and fit method keep their old value when the form holds an unusable one,
 * while the standard deviation and a new parameter's numbers are taken as converted. Whatever a
 * store needs, such as the column's upper limit, travels in the form.
 */
#include "params/dialog_rules.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "params/param_ops.h"
#include "text/number_text.h"

namespace qvex {
namespace {

std::string format_int(int32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", static_cast<int>(v));
  return buf;
}

// The integer read from a count field, saturated to 32 bits; 0 when none.
int32_t field_integer(const std::string& text) {
  const std::string t = text.substr(0, kCountFieldChars);
  errno = 0;
  // strtoll stops at the first character that is no digit and saturates at 64 bits by itself, so
  // the clamp gets a valid number: 3000000000 becomes 2147483647, 12abc becomes 12.
  const long long v = std::strtoll(t.c_str(), nullptr, 10);
  return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// A count is kept unless the field holds one above 0 (a count of 0 or less would
// not survive the state file either, whose reader makes it 1).
void store_count(const std::string& text, int32_t& count) {
  const int32_t v = field_integer(text);
  if (v > 0) count = v;
}

void store_colour(int index, int16_t& colour) {
  // Tested before the cast to 16 bits, as 65537 would wrap to 1 and pass for a valid colour.
  if (index >= 0 && index < static_cast<int>(kColourNames.size()))
    colour = static_cast<int16_t>(index);
}

}  // namespace

double field_number(const std::string& text, size_t max_chars) {
  const std::string t = text.substr(0, max_chars);
  // Only a leading number counts: 2.5x gives 2.5. The words inf and nan convert too, so a caller
  // that needs a finite number tests for it.
  return std::strtod(t.c_str(), nullptr);
}

ConfigForm config_form(const FitOptions& o) {
  ConfigForm f;
  f.status_update = format_int(o.param_update);
  f.graph_update = format_int(o.graph_update);
  f.max_iterations = format_int(o.max_no_iterations);
  f.tolerance = format_g(o.fit_tolerance);
  // a method the program does not know fits as the simplex, and shows as it
  f.fit_method = o.fit_method >= 0 && o.fit_method < kFitMethodCount ? int{o.fit_method}
                                                                     : int{FIT_METHOD_SIMPLEX};
  f.x_axis_log = o.x_axis_log != 0;
  f.y_axis_log = o.y_axis_log != 0;
  f.data_connect_points = o.data_connect_points != 0;
  f.fit_connect_points = o.fit_connect_points != 0;
  f.data_colour = o.data_colour;
  f.fit_include_colour = o.fit_include_colour;
  f.fit_exclude_colour = o.fit_exclude_colour;
  return f;
}

void store_config(const ConfigForm& f, FitOptions& o, DataSet* data) {
  store_colour(f.data_colour, o.data_colour);
  store_colour(f.fit_include_colour, o.fit_include_colour);
  store_colour(f.fit_exclude_colour, o.fit_exclude_colour);
  o.x_axis_log = f.x_axis_log ? 1 : 0;
  o.y_axis_log = f.y_axis_log ? 1 : 0;
  if (data) {
    data->x_log = f.x_axis_log;
    data->y_log = f.y_axis_log;
  }
  o.data_connect_points = f.data_connect_points ? 1 : 0;
  o.fit_connect_points = f.fit_connect_points ? 1 : 0;
  store_count(f.status_update, o.param_update);
  store_count(f.graph_update, o.graph_update);
  store_count(f.max_iterations, o.max_no_iterations);
  const double tol = field_number(f.tolerance, kCountFieldChars);
  // isfinite turns away infinity, which the second test alone would let through; text that does
  // not convert arrives as 0.0 and fails the second test.
  if (std::isfinite(tol) && tol > 0.0) o.fit_tolerance = tol;
  if (f.fit_method >= 0 && f.fit_method < kFitMethodCount)
    o.fit_method = static_cast<int16_t>(f.fit_method);
}

ChiSquareForm chi_square_form(const FitOptions& o, const DataSet* data, bool classic) {
  ChiSquareForm f;
  f.choice = o.residual_type <= OBJ_CHI_SQRT_Y     ? kChiSqrtY
             : o.residual_type == OBJ_CHI_FIXED_SD ? kChiFixedSd
                                                   : kChiSdColumn;
  f.standard_deviation = format_g(o.standard_deviation);
  if (classic) {
    f.column = 1;
    f.column_max = data ? std::max(1, data->ncols - 2) : 1;
    return f;
  }
  // Without data any column the options hold is offered; the fit checks it
  // against the data it runs on.
  f.column_max = data ? std::max(1, data->ncols - 2) : std::max(1, o.std_dev_column);
  // A column out of range falls back to 1 instead of the nearest limit: with 5 data columns the
  // maximum is 3, so a stored 4 shows as 1.
  f.column = o.std_dev_column >= 1 && o.std_dev_column <= f.column_max ? o.std_dev_column : 1;
  return f;
}

void store_chi_square(const ChiSquareForm& f, FitOptions& o) {
  switch (f.choice) {
    case kChiFixedSd:
      o.residual_type = OBJ_CHI_FIXED_SD;
      o.standard_deviation = field_number(f.standard_deviation);
      return;
    case kChiSdColumn:
      o.residual_type = OBJ_CHI_SD_COLUMN;
      // The inner max keeps the upper bound from falling below the lower one, which std::clamp
      // does not allow.
      o.std_dev_column = std::clamp(f.column, 1, std::max(1, f.column_max));
      return;
    default:
      o.residual_type = OBJ_CHI_SQRT_Y;
      return;
  }
}

AddParamForm add_param_form(const Workspace& ws) {
  AddParamForm f;
  // The count is clamped first, so the range stays within 1..MAX_PARAMS + 1: 3 parameters give
  // 1..4, with 4, the place after the last, preselected.
  f.position_max = std::clamp(ws.params.nparams, 0, MAX_PARAMS) + 1;
  f.position = f.position_max;
  f.value = format_g(1.0);
  f.increment = format_g(1.0 / 3.0);
  f.lower = format_g(-1e307);
  f.upper = format_g(1e307);
  return f;
}

bool store_add_param(Workspace& ws, const AddParamForm& f, Status* status) {
  NewParam p{field_number(f.value), field_number(f.increment), field_number(f.lower),
             field_number(f.upper), f.label.substr(0, kNumberFieldChars)};
  return insert_param(ws, f.position, p, status);
}

CloneStep clone_step(const Workspace& ws) {
  if (ws.params.marks.marked_count <= 0) return CloneStep::kNothingMarked;
  // Fewer free places than marked parameters leave no whole copy: with 98 parameters and 3 marked,
  // (100 - 98) / 3 is 0.
  if (clone_multiplier_max(ws) < 1) return CloneStep::kNoRoom;
  return CloneStep::kAskMultiplier;
}

}  // namespace qvex
