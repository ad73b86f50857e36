#include "ui/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

#include "session/placement.h"
#include "session/session.h"
#include "ui/dialogs/edit_function_window.h"
#include "ui/dialogs/information_window.h"
#include "ui/qt_frontend.h"

namespace qvex::ui {
namespace {

// "~" marks the mnemonic in the menu table; Qt marks it with "&".
QString menu_text(const char* text) { return QString::fromLatin1(text).replace('~', '&'); }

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

std::string local_name(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString widget_name(const std::string& path) { return QFile::decodeName(path.c_str()); }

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
  const QString chosen = r.save ? QFileDialog::getSaveFileName(parent, caption, dir, filter)
                                : QFileDialog::getOpenFileName(parent, caption, dir, filter);
  if (chosen.isEmpty()) return std::nullopt;
  return local_name(chosen);
}

}  // namespace

MainWindow::MainWindow(Session& session, QtFrontend& frontend, QWidget* parent)
    : QMainWindow(parent), session_(session), frontend_(frontend),
      menu_state_(initial_menu_state()) {
  auto* placeholder = new QWidget(this);
  placeholder->setObjectName("plot placeholder");
  placeholder->setAutoFillBackground(true);
  QPalette palette = placeholder->palette();
  palette.setColor(QPalette::Window, Qt::white);
  placeholder->setPalette(palette);
  setCentralWidget(placeholder);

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

  QtFrontend::Handlers& h = frontend_.handlers();
  h.redraw = [this](bool with_title, double error) { redraw(with_title, error); };
  h.data_loaded = [this] {
    session_.reset_zoom_history();
    redraw(true, session_.workspace().error_value);
  };
  build_menus();
  refresh_title(0.0);
}

MainWindow::~MainWindow() {
  QtFrontend::Handlers& h = frontend_.handlers();
  h.redraw = nullptr;
  h.data_loaded = nullptr;
}

// ---- menus ----

void MainWindow::build_menus() {
  for (const MenuEntry& e : menu_entries()) {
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
}

void MainWindow::apply_rules(int menu_id) {
  apply_menu_rules(menu_id, session_.menu_facts(), menu_state_);
  for (const MenuEntry& e : menu_entries()) {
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

void MainWindow::set_plot_widget(QWidget* widget) { setCentralWidget(widget); }

QWidget* MainWindow::plot_widget() const { return centralWidget(); }

void MainWindow::refresh_title(double error_value) {
  setWindowTitle(QString::fromStdString(window_title(error_value)));
}

void MainWindow::redraw(bool with_title, double error_value) {
  if (with_title) refresh_title(error_value);
  if (QWidget* plot = plot_widget()) plot->update();
}

// While a fit runs the worker owns error_value and redraws by itself.
void MainWindow::redraw_after_command() {
  if (session_.fit_running()) return;
  redraw(true, session_.workspace().error_value);
}

int MainWindow::screen_height() const {
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  return s ? s->geometry().height() : 0;
}

// The placement is the client area's (geometry(), without the frame the
// window manager adds), so that it reads back the same whatever the frame.
void MainWindow::place_from_settings() {
  const ScreenRect r = placement_rect(session_.workspace().placement, screen_height());
  setGeometry(r.x, r.y, r.width, r.height);
}

void MainWindow::track_placement() {
  const QRect g = geometry();
  const ScreenRect r{g.x(), g.y(), g.width(), g.height()};
  update_placement(session_.workspace().placement, r, screen_height(),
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

void MainWindow::set_command(int id, std::function<void()> run) { commands_[id] = std::move(run); }

void MainWindow::set_box_provider(std::function<const PlotRect*()> provider) {
  box_provider_ = std::move(provider);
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
    case kCmdExcludeRegion:
      return add_region(false);
    case kCmdIncludeRegion:
      return add_region(true);
    case kCmdRemoveLastRegion:
      session_.remove_last_region();
      return redraw_after_command();
    case kCmdRemoveAllRegions:
      session_.remove_all_regions();
      return redraw_after_command();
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
      // Help, Config, Status, Chi Square, the parameter dialogs, the Scale
      // menu and Show Regions are wired in with set_command where they are built.
      return not_available(id);
  }
}

void MainWindow::restore_state() {
  std::optional<std::string> chosen = ask_file(false, "Restore Saved State", session_.restore_proposal());
  if (!chosen) return;  // state_file_name stays: the state goes back to it at exit
  session_.restore_state(*chosen);
  redraw_after_command();
}

void MainWindow::save_state_as() {
  if (auto chosen = ask_file(true, "Save State as", session_.save_state_proposal()))
    session_.save_state_as(*chosen);
}

void MainWindow::new_data_file() {
  std::optional<std::string> chosen = ask_file(false, "New Datafile", session_.data_file_proposal());
  session_.new_data_file(chosen ? &*chosen : nullptr);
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

void MainWindow::edit_source() {
  if (!session_.source_present()) return;
  if (std::optional<TextList> edited = edit_text_(session_.workspace().named_lists.exec().lines))
    session_.replace_source(std::move(*edited));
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

void MainWindow::add_region(bool include) {
  session_.add_region(box_provider_ ? box_provider_() : nullptr, include);
  redraw_after_command();
}

}  // namespace qvex::ui
