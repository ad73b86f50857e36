#include "many_files.h"

#include <pybind11/stl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/batch_options.h"
#include "cli/interrupt.h"
#include "cli/series_run.h"
#include "cli/stderr_frontend.h"
#include "python_workspace.h"

namespace py = pybind11;

namespace qvex::python {
namespace {

std::string read_all(FILE* file) {
  std::string text;
  std::rewind(file);
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) text.append(buf, n);
  return text;
}

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

}  // namespace

// qvex-fit's run over many files, in this process and its workers: the table
// as qvex-fit prints it, the exit status and what it said on its frontend.
// Ctrl-C stops it as it stops qvex-fit: the fits under way end "aborted" and
// no more start; the KeyboardInterrupt follows.
py::tuple fit_many_table(const std::vector<std::string>& files, const std::string& state, int jobs,
                         const std::string& vary, bool chain, bool stats, std::optional<int> method,
                         std::optional<int> objective, std::optional<int> max_iterations,
                         std::optional<double> tolerance, const std::string& program_dir) {
  BatchOptions o;
  o.state_file = state;
  o.state_file_given = true;
  o.data_files = files;
  o.jobs = jobs;
  o.vary = vary;
  o.chain = chain;
  o.stats = stats;
  o.method = method;
  o.objective = objective;
  o.max_iterations = max_iterations;
  o.tolerance = tolerance;
  o.quiet = true;
  if (files.empty()) return py::make_tuple(0, std::string(), std::string());
  File out(std::tmpfile(), &std::fclose), said(std::tmpfile(), &std::fclose);
  if (!out || !said) throw QvexError("cannot make a temporary file for the table");
  StderrFrontend frontend(said.get(), false, false);
  // The run publishes what an interrupt stops through the program's interrupt
  // target, which its worker processes inherit and their stop signal uses:
  // one run at a time in this process.
  static std::mutex one_run;
  std::unique_lock<std::mutex> running(one_run, std::try_to_lock);
  if (!running.owns_lock()) throw QvexError("fit_many already runs in another thread");
  std::atomic<std::atomic<bool>*>& abort_target = interrupt_target();

  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  int status = 1;
  bool interrupted = false;
  {
    py::gil_scoped_release release;
    std::thread runner([&] {
      status = run_series(o, program_dir, out.get(), frontend, &abort_target);
      std::lock_guard<std::mutex> lock(m);
      done = true;
      cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(m);
    while (!done) {
      cv.wait_for(lock, std::chrono::milliseconds(50));
      if (done) break;
      lock.unlock();
      if (!interrupted) {
        py::gil_scoped_acquire gil;
        interrupted = PyErr_CheckSignals() != 0;
      }
      // the run publishes the flag of what runs now; keep it set until the end
      if (interrupted)
        if (std::atomic<bool>* flag = abort_target.load()) flag->store(true);
      lock.lock();
    }
    lock.unlock();
    runner.join();
  }
  if (interrupted) throw py::error_already_set();
  std::fflush(out.get());
  std::fflush(said.get());
  return py::make_tuple(status, read_all(out.get()), read_all(said.get()));
}

void bind_many_files(py::module_& m) {
  m.def("_fit_many_table", &fit_many_table, py::arg("files"), py::arg("state"), py::arg("jobs"),
        py::arg("vary"), py::arg("chain"), py::arg("stats"), py::arg("method"),
        py::arg("objective"), py::arg("max_iterations"), py::arg("tolerance"),
        py::arg("program_dir"),
        "qvex-fit's many-files run: (exit status, the table's text, its messages).");
}

}  // namespace qvex::python
