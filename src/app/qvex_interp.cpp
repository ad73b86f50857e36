// qvex-interp: runs an interpreted fit-function source once (cli/interp_run.h).
#include "cli/interp_run.h"

int main(int argc, char** argv) {
  return qvex::run_interp_tool(argc, argv);
}
