// The Edit Parameter window's rules and the worker that evaluates its changes.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "fit/worker_thread.h"
#include "workspace/workspace.h"

namespace qvex {

// What the Edit Parameter window keeps between openings (only its own thread uses it).
struct EditParamState {
  int edit_index = 1;            // the parameter shown, 1..100
  bool ignore_next_move = true;  // set at start-up and whenever the window closes
};

// The four entry fields.
struct EditFields {
  std::string value, increment, lower, upper;
};

// "%g" of the value, increment and limits of parameter `index`.
EditFields edit_fields(const Workspace& ws, int index);

// Opening: edit_backup[i] = value[i] for every parameter; edit_index is brought
// into 1..nparams.
void begin_edit(Workspace& ws, EditParamState& state);

// Update: the value first (then the line texts), then increment and limits, each
// read from at most 64 characters. Nothing for an index outside 1..nparams.
void store_edit_fields(Workspace& ws, int index, const EditFields& fields);

// Cancel: every value back from edit_backup, and the line texts with them.
// Increments and limits stay as the updates left them.
void restore_edit_backup(Workspace& ws);

// The settings keep the window's place as the main window's: x from the left,
// y upwards from the bottom of the screen to the window's lower edge. The
// toolkit's top edge for a window of `height` at settings y, and back.
int edit_window_top(int settings_y, int height, int screen_height);
int edit_window_settings_y(int top, int height, int screen_height);

// The window moved to (x, y) in settings units: unless the move is the one of its own placing, a
// new place is kept in param_win_x/param_win_y and the placement counts as
// changed. The flag is cleared in every case.
void edit_window_moved(EditParamState& state, WindowPlacement& placement, int x, int y);

// Runs the window's evaluations off the window thread, one at a time, on a thread
// with a stack large enough for the interpreter. Each request writes its fields
// (or restores the backup) and evaluates while holding fit_lock, then rescales
// (auto_scale_y) and redraws with the title through the frontend, and calls
// `done` on the worker. A looping fit function is stopped by the abort flag.
class EditEvaluator {
 public:
  explicit EditEvaluator(Workspace& ws) : ws_(ws) {}
  EditEvaluator(const EditEvaluator&) = delete;
  EditEvaluator& operator=(const EditEvaluator&) = delete;
  ~EditEvaluator() { close(); }

  // Called whenever an evaluation has finished, on the worker thread and under
  // the evaluator's lock: it must only post a notice (not block, not call back).
  // Once set_done has returned, the function it replaced is never called again.
  void set_done(std::function<void()> done);
  // Update (and Accept): store `fields` into parameter `index`, evaluate.
  bool request_update(int index, const EditFields& fields);
  // Cancel: restore the backup, evaluate.
  bool request_cancel();
  // Whether a request is queued or running. Set at once by a request, so the
  // window's rules can withhold what the evaluation uses before it starts.
  bool busy() const;
  // Waits until no request is queued or running.
  void wait_idle();
  // Aborts a running evaluation, waits for the worker and refuses more requests;
  // nothing more is passed to the frontend.
  void close();

 private:
  struct Request {
    bool cancel = false;
    int index = 0;
    EditFields fields;
  };
  bool submit(Request r);
  void run();
  void serve(const Request& r);

  Workspace& ws_;
  mutable std::mutex mutex_;  // guards everything below
  std::condition_variable wake_;
  std::optional<Request> pending_;
  bool running_ = false;
  bool closing_ = false;
  bool started_ = false;
  bool exited_ = false;
  std::condition_variable exit_;
  std::function<void()> done_;
  WorkerThread thread_;  // last: joined before the rest goes
};

}  // namespace qvex
