#include "cli/batch_run.h"

#include <optional>
#include <vector>

#include "cli/fit_report.h"
#include "fit/fit_method.h"
#include "fit/fit_run.h"
#include "fit/simplex.h"
#include "persist/reports.h"
#include "persist/state_file.h"
#include "persist/window_settings.h"
#include "session/session.h"
#include "workspace/workspace.h"

namespace qvex {
namespace {

// Publishes the workspace's abort flag for the interrupt handler while in scope.
class AbortPublisher {
 public:
  AbortPublisher(std::atomic<std::atomic<bool>*>* target, std::atomic<bool>* flag)
      : target_(target) {
    if (target_) target_->store(flag);
  }
  ~AbortPublisher() {
    if (target_) target_->store(nullptr);
  }

 private:
  std::atomic<std::atomic<bool>*>* target_;
};

void apply_overrides(Workspace& ws, const BatchOptions& o) {
  if (o.max_iterations) ws.options.max_no_iterations = *o.max_iterations;
  if (o.tolerance) ws.options.fit_tolerance = *o.tolerance;
  if (o.objective) ws.options.residual_type = static_cast<int16_t>(*o.objective);
  if (o.method) ws.options.fit_method = static_cast<int16_t>(*o.method);
}

// An interpreted function reports its errors in the error list: show them all.
void print_error_list(Workspace& ws, FILE* err) {
  const ListItem* first = ws.named_lists.errors().lines.head();
  if (ws.fitfn_kind != FITFN_INTERPRETED || count_items(first) <= 2) return;
  for (const ListItem* line = first->next; line != nullptr; line = line->next)
    if (line->next != nullptr || !line->text.empty()) std::fprintf(err, "%s\n", line->text.c_str());
  std::fflush(err);
}

void print_result(FILE* out, const Workspace& ws, int32_t iterations) {
  std::fprintf(out, "iterations %d\n", iterations);
  std::fprintf(out, "error %.17g\n", ws.error_value);
  for (int p = 1; p <= ws.params.nparams; ++p) {
    std::fprintf(out, "P%d %.17g", p, ws.params.value[p]);
    if (ws.params.label[p]) std::fprintf(out, "\t%s", ws.params.label[p]->c_str());
    std::fputc('\n', out);
  }
  std::fflush(out);
}

// Writes one report to `file` through output_file_name, which is restored after.
bool write_report(Workspace& ws, Frontend& fe, const std::string& file,
                  Status (*writer)(const Workspace&)) {
  if (file.empty()) return true;
  std::string saved = ws.output_file_name;
  ws.output_file_name = file;
  Status s = writer(ws);
  ws.output_file_name = saved;
  if (!s.ok()) fe.show_message(s.message);
  return s.ok();
}

}  // namespace

int run_batch(const BatchOptions& o, const std::string& program_dir, FILE* out,
              StderrFrontend& fe, std::atomic<std::atomic<bool>*>* abort_target) {
  Session session(&fe, program_dir);
  Workspace& ws = session.workspace();
  ws.state_file_name = o.state_file;

  if (!session.state_file_exists(o.state_file)) {
    fe.show_message(kMsgCannotOpenState + o.state_file);
    return kExitFailure;
  }
  Status s = session.read_state_files();
  if (!s.ok()) {
    fe.show_message(s.message);
    return kExitFailure;
  }
  const FitOptions state_options = ws.options;
  apply_overrides(ws, o);

  std::string error;
  auto vary = parse_vary_list(o.vary, ws.params.nparams, error);
  if (!vary) {
    std::fprintf(stderr, "qvex-fit: %s\n", error.c_str());
    return kExitUsage;
  }

  s = session.load_data();
  if (!s.ok()) {
    fe.show_message(s.message);
    return kExitFailure;
  }
  s = session.load_fit_function();
  if (!s.ok()) {
    fe.show_message(s.message);
    return kExitFailure;
  }

  AbortPublisher publish(abort_target, &ws.abort_flag);
  int32_t iterations = 0;
  FitStatistics statistics;
  if (o.evaluate_only) {
    show_current(ws);
    if (ws.abort_flag.load() || !ws.fit_valid) {
      print_error_list(ws, stderr);
      return kExitFailure;
    }
  } else {
    unmark_all(ws);
    for (int p : *vary) {
      s = mark_parameter(ws, p);
      if (!s.ok()) {
        fe.show_message(s.message);
        return kExitFailure;
      }
    }
    FitOutcome outcome = run_fit(ws, nullptr, &iterations, o.stats ? &statistics : nullptr);
    fe.finish_progress();
    print_error_list(ws, stderr);
    switch (outcome) {
      case FitOutcome::kNoData:
      case FitOutcome::kNoMarks:
      case FitOutcome::kNoFunction:
      case FitOutcome::kFirstEvaluationFailed:
        return kExitFailure;
      case FitOutcome::kConverged:
      case FitOutcome::kIterationLimit:
      case FitOutcome::kAborted:
        break;
    }
  }
  if (o.stats) {
    // the statistics of a fit that never iterated are empty: say so
    if (iterations == 0) statistics.notes.emplace_back(kNoteNoIterations);
    std::fputs(note_lines(statistics).c_str(), stderr);
    std::fflush(stderr);
  }
  if (o.json) {
    JsonResult json;
    json.iterations = iterations;
    json.objective = objective_name(ws.options.residual_type);
    if (!o.evaluate_only) json.method = method_name(effective_fit_method(ws.options));
    if (!o.evaluate_only) json.varied = *vary;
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

  bool ok = write_report(ws, fe, o.results_file, write_results);
  ok = write_report(ws, fe, o.params_file, write_parameters) && ok;
  ok = write_report(ws, fe, o.ardex_file, write_plot_script) && ok;

  if (o.save || !o.save_as.empty()) {
    ws.options = state_options;
    const std::string target = o.save_as.empty() ? o.state_file : o.save_as;
    s = write_state(ws, kWindowSettingsFile, target, program_dir);
    if (!s.ok()) {
      fe.show_message(s.message);
      ok = false;
    }
  }
  return ok ? kExitOk : kExitFailure;
}

}  // namespace qvex
