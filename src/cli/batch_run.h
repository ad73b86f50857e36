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

// Loads a data file as the command-line tools do: a file that is plainly not
// text is refused ("not an ascii file"); after a load, what the reader's rules
// filled in is told on `warnings`, one line each: "FILE: N cells are not
// numbers and were read as 0 (first on line L)" and "FILE: N rows are short
// and were filled with 0 (first on line L)".
Status load_data_checked(Workspace& ws, const std::string& path, Frontend& warnings);

// Loads the state's fit function; a plug-in that cannot be loaded adds the
// loader's own words to the message, on a line of their own ("cannot load dll
// decay.dat", then "./decay.dat: invalid ELF header").
Status load_fit_function_saying_why(Session& session);

// The start of every fitting run, on a session whose state_file_name is set and
// exists: the state read, the command line's overrides applied (the options as
// the state has them go to `state_options`), the --vary list parsed into `vary`,
// the data file loaded (unless `with_data` is false) and the fit function.
// Failures are shown on `frontend`. Returns kExitOk to go on, else the exit status.
int open_batch_workspace(const BatchOptions& options, Session& session, Frontend& frontend,
                         bool with_data, std::vector<int>& vary, FitOptions& state_options);

}  // namespace qvex
