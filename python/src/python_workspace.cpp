/*
 * Wraps one session for Python and gives access to its data, parameters and settings. A workspace
 * starts in open_state or from_arrays, which fill a shared Handle and mark every parameter as
 * varied. The Parameter objects hold that Handle and a number and go to its table on each access,
 * so they show the current values. An evaluation takes two steps: evaluate_at leaves its figures
 * in the Handle, then take_evaluation passes them to numpy. Calls that would clash with a run in
 * progress go through check_idle first.
 */
#include "python_workspace.h"

#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "cli/batch_options.h"
#include "cli/fit_report.h"
#include "fit/fit_run.h"
#include "interp/driver.h"
#include "session/fit_ending.h"
#include "text/number_text.h"
#include "workspace/regions.h"

namespace py = pybind11;

namespace qvex::python {

// The lock lets a worker thread add messages while another thread takes them.
void RecordingFrontend::show_message(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.push_back(text);
}

// Joins and clears under one lock, so a message is handed out once and none added in between is
// lost. "a" and "b" give two lines; there is no line end after the last.
std::string RecordingFrontend::take_messages() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string text;
  for (const std::string& m : messages_) text += (text.empty() ? "" : "\n") + m;
  messages_.clear();
  return text;
}

// The session is given a pointer to this handle's own frontend, so the frontend has to stay in
// place as long as the session uses it.
Handle::Handle(const std::string& program_dir) : session_(&frontend_, program_dir) {}

// The marks are indexed by parameter number and slot 0 belongs to no parameter, so the loop starts
// at 1: marks off, on, off, on give 1 and 3.
std::vector<int> Handle::varied() const {
  std::vector<int> numbers;
  for (size_t p = 1; p < vary_.size(); ++p)
    if (vary_[p]) numbers.push_back(static_cast<int>(p));
  return numbers;
}

// A number outside the marks counts as not varied instead of being an error.
bool Handle::varies(int p) const {
  return p > 0 && static_cast<size_t>(p) < vary_.size() && vary_[p];
}

// Grows the marks as needed, with the new ones off: setting 4 when there are 3 slots makes 5, with
// slot 3 off and slot 4 on. The number must not be negative; the vary setter checks it through
// table() first.
void Handle::set_varies(int p, bool on) {
  if (static_cast<size_t>(p) >= vary_.size()) vary_.resize(static_cast<size_t>(p) + 1, false);
  vary_[p] = on;
}

// One slot more than there are parameters, for the unused slot 0. Needs the parameters in the
// table already, so both ways of making a workspace call it last.
void Handle::vary_all() {
  vary_.assign(static_cast<size_t>(session_.workspace().params.nparams) + 1, true);
}

// Only looks at the flag and reserves nothing.
void Handle::check_idle() const {
  if (busy.load()) throw QvexError("the workspace is busy with a fit or an evaluation");
}

// Runs on a worker without the GIL, so the figures go into a plain vector and not into a numpy
// array. A null x means the loaded data's own x; the caller has made sure that there is data.
void Handle::evaluate_at(const double* x, int32_t n) {
  Workspace& ws = workspace();
  // Cleared first, so that the early return for no points does not report an earlier failure.
  evaluation_failed_ = false;
  if (x == nullptr) {
    evaluate(ws);
    evaluation_failed_ = ws.fit.provider_failed.load() || !ws.fit.fit_valid.load();
    if (evaluation_failed_) return;
    const DataSet& d = *ws.data;
    evaluation_.assign(d.column(d.fit_col()), d.column(d.fit_col()) + d.npoints);
    return;
  }
  // No points need no run of the model: the answer is an empty array and the workspace is not
  // touched.
  if (n == 0) {
    evaluation_.clear();
    return;
  }
  // A data set of the given x alone (y 0), in place of the loaded one while
  // the model runs: what the workspace shows stays as it was.
  auto points = std::make_unique<DataSet>();
  points->npoints = n;
  // x, y and the same three further columns that add_data adds. For 4 points that makes 20 zeros,
  // and a zero in the mask column means that the point is used.
  points->ncols = 5;
  points->values.assign(static_cast<size_t>(n) * 5, 0.0);
  if (n > 0) std::memcpy(points->column(0), x, sizeof(double) * static_cast<size_t>(n));
  // The run on the given x has its own error, measured against y 0, so the values of the loaded
  // data's last run are kept aside and put back at the end.
  const double error_value = ws.fit.error_value;
  const bool fit_valid = ws.fit.fit_valid.load();
  {
    // The lock is held for the exchange only, not while the model runs. Afterwards `points` owns
    // the loaded data until the second exchange.
    std::lock_guard<std::mutex> lock(ws.fit.data_lock);
    std::swap(ws.data, points);
  }
  evaluate(ws);
  evaluation_failed_ = ws.fit.provider_failed.load();
  if (!evaluation_failed_) {
    const DataSet& d = *ws.data;
    // Copied before the exchange back, as this column belongs to the temporary data set, which is
    // freed when the function returns.
    evaluation_.assign(d.column(d.fit_col()), d.column(d.fit_col()) + d.npoints);
  }
  {
    // Reached after a failed evaluation too: nothing returns between the two exchanges.
    std::lock_guard<std::mutex> lock(ws.fit.data_lock);
    std::swap(ws.data, points);
  }
  // The function was handed the points' matrix: hand it the data's again (or
  // nothing), so that no pointer into the freed points remains.
  if (ws.data != nullptr)
    compute_masks(ws);
  else
    ws.provider_init = ProviderInit{};
  ws.fit.error_value = error_value;
  {
    std::lock_guard<std::mutex> guard(ws.fit.shown_fit_lock);
    ws.fit.fit_valid = fit_valid;
  }
}

py::array_t<double> Handle::take_evaluation() {
  // The vector moves to the heap so that its memory can serve as the array's own; no figures are
  // copied.
  auto* owned = new std::vector<double>(std::move(evaluation_));
  // A vector that was moved from may hold anything the standard allows; this makes it surely empty
  // for the next evaluation.
  evaluation_.clear();
  // The capsule becomes the array's base: numpy keeps it as long as the array or a view of it
  // lives, and then it deletes the vector. Without a base the constructor would copy the figures.
  py::capsule free_when_done(owned, [](void* p) { delete static_cast<std::vector<double>*>(p); });
  return py::array_t<double>({static_cast<py::ssize_t>(owned->size())}, {sizeof(double)},
                             owned->data(), free_when_done);
}

namespace {

// One parameter of a workspace, by number: reads and writes the table itself.
struct Parameter {
  // Shared ownership, so a Parameter kept in Python stays usable after its Workspace object is
  // gone.
  std::shared_ptr<Handle> h;
  int number = 0;

  // Every access comes through here, so each one is refused during a run and each one checks the
  // number against the present count.
  ParamTable& table() const {
    h->check_idle();
    ParamTable& t = h->workspace().params;
    if (number < 1 || number > t.nparams) throw QvexError("no parameter " + std::to_string(number));
    return t;
  }
  double value() const { return table().value[number]; }
  void set_value(double v) const {
    // set_values takes the whole table, so the present values are copied and one is replaced; the
    // others are set to what they were.
    std::array<double, kParamSlots> values = table().value;
    values[number] = v;
    Status s = h->session().set_values(values);
    if (!s.ok()) throw QvexError(s.message);
  }
  std::string label() const {
    const ParamTable& t = table();
    return t.label[number] ? label_text(*t.label[number]) : "";
  }
};

// Also used for saving and for setting values, in spite of its name.
void check_open(const Status& s) {
  if (!s.ok()) throw QvexError(s.message);
}

// quorvex.open: the state file opened as qvex-fit opens it (the files it names
// looked for beside it, the first failure ends it).
std::shared_ptr<Handle> open_state(const std::string& path, const std::string& program_dir) {
  auto h = std::make_shared<Handle>(program_dir);
  Session& session = h->session();
  h->workspace().settings.state_file_name = path;
  if (!session.state_file_exists(path)) throw QvexError(kMsgCannotOpenState + path);
  OpenOptions options;
  options.look_beside_state = true;
  options.strict = true;
  check_open(session.open(path, options));
  // A successful opening's messages are dropped, so they cannot turn up in the error text of a
  // later call.
  h->frontend().take_messages();
  h->vary_all();
  return h;
}

// The columns of a workspace made from arrays, each as doubles of one length.
std::vector<double> column_of(const py::handle& values, const char* what) {
  auto a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(values);
  if (!a) throw py::type_error(std::string(what) + " must be an array of numbers");
  if (a.ndim() != 1) throw py::value_error(std::string(what) + " must be one-dimensional");
  // A copy: changing the Python array later does not change the workspace.
  return std::vector<double>(a.data(), a.data() + a.shape(0));
}

struct StartValue {
  double value = 0.0, increment = 0.0, lower = kDefaultLowerLimit, upper = kDefaultUpperLimit;
  std::string label;
};

// A number, or a mapping with "value" and any of "increment", "lower",
// "upper", "label"; the increment is that of a state file without one.
StartValue start_value(const py::handle& item) {
  // Starts from the default limits, so a plain number and a dict without "lower" or "upper" give
  // the same limits.
  StartValue v;
  if (py::isinstance<py::dict>(item)) {
    py::dict d = py::reinterpret_borrow<py::dict>(item);
    for (auto [key, _] : d) {
      const std::string k = py::str(key);
      // An unknown key is refused, since a misspelt "uper" would otherwise leave the default limit
      // in place unnoticed.
      if (k != "value" && k != "increment" && k != "lower" && k != "upper" && k != "label")
        throw py::value_error("unknown parameter key \"" + k + "\"");
    }
    if (!d.contains("value")) throw py::value_error("a parameter needs a \"value\"");
    v.value = d["value"].cast<double>();
    // A value of 6 without an increment gets a step of 2, and -6 gets -2.
    v.increment = d.contains("increment") ? d["increment"].cast<double>() : v.value / 3.0;
    if (d.contains("lower")) v.lower = d["lower"].cast<double>();
    if (d.contains("upper")) v.upper = d["upper"].cast<double>();
    if (d.contains("label")) v.label = d["label"].cast<std::string>();
  } else {
    v.value = item.cast<double>();
    v.increment = v.value / 3.0;
  }
  // A value of 0 would give a step of 0, which becomes 1 here. An increment of 0 given by the
  // caller is replaced in the same way.
  if (v.increment == 0.0) v.increment = 1.0;
  return v;
}

void add_parameters(Workspace& ws, const py::iterable& parameters) {
  for (const py::handle item : parameters) {
    const StartValue v = start_value(item);
    std::optional<std::string> label;
    // The text has six significant digits in a field of 15, while the value itself is passed on in
    // full. Value 2.5 with label w gives 2.5 padded to 15 characters, two spaces and //w.
    std::string text = format_double("%-15g ", v.value);
    if (!v.label.empty()) {
      label = "//" + v.label;
      text.append(" ").append(*label);
    }
    // A false result is reported as a full table; the parameters before this one have been added
    // by then.
    if (!append_param(ws.params, v.value, v.increment, v.lower, v.upper, label, text))
      throw py::value_error("at most " + std::to_string(MAX_PARAMS) + " parameters");
  }
}

void add_data(Workspace& ws, const py::object& x, const py::object& y, const py::object& sigma,
              const py::object& columns) {
  // The order fixes the column numbers: x is 0, y is 1, sigma is 2 when given, and the additional
  // columns follow. Without sigma the first additional column is number 2.
  std::vector<std::vector<double>> cols;
  cols.push_back(column_of(x, "x"));
  cols.push_back(column_of(y, "y"));
  if (!sigma.is_none()) cols.push_back(column_of(sigma, "sigma"));
  if (!columns.is_none())
    for (const py::handle c : py::iterable(columns)) cols.push_back(column_of(c, "a column"));
  // All lengths are compared with that of x.
  const size_t n = cols[0].size();
  for (const auto& c : cols)
    if (c.size() != n) throw py::value_error("x, y, sigma and the columns must be of one length");
  if (n < 2) throw py::value_error("a data set needs at least 2 points");
  // The data set counts its points in 32 bits and its columns in 16, so both counts are tested
  // before they are narrowed.
  if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw py::value_error("too many points");
  if (cols.size() + 3 > static_cast<size_t>(std::numeric_limits<int16_t>::max()))
    throw py::value_error("too many columns");
  auto data = std::make_unique<DataSet>();
  data->npoints = static_cast<int32_t>(n);
  // Two given columns make 5, and x, y, sigma and one more make 7; the last three stay zero here.
  data->ncols = static_cast<int16_t>(cols.size() + 3);
  data->values.assign(n * static_cast<size_t>(data->ncols), 0.0);
  for (size_t c = 0; c < cols.size(); ++c)
    std::copy(cols[c].begin(), cols[c].end(), data->column(static_cast<int>(c)));
  // The data set is complete before the lock is taken, so the lock covers only the handover.
  std::lock_guard<std::mutex> lock(ws.fit.data_lock);
  ws.data = std::move(data);
}

// The model: source text (it holds a line end), a source file (".c"), or a
// plug-in by name or path.
void load_model(Handle& h, const std::string& model) {
  Session& session = h.session();
  Status s;
  // The line end decides, and it is looked for first. Source text on a single line without one
  // would be taken for a file or plug-in name.
  if (model.find('\n') != std::string::npos) {
    // read as a source file is read (line numbers, tabs, the list's end lines)
    std::string text = model;
    // The stream reads from `text`, which is declared before it and so is still there when the
    // stream closes. The text holds at least its line end, so the size is never 0.
    std::unique_ptr<FILE, int (*)(FILE*)> file(fmemopen(text.data(), text.size(), "r"),
                                               &std::fclose);
    if (!file) throw QvexError("file error");
    std::string message;
    std::optional<TextList> lines =
        read_text_file(message, file.get(), 0, interp::kSourceLineLimit);
    if (!lines) throw QvexError(message);
    session.replace_source(std::move(*lines));
    session.select_interpreted();
  } else if (model.size() > 2 && model.compare(model.size() - 2, 2, ".c") == 0) {
    s = session.load_source_file(model);
  } else {
    s = session.load_plugin(model);
  }
  // Dropped before the status is looked at: the error text comes from the status, and shown
  // messages are not needed for it.
  h.frontend().take_messages();
  if (!s.ok()) throw QvexError(s.message);
}

// quorvex.Workspace(x, y, ...): data from arrays, the parameters, the model.
std::shared_ptr<Handle> from_arrays(const py::object& x, const py::object& y,
                                    const py::object& sigma, const std::string& model,
                                    const py::iterable& parameters, const py::object& columns,
                                    const std::optional<std::string>& objective) {
  // Asks the Python package at call time, since the constructor's Python signature has no argument
  // for the folder.
  const std::string program_dir =
      py::module_::import("quorvex").attr("program_dir")().cast<std::string>();
  auto h = std::make_shared<Handle>(program_dir);
  Workspace& ws = h->workspace();
  add_data(ws, x, y, sigma, columns);
  add_parameters(ws, parameters);
  // Tested after all the items have been read, because the argument may be any iterable and has no
  // known length before.
  if (ws.params.nparams == 0) throw py::value_error("a workspace needs at least one parameter");
  // Least squares, weighted by sigma when it is given (the third column).
  ws.settings.options.residual_type = sigma.is_none() ? OBJ_SUM_SQUARE_DIFF : OBJ_CHI_SD_COLUMN;
  ws.settings.options.std_dev_column = 2;  // columns count from 0: x, y, sigma
  // A named objective replaces the choice just made from sigma; -1 marks a name that matched
  // nothing.
  if (objective) {
    int kind = -1;
    for (int k = 0; k < kObjectiveCount; ++k)
      if (*objective == objective_name(k)) kind = k;
    if (kind < 0) throw py::value_error("unknown objective \"" + *objective + "\"");
    ws.settings.options.residual_type = static_cast<int16_t>(kind);
  }
  // The model comes last, when data and parameters are in place. If it fails, the exception ends
  // the constructor and the handle is freed.
  load_model(*h, model);
  h->vary_all();
  return h;
}

// Lets Python see None instead of an empty string where no file is named.
py::object nonempty_or_none(const std::string& s) {
  return s.empty() ? py::object(py::none()) : py::object(py::str(s));
}

}  // namespace

// Returns the class still open for more methods, so the caller can add fit and evaluate to it.
WorkspaceClass bind_workspace(py::module_& m) {
  py::class_<Parameter>(m, "Parameter",
                        "One parameter of a workspace: value, increment, limits, label, vary.")
      .def_readonly("number", &Parameter::number, "The parameter's number, from 1.")
      .def_property("value", &Parameter::value, &Parameter::set_value, "The current value.")
      .def_property(
          "increment", [](const Parameter& p) { return p.table().increment[p.number]; },
          [](const Parameter& p, double v) { p.table().increment[p.number] = v; },
          "The simplex's starting step for this parameter.")
      .def_property(
          "lower", [](const Parameter& p) { return p.table().lower_limit[p.number]; },
          [](const Parameter& p, double v) { p.table().lower_limit[p.number] = v; },
          "The lower limit.")
      .def_property(
          "upper", [](const Parameter& p) { return p.table().upper_limit[p.number]; },
          [](const Parameter& p, double v) { p.table().upper_limit[p.number] = v; },
          "The upper limit.")
      .def_property(
          "limits",
          [](const Parameter& p) {
            const ParamTable& t = p.table();
            return std::make_pair(t.lower_limit[p.number], t.upper_limit[p.number]);
          },
          [](const Parameter& p, std::pair<double, double> limits) {
            // One table() call covers both assignments, so either both limits are set or neither
            // is.
            ParamTable& t = p.table();
            t.lower_limit[p.number] = limits.first;
            t.upper_limit[p.number] = limits.second;
          },
          "(lower, upper).")
      .def_property_readonly("label", &Parameter::label,
                             "The label the state file gives it (\"\" for none).")
      .def_property(
          "vary", [](const Parameter& p) { return p.h->varies(p.number); },
          [](const Parameter& p, bool on) {
            // Called for its checks alone: set_varies would accept a number past the last
            // parameter and grow the marks for it.
            p.table();
            p.h->set_varies(p.number, on);
          },
          "Whether a fit varies it (when fit() is not given vary=).")
      .def("__repr__", [](const Parameter& p) {
        const ParamTable& t = p.table();
        char buf[160];
        // 160 characters are ample for the numbers at their longest. The label can have any
        // length, so it is added to the string afterwards. With 17 significant digits the value
        // reads back as the same double.
        std::snprintf(buf, sizeof buf, "<Parameter %d value=%.17g limits=(%g, %g)%s>", p.number,
                      t.value[p.number], t.lower_limit[p.number], t.upper_limit[p.number],
                      p.h->varies(p.number) ? "" : " fixed");
        std::string text = buf;
        const std::string label = p.label();
        // Goes in before the closing bracket: <Parameter 1 value=2 limits=(0, 1)> with label w
        // becomes <Parameter 1 value=2 limits=(0, 1) label=w>.
        if (!label.empty()) text.insert(text.size() - 1, " label=" + label);
        return text;
      });

  WorkspaceClass ws(m, "Workspace",
                    "One workspace: its data, parameters, fit function and options.\n\n"
                    "quorvex.open(path) opens one from a state file. ws.parameters are its\n"
                    "Parameter objects (P1 first); ws.fit(...) fits it and returns a FitResult;\n"
                    "ws.evaluate(x) gives the model at x; ws.save(path) writes the state file.");
  ws.def(py::init(&from_arrays), py::arg("x"), py::arg("y"), py::arg("sigma") = py::none(),
         py::kw_only(), py::arg("model"), py::arg("parameters"), py::arg("columns") = py::none(),
         py::arg("objective") = py::none(),
         "A workspace of the data x, y (and sigma, the standard deviations, as the third\n"
         "column; columns: additional columns for the model) with the model:\n"
         "a plug-in by name (\"gaussian5\") or path, a fit-function source file (\".c\"),\n"
         "or the source text itself. parameters: start values, each a number or a dict\n"
         "of value, increment, lower, upper, label. The objective is least squares,\n"
         "weighted by sigma when it is given, unless objective= names another\n"
         "(\"ssd\", \"sad\", \"chi-sqrt-y\", \"chi-fixed-sd\", \"chi-sd-column\"). The\n"
         "fit's own defaults (tolerance, iteration limit, method) are a new state's.");
  ws.def_property_readonly(
        "parameters",
        [](const std::shared_ptr<Handle>& h) {
          std::vector<Parameter> list;
          // The list is made anew on each access, but its items refer to the same table, so a
          // change made through one shows in all. Making it does not need an idle workspace;
          // reading a value from an item does.
          for (int p = 1; p <= h->workspace().params.nparams; ++p) list.push_back({h, p});
          return list;
        },
        "The parameters, P1 first.")
      .def_property_readonly(
          "values",
          [](Handle& h) {
            h.check_idle();
            const ParamTable& t = h.workspace().params;
            py::array_t<double> a(t.nparams);
            // Slot p of the table goes to place p - 1. The array is a copy, so writing to it does
            // not set a parameter.
            for (int p = 1; p <= t.nparams; ++p) a.mutable_at(p - 1) = t.value[p];
            return a;
          },
          "Every parameter's value (P1 first), numpy.")
      .def_property_readonly(
          "error",
          [](Handle& h) {
            h.check_idle();
            return h.workspace().fit.error_value;
          },
          "The fit error of the last fit or evaluation (0 before any).")
      .def_property_readonly(
          "npoints", [](Handle& h) { return h.workspace().data ? h.workspace().data->npoints : 0; },
          "The points of the loaded data (0 without data).")
      .def_property_readonly(
          "data_warnings", [](Handle& h) { return h.session().data_warnings(); },
          "What the data file reader filled in when the data loaded.")
      .def_property_readonly(
          "state_file", [](Handle& h) { return h.workspace().settings.state_file_name; },
          "The state file it was opened from.")
      .def_property_readonly(
          "data_file",
          [](Handle& h) { return nonempty_or_none(h.workspace().settings.data_file_name); },
          "The data file the state names.")
      .def_property_readonly(
          "last_outcome",
          [](Handle& h) -> py::object {
            if (!h.last_outcome) return py::none();
            return py::str(fit_status_word(*h.last_outcome));
          },
          "How the last fit ended (\"converged\", \"aborted\", ...), None before any.")
      .def_property_readonly(
          "busy", [](Handle& h) { return h.busy.load(); },
          "Whether a fit or an evaluation runs (in another Python thread).")
      .def(
          "abort", [](Handle& h) { h.workspace().fit.abort_flag.store(true); },
          "Asks a fit that runs in another thread to end at its best point (its\n"
          "outcome is then \"aborted\"); a fit that has not begun evaluating yet may\n"
          "miss it, so call it until the fit has ended.")
      .def(
          "save",
          [](Handle& h, const std::string& path) {
            h.check_idle();
            check_open(h.session().save_to(path));
          },
          py::arg("path"), "Writes the state file to `path` as the programs do.")
      .def(
          "set_values",
          [](Handle& h, const std::vector<double>& values) {
            h.check_idle();
            ParamTable& t = h.workspace().params;
            if (values.size() != static_cast<size_t>(t.nparams))
              throw py::value_error("set_values needs " + std::to_string(t.nparams) + " values");
            // Starts from the present table so that the slots that belong to no parameter keep
            // their contents. For two parameters, the values 3 and 4 go to slots 1 and 2.
            std::array<double, kParamSlots> all = t.value;
            for (int p = 1; p <= t.nparams; ++p) all[p] = values[static_cast<size_t>(p) - 1];
            check_open(h.session().set_values(all));
          },
          py::arg("values"), "Sets every parameter's value (P1 first).");

  m.def("_open", &open_state, py::arg("path"), py::arg("program_dir"),
        "The state file `path` opened with the programs' folder `program_dir` (see quorvex.open).");
  return ws;
}

}  // namespace qvex::python
