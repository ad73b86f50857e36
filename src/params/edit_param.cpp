/*
 * Edits one parameter at a time and re-evaluates the fit function on a worker thread. A request
 * waits in a single slot until the worker takes it, changes the parameter table and evaluates
 * under fit_lock, then redraws and reports through done_. mutex_ guards the hand-over and is
 * released during the evaluation, so the window can ask busy() meanwhile. begin_edit has to run
 * before a cancel, which copies back the backup it made.
 */
#include "params/edit_param.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "params/dialog_rules.h"
#include "params/param_ops.h"
#include "text/number_text.h"

namespace qvex {
namespace {

int param_count(const Workspace& ws) {
  return std::clamp(ws.params.nparams, 0, MAX_PARAMS);
}

int16_t clamp16(int v) {
  return static_cast<int16_t>(std::clamp(v, INT16_MIN, INT16_MAX));
}

}  // namespace

EditFields edit_fields(const Workspace& ws, int index) {
  if (index < 1 || index > MAX_PARAMS) return {};
  const ParamTable& p = ws.params;
  return {format_g(p.value[index]), format_g(p.increment[index]), format_g(p.lower_limit[index]),
          format_g(p.upper_limit[index])};
}

void begin_edit(Workspace& ws, EditParamState& state) {
  const int n = param_count(ws);
  for (int i = 1; i <= n; ++i) ws.params.edit_backup[i] = ws.params.value[i];
  // The inner max keeps the bounds in order when there are no parameters; the index is then 1.
  state.edit_index = std::clamp(state.edit_index, 1, std::max(1, n));
}

void store_edit_fields(Workspace& ws, int index, const EditFields& f) {
  if (index < 1 || index > param_count(ws)) return;
  ParamTable& p = ws.params;
  p.value[index] = field_number(f.value);
  refresh_param_texts(ws);
  p.increment[index] = field_number(f.increment);
  p.lower_limit[index] = field_number(f.lower);
  p.upper_limit[index] = field_number(f.upper);
}

void restore_edit_backup(Workspace& ws) {
  const int n = param_count(ws);
  for (int i = 1; i <= n; ++i) ws.params.value[i] = ws.params.edit_backup[i];
  refresh_param_texts(ws);
}

int edit_window_top(int settings_y, int height, int screen_height) {
  // With a screen 1000 high and a window 300 high, settings y 200 gives top 500, and 500 converts
  // back to 200.
  return screen_height - settings_y - height;
}

int edit_window_settings_y(int top, int height, int screen_height) {
  return screen_height - top - height;
}

void edit_window_moved(EditParamState& state, WindowPlacement& placement, int x, int y) {
  const bool ignore = state.ignore_next_move;
  state.ignore_next_move = false;
  if (ignore) return;
  // Clamped before the comparison, so a window at 40000 matches a stored 32767 and is not counted
  // as moved again.
  const int16_t nx = clamp16(x), ny = clamp16(y);
  if (nx == placement.param_win_x && ny == placement.param_win_y) return;
  placement.param_win_x = nx;
  placement.param_win_y = ny;
  placement.placement_unchanged = false;
}

// ---- The worker ----

void EditEvaluator::set_done(std::function<void()> done) {
  std::lock_guard<std::mutex> guard(mutex_);
  done_ = std::move(done);
}

bool EditEvaluator::request_update(int index, const EditFields& fields) {
  return submit({false, index, fields});
}

bool EditEvaluator::request_cancel() {
  return submit({true, 0, {}});
}

bool EditEvaluator::busy() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return running_ || pending_.has_value();
}

bool EditEvaluator::submit(Request r) {
  std::lock_guard<std::mutex> guard(mutex_);
  // one at a time: the window withholds its buttons while an evaluation runs
  if (closing_ || running_ || pending_) return false;
  if (!started_) {
    // The thread starts with the first request. If it cannot start, nothing is queued and the next
    // request tries again.
    started_ = thread_.start([this] { run(); });
    if (!started_) return false;
  }
  pending_ = std::move(r);
  wake_.notify_one();
  return true;
}

void EditEvaluator::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return closing_ || pending_.has_value(); });
    if (closing_) {
      exited_ = true;
      exit_.notify_all();
      return;
    }
    const Request r = std::move(*pending_);
    pending_.reset();
    running_ = true;
    lock.unlock();
    serve(r);
    lock.lock();
    running_ = false;
    // Wakes wait_idle(), which can go on only after done_ has returned, since the lock is still
    // held.
    wake_.notify_all();
    // under the lock, so that once set_done has returned the old one is never called
    if (done_ && !closing_) done_();
  }
}

void EditEvaluator::serve(const Request& r) {
  std::lock_guard<FitLock> hold(ws_.fit.fit_lock);
  if (r.cancel)
    restore_edit_backup(ws_);
  else
    store_edit_fields(ws_, r.index, r.fields);
  evaluate(ws_);
  {
    // mutex_ is taken here while fit_lock is held, so code that holds mutex_ must not wait for
    // fit_lock.
    std::lock_guard<std::mutex> guard(mutex_);
    if (closing_) return;
  }
  Frontend& frontend = ws_.frontend();
  if (ws_.fit.fit_valid && ws_.fit.auto_scale_y) frontend.rescale_y();
  frontend.redraw(true);
}

void EditEvaluator::wait_idle() {
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait(lock, [this] { return closing_ || (!running_ && !pending_); });
}

void EditEvaluator::close() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (closing_) return;
    closing_ = true;
    pending_.reset();
    wake_.notify_all();
  }
  // Read without the lock: submit() is the only writer of started_ and refuses once closing_ is
  // set.
  if (!started_) return;
  // evaluate() clears the abort flag when it starts, so it is set again until
  // the worker has left its loop
  std::unique_lock<std::mutex> lock(mutex_);
  do {
    // The wait below releases mutex_, which the worker needs to reach its exit. If evaluate()
    // clears the flag just after this store, the next pass sets it again about 20 ms later.
    ws_.fit.abort_flag.store(true);
  } while (!exit_.wait_for(lock, std::chrono::milliseconds(20), [this] { return exited_; }));
  lock.unlock();
  thread_.join();
}

}  // namespace qvex
