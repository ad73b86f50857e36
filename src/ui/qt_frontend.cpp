/*
 * Carries the core's messages, questions, redraws and status from whichever thread calls to the
 * GUI thread. Calls made on the GUI thread go directly to a handler or a box. Calls from a worker
 * leave their data in members under mutex_ and post one wake-up, and serve() then takes everything
 * at once. Only messages and confirmations make the worker wait, on answered_, until the box is
 * answered or closing_ is set.
 */
#include "ui/qt_frontend.h"

#include <QApplication>
#include <QThread>

#include "fit/fit_run.h"
#include "session/message_lines.h"
#include "ui/dialogs/confirm_box.h"
#include "ui/dialogs/message_box.h"
#include "workspace/workspace.h"

namespace qvex::ui {

// A worker's calls wait under mutex_ and one posted serve() hands them to the
// GUI thread: no object crosses threads but through mutex_ and the queue's lock.
QtFrontend::QtFrontend(QObject* parent) : QObject(parent) {}

QtFrontend::~QtFrontend() {
  set_closing();
}

void QtFrontend::set_closing() {
  {
    // Changed under the mutex so that a worker between testing closing_ and going to sleep cannot
    // miss the wake-up.
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  answered_.notify_all();
}

bool QtFrontend::closing() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closing_;
}

// thread() is the thread this QObject belongs to, so the object has to live on the GUI thread.
bool QtFrontend::on_gui_thread() const {
  return QThread::currentThread() == thread();
}

double QtFrontend::current_error() const {
  return ws_ ? ws_->fit.error_value : 0.0;
}

void QtFrontend::wake_locked() {
  if (wake_pending_) return;
  wake_pending_ = true;
  gui_.post([this] { serve(); });
}

// Everything queued is taken under the lock and served without it: the boxes
// run their own event loop, in which the next wake-up may arrive.
void QtFrontend::serve() {
  bool redraw = false, with_title = false, rescale = false;
  double error = 0;
  std::optional<StatusUpdate> status;
  std::deque<std::shared_ptr<Question>> questions;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared under the same lock that takes the queued data, so a later request posts a new
    // wake-up and none is left behind.
    wake_pending_ = false;
    if (closing_) return;
    std::swap(redraw, redraw_pending_);
    std::swap(with_title, redraw_title_);
    std::swap(rescale, rescale_pending_);
    error = error_value_;
    status.swap(status_);
    questions.swap(questions_);
  }
  // The rescale goes before the redraw, so the picture is drawn with the new y range.
  if (rescale && handlers_.rescale_y) handlers_.rescale_y();
  // Stored before the handler runs, so code that calls shown_error() from there sees the same
  // value the handler gets.
  if (redraw) shown_error_.store(error);
  if (redraw && handlers_.redraw) handlers_.redraw(with_title, error);
  if (status && handlers_.status) handlers_.status(*status);
  for (const std::shared_ptr<Question>& q : questions) {
    if (closing()) break;  // the waiting worker has been answered already
    const bool answer = ask_on_gui(q->is_confirm, q->text);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      q->answered = true;
      q->answer = answer;
    }
    answered_.notify_all();
  }
}

bool QtFrontend::ask_on_gui(bool is_confirm, const std::string& text) {
  if (is_confirm) return show_confirm_box(text);
  show_message_box(text);
  return true;
}

bool QtFrontend::wait_for_answer(bool is_confirm, const std::string& text) {
  // Shared ownership, because on closing this worker may return while serve() still holds the
  // question and writes its answer.
  auto q = std::make_shared<Question>();
  q->is_confirm = is_confirm;
  q->text = text;
  std::unique_lock<std::mutex> lock(mutex_);
  if (closing_) return false;
  questions_.push_back(q);
  wake_locked();
  answered_.wait(lock, [&] { return q->answered || closing_; });
  // An answer given before closing still counts; a question left open by closing yields false,
  // which confirm returns as No.
  return q->answered && q->answer;
}

std::string QtFrontend::last_message() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_message_;
}

void QtFrontend::show_message_box(const std::string& text, bool beep) {
  {
    // The lock ends before the box opens: its event loop may run serve(), which takes the same
    // non-recursive mutex.
    std::lock_guard<std::mutex> lock(mutex_);
    last_message_ = text.substr(0, kMessageBufferChars);
  }
  if (handlers_.message) return handlers_.message(text);
  if (beep) QApplication::beep();
  MessageBox box(text, dialog_parent_);
  box.exec();
}

bool QtFrontend::show_confirm_box(const std::string& text) {
  if (handlers_.confirm) return handlers_.confirm(text);
  QApplication::beep();
  ConfirmBox box(text, dialog_parent_);
  return box.exec() == QDialog::Accepted;
}

void QtFrontend::show_message(const std::string& text) {
  // Waiting here on the GUI thread would never end, since serve() needs that thread to give the
  // answer.
  if (on_gui_thread()) return show_message_box(text);
  wait_for_answer(false, text);
}

bool QtFrontend::confirm(const std::string& text) {
  if (on_gui_thread()) return show_confirm_box(text);
  return wait_for_answer(true, text);
}

void QtFrontend::redraw(bool with_title) {
  // Read on the calling thread and handed over as a copy, so the GUI thread need not read the
  // fit's value.
  const double error = current_error();
  if (on_gui_thread()) {
    shown_error_.store(error);
    if (handlers_.redraw) handlers_.redraw(with_title, error);
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (closing_) return;
  redraw_pending_ = true;
  // A title request survives merging: redraw(true) followed by redraw(false) still refreshes the
  // title, with the error of the second call.
  redraw_title_ = redraw_title_ || with_title;
  error_value_ = error;
  wake_locked();
}

void QtFrontend::rescale_y() {
  if (on_gui_thread()) {
    if (handlers_.rescale_y) handlers_.rescale_y();
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (closing_) return;
  rescale_pending_ = true;
  wake_locked();
}

void QtFrontend::data_loaded() {
  // loading data is a command of the window: always on the GUI thread
  if (handlers_.data_loaded) handlers_.data_loaded();
}

void QtFrontend::show_status(int iterations, double best, double worst,
                             const TextList& param_lines) {
  // The parameter text is built on the calling thread before the lock is taken; a status not yet
  // served is then overwritten by this one.
  StatusUpdate update{iterations, best, worst, status_param_text(param_lines)};
  if (on_gui_thread()) {
    if (handlers_.status) handlers_.status(update);
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (closing_) return;
  status_ = std::move(update);
  wake_locked();
}

}  // namespace qvex::ui
