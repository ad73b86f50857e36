// Settings: the fit options, the kind of fit function, the window placement and
// the file names of a workspace.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "workspace/fit_options.h"

namespace qvex {

enum FitFnKind : int16_t { FITFN_INTERPRETED = 0, FITFN_PLUGIN = 1 };

enum ObjectiveKind : int16_t {
  OBJ_SUM_SQUARE_DIFF = 0,
  OBJ_SUM_ABS_DIFF = 1,
  OBJ_CHI_SQRT_Y = 2,
  OBJ_CHI_FIXED_SD = 3,
  OBJ_CHI_SD_COLUMN = 4,
};
inline constexpr int kObjectiveCount = 5;
static_assert(FitOptions{}.residual_type == OBJ_SUM_ABS_DIFF, "the default objective");

// Colour indices 0..7, shared by the configuration dialog and the plot.
inline constexpr std::array<const char*, 8> kColourNames = {"Black", "Blue", "Green", "Cyan",
                                                            "Red",   "Pink", "Brown", "White"};

struct WindowPlacement {
  int16_t win_x = 0, win_y = 0, win_width = 400, win_height = 300;
  int16_t param_win_x = 0, param_win_y = 0;
  bool placement_unchanged = true;
};

// What the state file and the window settings file store besides the
// parameters and regions. Written by the window thread (commands, dialogs, the
// state reader); a fit and the Edit Parameter evaluator read the options and
// fitfn_kind while they hold fit_lock, and the commands that change them are
// disabled meanwhile. The placement is written by the window thread alone.
struct Settings {
  FitOptions options;
  int16_t fitfn_kind = FITFN_PLUGIN;  // which fit_providers entry evaluates
  WindowPlacement placement;
  std::string data_file_name = "data.dat";
  std::string output_file_name = "out.adx";
  std::string function_file_name = "fitfunc.dll";
  std::string state_file_name = "qvex.ini";
  std::string save_state_name;  // empty until a state is restored or saved
  // The plot's axis titles ("": the data file's header names, else "x" and "y").
  std::string x_axis_title;
  std::string y_axis_title;
  std::string last_source_pattern = "*.c";
  // The Load DLL dialog's first pattern: this system's libraries (a name
  // chosen later keeps its own extension). Never stored in a file.
  std::string last_plugin_pattern = "*.so";
  // Not stored: for one run (qvex-fit --scale-errors), the standard errors of
  // the chi-square objectives are scaled by the reduced chi-square as those of
  // the sum of squares are.
  bool scale_errors = false;
};

}  // namespace qvex
