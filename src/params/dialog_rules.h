// The fields of the settings and parameter dialogs, and the rules that store them.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "text/status.h"
#include "workspace/workspace.h"

namespace qvex {

// Number fields hold at most this many characters for their conversion.
inline constexpr size_t kCountFieldChars = 80;
inline constexpr size_t kNumberFieldChars = 64;

// The standard text-to-double conversion of the first `max_chars` characters
// ("C" locale); text that does not convert gives 0.0.
double field_number(const std::string& text, size_t max_chars = kNumberFieldChars);

// ---- Configuration notebook: pages Fit, Display and Colours ----
struct ConfigForm {
  // Fit page
  std::string status_update;            // "%d" of param_update
  std::string graph_update;             // "%d" of graph_update
  std::string max_iterations;           // "%d" of max_no_iterations
  std::string tolerance;                // "%g" of fit_tolerance
  int fit_method = FIT_METHOD_SIMPLEX;  // the "Method" choice, a FitMethod
  // Display page
  bool x_axis_log = false;
  bool y_axis_log = false;
  bool data_connect_points = true;
  bool fit_connect_points = true;
  // Colours page: indices into kColourNames
  int data_colour = 0;
  int fit_include_colour = 2;
  int fit_exclude_colour = 4;
};

// The names of the "Method" choice, in FitMethod order.
inline constexpr std::array<const char*, kFitMethodCount> kFitMethodNames = {
    "Simplex", "Levenberg-Marquardt", "Simplex, then Levenberg-Marquardt"};

ConfigForm config_form(const FitOptions& options);

// OK of the notebook. A count is stored only when its field reads as a number
// above 0; the tolerance only when it reads as a finite number above 0; the log
// settings also go to the loaded data set (`data` may be null). Colour indices
// outside 0..7 keep the old colour.
void store_config(const ConfigForm& form, FitOptions& options, DataSet* data);

// ---- Chi Square Options ----
enum ChiSquareChoice { kChiSqrtY = 0, kChiFixedSd = 1, kChiSdColumn = 2 };

struct ChiSquareForm {
  int choice = kChiSqrtY;  // the radio button
  std::string standard_deviation;
  int column = 1;      // the spin value
  int column_max = 1;  // ncols - 2 of the loaded data
};

// The dialog as it opens. The spin starts at std_dev_column when that lies in
// its range, else at 1; without data the range reaches std_dev_column, so OK
// keeps it. `classic`: the classic dialog, whose spin always starts at 1 (and
// ranges over 1 .. 1 without data).
ChiSquareForm chi_square_form(const FitOptions& options, const DataSet* data, bool classic = false);
// OK: the residual type of the chosen button, with its standard deviation or column.
void store_chi_square(const ChiSquareForm& form, FitOptions& options);

// ---- Add Parameter ----
struct AddParamForm {
  int position = 1;      // the spin "Parameter no"
  int position_max = 1;  // nparams + 1
  std::string value = "1";
  std::string increment = "0.333333";
  std::string lower = "-1e+307";
  std::string upper = "1e+307";
  std::string label = " ";
};

// Spin range 1..nparams + 1 at nparams + 1; the fields as "%g" of 1, 1/3, -1e307, 1e307.
AddParamForm add_param_form(const Workspace& ws);
// Ok: inserts the parameter (numbers and label read from at most 64 characters).
// Returns false when nothing was inserted; a memory failure sets `status`.
bool store_add_param(Workspace& ws, const AddParamForm& form, Status* status = nullptr);

// ---- Enter Clone Muliplier ----
struct CloneMultiplierForm {
  int value = 1;
  int max = 1;  // (100 - nparams) / marked
};

// The Clone command after the Parameter List: whether the multiplier dialog is
// offered. Nothing marked means nothing to clone; no room for one more copy of
// every marked parameter is a refusal with kMsgNoRoomToClone.
enum class CloneStep { kNothingMarked, kNoRoom, kAskMultiplier };
inline constexpr const char* kMsgNoRoomToClone =
    "no room for another copy of the marked parameters";
CloneStep clone_step(const Workspace& ws);

}  // namespace qvex
