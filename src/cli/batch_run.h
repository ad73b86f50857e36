// The batch run: a workspace read from its state file, fitted or evaluated, reported.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/batch_options.h"
#include "cli/stderr_frontend.h"
#include "session/session.h"

namespace qvex {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Runs qvex-fit's job as the window's Fit and Show Current commands do it: read
// the state (with "qvex.cfg"), load the data file and the fit function, mark the
// --vary parameters, fit or evaluate, print the result on `out`, write the
// requested reports and the state. Messages go to `frontend`. `program_dir` is
// where the settings, state and plug-in files are looked for after the current
// directory. The workspace's abort flag is published through `abort_target`
// while the run lasts, so an interrupt can abort the fit.
int run_batch(const BatchOptions& options, const std::string& program_dir, FILE* out,
              StderrFrontend& frontend, std::atomic<std::atomic<bool>*>* abort_target);

// Whether the state file the command line names exists (as given or in the
// program's folder); else kMsgCannotOpenState + its name is shown on `frontend`.
bool state_file_found(const Session& session, const BatchOptions& options, Frontend& frontend);

// The start of every fitting run, on a session, for a state file that exists:
// the state opened as the tools open it (beside the state, strict), the command
// line's overrides applied (the options as the state has them go to
// `state_options`), the --vary list parsed into `vary`, the data file loaded
// (unless `with_data` is false) with its warnings shown, and the fit function.
// Failures are shown on `frontend`. Returns kExitOk to go on, else the exit status.
int open_batch_workspace(const BatchOptions& options, Session& session, Frontend& frontend,
                         bool with_data, std::vector<int>& vary, FitOptions& state_options);

}  // namespace qvex
