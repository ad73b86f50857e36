// Session: one open workspace with its fit-function providers and interpreter;
// the start-up and exit sequences and every command of the main window.
#pragma once

#include <array>
#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "fit/fit_run.h"
#include "fit/fit_stats.h"
#include "interp/driver.h"
#include "params/edit_param.h"
#include "plugins/plugin_provider.h"
#include "session/menu_rules.h"
#include "session/view_settings.h"
#include "text/status.h"
#include "text/text_list.h"
#include "workspace/data_file.h"
#include "workspace/regions.h"
#include "workspace/workspace.h"

namespace qvex {

inline constexpr const char* kProgramTitle = "Qvex demo v1.1.0";
inline constexpr const char* kMsgSourceNotSaved = "Interpreter function not saved. Continue?";
inline constexpr const char* kMsgFileExists = "File already exists continue?";
inline constexpr const char* kMsgFileNotWritten = "File not writen";
inline constexpr const char* kMsgNoWritePermission = "no write permission for ";
inline constexpr const char* kMsgFileError = "file error";
inline constexpr const char* kMsgCannotOpenState = "Cannot open file ";

// The main window's title: kProgramTitle, and "  error = %g" of `error_value`
// after it when that is not 0.
std::string window_title(double error_value);

// The state file a program started with `args` (without the program name)
// uses: the argument when there is exactly one, else "qvex.ini".
std::string state_file_from_args(const std::vector<std::string>& args);

// What a file dialog proposes for a remembered name: its directory (with the
// '/' that ends it), "*" and the extension of its last component ("." and all;
// nothing when it has none). "/a/b/qvex.ini" gives "/a/b/*.ini", "*.c" gives "*.c".
std::string dialog_pattern(const std::string& name);

// The name Save Function proposes for a source when the function file is
// `function_file`: the same name, unless it names a plug-in (an extension
// ".so" or ".dll", or a file that is a compiled library), which gives the name
// beside it with ".c" for its extension ("/p/gaussian5.so" gives "/p/gaussian5.c").
std::string source_name_beside(const std::string& function_file);

// Masks every floating-point exception (a division by zero gives an infinity,
// nothing traps); returns whether any was unmasked before.
bool mask_floating_point_exceptions();

// One line of the Output List: "%-11g  %-11g  %-11g" of x, y and the fit.
std::string output_list_line(double x, double y, double fit);

// The three reports of the File menu (File Results as, File Parameters as, Gen
// Ardex File), and the tools' full-precision results table (x, y, fit, residual, used).
enum class ReportKind { kResults, kParameters, kPlotScript, kResultsTable };

// Refusal of a data file that is plainly not text (looks_binary).
inline constexpr const char* kMsgNotAscii = "not an ascii file";

// Writes `text` to `target`, replacing the file as the reports do, or to
// `standard_output` when `target` is "-"; "unable to write to " + target on failure.
Status write_text_to(const std::string& target, const std::string& text, FILE* standard_output);

// How a program opens its workspace (Session::open_state and open_files).
struct OpenOptions {
  // The files the state names are looked for beside the state file first (see
  // Session::locate): a state file in another folder works from anywhere.
  bool look_beside_state = false;
  // Strict: the first step that fails ends the opening and nothing is shown
  // (the caller tells it); a plug-in that cannot be loaded adds the loader's
  // own words on a line of their own ("cannot load dll decay.dat", then
  // "./decay.dat: invalid ELF header"); the reader's warnings about the data
  // file are shown right after it loaded, one message each. Otherwise every
  // failure is shown and the opening goes on, so the window opens on whatever
  // could be loaded.
  bool strict = false;
  // false: the state's data file is not loaded (a run over many files loads its own).
  bool load_data = true;
};

// What a fit on the calling thread gave (Session::fit_now).
struct FitResult {
  FitOutcome outcome = FitOutcome::kNoData;
  // The minimiser's iterations (0 when it did not run).
  int32_t iterations = 0;
  // When asked for and the minimiser did at least one iteration: the statistics
  // at the best point; empty otherwise.
  FitStatistics statistics;
  bool completed() const { return fit_completed(outcome); }
};

// Owns the Workspace, the plug-in provider, the interpreter and the fit worker
// of one run of a program; fills the two function tables once, on construction.
// The window, qvex-fit and qvex-interp all open their workspace through it.
//
// Threads: every member is called from one thread (the window's); only the fit
// runs on a worker (start_fit). While a fit runs, the commands that change what
// it uses are refused (they return false or do nothing); the window disables
// them through menu_state().
//
// Messages: the start-up steps (read_state_files, load_data, load_fit_function)
// return their status and show nothing, so that a tool can decide. The window
// commands show every failure through the frontend and return the same status,
// as the window shows it; confirmations go to the frontend too.
class Session {
 public:
  // `frontend` receives every message, question and redraw (null: a silent one
  // that answers Yes). `program_dir` is where the settings, state and plug-in
  // files are looked for after the current directory.
  Session(Frontend* frontend, std::string program_dir);
  // Aborts a running fit and waits for its worker, then releases the
  // interpreter's tables. Writes nothing (see shutdown).
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Who receives the messages from now on (null: a silent one that answers
  // Yes); not while a fit runs.
  void set_frontend(Frontend* frontend) { ws_.set_frontend(frontend); }
  Workspace& workspace() { return ws_; }
  const Workspace& workspace() const { return ws_; }
  PluginProvider& plugin() { return plugin_; }
  interp::Interpreter& interpreter() { return interp_; }
  const std::string& program_dir() const { return program_dir_; }
  // The window's view preferences (the defaults until the window reads the
  // user's file); the command-line tools never look at them.
  const ViewSettings& view() const { return view_; }
  // With the view's additions on, start_fit's box says how the fit ended too
  // (set_fit_done_how).
  void set_view(ViewSettings view) {
    view_ = std::move(view);
    set_fit_done_how(!view_.classic());
  }
  // Turns the view setting `key` on or off from now on and keeps it in the
  // user's view settings file (the other lines of the file as they were read;
  // the state file is not touched). The view changes even when the file
  // cannot be written: "unable to write to " + path.
  Status set_view_flag(std::string_view key, bool on);

  // ---- start-up ----

  // Whether `name` can be read as it is or in the program's directory.
  bool state_file_exists(const std::string& name) const;
  // The command-line tools look for the files a state file names (data file,
  // plug-in, fit-function source) beside the state file first, so a state file
  // in another folder works from anywhere; the window keeps opening them as
  // named. Off by default.
  void set_look_beside_state(bool on) { open_options_.look_beside_state = on; }
  // Where a file named in the state file is opened: with look_beside_state on
  // and a relative `name`, the folder of state_file_name + "/" + `name` when
  // that is a regular file; otherwise `name` as it is.
  std::string locate(const std::string& name) const;
  // Reads "qvex.cfg" and then the state file `state_file_name` into the
  // workspace (each as given, else in the program's directory).
  Status read_state_files();
  // Whether the last read_state_files found a window settings file (the
  // window then opens exactly where it says).
  bool window_settings_found() const { return window_settings_found_; }
  // load_data_from(locate(data_file_name)).
  Status load_data();
  // Loads the data file `path` (data_file_name stays): a file that is plainly
  // not text is refused with kMsgNotAscii, in every program alike; on failure
  // there is no data set. After a load, data_warnings() holds what the
  // reader's rules filled in (data_file_warnings), shown by nobody here.
  Status load_data_from(const std::string& path);
  // The warnings of the last data file that loaded (none after a failure).
  const std::vector<std::string>& data_warnings() const { return data_warnings_; }
  // The words of the loaded data file's header (empty without one).
  const std::vector<std::string>& data_header_fields() const { return data_header_fields_; }
  // The plug-in function_file_name when fitfn_kind is FITFN_PLUGIN, else the
  // source function_file_name into the exec list; a source that cannot be read
  // gives "file error " followed by the name. With the strict opening a
  // plug-in's failure tells the loader's own words too (OpenOptions).
  Status load_fit_function();

  // ---- opening, for every program ----

  // state_file_name = `state_file`, the options kept for open_files and
  // load_fit_function, then "qvex.cfg" and the state read. Strict: returns
  // the failure unshown; otherwise it is shown. Without a state file (none
  // found) the file names are the defaults', which name files nobody made:
  // open_files does not report those that do not exist (the window's first
  // start in a new folder shows no message), unless strict.
  Status open_state(const std::string& state_file, const OpenOptions& options);
  // Then the data file (unless the options say not) and the fit function.
  // Strict: stops at the first failure and returns it unshown; otherwise every
  // failure is shown and the status is that of the last one.
  Status open_files();
  // open_state and open_files.
  Status open(const std::string& state_file, const OpenOptions& options);
  // The options open_state keeps, without reading anything (for a check of
  // the state that reads it its own way).
  void set_open_options(const OpenOptions& options) { open_options_ = options; }
  const OpenOptions& open_options() const { return open_options_; }
  // The window's start-up, in two halves around the opening of the window:
  // read_workspace sets state_file_name = `state_file` and reads the settings
  // (the window's placement) and the state; load_workspace_files then loads
  // the data file and the fit function. Each failure is shown and the start
  // goes on, so the window opens on whatever could be loaded. Each returns
  // false when a step failed; open_workspace does both.
  bool read_workspace(const std::string& state_file);
  bool load_workspace_files();
  bool open_workspace(const std::string& state_file);

  // ---- exit ----

  // Writes "qvex.cfg" (when the placement changed) and the state to
  // state_file_name (and to "qvex.ini" when the name differs).
  Status write_back();
  // The exit sequence: aborts a running fit and waits for it, writes back
  // (a failure is shown), releases the workspace's contents and the three
  // named lists' text. Returns the status of the write.
  Status shutdown();

  // ---- questions ----

  // A fit runs, or an evaluation of the Edit Parameter window (which uses
  // the same things and is refused the same commands).
  bool fit_running() const { return ws_.fit.fit_lock.held() || edit_.busy(); }
  // The exec list holds unsaved changes.
  bool source_unsaved() const { return ws_.named_lists.exec().changed != 0; }
  // "confirm unsaved": true to go on (no unsaved source, or Yes to
  // kMsgSourceNotSaved). Also the close question of the window.
  bool confirm_unsaved();
  // The exec list holds source text.
  bool source_present() const { return !ws_.named_lists.exec().lines.empty(); }
  // What the menu rules look at, read without racing a running fit.
  MenuFacts menu_facts() const;

  // ---- File menu ----

  // 302 Restore Saved State. The dialog proposes restore_proposal(); on OK
  // restore_state(chosen): state_file_name = chosen (and save_state_name when
  // empty), release_contents, read "qvex.cfg" and the state, load the data and
  // the fit function (each failure shown), clear fit_valid and undo_available.
  // A cancelled dialog calls nothing, so state_file_name stays. Refused (false
  // status, nothing shown) while a fit runs.
  std::string restore_proposal() const { return dialog_pattern(ws_.settings.state_file_name); }
  Status restore_state(const std::string& chosen);

  // 303 Save State as: proposes save_state_name; on OK save_state_name =
  // chosen, the overwrite check, then "qvex.cfg" and the state to it (and to
  // "qvex.ini" when the name differs).
  const std::string& save_state_proposal() const { return ws_.settings.save_state_name; }
  Status save_state_as(const std::string& chosen);

  // The overwrite check of every save: passes for a missing file; an existing
  // file that may not be written fails with kMsgNoWritePermission + path;
  // otherwise asks kMsgFileExists, and No fails with kMsgFileNotWritten.
  // Shows nothing itself: the commands show its failure.
  Status overwrite_check(const std::string& path);

  // 324 New Datafile: proposes data_file_name. With a chosen file:
  // data_file_name = it, the data set released (under data_lock) and the file
  // loaded, fit_valid cleared; a failure is shown and leaves no data. With
  // none (cancelled): nothing of that. In both cases the zoom history is reset
  // to the extent. Refused while a fit runs.
  const std::string& data_file_proposal() const { return ws_.settings.data_file_name; }
  Status new_data_file(const std::string* chosen);
  // zoom_history becomes the one entry "%g %g %g %g" of extent.
  void reset_zoom_history();

  // 325, 343, 327: output_file_name = chosen, the overwrite check, then the
  // report through its writer. The dialog proposes output_file_name.
  const std::string& report_proposal() const { return ws_.settings.output_file_name; }
  Status file_report(ReportKind kind, const std::string& chosen);

  // Writes the report `kind` to `target` (replaced as a whole), or its text to
  // `standard_output` when `target` is "-"; output_file_name stays and nothing
  // is asked or shown. Failures: "no data loaded" (every report but the
  // parameter file needs data) and "unable to write to " + target. Refused
  // while a fit runs.
  Status write_report(ReportKind kind, const std::string& target, FILE* standard_output = stdout);

  // Writes the state to `path` as every save does (and "qvex.cfg" when the
  // placement changed) but without the copy in "qvex.ini"; "-" writes the lines
  // a new state file would get to `standard_output`. Nothing is shown. Refused
  // while a fit runs.
  Status save_to(const std::string& path, FILE* standard_output = stdout);

  // 337 Output List: one output_list_line per point (x, y, fit column) when
  // data is loaded; nothing otherwise or when memory runs out (the list is
  // discarded and nothing shown, `status` tells).
  std::optional<TextList> output_list(Status& status) const;

  // ---- Fit menu ----

  // 304 Fit: the fit of the workspace on the worker thread.
  // Not while the Edit Parameter window is open (it would write the values
  // the fit varies).
  void start_fit() {
    if (!edit_window_open_) runner_.start_fit();
  }
  // 319 Abort Fit: ends a running fit within one iteration.
  void abort_fit() { runner_.abort_fit(); }
  // Waits until the fits asked for have ended (for tests and tools).
  void wait_for_fit() { runner_.wait_idle(); }
  // What start_fit's fits show at their end, when they ran their course:
  // fit_done_text, with its second line (how the fit ended) when `how` is on.
  // Off by default: "fit done" alone.
  void set_fit_done_how(bool how) { fit_done_how_.store(how); }

  // Every parameter's value from `values` (index 1..nparams; the rest is
  // kept), after unmarking them all; the parameter lines follow, and the fit
  // shown is dropped (fit_valid cleared) until the next evaluation. Refused
  // while a fit runs.
  Status set_values(const std::array<double, kParamSlots>& values);
  // Unmarks every parameter, then marks `params` in order (mark_parameter: a
  // number given twice ends unmarked). The first failure ends it, unshown.
  // Refused while a fit runs.
  Status set_marks(const std::vector<int>& params);
  // The fit of the workspace on the calling thread (waiting for a fit that
  // runs), statistics computed when `with_statistics`. Its refusals and the
  // fit function's failures are shown as a fit shows them; how it ended is
  // the caller's to tell: nothing is shown at the end.
  FitResult fit_now(bool with_statistics = false);
  bool last_fit_outcome(FitOutcome& outcome) { return runner_.last_outcome(outcome); }
  // "Statistics...": the statistics of the last fit that ran at least one
  // iteration; false when there is none.
  bool last_fit_statistics(FitStatistics& statistics) {
    return runner_.last_statistics(statistics);
  }
  // 344 Statistics...: the lines the Information window shows, those of
  // statistics_lines_readable, or the one line kMsgNoStatistics before a fit.
  TextList statistics_text();
  // "Profile...": the profile-likelihood intervals of the last fit's varied
  // parameters (profile_lines_readable), computed here on the calling thread;
  // kMsgNoStatistics before a fit, refused while one runs.
  TextList profile_text();
  // The parameters' labels by number (index 0 and unlabelled ones empty).
  std::vector<std::string> parameter_labels() const;
  // 308 Undo Fit and 330 Show Current (fit_run.h); false when refused.
  bool undo_fit() { return qvex::undo_fit(ws_); }
  bool show_current() { return qvex::show_current(ws_); }
  // ---- Param menu (the dialogs' commands are in param_commands.h) ----

  // The Edit Parameter window's worker and what the window keeps between openings.
  EditEvaluator& edit_evaluator() { return edit_; }
  EditParamState& edit_state() { return edit_state_; }
  // While the Edit Parameter window is open no fit starts, the other
  // parameter dialogs stay closed and no state is restored: each of them would
  // change the parameters under the window.
  void set_edit_window_open(bool open) { edit_window_open_ = open; }
  bool edit_window_open() const { return edit_window_open_; }

  // 341: toggles auto_scale_y.
  void toggle_auto_scale_y() { ws_.fit.auto_scale_y.store(!ws_.fit.auto_scale_y.load()); }
  // 322 / 338: a region from the drawn box (null when none is drawn: the
  // message asks for one); 323 / 340. A failure is shown. Refused while a fit runs.
  Status add_region(const PlotRect* box, bool include);
  void remove_last_region();
  void remove_all_regions();

  // ---- Function menu ----

  // 317 Load Function: the caller asks confirm_unsaved() first, then shows
  // the dialog on source_proposal(), which stores its pattern back into
  // last_source_pattern. load_source_file: function_file_name and
  // last_source_pattern = chosen, load the source ("file error" shown on
  // failure), else fitfn_kind = FITFN_INTERPRETED.
  std::string source_proposal();
  Status load_source_file(const std::string& chosen);

  // 316 Save Function: proposes function_file_name, or source_name_beside
  // of it when that names a plug-in (after Gen template with a plug-in loaded,
  // an OK would otherwise replace the library with C text); function_file_name
  // = chosen, the overwrite check, the source lines written ("file error" when
  // the file cannot be written); on success the changed mark is cleared.
  std::string save_source_proposal() const {
    return source_name_beside(ws_.settings.function_file_name);
  }
  Status save_source(const std::string& chosen);

  // 312 Gen template: confirm_unsaved, then the template for the workspace into
  // the exec list, marked changed and not run, FITFN_INTERPRETED selected.
  // Without data: "no data loaded" shown, nothing changed.
  Status gen_template();

  // 313 Edit: the window edits exec().lines and on OK hands the new list to
  // replace_source (marked changed, not run); either way select_interpreted().
  void replace_source(TextList lines);
  void select_interpreted() { ws_.settings.fitfn_kind = FITFN_INTERPRETED; }

  // 314 Last Error / 315 Output: the list's lines (null when it holds none),
  // shown in the Edit Function window; afterwards clear_*_list frees them.
  const TextList* error_text() const;
  const TextList* output_text() const;
  void clear_error_list();
  void clear_output_list();

  // 332 Load DLL: the caller asks confirm_unsaved() first, then shows the
  // dialog on plugin_proposal() (stored back into last_plugin_pattern).
  // load_plugin: function_file_name and last_plugin_pattern = chosen, the
  // plug-in loaded (its message shown on failure), else FITFN_PLUGIN selected.
  std::string plugin_proposal();
  Status load_plugin(const std::string& chosen);

  // 310 DLL Info: the plug-in's description lines when a plug-in is selected
  // and has the entry; a memory failure is shown and ends the copy.
  std::optional<TextList> dll_info();

  // ---- Object menu ----

  // 318 / 328: residual_type = the objective. Refused while a fit runs.
  void set_residual_type(ObjectiveKind kind);

 private:
  Status show_failure(Status s);
  // A load of the window: its failure, or else the reader's warnings in one
  // message (not in the classic view), shown once.
  Status show_load(Status s);

  std::string program_dir_;
  OpenOptions open_options_;
  bool state_found_ = true;  // open_state found its state file
  std::vector<std::string> data_warnings_;
  std::vector<std::string> data_header_fields_;
  std::atomic<bool> fit_done_how_{false};
  ViewSettings view_;
  bool window_settings_found_ = false;
  Workspace ws_;
  PluginProvider plugin_;
  interp::Interpreter interp_;
  EditParamState edit_state_;
  bool edit_window_open_ = false;
  EditEvaluator edit_{ws_};
  FitRunner runner_;  // last: destroyed (joined) first
};

}  // namespace qvex
