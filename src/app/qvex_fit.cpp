// qvex-fit: fit or evaluate a saved workspace without a window.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/batch_options.h"
#include "cli/batch_run.h"
#include "cli/checked_output.h"
#include "cli/interrupt.h"
#include "cli/stderr_frontend.h"
#include "plugins/plugin_search.h"

// Reads the command line into options, runs the batch and returns its outcome as the exit status.
// Parsing comes first, so a bad command line ends with the usage status before the interrupt
// handler or a frontend exists. Help, version and results share one checked output, and
// finish_output has the last word on the status.
int main(int argc, char** argv) {
  // Set before parsing, because strtod reads --tolerance with the locale's decimal mark.
  std::setlocale(LC_NUMERIC, "C");
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = qvex::parse_batch_options(args, error);
  if (!options) {
    std::fprintf(stderr, "qvex-fit: %s\nTry 'qvex-fit --help'.\n", error.c_str());
    return qvex::kExitUsage;
  }
  // Every result goes through `out`: a write that fails makes the exit status 1.
  qvex::CheckedOutput out;
  if (options->help) {
    std::fputs(qvex::kBatchUsage, out.stream());
    return qvex::finish_output(out, qvex::kExitOk, stderr);
  }
  if (options->version) {
    std::fprintf(out.stream(), "qvex-fit %s\n", QVEX_VERSION);
    return qvex::finish_output(out, qvex::kExitOk, stderr);
  }
  qvex::install_interrupt_handler();
  qvex::StderrFrontend frontend(stderr, !options->quiet, isatty(STDERR_FILENO) != 0);
  const int status = qvex::run_batch(*options, qvex::program_directory(), out.stream(), frontend,
                                     &qvex::interrupt_target());
  return qvex::finish_output(out, status, stderr);
}
