// _quorvex: the session as a Python extension (the workspace, its parameters,
// fits and evaluations); the quorvex package around it adds the Python side.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/batch_options.h"
#include "cli/fit_report.h"
#include "fit/fit_method.h"
#include "fit/worker_thread.h"
#include "many_files.h"
#include "python_workspace.h"
#include "session/fit_ending.h"
#include "session/session.h"

namespace py = pybind11;

namespace qvex::python {
namespace {

// Stands for a figure the statistics do not have. It spreads through a product, so in
// fill_statistics a covariance with one missing factor comes out missing as well.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Turns a failed Status into a QvexError, which the translator registered at the end of the module
// raises in Python as Error.
void check(const Status& s) {
  if (!s.ok()) throw QvexError(s.message);
}

// While a fit or an evaluation runs without the GIL, the calling thread checks
// for signals every so often: Ctrl-C aborts the fit at its best point.
constexpr auto kSignalPoll = std::chrono::milliseconds(50);

// Runs `body` on a worker with the interpreter's stack, the GIL released. A
// KeyboardInterrupt (or any exception a signal handler raises) sets the abort
// flag; the body ends at its best point and the exception is raised afterwards.
void run_released(Handle& h, const std::function<void()>& body) {
  // Lives until the function returns or throws, so it spans the worker's whole run and the
  // reporting after it.
  BusyScope busy(h);
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  // An exception of the body is kept here and thrown again on the calling thread, after the GIL is
  // back.
  std::exception_ptr failure;
  bool interrupted = false;
  bool started = false;
  WorkerThread worker;
  {
    // The GIL is free only inside this block: the body must not touch a Python object, and the
    // throws below the block need the GIL held again.
    py::gil_scoped_release release;
    started = worker.start([&] {
      try {
        body();
      } catch (...) {
        failure = std::current_exception();
      }
      // Setting the flag under the mutex means the waiting thread either sees it before it sleeps
      // or is asleep and gets the notice. Without the lock the notice could fall between the two,
      // and the end would be seen only at the next poll.
      std::lock_guard<std::mutex> lock(m);
      done = true;
      cv.notify_all();
    });
    if (started) {
      std::unique_lock<std::mutex> lock(m);
      while (!done) {
        // Returns on the notice, after 50 ms, or for no reason at all. The flag is read again
        // under the lock, so all three cases are handled alike.
        cv.wait_for(lock, kSignalPoll);
        if (done) break;
        // The mutex is dropped before the GIL is asked for: another Python thread may hold the GIL
        // for long, and the worker needs this mutex to report its end.
        lock.unlock();
        if (interrupted) {
          // the fit clears the flag when it starts: keep it set until it ends
          h.workspace().fit.abort_flag.store(true);
        } else {
          py::gil_scoped_acquire gil;
          // Python runs signal handlers on its main thread only, so a call from another thread
          // gets 0 here and is not interrupted. An exception the handler raises stays set as this
          // thread's Python error until error_already_set picks it up below.
          if (PyErr_CheckSignals() != 0) {
            // From now on signals are no longer polled, so the first exception stays the pending
            // one while the loop waits for the body to end.
            interrupted = true;
            h.workspace().fit.abort_flag.store(true);
          }
        }
        lock.lock();
      }
      lock.unlock();
      // The worker's function holds references to the locals above, so it has to be finished
      // before this scope can be left.
      worker.join();
    }
  }
  if (!started) throw QvexError("cannot start a thread for the fit");
  // An interrupt goes before an exception of the body: when both happened, the caller gets the
  // KeyboardInterrupt and the other is dropped.
  if (interrupted) throw py::error_already_set();
  if (failure) std::rethrow_exception(failure);
}

// An interpreted function reports its errors (with their place in the source)
// in the error list: its lines, as qvex-fit prints them.
std::string error_list_text(Workspace& ws) {
  const ListItem* first = ws.named_lists.errors().lines.head();
  // A list of at most two lines counts as no errors. In a longer one the first line is skipped and
  // an empty last line is left out: "head", "e1", "e2", "" gives "e1" and "e2" on two lines.
  if (ws.settings.fitfn_kind != FITFN_INTERPRETED || count_items(first) <= 2) return "";
  std::string text;
  for (const ListItem* line = first->next; line != nullptr; line = line->next)
    if (line->next != nullptr || !line->text.empty())
      text += (text.empty() ? "" : "\n") + line->text;
  return text;
}

// The messages the run showed and the function's error list, one a line; else `fallback`.
std::string shown_or(Handle& h, const std::string& fallback) {
  // Taking the messages also empties the frontend's list, so a second call would not find them
  // again. They come before the error list in the text.
  std::string text = h.frontend().take_messages();
  const std::string errors = error_list_text(h.workspace());
  if (!errors.empty()) text += (text.empty() ? "" : "\n") + errors;
  return text.empty() ? fallback : text;
}

// The position in the method table is the method's number, as the options hold it. The match is
// exact, and an unknown name becomes a ValueError that lists all the known ones.
int method_from_name(const std::string& name) {
  for (int m = 0; m < kFitMethodCount; ++m)
    if (name == method_name(m)) return m;
  std::string known;
  for (int m = 0; m < kFitMethodCount; ++m) known += std::string(m ? ", " : "") + method_name(m);
  throw py::value_error("unknown fit method \"" + name + "\" (known: " + known + ")");
}

// Works as method_from_name does, over the objectives; the number is what the options keep as
// residual_type.
int objective_from_name(const std::string& name) {
  for (int k = 0; k < kObjectiveCount; ++k)
    if (name == objective_name(k)) return k;
  std::string known;
  for (int k = 0; k < kObjectiveCount; ++k) known += std::string(k ? ", " : "") + objective_name(k);
  throw py::value_error("unknown objective \"" + name + "\" (known: " + known + ")");
}

// What a fit returned, as the Python result holds it.
struct Result {
  std::string outcome;
  std::string message;
  int iterations = 0;
  double error = 0.0;
  std::string method;
  std::string objective;
  py::array_t<double> values;           // every parameter, P1 first
  std::vector<std::string> labels;      // every parameter's label ("" for none)
  std::vector<int> varied;              // the varied parameters' numbers
  py::array_t<double> standard_errors;  // per varied parameter; NaN where none
  py::array_t<double> intervals;        // (varied, 2); NaN where none
  py::array_t<double> covariance;       // (varied, varied); NaN where none
  py::array_t<double> correlation;      // (varied, varied); NaN where none
  int points = 0;
  int dof = 0;
  // Python objects and arrays are members here, so a Result may be made, copied or destroyed only
  // with the GIL held.
  py::object chi_square = py::none();
  py::object reduced_chi_square = py::none();
  py::object r_squared = py::none();
  std::vector<std::string> notes;
  bool has_statistics = false;
  py::object data = py::none();  // (x, y, fit, used) of the data the fit used
};

// Both branches are wrapped as py::object because the conditional operator needs one common type
// for a float and None.
py::object optional_float(const std::optional<double>& v) {
  return v ? py::object(py::float_(*v)) : py::object(py::none());
}

// The caller must set r.varied first: its size k shapes every array, and row i belongs to
// parameter r.varied[i]. With nothing varied the arrays are empty.
void fill_statistics(Result& r, const FitStatistics& st) {
  const size_t k = r.varied.size();
  r.standard_errors = py::array_t<double>(static_cast<py::ssize_t>(k));
  r.intervals = py::array_t<double>({static_cast<py::ssize_t>(k), py::ssize_t{2}});
  r.covariance = py::array_t<double>({static_cast<py::ssize_t>(k), static_cast<py::ssize_t>(k)});
  r.correlation = py::array_t<double>({static_cast<py::ssize_t>(k), static_cast<py::ssize_t>(k)});
  // These views skip the bounds checks, so each index below has to stay under k.
  auto e = r.standard_errors.mutable_unchecked<1>();
  auto ci = r.intervals.mutable_unchecked<2>();
  auto cov = r.covariance.mutable_unchecked<2>();
  auto cor = r.correlation.mutable_unchecked<2>();
  // The statistics list their parameters in the fit's order: find each by number.
  std::vector<const ParameterStatistics*> by_row(k, nullptr);
  // The place in st.parameters is also the row and column in st.correlation. With varied 2, 5 and
  // statistics listed as 5, 2 this becomes 1, 0, and cor(0, 1) is read from st.correlation[1][0].
  // A parameter not listed keeps a null by_row entry, which is tested before its index is used.
  std::vector<size_t> stat_index(k, 0);
  for (size_t i = 0; i < k; ++i)
    for (size_t s = 0; s < st.parameters.size(); ++s)
      if (st.parameters[s].number == r.varied[i]) {
        by_row[i] = &st.parameters[s];
        stat_index[i] = s;
      }
  for (size_t i = 0; i < k; ++i) {
    const ParameterStatistics* p = by_row[i];
    e(i) = p && p->error ? *p->error : kNaN;
    ci(i, 0) = p && p->interval ? p->interval->first : kNaN;
    ci(i, 1) = p && p->interval ? p->interval->second : kNaN;
  }
  for (size_t i = 0; i < k; ++i)
    for (size_t j = 0; j < k; ++j) {
      double r_ij = kNaN;
      if (i == j && by_row[i]) {
        // The diagonal does not depend on the correlation table, so a variance is there whenever
        // the standard error is.
        r_ij = 1.0;
      } else if (by_row[i] && by_row[j]) {
        const size_t a = stat_index[i], b = stat_index[j];
        // The table may be empty or smaller than the parameter list; a pair outside it, or one
        // without a value, stays NaN.
        if (a < st.correlation.size() && b < st.correlation[a].size() && st.correlation[a][b])
          r_ij = *st.correlation[a][b];
      }
      cor(i, j) = r_ij;
      // the same product both ways round, so the matrix is exactly symmetric
      cov(i, j) = r_ij * e(std::min(i, j)) * e(std::max(i, j));  // NaN when a factor is missing
    }
  r.points = st.points;
  r.dof = st.dof;
  r.chi_square = optional_float(st.chi_square);
  r.reduced_chi_square = optional_float(st.reduced_chi_square);
  r.r_squared = optional_float(st.r_squared);
  r.notes = st.notes;
  r.has_statistics = true;
}

// The data the fit used: x, y, the fit and whether each point counted, as copies.
py::object data_columns(const Workspace& ws) {
  // Without data the result's data is None. Otherwise the arrays own their memory, so they stay
  // valid after the workspace takes other data.
  if (ws.data == nullptr) return py::none();
  const DataSet& d = *ws.data;
  auto column = [&](int c) {
    py::array_t<double> a(d.npoints);
    // Relies on a column being npoints doubles side by side.
    std::memcpy(a.mutable_data(), d.column(c), sizeof(double) * static_cast<size_t>(d.npoints));
    return a;
  };
  py::array_t<bool> used(d.npoints);
  auto u = used.mutable_unchecked<1>();
  const double* mask = d.column(d.mask_col());
  for (int32_t i = 0; i < d.npoints; ++i) u(i) = mask[i] == 0.0;  // 0: the fit uses it
  return py::make_tuple(column(0), column(1), column(d.fit_col()), used);
}

// Takes the values, the error and the data from the workspace and only the ending and the
// statistics from `fit`, so it has to run before anything else changes the workspace.
Result make_result(Handle& h, const FitResult& fit, const std::vector<int>& vary, bool statistics) {
  Workspace& ws = h.workspace();
  Result r;
  r.outcome = fit_status_word(fit.outcome);
  r.message = fit_ending_line(fit.outcome, fit.iterations);
  r.iterations = fit.iterations;
  r.error = ws.fit.error_value;
  // Read while the options for this fit are still in force: fit_workspace puts the workspace's own
  // back only after this result is built.
  r.method = method_name(effective_fit_method(ws.settings.options));
  r.objective = objective_name(ws.settings.options.residual_type);
  r.values = py::array_t<double>(ws.params.nparams);
  auto v = r.values.mutable_unchecked<1>();
  for (int p = 1; p <= ws.params.nparams; ++p) {
    // The table counts parameters from 1 and numpy from 0: P1 in slot 1 goes to v(0).
    v(p - 1) = ws.params.value[p];
    r.labels.push_back(ws.params.label[p] ? label_text(*ws.params.label[p]) : "");
  }
  r.varied = vary;
  // A copy, so that a note can be added without changing the caller's result.
  FitStatistics st = fit.statistics;
  if (statistics && fit.iterations == 0 && st.points == 0) st.notes.emplace_back(kNoteNoIterations);
  fill_statistics(r, st);
  // fill_statistics has just set this to true; the caller's choice replaces it. Without statistics
  // the arrays still have their shapes.
  r.has_statistics = statistics;
  r.data = data_columns(ws);
  return r;
}

// Workspace.fit: the options for this fit only, the marks, the fit, the result.
Result fit_workspace(Handle& h, const std::optional<std::string>& method,
                     const std::optional<std::vector<int>>& vary, std::optional<int> max_iterations,
                     std::optional<double> tolerance, const std::optional<std::string>& objective,
                     bool statistics) {
  // Comes before any change, so a busy workspace keeps its options and marks.
  h.check_idle();
  Workspace& ws = h.workspace();
  const FitOptions kept = ws.settings.options;
  // Puts the options back on every way out: an unknown name, a bad parameter number, a failed fit,
  // an interrupt or a plain return. It refers to `kept`, which is declared earlier and so outlives
  // it.
  struct Restore {
    Workspace& ws;
    const FitOptions& kept;
    ~Restore() { ws.settings.options = kept; }
  } restore{ws, kept};
  if (method) ws.settings.options.fit_method = static_cast<int16_t>(method_from_name(*method));
  if (objective)
    ws.settings.options.residual_type = static_cast<int16_t>(objective_from_name(*objective));
  if (max_iterations) ws.settings.options.max_no_iterations = *max_iterations;
  if (tolerance) ws.settings.options.fit_tolerance = *tolerance;
  // An empty list counts as given: the handle's own marks are used only when vary is None.
  const std::vector<int> numbers = vary ? *vary : h.varied();
  for (int p : numbers)
    if (p < 1 || p > ws.params.nparams)
      throw py::value_error("no parameter " + std::to_string(p) + " (the workspace has " +
                            std::to_string(ws.params.nparams) + ")");
  // Drops what earlier calls left behind, so that an error text built by shown_or speaks of this
  // run alone.
  h.frontend().take_messages();
  check(h.session().set_marks(numbers));
  FitResult result;
  run_released(h, [&] {
    result = h.session().fit_now(statistics);
    // Set inside the body because run_released throws after an interrupt, and a statement behind
    // it would be skipped. last_outcome then still tells how the fit ended.
    h.last_outcome = result.outcome;
  });
  if (!result.completed())
    throw QvexError(shown_or(h, std::string("fit failed: ") + fit_status_word(result.outcome)));
  // What a completed fit had to say is discarded here.
  h.frontend().take_messages();
  return make_result(h, result, numbers, statistics);
}

// Workspace.evaluate(x): the model at `x` (none: at the data's x), with the
// current parameter values. The x values are read where they lie when they are
// contiguous doubles; the result is a new array.
py::array_t<double> evaluate_model(Handle& h, const py::object& x_arg) {
  h.check_idle();
  Workspace& ws = h.workspace();
  // Tested before the x values are looked at, so a workspace without a usable model reports that
  // first.
  if (ws.current_provider() == nullptr || !ws.current_provider()->available(ws))
    throw QvexError(kMsgNoFitFunction);
  if (x_arg.is_none()) {
    if (ws.data == nullptr) throw QvexError(kMsgNoDataLoaded);
    h.frontend().take_messages();
    run_released(h, [&] { h.evaluate_at(nullptr, 0); });
    if (ws.fit.provider_failed.load()) throw QvexError(shown_or(h, "evaluation failed"));
    return h.take_evaluation();
  }
  // Integers, lists and strided arrays are converted into a new array; contiguous doubles are
  // taken without a copy. What cannot be converted gives an empty object here instead of an
  // exception.
  auto x = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(x_arg);
  if (!x) throw py::type_error("x must be an array of numbers");
  if (x.ndim() != 1) throw py::value_error("x must be one-dimensional");
  // A bare x has no values for the additional columns the model would read.
  if (ws.data != nullptr && ws.data->nadd() > 0)
    throw QvexError("the model reads " + std::to_string(ws.data->nadd()) +
                    " additional data columns: evaluate() without x evaluates at the data");
  // The local `x` owns a reference to this memory, which keeps it alive while the worker reads it
  // without the GIL.
  const double* xs = x.data();
  const auto n = static_cast<int32_t>(x.shape(0));
  // Tests the full length, not the narrowed n, and does so before n is used.
  if (x.shape(0) > std::numeric_limits<int32_t>::max()) throw py::value_error("x is too long");
  h.frontend().take_messages();
  run_released(h, [&] { h.evaluate_at(xs, n); });
  if (h.evaluation_failed()) throw QvexError(shown_or(h, "evaluation failed"));
  return h.take_evaluation();
}

}  // namespace
}  // namespace qvex::python

PYBIND11_MODULE(_quorvex, m) {
  using namespace qvex;
  using namespace qvex::python;
  // Holds for the whole process. Under a locale with a decimal comma the C library would read and
  // print 2,5 where the program's texts have 2.5.
  std::setlocale(LC_NUMERIC, "C");
  m.doc() =
      "The Quorvex session in C++: workspaces, fits and evaluations (see the quorvex package).";
  // Static because the translator below is a lambda without captures and must still reach it. As a
  // subclass of RuntimeError it is also caught by "except RuntimeError".
  static py::exception<QvexError> error(m, "Error", PyExc_RuntimeError);
  error.doc() = "A failure of the program; its text is the program's own message.";
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      // Any other type of exception leaves this try block and goes on to the translators
      // registered before this one.
      if (p) std::rethrow_exception(p);
    } catch (const QvexError& e) {
      PyErr_SetString(error.ptr(), e.what());
    }
  });

  py::class_<Result>(m, "FitResult",
                     "What a fit gave: how it ended, the values and the statistics.")
      .def_readonly("outcome", &Result::outcome,
                    "How the fit ended: \"converged\", \"iteration-limit\" or \"aborted\".")
      .def_readonly("message", &Result::message,
                    "The same in the tools' words (\"fit done\", ...).")
      .def_readonly("iterations", &Result::iterations, "The minimiser's iterations.")
      .def_readonly("error", &Result::error, "The fit error (the objective) at the best point.")
      .def_readonly("method", &Result::method, "The minimiser: simplex, lm or simplex+lm.")
      .def_readonly("objective", &Result::objective, "The objective's name.")
      .def_readonly("values", &Result::values, "Every parameter's value (P1 first), numpy.")
      .def_readonly("labels", &Result::labels, "Every parameter's label (\"\" for none).")
      .def_readonly("varied", &Result::varied, "The numbers of the varied parameters.")
      .def_readonly("standard_errors", &Result::standard_errors,
                    "Standard error per varied parameter (NaN where there is none), numpy.")
      .def_readonly("intervals", &Result::intervals,
                    "95% confidence interval per varied parameter, shape (k, 2), numpy.")
      .def_readonly("covariance", &Result::covariance,
                    "Covariance of the varied parameters, shape (k, k), numpy.")
      .def_readonly("correlation", &Result::correlation,
                    "Correlation of the varied parameters, shape (k, k), numpy.")
      .def_readonly("points", &Result::points, "The points the objective used.")
      .def_readonly("dof", &Result::dof, "Degrees of freedom: points - varied parameters.")
      .def_readonly("chi_square", &Result::chi_square, "Chi-square, or None.")
      .def_readonly("reduced_chi_square", &Result::reduced_chi_square,
                    "Reduced chi-square, or None.")
      .def_readonly("r_squared", &Result::r_squared, "R squared, or None.")
      .def_readonly("notes", &Result::notes, "Why figures are missing, in the order found.")
      .def_readonly("has_statistics", &Result::has_statistics,
                    "Whether the statistics were computed (fit(statistics=True)).")
      .def_readonly("data", &Result::data,
                    "(x, y, fit, used) arrays of the data the fit used, or None.");

  bind_many_files(m);
  // _fit_many_table takes the method and the objective as numbers; these two functions turn a name
  // into such a number.
  m.def("_method_number", &method_from_name, "The number of a fit method's name.");
  m.def("_objective_number", &objective_from_name, "The number of an objective's name.");
  // fit and evaluate are added to the class that bind_workspace returns. FitResult is registered
  // by now, so the signature in fit's docstring can name it.
  bind_workspace(m)
      .def("fit", &fit_workspace, py::arg("method") = py::none(), py::arg("vary") = py::none(),
           py::arg("max_iterations") = py::none(), py::arg("tolerance") = py::none(),
           py::arg("objective") = py::none(), py::arg("statistics") = true,
           "Fits the workspace as qvex-fit does and returns a FitResult.\n\n"
           "method: \"simplex\", \"lm\" or \"simplex+lm\" (default: the state's);\n"
           "vary: parameter numbers to vary (default: those whose vary is on);\n"
           "max_iterations, tolerance, objective: for this fit only (default: the state's);\n"
           "statistics: compute standard errors, intervals and correlations.\n"
           "The fit runs without the GIL. Ctrl-C (KeyboardInterrupt) aborts it: the\n"
           "parameters keep its best point and the KeyboardInterrupt is raised.\n"
           "A fit that cannot run raises quorvex.Error with the program's message.")
      .def("evaluate", &evaluate_model, py::arg("x") = py::none(),
           "The model at x (a 1-d array; default: the data's x) with the current values,\n"
           "as a new numpy array. The workspace's data and fit error stay as they were.");
}
