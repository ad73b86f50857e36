#include "ui/main_window.h"

#include <algorithm>

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>

#include "help/help.h"
#include "params/param_commands.h"
#include "session/open_file.h"
#include "session/placement.h"
#include "session/session.h"
#include "session/statistics_lines.h"
#include "session/text_blocks.h"
#include "ui/dialogs/edit_function_window.h"
#include "ui/dialogs/edit_parameter_dialog.h"
#include "ui/dialogs/fitting_status_dialog.h"
#include "ui/dialogs/information_window.h"
#include "ui/dialogs/qt_param_dialogs.h"
#include "ui/help_viewer.h"
#include "ui/plot_view.h"
#include "ui/qt_frontend.h"

namespace qvex::ui {
namespace {

// "~" marks the mnemonic in the menu table; Qt marks it with "&".
QString menu_text(const char* text) {
  return QString::fromLatin1(text).replace('~', '&');
}

// The item's text as a user reads it: without the mnemonic mark.
std::string plain_text(const char* text) {
  std::string s;
  for (const char* c = text; *c; ++c)
    if (*c != '~') s.push_back(*c);
  return s;
}

bool checkable(int id) {
  switch (id) {
    case kCmdAutoScaleY:
    case kCmdSumSquareDiff:
    case kCmdSumAbsDiff:
    case kCmdChiSquare:
    case kMenuInterpret:
    case kMenuCompiled:
      return true;
    default:
      return false;
  }
}

std::string local_name(const QString& path) {
  return QFile::encodeName(path).toStdString();
}
QString widget_name(const std::string& path) {
  return QFile::decodeName(path.c_str());
}

// QFileDialog on a proposal: a pattern ("dir/*.ext") opens in dir with that
// filter; a name is preselected.
std::optional<std::string> file_dialog(QWidget* parent, const MainWindow::FileRequest& r) {
  const QString proposal = widget_name(r.proposal);
  const QString caption = QString::fromStdString(r.caption);
  QString dir = proposal;
  QString filter;
  const int slash = proposal.lastIndexOf('/');
  const QString base = proposal.mid(slash + 1);
  if (base.contains('*')) {
    dir = slash >= 0 ? proposal.left(slash + 1) : QString();
    filter = base;
  }
  // State files: the extension the desktop knows them by first, the usual
  // .ini, then the proposal's own pattern and every file.
  if (r.caption == "Restore Saved State" || r.caption == "Save State as") {
    QStringList filters{QStringLiteral("State files (*.qvex *.ini)")};
    if (!filter.isEmpty() && filter != "*.qvex" && filter != "*.ini") filters << filter;
    filters << QStringLiteral("All files (*)");
    filter = filters.join(QStringLiteral(";;"));
  }
  const QString chosen = r.save ? QFileDialog::getSaveFileName(parent, caption, dir, filter)
                                : QFileDialog::getOpenFileName(parent, caption, dir, filter);
  if (chosen.isEmpty()) return std::nullopt;
  return local_name(chosen);
}

}  // namespace

MainWindow::MainWindow(Session& session, QtFrontend& frontend, QWidget* parent)
    : QMainWindow(parent),
      session_(session),
      frontend_(frontend),
      menu_state_(initial_menu_state()) {
  // read before anything is built: the plot and the dialogs ask it what to show
  session_.set_view(ViewSettings::load_user());
  plot_ = new PlotView(session_, this);
  setCentralWidget(plot_);

  choose_file_ = [this](const FileRequest& r) { return file_dialog(this, r); };
  show_text_ = [this](const TextList& lines) {
    InformationWindow window(lines, this);
    window.exec();
  };
  edit_text_ = [this](const TextList& lines) -> std::optional<TextList> {
    EditFunctionWindow window(lines, frontend_, this);
    if (window.exec() != QDialog::Accepted) return std::nullopt;
    return window.take_result();
  };

  wire_plot_and_dialogs();
  build_menus();
  refresh_title(0.0);
}

MainWindow::~MainWindow() {
  QtFrontend::Handlers& h = frontend_.handlers();
  h.redraw = nullptr;
  h.rescale_y = nullptr;
  h.data_loaded = nullptr;
  h.status = nullptr;
}

// The core reaches the plot and the status window through the frontend; the
// Scale menu and the regions are the plot's, the Param menu the dialogs'.
void MainWindow::wire_plot_and_dialogs() {
  QtFrontend::Handlers& h = frontend_.handlers();
  plot_->set_title_error([this] { return frontend_.shown_error(); });
  plot_->set_zoom_message_handler(
      [this](const std::string& text) { frontend_.show_plain_message(text); });
  h.redraw = [this](bool with_title, double error) { redraw(with_title, error); };
  h.rescale_y = [this] { plot_->rescale_y(); };
  h.data_loaded = [this] { plot_->data_loaded(); };
  h.status = [this](const StatusUpdate& u) {
    if (status_dialog_)
      status_dialog_->show_status(u.iterations, u.best, u.worst,
                                  QString::fromStdString(u.param_text));
  };

  set_command(kCmdBoxZoom, [this] { plot_->box_zoom(); });
  set_command(kCmdUndoZoom, [this] { plot_->undo_zoom(); });
  set_command(kCmdEnterLimits, [this] { plot_->enter_limits(); });
  set_command(kCmdAutoScale, [this] { plot_->auto_scale(); });
  set_command(kCmdExcludeRegion, [this] { plot_->exclude_region(); });
  set_command(kCmdIncludeRegion, [this] { plot_->include_region(); });
  set_command(kCmdRemoveLastRegion, [this] { plot_->remove_last_region(); });
  set_command(kCmdRemoveAllRegions, [this] { plot_->remove_all_regions(); });
  set_command(kCmdShowRegions, [this] { plot_->show_regions(); });

  param_dialogs_ = std::make_unique<QtParamDialogs>(this);
  Workspace& ws = session_.workspace();
  set_command(kCmdMark, [this, &ws] { mark_command(ws, *param_dialogs_); });
  set_command(kCmdDeleteParams, [this, &ws] { delete_command(ws, *param_dialogs_); });
  set_command(kCmdCloneParams, [this, &ws] { clone_command(ws, *param_dialogs_); });
  set_command(kCmdAddParam, [this, &ws] { add_command(ws, *param_dialogs_); });
  set_command(kCmdEditParams, [this] { edit_parameters(); });
  set_command(kCmdConfig, [this] { configuration(); });
  set_command(kCmdChiSquare,
              [this, &ws] { run_chi_square_options(this, ws, session_.view().classic()); });
  set_command(kCmdStatus, [this] { fitting_status(); });
  set_command(kCmdStatistics, [this] { show_text_(session_.statistics_text()); });
  set_command(kCmdProfile, [this] { show_text_(session_.profile_text()); });
  set_command(kCmdHelp, [this] {
    run_help_viewer(
        this, help_folders(session_.program_dir()),
        [this](const std::string& text) { frontend_.show_message(text); },
        [this](const TextList& text) {
          // the help's tables and examples are aligned in columns
          InformationWindow info(text, this);
          const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
          info.field()->setFont(fixed);
          // wide enough for the help file's 79 columns, as tall as fits
          const int columns = QFontMetrics(fixed).horizontalAdvance(QString(82, 'M'));
          info.resize(std::max(info.width(), columns + 60), std::max(info.height(), 480));
          info.exec();
        });
  });
}

// ---- menus ----

// The classic view leaves out the additions (action() and menu() give null for them).
void MainWindow::build_menus() {
  entries_ = shown_menu_entries(session_.view().classic());
  for (const MenuEntry& e : entries_) {
    const QString text = menu_text(e.text);
    QAction* action = nullptr;
    if (e.parent == 0 && is_menu(e.id)) {
      QMenu* m = menuBar()->addMenu(text);
      menus_[e.id] = m;
      action = m->menuAction();
    } else if (e.parent == 0) {
      action = menuBar()->addAction(text);
    } else if (is_menu(e.id)) {
      QMenu* m = menus_.at(e.parent)->addMenu(text);
      menus_[e.id] = m;
      action = m->menuAction();
    } else {
      action = menus_.at(e.parent)->addAction(text);
    }
    action->setObjectName(QString::number(e.id));
    action->setCheckable(checkable(e.id));
    actions_[e.id] = action;
    if (is_menu(e.id)) {
      const int id = e.id;
      connect(menus_[id], &QMenu::aboutToShow, this, [this, id] { apply_rules(id); });
    } else {
      const int id = e.id;
      connect(action, &QAction::triggered, this, [this, id] { run_command(id); });
    }
    if (e.separator_after) menus_.at(e.parent)->addSeparator();
  }
  actions_.at(kCmdQuit)->setShortcut(QKeySequence(QString::fromLatin1(kQuitShortcut)));
  build_view_menu();
}

// Each item shows its setting when the menu opens and turns it over when chosen.
void MainWindow::build_view_menu() {
  if (session_.view().classic()) return;
  view_menu_ = new QMenu(menu_text("~View"), this);
  menuBar()->insertMenu(actions_.at(kCmdHelp), view_menu_);
  for (const ViewToggle& toggle : view_toggles()) {
    QAction* a = view_menu_->addAction(menu_text(toggle.menu_text));
    a->setCheckable(true);
    a->setObjectName(QString::fromLatin1(toggle.key));
    connect(view_menu_, &QMenu::aboutToShow, a, [this, a, toggle] {
      a->setChecked(session_.view().shows(toggle.key, toggle.default_on));
    });
    connect(a, &QAction::triggered, this, [this, toggle](bool on) {
      const Status s = session_.set_view_flag(toggle.key, on);
      plot_->view_settings_changed();
      if (!s.ok()) session_.workspace().frontend().show_message(s.message);
    });
  }
}

void MainWindow::apply_rules(int menu_id) {
  apply_menu_rules(menu_id, session_.menu_facts(), menu_state_);
  for (const MenuEntry& e : entries_) {
    if (e.parent != menu_id) continue;
    const ItemState& s = menu_state_.at(e.id);
    QAction* a = actions_.at(e.id);
    a->setEnabled(s.enabled);
    if (a->isCheckable()) a->setChecked(s.checked);
  }
}

QAction* MainWindow::action(int id) const {
  auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

QMenu* MainWindow::menu(int id) const {
  auto it = menus_.find(id);
  return it == menus_.end() ? nullptr : it->second;
}

// ---- plot, title and placement ----

QWidget* MainWindow::plot_widget() const {
  return centralWidget();
}

void MainWindow::refresh_title(double error_value) {
  setWindowTitle(QString::fromStdString(window_title(error_value)));
}

// The title takes the error the frontend handed over, never the workspace's,
// which a running fit keeps writing.
void MainWindow::redraw(bool with_title, double error_value) {
  plot_->redraw(false);
  if (with_title) refresh_title(error_value);
}

// While a fit runs the worker owns error_value and redraws by itself.
void MainWindow::redraw_after_command() {
  if (session_.fit_running()) return;
  frontend_.redraw(true);
}

int MainWindow::screen_height() const {
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  return s ? s->geometry().height() : 0;
}

// The placement is the client area's (geometry(), without the frame the
// window manager adds), so that it reads back the same whatever the frame.
//
// Without a settings file the stored placement is only the defaults (a small
// window in the bottom-left corner): the window then opens at a size that
// suits the screen, centred, unless the view is classic.
void MainWindow::place_from_settings() {
  WindowPlacement& placement = session_.workspace().settings.placement;
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (s != nullptr && !session_.window_settings_found() && !session_.view().classic()) {
    const QRect a = s->availableGeometry();
    set_placement(placement, first_start_rect({a.x(), a.y(), a.width(), a.height()}),
                  screen_height());
  }
  // A settings file may place the window anywhere at any size: it opens on a
  // screen, no larger than that screen.
  std::vector<ScreenRect> screens;
  if (const QScreen* primary = QGuiApplication::primaryScreen()) {
    const QRect a = primary->availableGeometry();
    screens.push_back({a.x(), a.y(), a.width(), a.height()});
  }
  for (const QScreen* other : QGuiApplication::screens()) {
    if (other == QGuiApplication::primaryScreen()) continue;
    const QRect a = other->availableGeometry();
    screens.push_back({a.x(), a.y(), a.width(), a.height()});
  }
  const ScreenRect r = fit_to_screens(placement_rect(placement, screen_height()), screens);
  setGeometry(r.x, r.y, r.width, r.height);
}

void MainWindow::track_placement() {
  const QRect g = geometry();
  const ScreenRect r{g.x(), g.y(), g.width(), g.height()};
  update_placement(session_.workspace().settings.placement, r, screen_height(),
                   isMinimized() || isMaximized() || isFullScreen());
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  if (isVisible()) track_placement();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (isVisible()) track_placement();
}

// Close, F3 and Quit: the unsaved-source question; then the fit is told to
// end, and the frontend answers the worker at once from now on, since the
// program waits for it next.
void MainWindow::closeEvent(QCloseEvent* event) {
  if (!session_.confirm_unsaved()) {
    event->ignore();
    return;
  }
  frontend_.set_closing();
  session_.abort_fit();
  event->accept();
}

// ---- commands ----

void MainWindow::set_command(int id, std::function<void()> run) {
  commands_[id] = std::move(run);
}

void MainWindow::not_available(int id) {
  const MenuEntry* e = find_menu_entry(id);
  frontend_.show_message((e ? plain_text(e->text) : std::string("This command")) +
                         " is not available yet");
}

std::optional<std::string> MainWindow::ask_file(bool save, const char* caption,
                                                const std::string& proposal) {
  return choose_file_(FileRequest{save, caption, proposal});
}

void MainWindow::run_command(int id) {
  if (auto it = commands_.find(id); it != commands_.end() && it->second) return it->second();
  switch (id) {
    case kCmdQuit:
      close();
      return;
    case kCmdRestoreState:
      return restore_state();
    case kCmdSaveStateAs:
      return save_state_as();
    case kCmdNewDatafile:
      return new_data_file();
    case kCmdFileResults:
    case kCmdFileParameters:
    case kCmdGenArdex:
      return file_report(id);
    case kCmdOutputList:
      return output_list();
    case kCmdShowCurrent:
      session_.show_current();
      return;
    case kCmdFit:
      session_.start_fit();
      return;
    case kCmdAbortFit:
      session_.abort_fit();
      return;
    case kCmdUndoFit:
      session_.undo_fit();
      return;
    case kCmdAutoScaleY:
      session_.toggle_auto_scale_y();
      return;
    case kCmdLoadSource:
      return load_source();
    case kCmdSaveSource:
      return save_source();
    case kCmdGenTemplate:
      session_.gen_template();
      return;
    case kCmdEditSource:
      return edit_source();
    case kCmdLastError:
      return show_message_list(true);
    case kCmdOutput:
      return show_message_list(false);
    case kCmdLoadDll:
      return load_plugin();
    case kCmdDllInfo:
      return dll_info();
    case kCmdSumSquareDiff:
      session_.set_residual_type(OBJ_SUM_SQUARE_DIFF);
      return;
    case kCmdSumAbsDiff:
      session_.set_residual_type(OBJ_SUM_ABS_DIFF);
      return;
    default:
      // every command of the menu has its case or its set_command
      return not_available(id);
  }
}

void MainWindow::restore_state() {
  std::optional<std::string> chosen =
      ask_file(false, "Restore Saved State", session_.restore_proposal());
  if (!chosen) return;  // state_file_name stays: the state goes back to it at exit
  const bool ok = session_.restore_state(*chosen).ok();
  plot_->update_scroll_bars();
  redraw_after_command();
  if (ok && state_file_used_) state_file_used_(*chosen);
}

void MainWindow::save_state_as() {
  if (auto chosen = ask_file(true, "Save State as", session_.save_state_proposal()))
    if (session_.save_state_as(*chosen).ok() && state_file_used_) state_file_used_(*chosen);
}

void MainWindow::open_file(const std::string& path) {
  if (session_.fit_running()) return;
  const bool state = file_kind(path) == FileKind::kState;
  const bool ok = qvex::open_file(session_, path).ok();
  plot_->update_scroll_bars();
  redraw_after_command();
  if (ok && state && state_file_used_) state_file_used_(path);
}

void MainWindow::new_data_file() {
  std::optional<std::string> chosen =
      ask_file(false, "New Datafile", session_.data_file_proposal());
  session_.new_data_file(chosen ? &*chosen : nullptr);
  plot_->update_scroll_bars();
  redraw_after_command();
}

void MainWindow::file_report(int id) {
  const ReportKind kind = id == kCmdFileResults      ? ReportKind::kResults
                          : id == kCmdFileParameters ? ReportKind::kParameters
                                                     : ReportKind::kPlotScript;
  const MenuEntry* e = find_menu_entry(id);
  const std::string caption = plain_text(e->text);
  if (auto chosen = ask_file(true, caption.c_str(), session_.report_proposal()))
    session_.file_report(kind, *chosen);
}

void MainWindow::output_list() {
  Status status;
  if (std::optional<TextList> list = session_.output_list(status)) show_text_(*list);
}

void MainWindow::dll_info() {
  if (std::optional<TextList> lines = session_.dll_info()) show_text_(*lines);
}

// The window shows the source without the two framing lines, which a save
// never writes, and frames the edited lines again.
void MainWindow::edit_source() {
  if (!session_.source_present()) return;
  Status status;
  std::optional<TextList> body = source_body(session_.workspace().named_lists.exec().lines, status);
  if (!body) {
    frontend_.show_message(status.message);
    return;
  }
  if (std::optional<TextList> edited = edit_text_(*body)) {
    std::optional<TextList> framed = frame_source(*edited, status);
    if (framed)
      session_.replace_source(std::move(*framed));
    else
      frontend_.show_message(status.message);
  }
  session_.select_interpreted();
}

// Last Error and Output: the list in the Edit Function window, then freed.
void MainWindow::show_message_list(bool errors) {
  const TextList* lines = errors ? session_.error_text() : session_.output_text();
  if (lines == nullptr) return;
  edit_text_(*lines);
  if (errors)
    session_.clear_error_list();
  else
    session_.clear_output_list();
}

void MainWindow::save_source() {
  if (auto chosen = ask_file(true, "Save Function", session_.save_source_proposal()))
    session_.save_source(*chosen);
}

void MainWindow::load_source() {
  if (!session_.confirm_unsaved()) return;
  if (auto chosen = ask_file(false, "Load Function", session_.source_proposal()))
    session_.load_source_file(*chosen);
}

void MainWindow::load_plugin() {
  if (!session_.confirm_unsaved()) return;
  if (auto chosen = ask_file(false, "Load DLL", session_.plugin_proposal()))
    session_.load_plugin(*chosen);
}

// Afterwards, whatever button closed it: the whole data, a fresh zoom history, a redraw.
void MainWindow::configuration() {
  const bool additions = !session_.view().classic();
  run_configuration(this, session_.workspace(), additions, additions);
  plot_->data_loaded();
}

// Modal over the window; the fit fills it every param_update iterations through
// the frontend, with copies of what it shows. Cancel closes it, the fit goes on.
void MainWindow::fitting_status() {
  if (!session_.fit_running()) fill_status_values(session_.workspace());
  const FitOptions& options = session_.workspace().settings.options;
  const std::string objective =
      session_.view().classic() ? std::string()
                                : objective_caption(options.residual_type, options.y_axis_log != 0);
  FittingStatusDialog dialog(QString::fromStdString(frontend_.last_message()), this,
                             QString::fromStdString(objective));
  status_dialog_ = &dialog;
  frontend_.set_status_window_open(true);
  dialog.exec();
  frontend_.set_status_window_open(false);
  status_dialog_ = nullptr;
}

// Edit Parameter: unmark, then the modeless window on its own evaluator.
void MainWindow::edit_parameters() {
  if (session_.fit_running()) return;
  session_.workspace().params.marks.unmark_all();
  if (edit_dialog_ == nullptr) {
    edit_dialog_ = new EditParameterDialog(session_, this);
  }
  edit_dialog_->open_editor();
}

}  // namespace qvex::ui
