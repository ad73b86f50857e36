#include "ui/window_program.h"

#include <QApplication>
#include <QFile>
#include <QStringList>

#include <string>
#include <vector>

#include "session/session.h"
#include "ui/main_window.h"
#include "ui/qt_frontend.h"
#include "workspace/program_dir.h"

namespace qvex::ui {
namespace {

// The arguments after the program name, with Qt's own options taken out.
std::vector<std::string> program_arguments(const QApplication& app) {
  std::vector<std::string> args;
  const QStringList all = app.arguments();
  for (qsizetype i = 1; i < all.size(); ++i) args.push_back(QFile::encodeName(all[i]).toStdString());
  return args;
}

}  // namespace

int run_window_program(QApplication& app) {
  QtFrontend frontend;
  Session session(&frontend, program_directory());
  frontend.set_workspace(&session.workspace());

  session.read_workspace(state_file_from_args(program_arguments(app)));
  mask_floating_point_exceptions();

  MainWindow window(session, frontend);
  frontend.set_dialog_parent(&window);
  window.place_from_settings();
  window.show();
  window.raise();
  window.activateWindow();

  session.load_workspace_files();
  app.exec();

  // the close event set the closing state already; a quit by other means
  // (the session ending) comes here without it
  frontend.set_closing();
  session.shutdown();
  return 0;
}

}  // namespace qvex::ui
