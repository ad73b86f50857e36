#include "ui/window_program.h"

#include <QApplication>
#include <QFile>
#include <QStringList>

#include <string>
#include <vector>

#include "session/open_file.h"
#include "session/recent_files.h"
#include "session/session.h"
#include "ui/file_drop.h"
#include "ui/main_window.h"
#include "ui/qt_frontend.h"
#include "ui/recent_files_menu.h"
#include "workspace/program_dir.h"

namespace qvex::ui {
namespace {

// The arguments after the program name, with Qt's own options taken out.
std::vector<std::string> program_arguments(const QApplication& app) {
  std::vector<std::string> args;
  const QStringList all = app.arguments();
  for (qsizetype i = 1; i < all.size(); ++i)
    args.push_back(QFile::encodeName(all[i]).toStdString());
  return args;
}

// The one argument when it names a data file: the window then starts on
// qvex.ini and loads that data (a state file argument is the state file).
std::string data_file_argument(const std::vector<std::string>& args) {
  if (args.size() != 1 || !is_data_argument(args[0])) return {};
  return args[0];
}

// The recent state files and dropped files: the window's additions that live
// beside the main window's own commands. The classic view has neither the
// submenu nor the drop (the list is still kept, for the other view).
void wire_files(MainWindow& window, Session& session, RecentFiles& recent) {
  window.set_state_file_listener([&recent](const std::string& path) {
    recent.add(path);
    recent.save();  // a list that cannot be kept is no reason to bother the user
  });
  if (session.view().classic()) return;
  new RecentFilesMenu(
      window.menu(kMenuFile), window.action(kCmdRestoreState), recent,
      [&window](const std::string& path) { window.open_file(path); },
      [&session] { return !session.fit_running(); });
  new FileDropHandler(&window, [&window](const std::string& path) { window.open_file(path); });
}

}  // namespace

int run_window_program(QApplication& app) {
  QtFrontend frontend;
  Session session(&frontend, program_directory());
  frontend.set_workspace(&session.workspace());

  const std::vector<std::string> args = program_arguments(app);
  const std::string data_file = data_file_argument(args);
  session.read_workspace(data_file.empty() ? state_file_from_args(args) : "qvex.ini");
  mask_floating_point_exceptions();

  MainWindow window(session, frontend);
  frontend.set_dialog_parent(&window);
  RecentFiles recent(recent_files_path());
  recent.load();
  wire_files(window, session, recent);
  window.place_from_settings();
  window.show();
  window.raise();
  window.activateWindow();

  session.load_workspace_files();
  if (!data_file.empty()) {
    window.open_file(data_file);
  } else if (args.size() == 1 && session.state_file_exists(args[0])) {
    recent.add(args[0]);  // a state file opened from the command line is a recent one
    recent.save();
  }
  app.exec();

  // the close event set the closing state already; a quit by other means
  // (the session ending) comes here without it
  frontend.set_closing();
  session.shutdown();
  return 0;
}

}  // namespace qvex::ui
