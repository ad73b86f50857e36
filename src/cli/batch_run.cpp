#include "cli/batch_run.h"

#include <filesystem>
#include <optional>
#include <vector>

#include "cli/fit_report.h"
#include "fit/fit_method.h"
#include "fit/fit_run.h"
#include "fit/simplex.h"
#include "persist/file_io.h"
#include "workspace/data_file.h"
#include "persist/reports.h"
#include "persist/table_exports.h"
#include "plugins/plugin_catalog.h"
#include "persist/keyed_lines.h"
#include "persist/state_file.h"
#include "persist/window_settings.h"
#include "cli/fit_ending.h"
#include "cli/interrupt.h"
#include "cli/series_run.h"
#include "cli/state_check.h"
#include "session/session.h"
#include "workspace/workspace.h"

namespace qvex {
namespace {

void apply_overrides(Workspace& ws, const BatchOptions& o) {
  if (o.max_iterations) ws.settings.options.max_no_iterations = *o.max_iterations;
  if (o.tolerance) ws.settings.options.fit_tolerance = *o.tolerance;
  if (o.objective) ws.settings.options.residual_type = static_cast<int16_t>(*o.objective);
  if (o.method) ws.settings.options.fit_method = static_cast<int16_t>(*o.method);
}

// An interpreted function reports its errors in the error list: show them all.
void print_error_list(Workspace& ws, FILE* err) {
  const ListItem* first = ws.named_lists.errors().lines.head();
  if (ws.settings.fitfn_kind != FITFN_INTERPRETED || count_items(first) <= 2) return;
  for (const ListItem* line = first->next; line != nullptr; line = line->next)
    if (line->next != nullptr || !line->text.empty()) std::fprintf(err, "%s\n", line->text.c_str());
  std::fflush(err);
}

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
  const fs::path folder = (here / file).lexically_normal().parent_path();
  const fs::path relative = (here / path).lexically_normal().lexically_relative(folder);
  return relative.empty() ? path : relative.string();
}

bool write_to_stdout(FILE* out, const std::string& text) {
  bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  return std::fflush(out) == 0 && ok;
}

// --save-as -: the state's lines as a new state file would get them, on `out`
// (no settings file).
Status write_state_to_stdout(const Workspace& ws, FILE* out) {
  KeyedLines lines(state_keys());
  lines.assign(TextList());
  set_state_keys(ws, lines);
  bool written = write_text_file(lines.lines(), out).ok();
  if (std::fflush(out) != 0 || !written) return Status::failure("unable to write to -");
  return Status();
}

// Writes `text` to `file` ("-": `out`), replacing the file as the reports do.
bool write_export(Workspace& ws, Frontend& fe, FILE* out, const std::string& file,
                  const std::string& text) {
  if (file.empty()) return true;
  if (ws.data == nullptr) {
    fe.show_message("no data loaded");
    return false;
  }
  bool ok = file == "-" ? write_to_stdout(out, text) : replace_file(file, [&](FILE* f) {
    return std::fwrite(text.data(), 1, text.size(), f) == text.size();
  });
  if (!ok) fe.show_message("unable to write to " + file);
  return ok;
}

// Writes one report to `file` through output_file_name, which is restored after;
// "-" writes its text to `out`.
bool write_report(Workspace& ws, Frontend& fe, FILE* out, const std::string& file,
                  Status (*writer)(const Workspace&), std::string (*text)(const Workspace&)) {
  if (file.empty()) return true;
  if (file == "-") {
    // The results and the plot script are empty without data, as their files would be.
    std::string report = text(ws);
    if (report.empty() && ws.data == nullptr) {
      fe.show_message("no data loaded");
      return false;
    }
    bool ok = write_to_stdout(out, report);
    if (!ok) fe.show_message("unable to write to -");
    return ok;
  }
  std::string saved = ws.settings.output_file_name;
  ws.settings.output_file_name = file;
  Status s = writer(ws);
  ws.settings.output_file_name = saved;
  if (!s.ok()) fe.show_message(s.message);
  return s.ok();
}

}  // namespace

int list_plugins(FILE* out, const std::string& program_dir) {
  std::vector<PluginSummary> found = qvex::list_plugins(program_dir);
  for (const PluginSummary& p : found) {
    std::fprintf(out, "%s\t", p.name.c_str());
    if (p.nparams) std::fprintf(out, "%d parameters", *p.nparams);
    else std::fprintf(out, "any parameters");
    if (p.nadd) std::fprintf(out, "\t%d additional columns", *p.nadd);
    else std::fprintf(out, "\tany additional columns");
    if (!p.load_error.empty()) std::fprintf(out, "\t(cannot be loaded)");
    else if (!p.description.empty()) std::fprintf(out, "\t%s", p.description.front().c_str());
    std::fputc('\n', out);
  }
  std::fflush(out);
  return kExitOk;
}

int plugin_info(FILE* out, const std::string& name, const std::string& program_dir,
                Frontend& fe) {
  PluginSummary p = describe_plugin(name, program_dir);
  if (!p.load_error.empty()) {
    fe.show_message(p.load_error);
    return kExitFailure;
  }
  for (const std::string& line : p.description) std::fprintf(out, "%s\n", line.c_str());
  std::fflush(out);
  return kExitOk;
}

Status load_data_checked(Workspace& ws, const std::string& path, Frontend& warnings) {
  if (looks_binary(path)) {
    std::lock_guard<std::mutex> guard(ws.fit.data_lock);
    ws.data.reset();
    return Status::failure("not an ascii file");
  }
  DataFileNotes notes;
  Status s = load_data_file(ws, path, &notes);
  if (!s.ok()) return s;
  char text[160];
  if (notes.bad_cells > 0) {
    std::snprintf(text, sizeof text, ": %zu %s not %s and %s read as 0 (first on line %zu)",
                  notes.bad_cells, notes.bad_cells == 1 ? "cell is" : "cells are",
                  notes.bad_cells == 1 ? "a number" : "numbers",
                  notes.bad_cells == 1 ? "was" : "were", notes.first_bad_line);
    warnings.show_message(path + text);
  }
  if (notes.short_rows > 0) {
    std::snprintf(text, sizeof text, ": %zu %s short and %s filled with 0 (first on line %zu)",
                  notes.short_rows, notes.short_rows == 1 ? "row is" : "rows are",
                  notes.short_rows == 1 ? "was" : "were", notes.first_short_line);
    warnings.show_message(path + text);
  }
  return s;
}

Status load_fit_function_saying_why(Session& session) {
  Status s = session.load_fit_function();
  // The loader's own words say why ("invalid ELF header", a missing library).
  if (!s.ok() && session.workspace().settings.fitfn_kind == FITFN_PLUGIN &&
      !session.plugin().loader_error().empty())
    s.message += "\n" + session.plugin().loader_error();
  return s;
}

int open_batch_workspace(const BatchOptions& o, Session& session, Frontend& fe, bool with_data,
                         std::vector<int>& vary, FitOptions& state_options) {
  Workspace& ws = session.workspace();
  Status s = session.read_state_files();
  if (!s.ok()) {
    fe.show_message(s.message);
    return kExitFailure;
  }
  state_options = ws.settings.options;
  apply_overrides(ws, o);

  std::string error;
  auto parsed = parse_vary_list(o.vary, ws.params.nparams, error);
  if (!parsed) {
    std::fprintf(stderr, "qvex-fit: %s\n", error.c_str());
    return kExitUsage;
  }
  vary = std::move(*parsed);

  if (with_data) {
    s = load_data_checked(ws, session.locate(ws.settings.data_file_name), fe);
    if (!s.ok()) {
      fe.show_message(s.message);
      return kExitFailure;
    }
  }
  s = load_fit_function_saying_why(session);
  if (!s.ok()) {
    fe.show_message(s.message);
    return kExitFailure;
  }
  return kExitOk;
}

int run_batch(const BatchOptions& o, const std::string& program_dir, FILE* out,
              StderrFrontend& fe, std::atomic<std::atomic<bool>*>* abort_target) {
  if (o.list_plugins) return list_plugins(out, program_dir);
  if (!o.plugin_info.empty()) return plugin_info(out, o.plugin_info, program_dir, fe);
  if (!o.data_files.empty() || !o.data_list.empty())
    return run_series(o, program_dir, out, fe, abort_target);
  Session session(&fe, program_dir);
  Workspace& ws = session.workspace();
  session.set_look_beside_state(true);
  ws.settings.state_file_name = o.state_file;

  if (!session.state_file_exists(o.state_file)) {
    fe.show_message(kMsgCannotOpenState + o.state_file);
    return kExitFailure;
  }
  if (o.check) {
    std::vector<std::string> findings = check_state_file(session);
    for (const std::string& f : findings) std::fprintf(out, "%s: %s\n", o.state_file.c_str(), f.c_str());
    if (findings.empty()) std::fprintf(out, "%s: no problems found\n", o.state_file.c_str());
    std::fflush(out);
    return findings.empty() ? kExitOk : kExitFailure;
  }
  std::vector<int> vary;
  FitOptions state_options;
  if (int status = open_batch_workspace(o, session, fe, true, vary, state_options); status != kExitOk)
    return status;
  Status s;

  InterruptScope publish(abort_target, &ws.fit.abort_flag);
  int32_t iterations = 0;
  const char* status = "evaluated";
  FitStatistics statistics;
  if (o.evaluate_only) {
    show_current(ws);
    if (ws.fit.abort_flag.load() || !ws.fit.fit_valid) {
      print_error_list(ws, stderr);
      return kExitFailure;
    }
  } else {
    unmark_all(ws);
    for (int p : vary) {
      s = mark_parameter(ws, p);
      if (!s.ok()) {
        fe.show_message(s.message);
        return kExitFailure;
      }
    }
    fe.set_print_fit_done(false);
    FitOutcome outcome = run_fit(ws, nullptr, &iterations, o.stats ? &statistics : nullptr);
    fe.finish_progress();
    print_error_list(ws, stderr);
    if (!fit_completed(outcome)) return kExitFailure;
    status = fit_status_word(outcome);
    // How it ended, in words; --quiet keeps only the endings a user must know of.
    if (outcome != FitOutcome::kConverged || !o.quiet)
      std::fprintf(stderr, "%s\n", fit_ending_line(outcome, iterations).c_str());
  }
  if (o.stats) {
    // the statistics of a fit that never iterated are empty: say so
    if (iterations == 0) statistics.notes.emplace_back(kNoteNoIterations);
    std::fputs(note_lines(statistics).c_str(), stderr);
    std::fflush(stderr);
  }
  if (o.json) {
    JsonResult json;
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
  }

  bool ok = write_report(ws, fe, out, o.results_file, write_results, results_text);
  ok = write_report(ws, fe, out, o.params_file, write_parameters, parameters_text) && ok;
  ok = write_report(ws, fe, out, o.ardex_file, write_plot_script, plot_script_text) && ok;
  // the table is built only when asked for: it is megabytes for a large data set
  if (!o.results_tsv_file.empty())
    ok = write_export(ws, fe, out, o.results_tsv_file, results_tsv_text(ws)) && ok;
  if (!o.gnuplot_file.empty()) {
    // The script reads the table (a file: the options require one) by the name
    // it was written under, seen from the script's folder.
    const bool beside_script = o.gnuplot_file != "-";
    std::string table = beside_script ? path_from_folder_of(o.results_tsv_file, o.gnuplot_file)
                                      : o.results_tsv_file;
    ok = write_export(ws, fe, out, o.gnuplot_file,
                      gnuplot_script_text(ws, table, beside_script)) && ok;
  }

  if (o.save || !o.save_as.empty()) {
    ws.settings.options = state_options;
    const std::string target = o.save_as.empty() ? o.state_file : o.save_as;
    s = target == "-" ? write_state_to_stdout(ws, out)
                      : write_state(ws, kWindowSettingsFile, target, program_dir,
                                    DefaultCopy::kSkip);
    if (!s.ok()) {
      fe.show_message(s.message);
      ok = false;
    }
  }
  return ok ? kExitOk : kExitFailure;
}

}  // namespace qvex
