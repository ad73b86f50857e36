// Plot view: the client area of the main window with its two scroll bars; shows
// the data and the fit, the crosshair readout and the drag box, and carries out
// the Scale menu and the region commands on the plot.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>

#include <atomic>
#include <functional>
#include <string>

#include "plot/draw_plan.h"
#include "plot/plot_state.h"
#include "plot/plot_transform.h"
#include "plot/view_commands.h"
#include "text/status.h"
#include "ui/gui_queue.h"

namespace qvex {

struct AxesLook;
class Session;
class Workspace;

class PlotView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit PlotView(Session& session, QWidget* parent = nullptr);

  const PlotTransform& transform() const { return transform_; }
  const PlotInteraction& interaction() const { return interaction_; }
  // The plot image as shown (with the exclusive-or outlines), after the last paint.
  const QImage& frame() const { return frame_; }

  // From any thread: a redraw (with the title) and, when `rescale`, the y rescale
  // before it. Requests coalesce: while one is pending, more add nothing, so a
  // fit that redraws faster than the window paints never queues paints up.
  void post_update(bool rescale);
  // Where the title's error comes from: the workspace's error_value unless the
  // window gives a source that a running fit does not write (the error the
  // fit handed over with its last redraw).
  void set_title_error(std::function<double()> source) { title_error_ = std::move(source); }

  // Where the messages of Box Zoom and Undo Zoom go: the Message dialog
  // without the first beep of show_message. Unset, they go to show_message.
  void set_zoom_message_handler(std::function<void(const std::string&)> handler) {
    zoom_message_ = std::move(handler);
  }

  // Whether a posted update has not run yet (for tests and the benchmark).
  bool update_pending() const { return pending_.load(); }
  // How many times the plot was drawn anew (each a repaint of the whole plot).
  int render_count() const { return render_count_; }

 public slots:
  // Window thread. The plot is repainted at the next paint event; with the title
  // the frame title shows the fit error again.
  void redraw(bool with_title = true);
  // After a data load or the configuration dialog: the whole data, a fresh history.
  void data_loaded();
  // During fits, after Undo Fit, Show Current and parameter edits.
  void rescale_y();

  // After a change of the view settings: the device box and the picture anew.
  void view_settings_changed();

  // Scale menu.
  void box_zoom();
  void undo_zoom();
  void enter_limits();
  void auto_scale();
  bool undo_zoom_enabled() const;
  // The scroll bars from the view and the extent (also after New Datafile).
  void update_scroll_bars();

  // Fit menu: regions from the drawn box (refused while a fit runs), and their outlines.
  void exclude_region();
  void include_region();
  void remove_last_region();
  void remove_all_regions();
  void show_regions();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void scrollContentsBy(int, int) override {}

 private:
  ClientSize client() const;
  // Whether the plot is drawn inside a frame with axes (a view setting).
  bool axes_shown() const;
  AxesLook axes_look() const;
  // The device box for the client area: inside the frame with axes, else the
  // client area less 5 pixels on each side.
  void place_device_box();
  DevPoint device_point(const QPoint& pos) const;
  void render_plot();
  void report(const Status& s);
  // After a view change: the scroll bars and the title.
  void view_changed();
  void report_zoom(const Status& s);
  void scroll_action(bool vertical, int action);
  void set_title(const std::string& text);
  void add_region(bool include);

  Session& session_;
  Workspace& ws_;
  PlotTransform transform_;
  PlotInteraction interaction_;
  PaintErrorGate paint_errors_;
  std::function<void(const std::string&)> zoom_message_;
  QImage frame_;
  bool plot_dirty_ = true;
  int render_count_ = 0;
  bool setting_bars_ = false;
  std::function<double()> title_error_;
  std::atomic<bool> pending_{false};
  std::atomic<bool> pending_rescale_{false};
  ui::GuiQueue gui_;  // post_update's way to the GUI thread
};

}  // namespace qvex
