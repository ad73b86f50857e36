// qvex-interp's job: run an interpreted fit-function source once, for checking a
// source and for tests.
#pragma once

namespace qvex {

// The whole of qvex-interp:
//
//   qvex-interp [--state FILE] [--fitfunc] SOURCE
//
// Loads SOURCE into the exec list of a session and runs its main as a fit
// does. With --state the workspace is read from FILE and its data file loaded
// first (as named, else beside FILE), so verify binds; with --fitfunc, fitfunc
// is then called once. The lines the program printed go to stdout, the error
// list (when it holds messages) to stderr. Returns the exit status: 0 when the
// run ended normally, 1 when an error was raised or the error list holds
// messages, 2 for bad usage or an unreadable SOURCE.
int run_interp_tool(int argc, char** argv);

// Its option table's layout, for the manual page and the completion.
struct OptionLayout;
const OptionLayout& interp_option_layout();

}  // namespace qvex
