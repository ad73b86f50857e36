// The main window: menu bar, title, placement, the plot's place, and the command dispatch.
#pragma once

#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "session/menu_rules.h"
#include "text/text_list.h"

class QAction;
class QMenu;

namespace qvex {
class EditParameterDialog;
class FittingStatusDialog;
class PlotView;
class QtParamDialogs;
class Session;
struct PlotRect;
namespace ui {

class QtFrontend;

// Every command goes through the Session; the window only asks for file names
// and shows texts and dialogs. The menu is built from shown_menu_entries() and the
// enabling rules are applied each time a menu is about to open.
//
// The client area is the PlotView, which also carries out the Scale menu and
// the region commands; the core's redraws, rescales and data loads reach it
// through the frontend. The parameter dialogs, Configuration, Chi Square
// Options, Fitting Status and the help chooser open over the window.
// set_command replaces what a command does (tests script the dialogs so).
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // A file name asked of the user: an open or a save dialog with a caption and
  // the proposed name or pattern ("dir/*.ext").
  struct FileRequest {
    bool save = false;
    std::string caption;
    std::string proposal;
  };
  using FileChooser = std::function<std::optional<std::string>(const FileRequest&)>;
  using TextViewer = std::function<void(const TextList&)>;
  using TextEditor = std::function<std::optional<TextList>(const TextList&)>;

  MainWindow(Session& session, QtFrontend& frontend, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The plot view in the client area.
  PlotView* plot_view() const { return plot_; }
  QWidget* plot_widget() const;

  // Replaces the behaviour of a command (a dialog built elsewhere, or a test's).
  void set_command(int id, std::function<void()> run);
  // Runs a command as its menu item does.
  void run_command(int id);

  // What the file dialogs, the Information and the Edit Function windows are
  // (QFileDialog and the windows of dialogs/ unless replaced, as tests do).
  void set_file_chooser(FileChooser chooser) { choose_file_ = std::move(chooser); }
  void set_text_viewer(TextViewer viewer) { show_text_ = std::move(viewer); }
  void set_text_editor(TextEditor editor) { edit_text_ = std::move(editor); }
  // Told the name of every state file restored or saved by the File menu, and
  // by open_file (the recent state files).
  void set_state_file_listener(std::function<void(const std::string&)> listener) {
    state_file_used_ = std::move(listener);
  }
  // A file named on the command line or dropped on the window: a state file is
  // restored, any other file loaded as data (open_file of the session); then
  // the window redraws as after the menu commands. Nothing while a fit runs.
  void open_file(const std::string& path);

  // Places the window where the settings say (win_x, win_y, win_width, win_height);
  // when no settings file was read (and the view is not classic), at about two
  // thirds of the screen, centred, which then counts as the unchanged placement.
  void place_from_settings();
  // The title for `error_value` (kProgramTitle, with the error when not 0).
  void refresh_title(double error_value);
  // Redraw with or without the title, as the core asks.
  void redraw(bool with_title, double error_value);

  QAction* action(int id) const;
  QMenu* menu(int id) const;
  // The View menu after Scale (none in the classic view).
  QMenu* view_menu() const { return view_menu_; }
  const MenuState& menu_state() const { return menu_state_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build_menus();
  void build_view_menu();
  void apply_rules(int menu_id);
  void track_placement();
  void redraw_after_command();
  int screen_height() const;
  void not_available(int id);
  std::optional<std::string> ask_file(bool save, const char* caption, const std::string& proposal);

  // the commands built here
  void restore_state();
  void save_state_as();
  void new_data_file();
  void file_report(int id);
  void output_list();
  void dll_info();
  void edit_source();
  void show_message_list(bool errors);
  void save_source();
  void load_source();
  void load_plugin();
  void wire_plot_and_dialogs();
  void configuration();
  void fitting_status();
  void edit_parameters();

  Session& session_;
  QtFrontend& frontend_;
  std::vector<MenuEntry> entries_;  // the entries the view shows
  std::map<int, QAction*> actions_;
  std::map<int, QMenu*> menus_;
  std::map<int, std::function<void()>> commands_;
  MenuState menu_state_;
  PlotView* plot_ = nullptr;
  QMenu* view_menu_ = nullptr;
  std::unique_ptr<QtParamDialogs> param_dialogs_;
  EditParameterDialog* edit_dialog_ = nullptr;    // made at its first opening
  FittingStatusDialog* status_dialog_ = nullptr;  // while it is open
  FileChooser choose_file_;
  TextViewer show_text_;
  TextEditor edit_text_;
  std::function<void(const std::string&)> state_file_used_;
};

}  // namespace ui
}  // namespace qvex
