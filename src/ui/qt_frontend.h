// The Qt frontend: the core's messages, questions and redraws, shown on the GUI thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ui/gui_queue.h"
#include "workspace/frontend.h"

namespace qvex {

class Workspace;

namespace ui {

// What the fit worker hands over for the Fitting Status window: copies, so the
// window never reads what the worker keeps writing.
struct StatusUpdate {
  int iterations = 0;
  double best = 0;
  double worst = 0;
  std::string param_text;  // the parameter lines, each followed by "\n"
};

// Lives on the GUI thread. Calls made there are served at once; calls from a
// worker are handed to the GUI thread through a queue under one mutex:
// show_message and confirm wait until the box is answered, redraw, rescale_y
// and show_status return at once and are coalesced (at most one redraw is
// pending; the newest status wins). Once set_closing() has been called, a
// worker's show_message returns at once and its confirm answers No, also for
// one that is already waiting; its redraws are dropped. The window sets that
// state before it waits for the worker, so the worker never waits on it.
class QtFrontend : public QObject, public Frontend {
  Q_OBJECT

 public:
  // What the GUI thread does with each call; the window fills these in. The
  // defaults show the Message and Confirmation boxes over `parent()` and do
  // nothing for the rest.
  struct Handlers {
    std::function<void(const std::string&)> message;
    std::function<bool(const std::string&)> confirm;
    // A redraw; the title is refreshed from `error_value` when with_title.
    std::function<void(bool with_title, double error_value)> redraw;
    std::function<void()> rescale_y;
    std::function<void()> data_loaded;
    std::function<void(const StatusUpdate&)> status;
  };

  explicit QtFrontend(QObject* parent = nullptr);
  ~QtFrontend() override;

  // The workspace whose error_value the redraws hand over (read on the
  // thread that asks for the redraw, which is the one that writes it).
  void set_workspace(const Workspace* ws) { ws_ = ws; }
  // The window the boxes are modal to.
  void set_dialog_parent(QWidget* parent) { dialog_parent_ = parent; }
  Handlers& handlers() { return handlers_; }

  // The error value of the last redraw that came through (for the title of a
  // redraw the window makes by itself, which must not read what a fit writes).
  double shown_error() const { return shown_error_.load(); }

  // The text of the last message shown (at most 255 characters), which the
  // Fitting Status window starts with.
  std::string last_message() const;

  // Whether the Fitting Status window is open; the window sets it.
  void set_status_window_open(bool open) { status_open_.store(open); }

  // GUI thread: the Message box on `text` without the beep that show_message
  // gives before it (the box still beeps as it opens).
  void show_plain_message(const std::string& text) { show_message_box(text, false); }

  // From now on a worker's calls are answered at once (see above).
  void set_closing();
  bool closing() const;

  // Frontend
  void show_message(const std::string& text) override;
  bool confirm(const std::string& text) override;
  void redraw(bool with_title) override;
  void rescale_y() override;
  void data_loaded() override;
  bool status_window_open() override { return status_open_.load(); }
  void show_status(int iterations, double best, double worst, const TextList& param_lines) override;

 private:
  struct Question {
    bool is_confirm = false;
    std::string text;
    bool answered = false;
    bool answer = false;
  };

  bool on_gui_thread() const;
  double current_error() const;
  // Posts one wake-up to the GUI thread unless one is pending; mutex_ held.
  void wake_locked();
  // On the GUI thread: serves everything queued.
  void serve();
  bool ask_on_gui(bool is_confirm, const std::string& text);
  bool wait_for_answer(bool is_confirm, const std::string& text);
  void show_message_box(const std::string& text, bool beep = true);
  bool show_confirm_box(const std::string& text);

  Handlers handlers_;
  const Workspace* ws_ = nullptr;
  GuiQueue gui_;  // how a worker's calls reach the GUI thread
  QPointer<QWidget> dialog_parent_;
  std::atomic<bool> status_open_{false};
  std::atomic<double> shown_error_{0.0};

  mutable std::mutex mutex_;  // guards every member below
  std::condition_variable answered_;
  bool closing_ = false;
  std::string last_message_;
  bool wake_pending_ = false;
  bool redraw_pending_ = false;
  bool redraw_title_ = false;
  bool rescale_pending_ = false;
  double error_value_ = 0;
  std::optional<StatusUpdate> status_;
  std::deque<std::shared_ptr<Question>> questions_;
};

}  // namespace ui
}  // namespace qvex
