/*
 * Carries one batch command line from parsed options to an exit status. Plug-in queries and
 * multi-file runs branch off first; a single run then works on one Session, whose Workspace holds
 * the settings, parameters, data and fit that later steps read and change. Order matters: outputs
 * are probed before the data is read, overrides go in before the run's columns are loaded, and
 * parameter lists are parsed before the fit starts. Profiling and the bootstrap follow the fit,
 * then come the printed result and the reports. Saving is last, because it first puts the state's
 * own options back.
 */
#include "cli/batch_run.h"

#include <filesystem>
#include <optional>
#include <vector>

#include "cli/fit_report.h"
#include "cli/interrupt.h"
#include "cli/process_map.h"
#include "cli/series_run.h"
#include "cli/state_check.h"
#include "cli/uncertainty_run.h"
#include "fit/fit_method.h"
#include "fit/fit_run.h"
#include "persist/file_io.h"
#include "persist/table_exports.h"
#include "plugins/plugin_catalog.h"
#include "session/fit_ending.h"
#include "session/session.h"
#include "workspace/workspace.h"

namespace qvex {
namespace {

// Options left out on the command line keep the state's values, which is why the optionals and the
// column name are tested first. The exception is scale_errors, which is assigned on every run.
void apply_overrides(Workspace& ws, const BatchOptions& o) {
  if (o.max_iterations) ws.settings.options.max_no_iterations = *o.max_iterations;
  if (o.tolerance) ws.settings.options.fit_tolerance = *o.tolerance;
  if (o.objective) ws.settings.options.residual_type = static_cast<int16_t>(*o.objective);
  if (o.method) ws.settings.options.fit_method = static_cast<int16_t>(*o.method);
  // The x column alone decides for both names, so the y column must have been given with it.
  if (!o.x_column.empty()) {
    ws.settings.options.x_column = o.x_column;
    ws.settings.options.y_column = o.y_column;
  }
  if (o.sigma_column) {
    ws.settings.options.std_dev_column = *o.sigma_column;
    // A standard deviation column switches the objective to OBJ_CHI_SD_COLUMN, but an explicit
    // objective, already stored above, is kept.
    if (!o.objective) ws.settings.options.residual_type = OBJ_CHI_SD_COLUMN;
  }
  ws.settings.scale_errors = o.scale_errors;
}

// An interpreted function reports its errors in the error list: show them all.
void print_error_list(Workspace& ws, FILE* err) {
  const ListItem* first = ws.named_lists.errors().lines.head();
  // The first item is never printed, and a list of two items or fewer counts as nothing to report.
  // An empty last line is dropped while empty lines in between stay: after the first item, "a",
  // "", "b", "" prints a, an empty line and b.
  if (ws.settings.fitfn_kind != FITFN_INTERPRETED || count_items(first) <= 2) return;
  for (const ListItem* line = first->next; line != nullptr; line = line->next)
    if (line->next != nullptr || !line->text.empty()) std::fprintf(err, "%s\n", line->text.c_str());
  std::fflush(err);
}

// Seventeen significant digits are enough to read back exactly the same double. Parameters are
// numbered from 1, and a label follows its value after a tab only when it has text.
void print_result(FILE* out, const Workspace& ws, int32_t iterations) {
  std::fprintf(out, "iterations %d\n", iterations);
  std::fprintf(out, "error %.17g\n", ws.fit.error_value);
  for (int p = 1; p <= ws.params.nparams; ++p) {
    std::fprintf(out, "P%d %.17g", p, ws.params.value[p]);
    if (ws.params.label[p]) {
      std::string text = label_text(*ws.params.label[p]);
      if (!text.empty()) std::fprintf(out, "\t%s", text.c_str());
    }
    std::fputc('\n', out);
  }
  std::fflush(out);
}

// `path` as seen from the folder of `file` (both as given, from the current
// folder); an absolute `path` stays as it is.
std::string path_from_folder_of(const std::string& path, const std::string& file) {
  namespace fs = std::filesystem;
  if (fs::path(path).is_absolute()) return path;
  std::error_code ec;
  const fs::path here = fs::current_path(ec);
  if (ec) return path;
  // The work is purely on the text of the paths, so neither file has to exist yet and symbolic
  // links are not followed. From /w, the path "out/t.tsv" and the file "plots/p.gp" give the
  // folder /w/plots and the result "../out/t.tsv". When no relative form can be made, the path is
  // returned as given.
  const fs::path folder = (here / file).lexically_normal().parent_path();
  const fs::path relative = (here / path).lexically_normal().lexically_relative(folder);
  return relative.empty() ? path : relative.string();
}

// Writes one report to `file` ("-": its text to `out`); an empty name writes nothing.
bool write_report(Session& session, Frontend& fe, FILE* out, const std::string& file,
                  ReportKind kind) {
  if (file.empty()) return true;
  Status s = session.write_report(kind, file, out);
  if (!s.ok()) fe.show_message(s.message);
  return s.ok();
}

// Writes `text` to `file` ("-": `out`), replacing the file as the reports do.
bool write_export(const Workspace& ws, Frontend& fe, FILE* out, const std::string& file,
                  const std::string& text) {
  if (file.empty()) return true;
  // The check for a data set comes before the write, so without data an existing file keeps its
  // contents.
  Status s =
      ws.data == nullptr ? Status::failure(kMsgNoDataLoaded) : write_text_to(file, text, out);
  if (!s.ok()) fe.show_message(s.message);
  return s.ok();
}

// Used both for the session set up in run_batch and for open_state in open_batch_workspace, so the
// two follow the same lookup and strictness; only the loading of data varies.
OpenOptions tool_open_options(bool with_data) {
  OpenOptions options;
  options.look_beside_state = true;
  options.strict = true;
  options.load_data = with_data;
  return options;
}

}  // namespace

int list_plugins(FILE* out, const std::string& program_dir) {
  // This is the catalog's overload with one argument, not a recursive call.
  std::vector<PluginSummary> found = qvex::list_plugins(program_dir);
  for (const PluginSummary& p : found) {
    std::fprintf(out, "%s\t", p.name.c_str());
    if (p.nparams)
      std::fprintf(out, "%d parameters", *p.nparams);
    else
      std::fprintf(out, "any parameters");
    if (p.nadd)
      std::fprintf(out, "\t%d additional columns", *p.nadd);
    else
      std::fprintf(out, "\tany additional columns");
    // A plug-in that cannot be loaded still gets its line and does not change the exit status.
    // Otherwise only the first line of the description is shown, which keeps each entry to one
    // row.
    if (!p.load_error.empty())
      std::fprintf(out, "\t(cannot be loaded)");
    else if (!p.description.empty())
      std::fprintf(out, "\t%s", p.description.front().c_str());
    std::fputc('\n', out);
  }
  std::fflush(out);
  return kExitOk;
}

int plugin_info(FILE* out, const std::string& name, const std::string& program_dir, Frontend& fe) {
  PluginSummary p = describe_plugin(name, program_dir);
  // A load error is tested before has_entries, so a file that failed to load is reported with its
  // own reason and not as something other than a plug-in.
  if (!p.load_error.empty()) {
    fe.show_message(p.load_error);
    return kExitFailure;
  }
  if (!p.has_entries) {
    fe.show_message("not a Quorvex plug-in: " + name);
    return kExitFailure;
  }
  for (const std::string& line : p.description) std::fprintf(out, "%s\n", line.c_str());
  std::fflush(out);
  return kExitOk;
}

bool state_file_found(const Session& session, const BatchOptions& o, Frontend& fe) {
  if (session.state_file_exists(o.state_file)) return true;
  fe.show_message(kMsgCannotOpenState + o.state_file);
  return false;
}

int open_batch_workspace(const BatchOptions& o, Session& session, Frontend& fe, bool with_data,
                         std::vector<int>& vary, FitOptions& state_options) {
  Workspace& ws = session.workspace();
  Status s = session.open_state(o.state_file, tool_open_options(with_data));
  if (!s.ok()) {
    fe.show_message(s.message);
    return kExitFailure;
  }
  // The copy must be taken before the overrides, since run_batch restores it before saving.
  state_options = ws.settings.options;
  apply_overrides(ws, o);
  // the data set is built with the run's columns
  if (with_data && !o.x_column.empty()) {
    // open_state ran before the overrides were applied, so the data has to be loaded again for the
    // new column choice to take effect.
    s = session.load_data();
    if (!s.ok()) {
      fe.show_message(s.message);
      return kExitFailure;
    }
  }

  std::string error;
  // The list can be checked only now, because the parameter count comes from the opened state. A
  // bad list is a usage error and ends the run before open_files.
  auto parsed = parse_vary_list(o.vary, ws.params.nparams, error);
  if (!parsed) {
    std::fprintf(stderr, "qvex-fit: %s\n", error.c_str());
    return kExitUsage;
  }
  vary = std::move(*parsed);

  s = session.open_files();
  if (!s.ok()) {
    fe.show_message(s.message);
    return kExitFailure;
  }
  return kExitOk;
}

int run_batch(const BatchOptions& o, const std::string& program_dir, FILE* out, StderrFrontend& fe,
              std::atomic<std::atomic<bool>*>* abort_target) {
  // The first mode that matches wins. Plug-in queries return before a Session is made, so they
  // need no state file.
  if (o.list_plugins) return list_plugins(out, program_dir);
  if (!o.plugin_info.empty()) return plugin_info(out, o.plugin_info, program_dir, fe);
  if (!o.data_files.empty() || !o.data_list.empty())
    return run_series(o, program_dir, out, fe, abort_target);
  Session session(&fe, program_dir);
  Workspace& ws = session.workspace();
  session.set_open_options(tool_open_options(true));
  // The name has to be in the settings before check_state_file, which is handed only the session.
  ws.settings.state_file_name = o.state_file;

  if (!state_file_found(session, o, fe)) return kExitFailure;
  if (o.check) {
    std::vector<std::string> findings = check_state_file(session);
    for (const std::string& f : findings)
      std::fprintf(out, "%s: %s\n", o.state_file.c_str(), f.c_str());
    if (findings.empty()) std::fprintf(out, "%s: no problems found\n", o.state_file.c_str());
    std::fflush(out);
    return findings.empty() ? kExitOk : kExitFailure;
  }
  // A fit may take hours: an output it could not write is found before it
  // (and before the data, which may be large, is read).
  for (const std::string* file : {&o.results_file, &o.params_file, &o.ardex_file,
                                  &o.results_tsv_file, &o.gnuplot_file, &o.save_as}) {
    // An empty name means the output was not asked for, and "-" is standard output; neither has a
    // file to probe. The run stops at the first name that fails.
    if (file->empty() || *file == "-" || file_replaceable(*file)) continue;
    fe.show_message("unable to write to " + *file);
    return kExitFailure;
  }
  std::vector<int> vary;
  FitOptions state_options;
  if (int status = open_batch_workspace(o, session, fe, true, vary, state_options);
      status != kExitOk)
    return status;
  Status s;
  // the parameters to profile: varied ones, known before the fit runs
  std::vector<int> profiled;
  if (o.profile) {
    std::string error;
    // An empty list stands for all varied parameters. A given list is checked against the
    // parameter count first and then against the varied ones: varying 1,3 and profiling 2 stops
    // with "P2 is not varied" and the usage status.
    auto parsed = o.profile->empty() ? std::optional<std::vector<int>>(vary)
                                     : parse_vary_list(*o.profile, ws.params.nparams, error);
    if (!parsed) {
      std::fprintf(stderr, "qvex-fit: --profile: %s\n", error.c_str());
      return kExitUsage;
    }
    for (int p : *parsed)
      if (std::find(vary.begin(), vary.end(), p) == vary.end()) {
        std::fprintf(stderr, "qvex-fit: --profile: P%d is not varied\n", p);
        return kExitUsage;
      }
    profiled = std::move(*parsed);
  }

  // Declared at function level so that it stays in scope through the fit, the profile and the
  // bootstrap until run_batch returns.
  InterruptScope publish(abort_target, &ws.fit.abort_flag);
  int32_t iterations = 0;
  const char* status = "evaluated";
  FitStatistics statistics;
  if (o.evaluate_only) {
    session.show_current();
    // show_current's outcome is read from the workspace: an abort or an invalid fit ends the run
    // before anything is printed as a result.
    if (ws.fit.abort_flag.load() || !ws.fit.fit_valid) {
      print_error_list(ws, stderr);
      return kExitFailure;
    }
  } else {
    // The marks must be set before fit_now, as they select the parameters that it varies.
    s = session.set_marks(vary);
    if (!s.ok()) {
      fe.show_message(s.message);
      return kExitFailure;
    }
    // Statistics are also requested for a profile, because profile_after_fit takes them as input.
    FitResult fit = session.fit_now(o.stats || o.profile);
    fe.finish_progress();
    print_error_list(ws, stderr);
    // Leaving here means that a fit that did not complete prints no result, writes no report and
    // does not touch the saved state.
    if (!fit.completed()) return kExitFailure;
    iterations = fit.iterations;
    statistics = std::move(fit.statistics);
    status = fit_status_word(fit.outcome);
    // How it ended, in words; --quiet keeps only the endings a user must know of.
    if (fit.outcome != FitOutcome::kConverged || !o.quiet)
      std::fprintf(stderr, "%s\n", fit_ending_line(fit.outcome, iterations).c_str());
  }
  if (o.stats) {
    // the statistics of a fit that never iterated are empty: say so
    if (iterations == 0 && statistics.points == 0) statistics.notes.emplace_back(kNoteNoIterations);
    // Notes go to stderr, which keeps them out of the lines or the JSON object on `out`.
    std::fputs(note_lines(statistics).c_str(), stderr);
    std::fflush(stderr);
  }
  ProfileReport profile;
  std::string profile_object;
  if (o.profile) {
    std::string why;
    const int jobs = o.jobs == 0 ? processor_count() : o.jobs;
    const double confidence = o.profile_percent == 68 ? 0.6826894921370859 : 0.95;
    // A profile that cannot be made does not end the run; its reason becomes a note, added before
    // the JSON text is built.
    if (!profile_after_fit(ws, vary, profiled, statistics, confidence, jobs, profile, why))
      profile.notes.push_back(why);
    for (const std::string& n : profile.notes) std::fprintf(stderr, "note: %s\n", n.c_str());
    std::fflush(stderr);
    profile_object = profile_json(profile);
  }
  BootstrapReport boot;
  std::string boot_object;
  if (o.bootstrap > 0) {
    std::string why;
    const int jobs = o.jobs == 0 ? processor_count() : o.jobs;
    BootstrapSetup setup;
    setup.varied = vary;
    setup.cases = o.bootstrap_cases;
    // Without a given seed the value is 1, so repeated runs start the resampling from the same
    // seed.
    setup.seed = o.seed.value_or(1);
    if (!bootstrap_after_fit(ws, setup, o.bootstrap, jobs, boot, why)) boot.notes.push_back(why);
    for (const std::string& n : boot.notes) std::fprintf(stderr, "note: %s\n", n.c_str());
    std::fflush(stderr);
    boot_object = bootstrap_json(boot);
  }
  if (o.json) {
    JsonResult json;
    // The result takes addresses of locals, which must stay alive until result_json has returned;
    // a part not asked for is left out.
    if (o.bootstrap > 0) json.bootstrap = &boot_object;
    if (o.profile) json.profile = &profile_object;
    json.status = status;
    json.iterations = iterations;
    json.objective = objective_name(ws.settings.options.residual_type);
    if (!o.evaluate_only) json.method = method_name(effective_fit_method(ws.settings.options));
    if (!o.evaluate_only) json.varied = vary;
    json.statistics = o.stats ? &statistics : nullptr;
    std::fputs(result_json(ws, json).c_str(), out);
    std::fflush(out);
  } else {
    print_result(out, ws, iterations);
    if (o.stats) {
      std::fputs(statistics_lines(statistics).c_str(), out);
      std::fflush(out);
    }
    if (o.profile) {
      std::fputs(profile_lines(profile).c_str(), out);
      std::fflush(out);
    }
    if (o.bootstrap > 0) {
      std::fputs(bootstrap_lines(boot).c_str(), out);
      std::fflush(out);
    }
  }

  bool ok = write_report(session, fe, out, o.results_file, ReportKind::kResults);
  // The call stands left of `&& ok` so that an earlier failure does not skip this report; one
  // failure still makes the exit status 1.
  ok = write_report(session, fe, out, o.params_file, ReportKind::kParameters) && ok;
  ok = write_report(session, fe, out, o.ardex_file, ReportKind::kPlotScript) && ok;
  ok = write_report(session, fe, out, o.results_tsv_file, ReportKind::kResultsTable) && ok;
  if (!o.profile_curve_file.empty()) {
    if (profile.results.empty()) fe.show_message("no profile curve: no parameter was profiled");
    // The test for results must come first: it keeps front() from being called on an empty vector.
    ok = !profile.results.empty() &&
         write_export(ws, fe, out, o.profile_curve_file,
                      profile_curve_tsv(profile.results.front())) &&
         ok;
  }
  if (!o.gnuplot_file.empty()) {
    // The script reads the table (a file: the options require one) by the name
    // it was written under, seen from the script's folder.
    const bool beside_script = o.gnuplot_file != "-";
    // A script sent to standard output has no folder of its own, so the table keeps the name it
    // was given.
    std::string table = beside_script ? path_from_folder_of(o.results_tsv_file, o.gnuplot_file)
                                      : o.results_tsv_file;
    ok = write_export(ws, fe, out, o.gnuplot_file, gnuplot_script_text(ws, table, beside_script)) &&
         ok;
  }

  if (o.save || !o.save_as.empty()) {
    // Overrides hold for this run only, so the state's options go back before the save. This has
    // to follow the printing and the reports, which use the run's options.
    ws.settings.options = state_options;
    const std::string target = o.save_as.empty() ? o.state_file : o.save_as;
    s = session.save_to(target, out);
    if (!s.ok()) {
      fe.show_message(s.message);
      ok = false;
    }
  }
  return ok ? kExitOk : kExitFailure;
}

}  // namespace qvex
