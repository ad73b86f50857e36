// qvex: the curve-fitting program with its window (ui/window_program.h).
#include <QApplication>

#include <clocale>
#include <cstdio>

#include "cli/program_usage.h"
#include "ui/window_program.h"

int main(int argc, char** argv) {
  // --help and --version need no display
  if (int status = qvex::window_info_options(argc, argv, QVEX_VERSION, stdout); status >= 0)
    return status;
  QApplication app(argc, argv);
  // Qt set the locale from the environment: numbers are written and read in
  // the "C" locale, whatever the user's, so every "%g" and strtod stays exact.
  std::setlocale(LC_NUMERIC, "C");
  return qvex::ui::run_window_program(app);
}
