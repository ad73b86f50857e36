// qvex-fit: fit or evaluate a saved workspace without a window.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/batch_options.h"
#include "cli/batch_run.h"
#include "cli/interrupt.h"
#include "cli/stderr_frontend.h"
#include "plugins/plugin_search.h"

// The whole command line is parsed before any of it is acted on, so a bad word anywhere gives the
// usage error even next to --help. With both --help and --version the help wins.
int main(int argc, char** argv) {
  // Set before parsing: strtod reads --tolerance and printf writes the results, both with the
  // locale's decimal point.
  std::setlocale(LC_NUMERIC, "C");
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = qvex::parse_batch_options(args, error);
  if (!options) {
    std::fprintf(stderr, "qvex-fit: %s\nTry 'qvex-fit --help'.\n", error.c_str());
    return qvex::kExitUsage;
  }
  if (options->help) {
    std::fputs(qvex::kBatchUsage, stdout);
    return qvex::kExitOk;
  }
  if (options->version) {
    std::printf("qvex-fit %s\n", QVEX_VERSION);
    return qvex::kExitOk;
  }
  qvex::install_interrupt_handler();
  qvex::StderrFrontend frontend(stderr, !options->quiet, isatty(STDERR_FILENO) != 0);
  return qvex::run_batch(*options, qvex::program_directory(), stdout, frontend,
                         &qvex::interrupt_target());
}
