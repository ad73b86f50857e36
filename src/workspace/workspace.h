// Workspace: the one in-memory state of a session (data, parameters, options, regions, tables).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "text/ring.h"
#include "text/status.h"
#include "text/text_list.h"
#include "workspace/fit_options.h"
#include "workspace/frontend.h"

namespace qvex {

inline constexpr int MAX_PARAMS = 100;
inline constexpr int kParamSlots = MAX_PARAMS + 1;  // index 0 is never used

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
inline constexpr std::array<const char*, 8> kColourNames = {
    "Black", "Blue", "Green", "Cyan", "Red", "Pink", "Brown", "White"};

// The loaded data: a column-major matrix. Columns 0 x, 1 y, 2..ncols-4 the
// additional file columns, then the fit, shown-fit and mask columns.
struct DataSet {
  int32_t npoints = 0;
  int16_t ncols = 0;
  std::vector<double> values;  // ncols * npoints; column c, point i at c*npoints + i
  bool x_log = false;
  bool y_log = false;

  int fit_col() const { return ncols - 3; }
  int shown_fit_col() const { return ncols - 2; }
  int mask_col() const { return ncols - 1; }
  int nadd() const { return ncols - 5; }
  double* column(int c) { return values.data() + static_cast<size_t>(c) * npoints; }
  const double* column(int c) const { return values.data() + static_cast<size_t>(c) * npoints; }
};

// Parameters 1..nparams in parallel arrays of MAX_PARAMS + 1 entries.
struct ParamTable {
  int32_t nparams = 0;
  std::array<double, kParamSlots> value{};
  std::array<double, kParamSlots> increment{};
  std::array<double, kParamSlots> lower_limit{};
  std::array<double, kParamSlots> upper_limit{};
  std::array<std::optional<std::string>, kParamSlots> label{};
  // Where parameter i is read and written: &value[i] unless marked, then its
  // trial-point cell in the simplex table.
  std::array<double*, kParamSlots> value_ref{};
  std::array<double, kParamSlots> saved_value{};
  std::array<double, kParamSlots> edit_backup{};
  int32_t marked_count = 0;
};

inline constexpr double kDefaultLowerLimit = -1e+307;
inline constexpr double kDefaultUpperLimit = 1e+307;

struct WindowPlacement {
  int16_t win_x = 0, win_y = 0, win_width = 400, win_height = 300;
  int16_t param_win_x = 0, param_win_y = 0;
  bool placement_unchanged = true;
};

struct ViewLimits {
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
};

// The simplex storage: 100 rows of 105 doubles (rows from 1), the value of every
// column and the step of every row. Marked parameters read their live value from
// column 0 of their row through value_ref.
struct SimplexTable {
  static constexpr int kRows = 100;
  static constexpr int kCols = 105;
  static constexpr int kMaxMarked = kRows - 1;
  double cell[kRows][kCols] = {};
  double value[kCols] = {};
  double step[kRows] = {};
};

// What the next provider initialisation is given; captured by every mask computation.
struct ProviderInit {
  bool init_pending = false;
  int32_t npoints = 0;
  int32_t ncols = 0;
  int32_t nparams = 0;
  double* values = nullptr;
  double** value_ref = nullptr;
};

class Workspace;

// A fit-function provider fills the fit column for the current parameter values.
// On failure it shows its own message through the frontend and calls
// signal_provider_failure, which also ends a running fit.
class FitProvider {
 public:
  virtual ~FitProvider() = default;
  virtual void evaluate(Workspace& ws) = 0;
  // Whether a function is available to evaluate (a loaded plug-in, source text).
  virtual bool available(const Workspace& ws) const = 0;
  // Releases a loaded module, if the provider has one (release_contents).
  virtual void release() {}
};

// An objective turns the fit column into the fit error.
using ObjectiveFn = double (*)(const Workspace& ws);

// fit_lock is held by the fit worker for the whole fit; other threads only ask
// whether it is held.
class FitLock {
 public:
  void lock() {
    mutex_.lock();
    held_.store(true);
  }
  // For commands that must not run beside a fit: never waits.
  bool try_lock() {
    if (!mutex_.try_lock()) return false;
    held_.store(true);
    return true;
  }
  void unlock() {
    held_.store(false);
    mutex_.unlock();
  }
  bool held() const { return held_.load(); }

 private:
  std::mutex mutex_;
  std::atomic<bool> held_{false};
};

class Workspace {
 public:
  explicit Workspace(Frontend* frontend = nullptr);
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  Frontend& frontend() { return *frontend_; }
  void set_frontend(Frontend* f) { frontend_ = f ? f : &silent_; }

  // data
  std::unique_ptr<DataSet> data;
  // parameters; param_list has one line per parameter, mark = simplex row
  ParamTable params;
  TextList param_list;
  // options
  FitOptions options;
  int16_t fitfn_kind = FITFN_PLUGIN;
  WindowPlacement placement;
  // file names
  std::string data_file_name = "data.dat";
  std::string output_file_name = "out.adx";
  std::string function_file_name = "fitfunc.dll";
  std::string state_file_name = "qvex.ini";
  std::string save_state_name;
  std::string last_source_pattern = "*.c";
  std::string last_plugin_pattern = "*.dll";
  // rings and lists
  Ring region_ring;
  Ring zoom_history;
  NamedLists named_lists;
  // view
  ViewLimits view;
  ViewLimits extent;
  // Read by the fit worker, toggled from the window while a fit runs.
  std::atomic<bool> auto_scale_y{true};
  // fit state
  double error_value = 0.0;
  // read by painting on the window thread while a worker evaluates
  std::atomic<bool> fit_valid{false};
  bool undo_available = false;
  // Set by "Abort Fit", Ctrl-C, closing and by a failing provider; the minimiser
  // polls it once per iteration. provider_failed tells a failure apart from the
  // user's abort: a failed fit writes nothing back, an aborted one its best point.
  // evaluate clears both.
  std::atomic<bool> abort_flag{false};
  std::atomic<bool> provider_failed{false};
  std::array<double, kParamSlots> status_values{};
  // the minimiser's tables
  std::unique_ptr<SimplexTable> simplex;
  ProviderInit provider_init;
  // function tables, filled once at start-up
  std::array<FitProvider*, 2> fit_providers{};
  std::array<ObjectiveFn, kObjectiveCount> objectives{};
  // locks
  std::mutex data_lock;
  FitLock fit_lock;
  // Guards what the plot reads while it paints and a fit may be evaluating:
  // the shown-fit column, the mask column and fit_valid (written under it).
  mutable std::mutex shown_fit_lock;

  FitProvider* current_provider() const;
  ObjectiveFn current_objective() const;

 private:
  SilentFrontend silent_;
  Frontend* frontend_;
};

// The value field of a parameter line: the value formatted "%-15lg" overwrites the
// first characters of the line; the label after them stays.
void rewrite_value_field(ListItem& line, double value);
// Rewrites every param_list line from `values` (indexed by parameter number).
void rewrite_param_lines(Workspace& ws, const std::array<double, kParamSlots>& values);

// What a provider does when it fails (after showing its message): marks the
// failure and sets the abort flag, so that a running fit ends as a failure.
void signal_provider_failure(Workspace& ws);

// Copies the fit column into the shown-fit column under shown_fit_lock.
void copy_fit_to_shown(Workspace& ws);

// Every value_ref back to &value[i], every mark 0, marked_count 0.
void unmark_all(Workspace& ws);

// Compute the masks, call the selected provider, then the objective; copies the
// fit column into the shown-fit column and sets fit_valid. Nothing without data.
void evaluate(Workspace& ws);

// Releases the data set, parameters, regions, zoom history and labels, and the
// loaded plug-in (before a restore and at exit).
void release_contents(Workspace& ws);

// Appends a parameter line for a new parameter; refused (false) at MAX_PARAMS.
// The line text is `line_text` as given.
bool append_param(Workspace& ws, double value, double increment, double lower, double upper,
                  std::optional<std::string> label, const std::string& line_text);

}  // namespace qvex
