// Test support for the window: a session with its Qt frontend, window and recorded boxes.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../session/session_fixture.h"
#include "session/session.h"
#include "ui/main_window.h"
#include "ui/qt_frontend.h"

namespace qvex::testing {

inline const std::string kProgramDir = QVEX_BINARY_DIR "/bin";

// Processes events until `done` holds or `ms` have passed; returns `done()`.
inline bool pump_until(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qWait(1);
  }
  return done();
}

// A window over a session whose message and confirmation boxes are recorded
// (on the GUI thread) instead of shown; questions are answered from `answers`.
class WindowTest : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    frontend = std::make_unique<ui::QtFrontend>();
    session = std::make_unique<Session>(frontend.get(), kProgramDir);
    frontend->set_workspace(&session->workspace());
    auto& h = frontend->handlers();
    h.message = [this](const std::string& text) { record("message: " + text); };
    h.confirm = [this](const std::string& text) {
      record("confirm: " + text);
      if (answers.empty()) return true;
      bool a = answers.front();
      answers.pop_front();
      return a;
    };
    window = std::make_unique<ui::MainWindow>(*session, *frontend);
  }
  void TearDown() override {
    if (saved_config_) qputenv("XDG_CONFIG_HOME", *saved_config_);
    frontend->set_closing();
    window.reset();
    session.reset();
    frontend.reset();
    ScratchDir::TearDown();
  }

  void record(const std::string& e) {
    std::lock_guard<std::mutex> g(mutex_);
    said_.push_back(e);
  }
  std::vector<std::string> said() {
    std::lock_guard<std::mutex> g(mutex_);
    return said_;
  }
  void clear_said() {
    std::lock_guard<std::mutex> g(mutex_);
    said_.clear();
  }

  // Makes the window again over view settings of `ini_text`, kept in the
  // test's folder (XDG_CONFIG_HOME points there until the test ends): a test
  // of the classic window says so with "classic=true".
  void reopen_with_view(const std::string& ini_text) {
    if (!saved_config_) saved_config_ = qgetenv("XDG_CONFIG_HOME");
    std::filesystem::create_directories(dir_ / "config/quorvex");
    write("config/quorvex/view.ini", ini_text);
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((dir_ / "config").string()));
    window.reset();
    window = std::make_unique<ui::MainWindow>(*session, *frontend);
  }

  // The decay example, interpreted, with parameters 2 and 3 to be fitted.
  void open_decay() {
    for (const char* f : {"interp.ini", "decay.dat", "fitfunc.c"}) copy_example("decay", f);
    ASSERT_TRUE(session->open_workspace("interp.ini"));
  }

  std::unique_ptr<ui::QtFrontend> frontend;
  std::unique_ptr<Session> session;
  std::unique_ptr<ui::MainWindow> window;
  std::deque<bool> answers;  // GUI thread only

 private:
  std::mutex mutex_;
  std::vector<std::string> said_;
  std::optional<QByteArray> saved_config_;
};

}  // namespace qvex::testing
