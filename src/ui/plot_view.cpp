/*
 * Draws the plot into the off-screen image frame_ and turns mouse, scroll bar and menu input into
 * changes of the workspace's view. Commands change ws_.view or transform_ and then call
 * view_changed, which sets the scroll bars and marks the plot dirty. The next paint event rebuilds
 * frame_ through render_plot and copies it to the viewport. Crosshair, drag box and region
 * outlines are toggled straight into frame_, so the handlers that draw them first render a dirty
 * plot. Everything runs on the window thread except post_update, which other threads may call.
 */
#include "ui/plot_view.h"

#include <QFontMetrics>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <mutex>

#include "plot/plot_interaction.h"
#include "session/first_steps.h"
#include "session/session.h"
#include "session/view_settings.h"
#include "ui/axes_painter.h"
#include "ui/dialogs/display_limits_dialog.h"
#include "ui/plan_painter.h"
#include "workspace/workspace.h"

namespace qvex {

namespace {

// Actions without a case here, such as a jump to either end of the bar, become kOther. A release
// is not a slider action, so scroll_action handles it before calling this.
ScrollAction scroll_action_of(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
      return ScrollAction::kLineBack;
    case QAbstractSlider::SliderSingleStepAdd:
      return ScrollAction::kLineForward;
    case QAbstractSlider::SliderPageStepSub:
      return ScrollAction::kPageBack;
    case QAbstractSlider::SliderPageStepAdd:
      return ScrollAction::kPageForward;
    case QAbstractSlider::SliderMove:
      return ScrollAction::kSliderTrack;
    default:
      return ScrollAction::kOther;
  }
}

// The lines of an empty plot, a block centred in the frame (left-aligned
// within it, so the numbered steps line up).
void paint_first_steps(QImage& frame, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  QPainter p(&frame);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(QColor(64, 64, 64));
  const QFontMetrics m(p.font());
  int width = 0;
  for (const std::string& line : lines)
    width = std::max(width, m.horizontalAdvance(QString::fromStdString(line)));
  const int height = m.lineSpacing() * static_cast<int>(lines.size());
  // Centres the widest line but keeps at least 4 pixels from the edge: a 400-pixel frame with 300
  // pixels of text starts at 50, and text wider than the frame starts at 4 and runs off the right.
  const int left = std::max(4, (frame.width() - width) / 2);
  // drawText takes the baseline, not the top of the line, hence the ascent added to the first y.
  int y = std::max(4, (frame.height() - height) / 2) + m.ascent();
  for (const std::string& line : lines) {
    p.drawText(left, y, QString::fromStdString(line));
    y += m.lineSpacing();
  }
}

// The range goes first because Qt clamps the position to it: with the constructor's range of 0 to
// 1, a position of 300 would end up as 1.
void apply(QScrollBar* bar, const ScrollBarSetting& s) {
  bar->setRange(0, s.maximum);
  bar->setPageStep(s.thumb);
  bar->setSingleStep(100);
  bar->setSliderPosition(s.position);
}

}  // namespace

PlotView::PlotView(Session& session, QWidget* parent)
    : QAbstractScrollArea(parent), session_(session), ws_(session.workspace()) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFrameShape(QFrame::NoFrame);
  // paintEvent covers the whole viewport with frame_, so Qt need not erase the background before
  // each paint.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAutoFillBackground(false);
  for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
    // Until a view sets the bars, a page step far larger than the range makes the thumb fill
    // nearly the whole track.
    bar->setRange(0, 1);
    bar->setPageStep(10000);
  }
  connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
          [this](int action) { scroll_action(false, action); });
  connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
          [this](int action) { scroll_action(true, action); });
  // sliderReleased carries no action number, so -1 stands for the release in scroll_action.
  connect(horizontalScrollBar(), &QAbstractSlider::sliderReleased, this,
          [this] { scroll_action(false, -1); });
  connect(verticalScrollBar(), &QAbstractSlider::sliderReleased, this,
          [this] { scroll_action(true, -1); });
}

ClientSize PlotView::client() const {
  return {viewport()->width(), viewport()->height()};
}

bool PlotView::axes_shown() const {
  return session_.view().shows(kViewAxes);
}

// Titles come from the data header unless the settings hold their own, each axis judged
// separately. Without data both axes count as linear.
AxesLook PlotView::axes_look() const {
  AxesLook look;
  look.titles = axis_titles(session_.data_header_fields());
  if (!ws_.settings.x_axis_title.empty()) look.titles.x = ws_.settings.x_axis_title;
  if (!ws_.settings.y_axis_title.empty()) look.titles.y = ws_.settings.y_axis_title;
  look.x_log = ws_.data && ws_.data->x_log;
  look.y_log = ws_.data && ws_.data->y_log;
  look.grid = session_.view().shows(kViewGrid, false);
  look.font = font();
  return look;
}

void PlotView::place_device_box() {
  if (axes_shown())
    fit_axes_device_box(transform_, client(), axes_look());
  else
    fit_device_box(transform_, client());
}

// Flips the row, since mouse positions count down from the top: in a viewport 400 pixels high, row
// 0 becomes device y 399 and row 399 becomes 0.
DevPoint PlotView::device_point(const QPoint& pos) const {
  return {pos.x(), device_y(pos.y(), viewport()->height())};
}

void PlotView::set_title(const std::string& text) {
  window()->setWindowTitle(QString::fromStdString(text));
}

void PlotView::report(const Status& s) {
  if (!s.ok()) ws_.frontend().show_message(s.message);
}

// ---- painting ----

void PlotView::redraw(bool with_title) {
  // update() only schedules a paint, so several redraws before the next paint event cost a single
  // render_plot.
  plot_dirty_ = true;
  viewport()->update();
  if (with_title) set_title(window_title(title_error_ ? title_error_() : ws_.fit.error_value));
}

void PlotView::view_settings_changed() {
  place_device_box();
  redraw(false);
}

void PlotView::post_update(bool rescale) {
  // Set before pending_ is tested, so that a request which finds an update already pending still
  // gets its rescale. For example, post_update(false) followed by post_update(true) before the
  // queue runs gives one update that rescales and redraws.
  if (rescale) pending_rescale_.store(true);
  if (pending_.exchange(true)) return;
  gui_.post([this] {
    // Cleared before the work starts, so a request arriving during the rescale or redraw posts a
    // new update instead of being lost.
    pending_.store(false);
    if (pending_rescale_.exchange(false)) rescale_y();
    redraw(true);
  });
}

void PlotView::render_plot() {
  plot_dirty_ = false;
  ++render_count_;
  const QSize size = viewport()->size();
  // A new QImage has undefined pixels; paint_plan fills in the white background before anything
  // else is drawn.
  if (frame_.size() != size) frame_ = QImage(size, QImage::Format_RGB32);
  const bool axes = axes_shown();
  AxesLook look;
  if (axes) {
    look = axes_look();
    fit_axes_device_box(transform_, client(), look);  // the y labels may have grown
  }
  DrawPlan plan;
  Status s;
  {
    // The lock covers only the building of the plan. Painting works from the finished plan, so a
    // thread that wants the lock does not wait for the drawing.
    std::lock_guard<std::mutex> guard(ws_.fit.shown_fit_lock);
    s = build_paint_plan(ws_.data.get(), ws_.settings.options, ws_.fit, transform_, plan);
  }
  if (axes) {
    const int height = frame_.height();
    // The grid is passed as the layer under the plan, so data and fit lines cover it, while the
    // axes are painted afterwards on top.
    paint_plan(frame_, plan, [&](QPainter& p) { paint_grid(p, height, transform_, look); });
    paint_axes(frame_, transform_, look);
  } else {
    paint_plan(frame_, plan);
  }
  if (!session_.view().classic()) paint_first_steps(frame_, first_steps(session_.menu_facts()));
  // The repaint has wiped all outlines from frame_, and interaction_ has to know: toggling an
  // outline that is no longer there would draw it instead of removing it.
  interaction_.repainted();
  if (s.ok()) {
    paint_errors_.clear();
    return;
  }
  // shown once for the view it failed in, after this paint (not from inside it)
  if (!paint_errors_.should_show(s, transform_)) return;
  // The message is captured by value because s is gone when the timer fires, and with this as the
  // context Qt drops the call if the view is destroyed first.
  QTimer::singleShot(0, this,
                     [this, message = s.message] { ws_.frontend().show_message(message); });
}

void PlotView::paintEvent(QPaintEvent*) {
  // Paints caused only by outlines or by uncovering the window find the plot up to date and just
  // copy frame_.
  if (plot_dirty_ || frame_.size() != viewport()->size()) render_plot();
  QPainter painter(viewport());
  painter.drawImage(0, 0, frame_);
}

void PlotView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  place_device_box();
  update_scroll_bars();
  redraw(false);
}

// ---- mouse ----

void PlotView::mousePressEvent(QMouseEvent* event) {
  const DevPoint at = device_point(event->position().toPoint());
  if (event->button() == Qt::LeftButton) {
    // A left click on an inactive window only activates it and starts no crosshair.
    if (!window()->isActiveWindow()) {
      window()->activateWindow();
      return;
    }
    button1_down(interaction_);
    // Handles the press as a move too, so the readout starts at the pressed point without waiting
    // for the mouse to move.
    mouseMoveEvent(event);
    return;
  }
  if (event->button() == Qt::RightButton) {
    if (plot_dirty_) render_plot();  // the outline goes over the plot as shown
    XorOverlay overlay(frame_);
    button2_down(interaction_, overlay, at);
    viewport()->update();
  }
}

void PlotView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) button1_up(interaction_);
  if (event->button() == Qt::RightButton && interaction_.box_dragging) {
    if (plot_dirty_) render_plot();
    XorOverlay overlay(frame_);
    button2_up(interaction_, overlay, device_point(event->position().toPoint()), client());
    viewport()->update();
  }
}

void PlotView::mouseMoveEvent(QMouseEvent* event) {
  if (!interaction_.tracking && !interaction_.box_dragging) return;
  if (plot_dirty_) render_plot();
  XorOverlay overlay(frame_);
  const auto title = mouse_move(ws_, transform_, interaction_, overlay,
                                device_point(event->position().toPoint()), client());
  if (title) set_title(*title);
  viewport()->update();
}

// ---- view commands ----

void PlotView::update_scroll_bars() {
  const auto settings = scroll_bar_settings(ws_.view);
  if (!settings) return;
  // setSliderPosition can emit actionTriggered, which leads back into scroll_action; the flag
  // keeps the program's own settings from being taken for user scrolling.
  setting_bars_ = true;
  apply(horizontalScrollBar(), settings->horizontal);
  apply(verticalScrollBar(), settings->vertical);
  setting_bars_ = false;
}

void PlotView::view_changed() {
  update_scroll_bars();
  redraw(true);
}

void PlotView::scroll_action(bool vertical, int action) {
  if (setting_bars_) return;
  QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
  const ScrollAction a = action < 0 ? ScrollAction::kSliderRelease : scroll_action_of(action);
  // While actionTriggered is being delivered, value() still holds the old value; sliderPosition()
  // already has the new one.
  const int32_t slider = bar->sliderPosition();
  const bool applied = vertical ? scroll_vertical(ws_.view, transform_, interaction_, a, slider)
                                : scroll_horizontal(ws_.view, transform_, interaction_, a, slider);
  if (applied) {
    view_changed();
    return;
  }
  update_scroll_bars();  // an ignored step leaves the bar where the view is
}

void PlotView::data_loaded() {
  Status s = auto_scale_at_load(ws_, transform_);
  if (!s.ok()) {
    report(s);
    return;
  }
  view_changed();
}

// Changes the scale without repainting; post_update calls redraw after it. Without data it does
// nothing.
void PlotView::rescale_y() {
  if (!ws_.data) return;
  // The qualifier is needed, since the plain name would find this member function and not the free
  // one.
  Status s = qvex::rescale_y(ws_, transform_);
  if (!s.ok()) report(s);
}

void PlotView::report_zoom(const Status& s) {
  if (s.ok()) return;
  if (zoom_message_)
    zoom_message_(s.message);
  else
    report(s);
}

void PlotView::box_zoom() {
  Status s = qvex::box_zoom(ws_.view, transform_, interaction_);
  if (!s.ok()) return report_zoom(s);
  view_changed();
}

void PlotView::undo_zoom() {
  Status s = qvex::undo_zoom(ws_.view, transform_);
  if (!s.ok()) return report_zoom(s);
  view_changed();
}

bool PlotView::undo_zoom_enabled() const {
  return qvex::undo_zoom_enabled(ws_.view);
}

void PlotView::enter_limits() {
  DisplayLimitsDialog dialog(display_limit_fields(ws_.view.shown), this);
  // Cancel skips only this step; the view is shown and redrawn either way.
  if (dialog.exec() == QDialog::Accepted) accept_display_limits(ws_.view, dialog.fields());
  show_view(ws_.view, transform_);
  view_changed();
}

void PlotView::auto_scale() {
  Status s = auto_scale_command(ws_, transform_);
  if (!s.ok()) return report(s);
  view_changed();
}

void PlotView::exclude_region() {
  add_region(false);
}
void PlotView::include_region() {
  add_region(true);
}

void PlotView::add_region(bool include) {
  if (!interaction_.box_drawn) {
    session_.add_region(nullptr, include);
    return;
  }
  // The drawn box is in device pixels, so it is converted to plot coordinates with the current
  // transform. The session receives a pointer to this local, or null when no box is drawn.
  const PlotRect box = box_in_plot(transform_, interaction_);
  session_.add_region(&box, include);
}

void PlotView::remove_last_region() {
  if (ws_.view.region_ring.empty() || session_.fit_running()) return;
  // Forgets the drawn box, so a following Exclude or Include passes null until another box is
  // drawn.
  interaction_.box_drawn = false;
  session_.remove_last_region();
}

void PlotView::remove_all_regions() {
  if (ws_.view.region_ring.empty() || session_.fit_running()) return;
  interaction_.box_drawn = false;
  session_.remove_all_regions();
}

void PlotView::show_regions() {
  if (plot_dirty_) render_plot();
  XorOverlay overlay(frame_);
  qvex::show_regions(ws_, transform_, interaction_, overlay);
  // Only update(), not redraw(): marking the plot dirty would make the next paint rebuild frame_
  // and wipe the outlines just drawn.
  viewport()->update();
}

}  // namespace qvex
