// FitShared: what the fit worker and the window thread share while a fit runs
// (the flags, the locks, the fit error and the status values).
#pragma once

#include <array>
#include <atomic>
#include <mutex>

#include "workspace/param_table.h"

namespace qvex {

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

// Who writes what:
// - abort_flag: set by the window thread ("Abort Fit", Ctrl-C, closing) and by a
//   failing provider on the evaluating thread; cleared by evaluate; the
//   minimiser polls it once per iteration.
// - provider_failed: set with abort_flag by a failing provider, cleared by
//   evaluate; tells a failure apart from the user's abort (a failed fit writes
//   nothing back, an aborted one its best point).
// - auto_scale_y: toggled by the window thread at any time; read by the fit
//   worker at its redraws.
// - fit_valid: set by evaluate under shown_fit_lock on whichever thread
//   evaluates, cleared by the window thread when data or a state is loaded;
//   read by painting.
// - error_value, status_values, undo_available: written by the thread that
//   holds fit_lock (the fit worker, the Edit Parameter window's evaluator, or a
//   window command such as Show Current that takes it without waiting), and by
//   the window thread's commands that are disabled while the lock is held
//   (loading, regions, opening the status window). The window reads them for
//   the title, the status window and the menus after the worker's calls
//   through the frontend.
struct FitShared {
  std::atomic<bool> abort_flag{false};
  std::atomic<bool> provider_failed{false};
  std::atomic<bool> auto_scale_y{true};
  std::atomic<bool> fit_valid{false};
  double error_value = 0.0;     // the current objective value; 0.0: none
  bool undo_available = false;  // a fit has completed since the last restore
  std::array<double, kParamSlots> status_values{};
  // Guards creating and releasing the DataSet.
  std::mutex data_lock;
  FitLock fit_lock;
  // Guards what the plot reads while it paints and a fit may be evaluating:
  // the shown-fit column, the mask column and fit_valid (written under it).
  mutable std::mutex shown_fit_lock;
};

}  // namespace qvex
