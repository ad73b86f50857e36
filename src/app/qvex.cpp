// qvex: the curve-fitting program with its window (ui/window_program.h).
#include <QApplication>

#include <clocale>
#include <cstdio>
#include <cstring>

#include "cli/program_usage.h"
#include "ui/window_program.h"

int main(int argc, char** argv) {
  // answered before the windowing system starts, so they work without a display
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(qvex::kWindowUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("qvex %s\n", QVEX_VERSION);
      return 0;
    }
  }
  QApplication app(argc, argv);
  // Qt set the locale from the environment: numbers are written and read in
  // the "C" locale, whatever the user's, so every "%g" and strtod stays exact.
  std::setlocale(LC_NUMERIC, "C");
  return qvex::ui::run_window_program(app);
}
