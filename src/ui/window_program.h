// The qvex program: start-up, the message loop and the exit sequence of the window.
#pragma once

class QApplication;

namespace qvex::ui {

// Runs qvex on `app`: reads "qvex.cfg" and the state file named by the one
// argument (else "qvex.ini"), masks the floating-point exceptions, opens the
// main window where the settings place it, loads the data file and the fit
// function (a failure is shown and the window opens without it), runs the
// message loop, and at exit waits for a running fit and writes the settings
// and the state back. Returns the exit status.
int run_window_program(QApplication& app);

}  // namespace qvex::ui
