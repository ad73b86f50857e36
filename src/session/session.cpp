/*
 * Carries out the commands of a fitting session on one workspace: opening and saving its files,
 * reports, fit preparation and the lists of the function source. Opening runs in two steps:
 * open_state records the options and reads the state, then open_files loads the data and the
 * function under the names just read. Commands that replace or save workspace contents refuse
 * while a fit runs, because the fit worker uses the same workspace. Failures travel as Status
 * values, and show_failure passes one on after showing it, so a command can both report and return
 * it.
 */
#include "session/session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cfenv>
#include <cstdio>
#include <cstring>
#include <utility>

#include "fit/objectives.h"
#include "interp/template_gen.h"
#include "persist/file_io.h"
#include "persist/keyed_lines.h"
#include "persist/reports.h"
#include "persist/state_file.h"
#include "persist/table_exports.h"
#include "persist/window_settings.h"
#include "plot/view_commands.h"
#include "session/fit_ending.h"
#include "session/profile_lines.h"
#include "session/statistics_lines.h"
#include "text/number_text.h"
#include "workspace/data_file.h"

namespace qvex {
namespace {

Status refused_while_fitting() {
  return Status::failure("a fit is running");
}

// stat follows symbolic links, so a link whose target is missing counts as no file, while a folder
// counts as an existing one.
bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Writable for this process, and not marked read-only: a file without any write
// permission bit counts as read-only even for a user whom the system would let
// write it (root).
bool file_writable(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  return ::access(path.c_str(), W_OK) == 0;
}

// A report into a file, as its writer makes it.
Status write_report_file(const Workspace& ws, ReportKind kind, const std::string& path) {
  switch (kind) {
    case ReportKind::kResults:
      return write_results(ws, path);
    case ReportKind::kParameters:
      return write_parameters(ws, path);
    case ReportKind::kPlotScript:
      return write_plot_script(ws, path);
    case ReportKind::kResultsTable:
      break;
  }
  // the table is built only when asked for: it is megabytes for a large data set;
  // "used" is what the objective counts, as the statistics do
  const std::vector<uint8_t> used = objective_used_points(ws.data.get(), ws.settings.options);
  return write_text_to(path, results_tsv_text(ws, used), nullptr);
}

std::string report_text(const Workspace& ws, ReportKind kind) {
  switch (kind) {
    case ReportKind::kResults:
      return results_text(ws);
    case ReportKind::kParameters:
      return parameters_text(ws);
    case ReportKind::kPlotScript:
      return plot_script_text(ws);
    case ReportKind::kResultsTable:
      break;
  }
  return results_tsv_text(ws, objective_used_points(ws.data.get(), ws.settings.options));
}

bool write_to_stream(FILE* out, const std::string& text) {
  const bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // The flush comes first in the expression, so it is done even after a short write, and an error
  // that shows only when the buffer is emptied still counts.
  return std::fflush(out) == 0 && ok;
}

// Adds the loader's own words ("invalid ELF header", a missing library) to a
// plug-in's failure.
Status with_loader_reason(Status s, const Workspace& ws, const PluginProvider& plugin) {
  // The kind is tested as well, so the loader's words are added only while the plug-in is the
  // chosen fit function.
  if (!s.ok() && ws.settings.fitfn_kind == FITFN_PLUGIN && !plugin.loader_error().empty())
    s.message += "\n" + plugin.loader_error();
  return s;
}

int message_lines(const RingItem& list) {
  return count_items(list.lines.head());
}

}  // namespace

std::string window_title(double error_value) {
  if (error_value == 0.0) return kProgramTitle;
  return std::string(kProgramTitle) + format_text("  error = %g", error_value);
}

std::string state_file_from_args(const std::vector<std::string>& args) {
  // Only a single argument is taken as the name; none, or two and more, give the default.
  return args.size() == 1 ? args.front() : std::string(kDefaultStateFile);
}

std::string dialog_pattern(const std::string& name) {
  const size_t slash = name.rfind('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = name.rfind('.');
  std::string pattern = name.substr(0, base) + "*";
  if (dot != std::string::npos && dot >= base) pattern += name.substr(dot);
  return pattern;
}

namespace {

// A compiled library by its first bytes (ELF, the format of this system's).
bool is_compiled_library(const std::string& path) {
  UniqueFile f(std::fopen(path.c_str(), "rb"));
  if (!f) return false;
  constexpr char kElf[4] = {0x7f, 'E', 'L', 'F'};
  char magic[4] = {};
  // A file shorter than four bytes fails the length test and is no library.
  return std::fread(magic, 1, sizeof magic, f.get()) == sizeof magic &&
         std::memcmp(magic, kElf, sizeof kElf) == 0;
}

}  // namespace

// Proposes a source name for a plug-in: "lib/gauss.so" gives "lib/gauss.c", and a compiled library
// named "gauss" gives "gauss.c". Any other name is returned unchanged. A dot that begins the file
// name does not count as an extension.
std::string source_name_beside(const std::string& function_file) {
  const size_t slash = function_file.rfind('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = function_file.rfind('.');
  const bool has_extension = dot != std::string::npos && dot > base;
  const std::string extension = has_extension ? function_file.substr(dot) : std::string();
  const bool plugin =
      extension == ".so" || extension == ".dll" || is_compiled_library(function_file);
  if (!plugin || base == function_file.size()) return function_file;
  return (has_extension ? function_file.substr(0, dot) : function_file) + ".c";
}

bool mask_floating_point_exceptions() {
  // The enabled exceptions must be read before the next line disables them, or the result would be
  // false each time.
  const bool were_unmasked = fegetexcept() != 0;
  fedisableexcept(FE_ALL_EXCEPT);
  return were_unmasked;
}

// The target "-" means the given stream, and a null stream is then a failure. Any other target is
// a file that replace_file writes through the callback, which reports a short write as false.
Status write_text_to(const std::string& target, const std::string& text, FILE* standard_output) {
  auto whole = [&](FILE* f) { return std::fwrite(text.data(), 1, text.size(), f) == text.size(); };
  const bool ok = target == "-"
                      ? standard_output != nullptr && write_to_stream(standard_output, text)
                      : replace_file(target, whole);
  return ok ? Status::success() : Status::failure("unable to write to " + target);
}

std::string output_list_line(double x, double y, double fit) {
  return format_text("%-11g  %-11g  %-11g", x, y, fit);
}

// ---- construction ----

Session::Session(Frontend* frontend, std::string program_dir)
    : program_dir_(std::move(program_dir)), ws_(frontend), plugin_(program_dir_), runner_(ws_) {
  // The objectives and both fit function providers are registered here, before any state is read,
  // so a state naming either kind finds its provider.
  install_objectives(ws_);
  ws_.fit_providers[FITFN_PLUGIN] = &plugin_;
  interp::install_interpreted_provider(ws_, interp_);
  interp_.set_workspace(&ws_);
  // The handler captures this session, so the runner has to be closed before the session's members
  // go; the destructor does that.
  runner_.set_ending([this](FitOutcome outcome, int32_t iterations) {
    ws_.frontend().show_message(fit_done_text(outcome, iterations, fit_done_how_.load()));
  });
}

// The order matters: the runner is closed before the interpreter is released, since a running fit
// may be calling the interpreted function.
Session::~Session() {
  edit_.close();
  runner_.close();
  interp_.release();
}

Status Session::show_failure(Status s) {
  if (!s.ok()) ws_.frontend().show_message(s.message);
  return s;
}

Status Session::show_load(Status s) {
  // Warnings are shown only for a successful load outside the classic view. They are joined by
  // line breaks into one message, so the user answers one box instead of several.
  if (!s.ok() || data_warnings_.empty() || view_.classic()) return show_failure(s);
  std::string text;
  for (const std::string& warning : data_warnings_) text += (text.empty() ? "" : "\n") + warning;
  ws_.frontend().show_message(text);
  return s;
}

// ---- start-up and exit ----

bool Session::state_file_exists(const std::string& name) const {
  return open_for_reading(name, program_dir_) != nullptr;
}

Status Session::read_state_files() {
  // Whether the window settings exist is noted separately, because the status of read_state does
  // not tell a caller that.
  window_settings_found_ = open_for_reading(kWindowSettingsFile, program_dir_) != nullptr;
  return read_state(state_parts(ws_), kWindowSettingsFile, ws_.settings.state_file_name,
                    program_dir_);
}

// Gives the path to open for a name from the state file. With the state "runs/a.qvex", the name
// "d.dat" becomes "runs/d.dat" if that is a regular file; otherwise the name is returned as it is
// and is looked up from the current directory. Absolute names are never changed.
std::string Session::locate(const std::string& name) const {
  if (!open_options_.look_beside_state || name.empty() || name[0] == '/') return name;
  const std::string& state = ws_.settings.state_file_name;
  size_t slash = state.rfind('/');
  // A state file named without a folder lies in the current directory, where the plain name leads
  // anyway.
  if (slash == std::string::npos) return name;
  std::string beside = state.substr(0, slash + 1) + name;
  struct stat info;
  if (::stat(beside.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return name;
  return beside;
}

Status Session::set_view_flag(std::string_view key, bool on) {
  view_.set_flag(key, on);
  return view_.save(view_settings_path());
}

Status Session::load_data() {
  return load_data_from(locate(ws_.settings.data_file_name));
}

Status Session::load_data_from(const std::string& path) {
  // Both are emptied before anything can fail, so a failed load does not leave the warnings or
  // header fields of the previous file.
  data_warnings_.clear();
  data_header_fields_.clear();
  if (looks_binary(path)) {
    // A binary file is refused, but the previous data set is dropped all the same. The lock covers
    // the reset because other threads may be reading the data.
    std::lock_guard<std::mutex> guard(ws_.fit.data_lock);
    ws_.data.reset();
    return Status::failure(kMsgNotAscii);
  }
  DataFileNotes notes;
  Status s = load_data_file(ws_, path, &notes);
  if (!s.ok()) return s;
  // The notes are read here before their header fields are moved out on the next line.
  data_warnings_ = data_file_warnings(path, notes);
  data_header_fields_ = std::move(notes.header_fields);
  return s;
}

Status Session::load_fit_function() {
  const std::string path = locate(ws_.settings.function_file_name);
  // A plug-in found beside the state file is loaded by its path; otherwise its
  // bare name is searched for as always.
  if (ws_.settings.fitfn_kind == FITFN_PLUGIN) {
    Status s = plugin_.load(ws_, path);
    return open_options_.strict ? with_loader_reason(s, ws_, plugin_) : s;
  }
  // The interpreted source is compiled from the located path, but a failure names the file as the
  // settings have it.
  Status s = interp::load_source(ws_, path, &interp_);
  // the source is read relative to the current directory, as the data file is
  if (!s.ok()) s.message += " " + ws_.settings.function_file_name;
  return s;
}

Status Session::open_state(const std::string& state_file, const OpenOptions& options) {
  // The options come first because locate and open_files consult them later; the state file name
  // must be set before read_state_files, which reads it from the settings.
  set_open_options(options);
  ws_.settings.state_file_name = state_file;
  state_found_ = state_file_exists(state_file);
  Status s = read_state_files();
  // In strict mode the failure is returned without being shown, which leaves the reporting to the
  // caller.
  return options.strict ? s : show_failure(s);
}

Status Session::open_files() {
  const bool strict = open_options_.strict;
  // The defaults' names of a workspace without a state file name no file.
  auto unnamed = [&](const std::string& name) {
    // The failure is passed over only when all three hold: not strict, no state file found, and
    // the named file does not exist. A default file that exists but cannot be loaded is still
    // reported.
    return !strict && !state_found_ && !file_exists(locate(name));
  };
  Status result;
  if (open_options_.load_data) {
    Status s = load_data();
    // Strict mode ends at the first failure, before the function is loaded, and shows each data
    // warning as a message of its own. Otherwise the function is loaded even after the data
    // failed.
    if (strict) {
      if (!s.ok()) return s;
      for (const std::string& warning : data_warnings_) ws_.frontend().show_message(warning);
    } else if (!s.ok()) {
      if (!unnamed(ws_.settings.data_file_name)) result = show_failure(s);
    } else {
      show_load(s);
    }
  }
  Status s = load_fit_function();
  if (strict) return s;
  // If both loads fail, both messages are shown and the function's failure is the one returned.
  if (!s.ok() && !unnamed(ws_.settings.function_file_name)) result = show_failure(s);
  return result;
}

Status Session::open(const std::string& state_file, const OpenOptions& options) {
  Status s = open_state(state_file, options);
  if (!s.ok() && options.strict) return s;
  Status files = open_files();
  // A failure of the data or function takes precedence over one of the state; without strict, the
  // files are tried even after the state failed.
  return files.ok() ? s : files;
}

bool Session::read_workspace(const std::string& state_file) {
  return open_state(state_file, OpenOptions()).ok();
}

bool Session::load_workspace_files() {
  return open_files().ok();
}

bool Session::open_workspace(const std::string& state_file) {
  const bool read_ok = read_workspace(state_file);
  // The loading stands first in the expression so that it runs even when the state could not be
  // read.
  return load_workspace_files() && read_ok;
}

Status Session::write_back() {
  return write_state(state_parts(ws_), kWindowSettingsFile, ws_.settings.state_file_name,
                     program_dir_);
}

Status Session::shutdown() {
  // Editor and runner are closed before the state is written, so neither changes the workspace
  // during the writing. The contents are released afterwards even if the writing failed.
  edit_.close();
  runner_.close();
  Status s = show_failure(write_back());
  release_contents(ws_);
  for (RingItem* list :
       {&ws_.named_lists.exec(), &ws_.named_lists.errors(), &ws_.named_lists.output()})
    list->lines.clear();
  return s;
}

// ---- questions ----

bool Session::confirm_unsaved() {
  // True means the caller may go on: either there is nothing unsaved or the user agreed to lose
  // it.
  if (!source_unsaved()) return true;
  return ws_.frontend().confirm(kMsgSourceNotSaved);
}

MenuFacts Session::menu_facts() const {
  MenuFacts f;
  // Read once and kept: the test further down uses this copy, so the facts handed out agree with
  // each other about whether a fit runs.
  f.fit_running = fit_running();
  f.edit_window_open = edit_window_open_;
  f.data_loaded = ws_.data != nullptr;
  f.nparams = ws_.params.nparams;
  f.fitfn_kind = ws_.settings.fitfn_kind;
  f.plugin_loaded = plugin_.library().loaded();
  f.source_present = source_present();
  f.regions_present = !ws_.view.region_ring.empty();
  f.zoom_entries = ws_.view.zoom_history.count();
  f.auto_scale_y = ws_.fit.auto_scale_y.load();
  f.residual_type = ws_.settings.options.residual_type;
  // The fit worker writes these while it runs; every item that reads them is
  // disabled then, so they are read only when no fit runs.
  if (!f.fit_running) {
    f.fit_valid = ws_.fit.fit_valid;
    f.undo_available = ws_.fit.undo_available;
    const NamedLists& lists = ws_.named_lists;
    f.error_lines = message_lines(lists.errors());
    f.error_message_count = lists.errors().message_count;
    f.output_lines = message_lines(lists.output());
    f.output_message_count = lists.output().message_count;
  }
  return f;
}

// ---- File menu ----

Status Session::restore_state(const std::string& chosen) {
  if (fit_running()) return refused_while_fitting();
  ws_.settings.state_file_name = chosen;
  // An empty save name takes the restored file's name; one that is already set is kept at this
  // point.
  if (ws_.settings.save_state_name.empty()) ws_.settings.save_state_name = chosen;
  // The old contents go before the new state is read. From here each step runs even if an earlier
  // one failed, and the last failure is the result.
  release_contents(ws_);
  Status result = show_failure(read_state_files());
  if (Status s = show_load(load_data()); !s.ok()) result = s;
  if (Status s = show_failure(load_fit_function()); !s.ok()) result = s;
  // The previous fit and its undo belong to the contents just replaced, so both are withdrawn
  // whatever the loads gave.
  ws_.fit.fit_valid = false;
  ws_.fit.undo_available = false;
  return result;
}

// Success means the path may be written. A new file needs no question; for an existing one the
// permission is tested first, so the user is not asked about a file that could not be written. A
// declined question is a failure with its own message.
Status Session::overwrite_check(const std::string& path) {
  if (!file_exists(path)) return Status::success();
  if (!file_writable(path)) return Status::failure(kMsgNoWritePermission + path);
  if (!ws_.frontend().confirm(kMsgFileExists)) return Status::failure(kMsgFileNotWritten);
  return Status::success();
}

Status Session::save_state_as(const std::string& chosen) {
  if (fit_running()) return refused_while_fitting();
  // The name is stored before the check, so it stays as the save name even if the user declines to
  // overwrite.
  ws_.settings.save_state_name = chosen;
  if (Status s = overwrite_check(chosen); !s.ok()) return show_failure(s);
  return show_failure(write_state(state_parts(ws_), kWindowSettingsFile, chosen, program_dir_));
}

Status Session::new_data_file(const std::string* chosen) {
  if (fit_running()) return refused_while_fitting();
  Status result;
  // A null choice loads nothing: the data and the fit stay, and only the zoom history is reset.
  if (chosen != nullptr) {
    ws_.settings.data_file_name = *chosen;
    {
      // The inner block releases the lock before the load, since load_data_from takes the same
      // mutex for a binary file and would otherwise deadlock.
      std::lock_guard<std::mutex> guard(ws_.fit.data_lock);
      ws_.data.reset();
    }
    result = show_load(load_data_from(ws_.settings.data_file_name));
    // Cleared even when the load failed, because the data the fit was made with is gone already.
    ws_.fit.fit_valid = false;
  }
  reset_zoom_history();
  return result;
}

void Session::reset_zoom_history() {
  // The qualification is needed: inside the class the plain name finds the member, which hides the
  // free function.
  qvex::reset_zoom_history(ws_.view);
}

Status Session::file_report(ReportKind kind, const std::string& chosen) {
  if (fit_running()) return refused_while_fitting();
  ws_.settings.output_file_name = chosen;
  if (Status s = overwrite_check(chosen); !s.ok()) return show_failure(s);
  return show_failure(write_report(kind, chosen));
}

Status Session::write_report(ReportKind kind, const std::string& target, FILE* standard_output) {
  if (fit_running()) return refused_while_fitting();
  // Tested before any target is opened, so asking for the table without data leaves an existing
  // file untouched.
  if (kind == ReportKind::kResultsTable && ws_.data == nullptr)
    return Status::failure(kMsgNoDataLoaded);
  if (target != "-") return write_report_file(ws_, kind, target);
  // The results and the plot script are empty without data, as their files would be.
  std::string text = report_text(ws_, kind);
  // An empty text counts as missing data only for the results and the plot script; the parameters
  // do not depend on a data set.
  if (kind != ReportKind::kParameters && text.empty() && ws_.data == nullptr)
    return Status::failure(kMsgNoDataLoaded);
  return write_text_to(target, text, standard_output);
}

Status Session::save_to(const std::string& path, FILE* standard_output) {
  if (fit_running()) return refused_while_fitting();
  if (path != "-")
    return write_state(state_parts(ws_), kWindowSettingsFile, path, program_dir_,
                       DefaultCopy::kSkip);
  // For "-" the state keys are set in an empty list and written to the stream, so the output holds
  // nothing carried over from a file.
  KeyedLines lines(state_keys());
  lines.assign(TextList());
  set_state_keys(state_parts(ws_), lines);
  const bool written =
      standard_output != nullptr && write_text_file(lines.lines(), standard_output).ok();
  // The order of the test matters: with a null stream written is false and fflush is not reached,
  // where a null argument would flush every open output stream.
  if (!written || std::fflush(standard_output) != 0) return Status::failure("unable to write to -");
  return Status::success();
}

// An empty result has two meanings that the status tells apart: success when there is no data or a
// fit runs, a failure when a line could not be added.
std::optional<TextList> Session::output_list(Status& status) const {
  status = Status::success();
  if (!ws_.data || fit_running()) return std::nullopt;
  const DataSet& d = *ws_.data;
  const double* x = d.column(0);
  const double* y = d.column(1);
  const double* fit = d.column(d.fit_col());
  TextList list;
  for (int32_t i = 0; i < d.npoints; ++i) {
    if (list.append(output_list_line(x[i], y[i], fit[i]), &status) == nullptr) return std::nullopt;
  }
  return list;
}

// ---- Fit menu ----

Status Session::set_values(const std::array<double, kParamSlots>& values) {
  if (fit_running()) return refused_while_fitting();
  ws_.params.marks.unmark_all();
  const int np = std::clamp(ws_.params.nparams, 0, MAX_PARAMS);
  // Parameters count from 1, so values[0] is ignored, and slots above nparams keep what they had.
  for (int i = 1; i <= np; ++i) ws_.params.value[i] = values[i];
  // The parameter lines hold the values as text and are rewritten so that they agree with the new
  // numbers.
  rewrite_param_lines(ws_.params, ws_.params.value);
  ws_.fit.fit_valid = false;
  return Status::success();
}

Status Session::set_marks(const std::vector<int>& params) {
  if (fit_running()) return refused_while_fitting();
  // The old marks go first. If a number is refused, the call stops there and the marks set before
  // it remain.
  ws_.params.marks.unmark_all();
  for (int p : params)
    if (Status s = ws_.params.marks.toggle(p); !s.ok()) return s;
  return Status::success();
}

FitResult Session::fit_now(bool with_statistics) {
  FitResult r;
  // The iteration count comes back through the pointer, and the statistics are requested only when
  // the caller wants them.
  r.outcome = run_fit_ending(ws_, FitEnding(), nullptr, &r.iterations,
                             with_statistics ? &r.statistics : nullptr);
  return r;
}

Status Session::add_region(const PlotRect* box, bool include) {
  if (fit_running()) return refused_while_fitting();
  return show_failure(qvex::add_region(ws_, box, include));
}

void Session::remove_last_region() {
  if (!fit_running()) qvex::remove_last_region(ws_);
}

void Session::remove_all_regions() {
  if (!fit_running()) qvex::remove_all_regions(ws_);
}

// ---- Function menu ----

std::string Session::source_proposal() {
  ws_.settings.last_source_pattern = dialog_pattern(ws_.settings.last_source_pattern);
  return ws_.settings.last_source_pattern;
}

Status Session::load_source_file(const std::string& chosen) {
  if (fit_running()) return refused_while_fitting();
  // Both names are stored before the load and remain after a failure. The function kind changes
  // only once the source has loaded, so a failed load does not switch away from a plug-in.
  ws_.settings.function_file_name = chosen;
  ws_.settings.last_source_pattern = chosen;
  Status s = interp::load_source(ws_, chosen, &interp_);
  if (!s.ok()) return show_failure(s);
  ws_.settings.fitfn_kind = FITFN_INTERPRETED;
  return s;
}

Status Session::save_source(const std::string& chosen) {
  if (fit_running()) return refused_while_fitting();
  ws_.settings.function_file_name = chosen;
  if (Status s = overwrite_check(chosen); !s.ok()) return show_failure(s);
  TextList& lines = ws_.named_lists.exec().lines;
  const bool written =
      replace_file(chosen, [&](FILE* f) { return write_text_file(lines, f).ok(); });
  if (!written) return show_failure(Status::failure(kMsgFileError));
  // Cleared only after the file was written; a failed save leaves the source marked as changed.
  ws_.named_lists.exec().changed = 0;
  return Status::success();
}

Status Session::gen_template() {
  if (fit_running()) return refused_while_fitting();
  // A user who keeps the unsaved source gets success: nothing was changed and there is no failure
  // to show.
  if (!confirm_unsaved()) return Status::success();
  RingItem& exec = ws_.named_lists.exec();
  Status s = interp::generate_template(exec.lines, ws_.data.get(), ws_.params);
  if (!ws_.data) return show_failure(s);  // "no data loaded": nothing changed
  // after a memory failure the lines made so far replaced the source all the same
  exec.run_state = 0;
  // The template exists only in memory so far, so it is marked as changed like an edited source.
  exec.changed = 1;
  ws_.settings.fitfn_kind = FITFN_INTERPRETED;
  return show_failure(s);
}

void Session::replace_source(TextList lines) {
  if (fit_running()) return;
  RingItem& exec = ws_.named_lists.exec();
  exec.lines = std::move(lines);
  exec.changed = 1;
  // The new text has not been run, so the run state of the old text is dropped with it.
  exec.run_state = 0;
}

const TextList* Session::error_text() const {
  const TextList& lines = ws_.named_lists.errors().lines;
  // The pointer leads into the workspace's own list: it is not the caller's to free, and its
  // contents change with the list. Null stands for an empty list.
  return lines.empty() ? nullptr : &lines;
}

const TextList* Session::output_text() const {
  const TextList& lines = ws_.named_lists.output().lines;
  return lines.empty() ? nullptr : &lines;
}

void Session::clear_error_list() {
  // The list is left alone during a fit, whose worker may be adding lines to it.
  if (!fit_running()) ws_.named_lists.errors().lines.clear();
}

void Session::clear_output_list() {
  if (!fit_running()) ws_.named_lists.output().lines.clear();
}

std::string Session::plugin_proposal() {
  ws_.settings.last_plugin_pattern = dialog_pattern(ws_.settings.last_plugin_pattern);
  return ws_.settings.last_plugin_pattern;
}

Status Session::load_plugin(const std::string& chosen) {
  if (fit_running()) return refused_while_fitting();
  return show_failure(load_plugin_function(ws_, plugin_, chosen));
}

std::optional<TextList> Session::dll_info() {
  Status s;
  std::optional<TextList> lines = dll_info_lines(ws_, plugin_, s);
  // This shows nothing on success, so the status can be handed over without a test.
  show_failure(s);
  return lines;
}

// ---- Object menu ----

void Session::set_residual_type(ObjectiveKind kind) {
  if (!fit_running()) ws_.settings.options.residual_type = kind;
}

std::vector<std::string> Session::parameter_labels() const {
  const ParamTable& p = ws_.params;
  // One slot more than there are parameters, so the index is the parameter number: three
  // parameters give four entries, with entry 0 empty. A parameter without a label keeps an empty
  // string.
  std::vector<std::string> labels(static_cast<size_t>(p.nparams) + 1);
  for (int i = 1; i <= p.nparams; ++i)
    if (const auto& label = p.label[static_cast<size_t>(i)])
      labels[static_cast<size_t>(i)] = *label;
  return labels;
}

TextList Session::profile_text() {
  FitStatistics st;
  std::vector<std::string> lines;
  // The running fit is ruled out first, so the statistics are not read while the worker may be
  // writing them. Each refusal becomes a line of text, so the caller has something to display in
  // every case.
  if (fit_running())
    lines = {"no profile while a fit runs"};
  else if (!last_fit_statistics(st))
    lines = {kMsgNoStatistics};
  else
    lines = profile_lines_readable(ws_, st, parameter_labels());
  TextList text;
  // If a line cannot be added, the text ends there and the lines before it are kept.
  for (const std::string& line : lines)
    if (!text.append(line)) break;
  return text;
}

TextList Session::statistics_text() {
  FitStatistics st;
  // The condition fills st before either branch is evaluated, so the readable lines see the
  // finished statistics.
  std::vector<std::string> lines = last_fit_statistics(st)
                                       ? statistics_lines_readable(st, parameter_labels())
                                       : std::vector<std::string>{kMsgNoStatistics};
  TextList text;
  for (const std::string& line : lines)
    if (!text.append(line)) break;
  return text;
}

}  // namespace qvex
