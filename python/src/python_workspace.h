// The module's workspace: one session with a recording frontend, the parameters
// a fit varies, and the evaluations at arbitrary x.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "session/session.h"
#include "workspace/frontend.h"

namespace qvex::python {

// A failure of the program, with its own message (quorvex.Error).
class QvexError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Keeps what the core shows, for the exception that tells it; answers Yes. The
// fit calls it from its worker thread.
class RecordingFrontend : public SilentFrontend {
 public:
  void show_message(const std::string& text) override;
  // The messages shown since the last call, one a line.
  std::string take_messages();

 private:
  std::mutex mutex_;
  std::vector<std::string> messages_;
};

class Handle {
 public:
  explicit Handle(const std::string& program_dir);
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  Session& session() { return session_; }
  Workspace& workspace() { return session_.workspace(); }
  RecordingFrontend& frontend() { return frontend_; }

  // The parameters a fit varies unless it is told otherwise (all, at first).
  std::vector<int> varied() const;
  bool varies(int p) const;
  void set_varies(int p, bool on);
  void vary_all();

  // One fit or evaluation at a time: a second thread is refused.
  void check_idle() const;
  std::atomic<bool> busy{false};
  // How the last fit from here ended (an interrupted one too).
  std::optional<FitOutcome> last_outcome;

  // On the worker: the model at the `n` values `x` (null: at the data's x)
  // into the evaluation; the workspace's data, fit error and shown fit stay.
  void evaluate_at(const double* x, int32_t n);
  bool evaluation_failed() const { return evaluation_failed_; }
  // The last evaluation as an array that owns its memory (no copy).
  pybind11::array_t<double> take_evaluation();

 private:
  RecordingFrontend frontend_;
  Session session_;
  std::vector<bool> vary_;  // by parameter number
  std::vector<double> evaluation_;
  bool evaluation_failed_ = false;
};

class BusyScope {
 public:
  explicit BusyScope(Handle& h) : h_(h) { h_.busy.store(true); }
  ~BusyScope() { h_.busy.store(false); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  Handle& h_;
};

using WorkspaceClass = pybind11::class_<Handle, std::shared_ptr<Handle>>;
// Workspace and Parameter, with opening and saving.
WorkspaceClass bind_workspace(pybind11::module_& m);

}  // namespace qvex::python
