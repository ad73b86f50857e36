// Many data files: the state's workspace fitted to each file in turn (or in worker processes), into
// one table.
#pragma once

#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/batch_options.h"
#include "cli/stderr_frontend.h"

namespace qvex {

// The file names of a --data-list ("-": standard input; else a regular file
// or a pipe): one a line, a CR before the line end dropped, or with
// `null_separated` each ended by a NUL byte; empty names skipped. A relative
// name that names a file beside the list (in the list's folder) is given with
// that folder. A name may hold a NUL byte (its row fails). Null when the list
// cannot be read (`error` says why).
std::optional<std::vector<std::string>> read_data_list(const std::string& name, bool null_separated,
                                                       std::string& error);

// qvex-fit with --data or --data-list: every file is fitted with the state's
// workspace (options, regions, fit function, the --vary parameters), each from
// the state's start values or, with --chain, from the previous file's result.
// Prints the tab-separated table (on `out`, or into --table) with a row per
// file in the order given: "file status iterations error P1 ... Pn" (and with
// --stats the standard errors of the varied parameters and the reduced
// chi-square), numbers in "%.17g". A file that fails gets its row with status
// "failed: " and the message, and the run goes on. The files are fitted in
// up to --jobs worker processes (a plug-in keeps static state, so each fit
// needs a process of its own; a fit function that crashes fails its row
// only); with --chain, or when no worker can be started (said on the
// frontend), in this process one after another. The table is the same either
// way, opened before the first fit and written a row at a time. An
// interrupt aborts the fits under way (their rows say "aborted") and starts no
// more. Exit status 0 when every file was fitted, 1 otherwise, 2 bad usage.
int run_series(const BatchOptions& options, const std::string& program_dir, FILE* out,
               StderrFrontend& frontend, std::atomic<std::atomic<bool>*>* abort_target);

}  // namespace qvex
